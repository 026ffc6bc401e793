// Reads back what a workbook holds, so that a cell or text stored wrongly shows up as a fault.
#pragma once

#include "platform/Workbook.h"

#include <algorithm>

inline qsizetype walkBook(const wb::Workbook &book)
{
    qsizetype total = 0;
    for (int s = 0; s < book.sheetCount(); ++s) {
        const wb::Worksheet &sheet = book.sheet(s);
        total += sheet.name().size();
        if (sheet.firstRow() < 0)
            continue;
        // The corner of the used area and its last cell: a sheet may claim a million rows.
        for (int r = sheet.firstRow(); r <= std::min(sheet.lastRow(), sheet.firstRow() + 64); ++r)
            for (int c = sheet.firstCol(); c <= std::min(sheet.lastCol(), sheet.firstCol() + 32); ++c) {
                total += sheet.cellText(c, r).size();
                total += sheet.cellNumber(c, r).has_value();
            }
        total += sheet.cellText(sheet.lastCol(), sheet.lastRow()).size();
    }
    return total;
}

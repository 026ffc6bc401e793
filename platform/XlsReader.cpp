// .xls (BIFF) reading with FreeXL. FreeXL gives a sheet's size counted from row and column 0 and
// dates as text; the used area is computed from the cells, the dates turned back into serials.
#include "platform/WorkbookBuilder.h"

#include <freexl.h>

namespace wb {

namespace {

QString freexlError(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("文件不存在");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("内存不足");
    case FREEXL_BIFF_OBFUSCATED:
        return QStringLiteral("文件有密码保护");
    default:
        return QStringLiteral("Excel文件已损坏（FreeXL %1）").arg(code);
    }
}

struct XlsHandle {
    const void *h = nullptr;
    ~XlsHandle()
    {
        if (h)
            freexl_close(h);
    }
};

}  // namespace

bool readXls(const QString &fileName, WorkbookBuilder &builder, QString *error)
{
    XlsHandle xls;
    int rc = freexl_open(fileName.toUtf8().constData(), &xls.h);
    if (rc != FREEXL_OK) {
        *error = freexlError(rc);
        return false;
    }
    unsigned int info = 0;
    if (freexl_get_info(xls.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        *error = freexlError(FREEXL_BIFF_OBFUSCATED);
        return false;
    }
    unsigned int sheetCount = 0;
    rc = freexl_get_info(xls.h, FREEXL_BIFF_SHEET_COUNT, &sheetCount);
    if (rc != FREEXL_OK) {
        *error = freexlError(rc);
        return false;
    }
    for (unsigned short s = 0; s < sheetCount; ++s) {
        const char *name = nullptr;
        unsigned int rows = 0;
        unsigned short cols = 0;
        rc = freexl_get_worksheet_name(xls.h, s, &name);
        if (rc == FREEXL_OK)
            rc = freexl_select_active_worksheet(xls.h, s);
        if (rc == FREEXL_OK)
            rc = freexl_worksheet_dimensions(xls.h, &rows, &cols);
        if (rc != FREEXL_OK) {
            *error = freexlError(rc);
            return false;
        }
        const int sheet = builder.addSheet(QString::fromUtf8(name ? name : ""));
        CellSink cells;
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                rc = freexl_get_cell_value(xls.h, r, c, &v);
                if (rc != FREEXL_OK) {
                    *error = freexlError(rc);
                    return false;
                }
                bool ok = true;
                switch (v.type) {
                case FREEXL_CELL_INT:
                    ok = cells.addNumber(r, c, v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    ok = cells.addNumber(r, c, v.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    ok = cells.addText(r, c, QString::fromUtf8(v.value.text_value));
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME: {
                    const QString text = QString::fromUtf8(v.value.text_value);
                    const auto serial = dateTextToSerial(text);
                    ok = serial ? cells.addNumber(r, c, *serial, CellKind::Date) : cells.addText(r, c, text);
                    break;
                }
                default:
                    break;
                }
                if (!ok) {
                    *error = freexlError(FREEXL_ILLEGAL_CELL_ROW_COL);
                    return false;
                }
            }
        }
        builder.appendCells(sheet, std::move(cells));
        builder.finishSheet(sheet);
    }
    return true;
}

}  // namespace wb

// The variable recipients of the send page: the rows of its temporary tables (tmpCustomerInfo
// filled from the customer book, tmpCustomerExcel from a workbook), columns field1..fieldN.
#pragma once

#include "store/PagedQuery.h"

namespace store {

// The grid over one of those tables, in the order the rows were added (never sorted: the rest
// of the page finds a row by its position in that order).
TPagedSpec SmsVarGridSpec(const QString &table);

}  // namespace store

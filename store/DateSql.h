// SQL predicates over stored dates, shared by every list and send that asks "whose date falls in …".
// A date column holds "yyyy-MM-dd[ HH:mm:ss]"; '', NULL and 1899-12-30 (how older files wrote "no date")
// are no date and never match a month or a day.
#pragma once

#include <QString>

namespace sqldate {

// The CustomerInfo date column a name stands for (Birthday, CustomField11..CustomField20, compared
// without regard to case) in its own spelling; empty for any other name. Only such names are
// written into the month and day predicates of the customer book.
QString customerDateColumn(const QString &name);

// column must be a field name the caller has checked (against the schema or the field definitions):
// it is written into the statement as it stands.
QString hasDate(const QString &column);
// The date's month is month (1-12).
QString inMonth(const QString &column, int month);
// The date's month and day are month and day, whatever the year.
QString onMonthDay(const QString &column, int month, int day);

}  // namespace sqldate

/*
 * Builds SQL date tests as text: a name is mapped onto one of the known customer date columns in
 * its own spelling, then a column is wrapped in a no-date guard and its strftime month or
 * month-day is compared with zero-padded numbers.
 */
#include "store/DateSql.h"

namespace sqldate {

QString customerDateColumn(const QString &name)
{
    const QString birthday = QStringLiteral("Birthday");
    if (name.compare(birthday, Qt::CaseInsensitive) == 0)
        return birthday;
    for (int i = 11; i <= 20; ++i) {
        const QString column = QStringLiteral("CustomField%1").arg(i);
        if (name.compare(column, Qt::CaseInsensitive) == 0)
            return column;
    }
    return QString();
}

QString hasDate(const QString &column)
{
    return QStringLiteral("(%1 IS NOT NULL AND %1 <> '' AND substr(%1, 1, 10) <> '1899-12-30')").arg(column);
}

QString inMonth(const QString &column, int month)
{
    return QStringLiteral("(%1 AND strftime('%m', %2) = '%3')")
        .arg(hasDate(column), column, QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')));
}

QString onMonthDay(const QString &column, int month, int day)
{
    // Padding to two digits matches strftime's output: month 3, day 7 gives strftime('%m-%d', col)
    // = '03-07', never '3-7'.
    return QStringLiteral("(%1 AND strftime('%m-%d', %2) = '%3-%4')")
        .arg(hasDate(column), column, QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')),
             QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0')));
}

}  // namespace sqldate

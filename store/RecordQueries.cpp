#include "store/RecordQueries.h"

#include "store/Common.h"
#include "store/DateSql.h"
#include "store/QueryHelpers.h"

namespace {

QString literal(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(v.toLongLong());
    default:
        return QLatin1Char('\'') + EscapeSqlStr(v.toString()) + QLatin1Char('\'');
    }
}

QString day(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// The records of a range: the same statement for immediate and timed ones but for the timer test.
TRecordStatement records(const QString &select, const QString &timerTest, const QDate &from, const QDate &to,
                         int userId)
{
    TRecordStatement s;
    s.Select = select;
    s.From = QStringLiteral("SmsRecords");
    // The range is compared on the day of the submission time; a plain index on UserId narrows first.
    s.Where = timerTest + QStringLiteral(" and UserId=? and strftime('%Y-%m-%d',SendTime)>=? "
                                         "and strftime('%Y-%m-%d',SendTime)<=?");
    s.OrderBy = QStringLiteral("SendTime desc,ID desc");
    s.Values = {userId, day(from), day(to)};
    return s;
}

// Sums per period (the day or the month) of the records whose span (month or year) is value.
TRecordStatement sums(const QString &period, const QString &span, const QString &value, int userId)
{
    TRecordStatement s;
    s.Select = period + QStringLiteral(" as SendTime,SUM(TotalCount) as TotalCount,SUM(SendCount) as SendCount,"
                                       "SUM(TotalCount-SendCount) as FailCount");
    s.From = QStringLiteral("SmsRecords");
    s.Where = QStringLiteral("UserId=? and ") + span + QStringLiteral("=?");
    s.GroupBy = period;
    s.OrderBy = period + QStringLiteral(" desc");
    s.Values = {userId, value};
    return s;
}

}  // namespace

QString TRecordStatement::toSql() const
{
    QString where;
    int k = 0;
    for (const QChar c : Where) {
        if (c == QLatin1Char('?') && k < Values.size())
            where += literal(Values.at(k++));
        else
            where += c;
    }
    QString sql = QStringLiteral("select ") + Select + QStringLiteral(" from ") + From;
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where;
    if (!GroupBy.isEmpty())
        sql += QStringLiteral(" group by ") + GroupBy;
    if (!OrderBy.isEmpty())
        sql += QStringLiteral(" order by ") + OrderBy;
    return sql;
}

TRecordStatement TRecordQueries::ImmediateRecords(const QDate &from, const QDate &to, int userId)
{
    return records(QStringLiteral("ID,SendType as SendTypeA,CASE SendType WHEN '1' THEN '普通短信' WHEN '2' THEN "
                                  "'变量短信' END as SendType,SendTime,SendCount,TotalCount-SendCount as FailCount,"
                                  "SmsNote"),
                   QStringLiteral("NOT ") + sqldate::hasDate(QStringLiteral("TimerTime")), from, to, userId);
}

TRecordStatement TRecordQueries::TimedRecords(const QDate &from, const QDate &to, int userId)
{
    return records(QStringLiteral("ID,SendType as SendTypeA,'定时短信' as SendType,SendTime,TimerTime,SendCount,"
                                  "TotalCount-SendCount as FailCount,SmsNote"),
                   sqldate::hasDate(QStringLiteral("TimerTime")), from, to, userId);
}

TRecordStatement TRecordQueries::NumberSearch(const QString &mobileNumber)
{
    const QString timed = sqldate::hasDate(QStringLiteral("r.TimerTime"));
    TRecordStatement s;
    s.Select = QStringLiteral("strftime('%Y-%m-%d',d.SendTime) as SendDate,"
                              "CASE r.SendType WHEN '1' THEN CASE WHEN ") + timed +
               QStringLiteral(" THEN '定时短信' ELSE '普通短信' END WHEN '2' THEN CASE WHEN ") + timed +
               QStringLiteral(" THEN '变量定时' ELSE '变量短信' END END as SendType,d.ID,d.SendTime,d.MobileNumber,"
                              "CASE d.Success WHEN '1' THEN '发送成功' ELSE '发送失败' END as Success,"
                              "CASE d.SmsNote WHEN '' THEN r.SmsNote ELSE d.SmsNote END as SmsNote");
    s.From = QStringLiteral("SmsRecordDetails d LEFT OUTER JOIN SmsRecords r ON r.ID=d.RecordId");
    s.Where = QStringLiteral("d.MobileNumber=?");
    s.OrderBy = QStringLiteral("d.SendTime desc,d.ID desc");
    s.Values = {mobileNumber};
    return s;
}

TRecordStatement TRecordQueries::Replies()
{
    TRecordStatement s;
    s.Select = QStringLiteral("ID,Checked,ToNumber as MobileNumber,FromNumber,"
                              "strftime('%Y-%m-%d %H:%M:%S',ToTime) as SendTime,Note as SmsNote");
    s.From = QStringLiteral("tmpQueryReply");
    s.OrderBy = QStringLiteral("ToTime desc,ID");
    return s;
}

TRecordStatement TRecordQueries::DaySums(const QString &year, int month, int userId)
{
    return sums(QStringLiteral("strftime('%Y-%m-%d',SendTime)"), QStringLiteral("strftime('%Y-%m',SendTime)"),
                QStringLiteral("%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0')), userId);
}

TRecordStatement TRecordQueries::MonthSums(const QString &year, int userId)
{
    return sums(QStringLiteral("strftime('%Y-%m',SendTime)"), QStringLiteral("strftime('%Y',SendTime)"), year, userId);
}

TRecordStatement TRecordQueries::Details(int recordId, const QString &numberFilter)
{
    TRecordStatement s;
    // The name is looked up per row shown through the number index, never by grouping the customers.
    s.Select = QStringLiteral("d.ID,d.RecordId,d.SendTime,d.Success,d.SmsCount,d.MobileNumber,d.SmsNote,r.TimerTime,"
                              "(select c.Name from CustomerInfo c where c.MobileNumber=d.MobileNumber limit 1) as Name,"
                              "CASE d.Success WHEN '1' THEN '发送成功' ELSE '发送失败' END as SuccessA,"
                              "CASE d.SmsNote WHEN '' THEN r.SmsNote ELSE d.SmsNote END as Note");
    s.From = QStringLiteral("SmsRecordDetails d LEFT OUTER JOIN SmsRecords r ON r.ID=d.RecordId");
    s.Where = QStringLiteral("d.RecordId=?");
    s.Values = {recordId};
    const QString filter = TrimText(numberFilter);
    if (!filter.isEmpty()) {
        s.Where += QStringLiteral(" and d.MobileNumber like ?");
        s.Values << QLatin1Char('%') + filter + QLatin1Char('%');
    }
    s.OrderBy = QStringLiteral("d.ID");
    return s;
}

QStringList TRecordQueries::YearList(db::Query &query, int currentYear)
{
    store::OpenBound(query, QStringLiteral("select Min(SendTime) as SendTime from SmsRecords"));
    const QString earliest = query.eof() ? QString() : query.asString(0);
    query.close();
    bool ok = false;
    int first = earliest.left(4).toInt(&ok);
    if (!ok || earliest.isEmpty())
        first = currentYear;
    QStringList years;
    for (int y = currentYear; y >= first; --y)
        years << QString::number(y);
    return years;
}

void TRecordQueries::DeleteRecord(db::Query &query, int recordId)
{
    db::Transaction tx(*query.connection());
    store::ExecBound(query, QStringLiteral("delete from SmsRecordDetails where RecordId=?"), {recordId});
    store::ExecBound(query, QStringLiteral("delete from SmsRecords where ID=?"), {recordId});
    tx.commit();
}

void TRecordQueries::SetAllRepliesChecked(db::Query &query, bool checked)
{
    store::ExecBound(query, QStringLiteral("update tmpQueryReply set Checked=?"),
                     {checked ? QStringLiteral("1") : QStringLiteral("0")});
}

void TRecordQueries::SetReplyChecked(db::Query &query, int replyId, bool checked)
{
    store::ExecBound(query, QStringLiteral("update tmpQueryReply set Checked=? where ID=?"),
                     {checked ? QStringLiteral("1") : QStringLiteral("0"), replyId});
}

QStringList TRecordQueries::CheckedReplyNumbers(db::Query &query)
{
    const TRecordStatement s = Replies();
    QStringList numbers;
    store::OpenBound(query, QStringLiteral("select ToNumber from tmpQueryReply where cast(Checked as integer)>0 "
                                           "order by ") + s.OrderBy);
    while (!query.eof()) {
        numbers << query.asString(0);
        query.next();
    }
    query.close();
    return numbers;
}

TRecordStatement TRecordQueries::Report()
{
    TRecordStatement s;
    s.Select = QStringLiteral("ID,SumDate,TotalCount,SendCount,FailCount,UnknownCount");
    s.From = QStringLiteral("tmpQueryReport");
    s.OrderBy = QStringLiteral("ID");
    return s;
}

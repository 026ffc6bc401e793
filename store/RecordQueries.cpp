#include "store/RecordQueries.h"

#include "platform/Clock.h"
#include "store/Common.h"
#include "store/DateSql.h"
#include "store/QueryHelpers.h"

using store::TPagedSpec;

namespace {

// A detail's state as the number search shows it; 2 is a batch handed over without a readable answer.
const QString kDetailStatus =
    QStringLiteral("CASE Success WHEN '1' THEN '发送成功' WHEN '2' THEN '状态未知' ELSE '发送失败' END");

// A record's units in doubt: the rows of batches sent without a readable answer. Only a record
// that fell short of its total can hold any, so the others cost no look at their details.
const QString kUnknownUnits =
    QStringLiteral("CASE WHEN SendCount<TotalCount THEN (select coalesce(sum(u.SmsCount),0) from SmsRecordDetails u "
                   "where u.RecordId=SmsRecords.ID and u.Success=2) ELSE 0 END");

// A record's units neither sent nor in doubt, and those in doubt.
const QString kFailAndUnknown = QStringLiteral("TotalCount-SendCount-") + kUnknownUnits +
                                QStringLiteral(" as FailCount,") + kUnknownUnits + QStringLiteral(" as UnknownCount");

QString day(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// The records of a range: the same statement for immediate and timed ones but for the timer test.
TPagedSpec records(const QString &select, const QString &timerTest, const QDate &from, const QDate &to, int userId)
{
    TPagedSpec s;
    s.Select = select;
    s.From = QStringLiteral("SmsRecords");
    // The range is compared on the day of the submission time; the index on UserId narrows first.
    s.Where = timerTest + QStringLiteral(" and UserId=? and strftime('%Y-%m-%d',SendTime)>=? "
                                         "and strftime('%Y-%m-%d',SendTime)<=?");
    s.Values = {userId, day(from), day(to)};
    s.Key = QStringLiteral("ID");
    s.Order = QStringLiteral("SendTime");
    s.Descending = true;
    return s;
}

// Sums per period (the day or the month) of the records whose span (month or year) is value.
TPagedSpec sums(const QString &period, const QString &span, const QString &value, int userId)
{
    TPagedSpec s;
    s.Select = QStringLiteral("SendTime,TotalCount,SendCount,FailCount,UnknownCount");
    s.From = QStringLiteral("(select ") + period +
             QStringLiteral(" as SendTime,SUM(TotalCount) as TotalCount,SUM(SendCount) as SendCount,"
                            "SUM(TotalCount-SendCount-") +
             kUnknownUnits + QStringLiteral(") as FailCount,SUM(") + kUnknownUnits +
             QStringLiteral(") as UnknownCount from SmsRecords where UserId=? and ") + span +
             QStringLiteral("=? group by ") + period + QStringLiteral(")");
    s.Values = {userId, value};
    // One row per period: the period is the key, newest first.
    s.Key = QStringLiteral("SendTime");
    s.Descending = true;
    return s;
}

}  // namespace

TPagedSpec TRecordQueries::ImmediateRecords(const QDate &from, const QDate &to, int userId)
{
    return records(QStringLiteral("ID,SendType as SendTypeA,CASE SendType WHEN '1' THEN '普通短信' WHEN '2' THEN "
                                  "'变量短信' WHEN '3' THEN '调查短信' END as SendType,SendTime,SendCount,") +
                       kFailAndUnknown +
                       QStringLiteral(","
                                      "SmsNote"),
                   QStringLiteral("NOT ") + sqldate::hasDate(QStringLiteral("TimerTime")), from, to, userId);
}

TPagedSpec TRecordQueries::TimedRecords(const QDate &from, const QDate &to, int userId)
{
    return records(QStringLiteral("ID,SendType as SendTypeA,'定时短信' as SendType,SendTime,TimerTime,SendCount,") +
                       kFailAndUnknown + QStringLiteral(",SmsNote"),
                   sqldate::hasDate(QStringLiteral("TimerTime")), from, to, userId);
}

namespace {

// The details that name no record lie in the gaps of the record IDs, below the first or above
// the last, or name none (NULL). Each gap, and each end, is one range of the record-and-number
// index. Records with consecutive IDs (a history without deletions, or cleaned up from its
// oldest record on) have no gap: then no record is looked at for one. `number` is the condition
// on a detail's number within a range (compared on the index's entries: with +, never an index
// built for the statement), `what` the select list, `d` the details.
QStringList outsideRecords(const QString &what, const QString &number)
{
    return {
        QStringLiteral("select ") + what +
            QStringLiteral(" from (select r.ID as Low,(select min(n.ID) from SmsRecords n where n.ID>r.ID) as High "
                           "from SmsRecords r where (select max(ID)-min(ID)+1-count(*) from SmsRecords)>0 and "
                           "not exists (select 1 from SmsRecords n where n.ID=r.ID+1)) g CROSS JOIN SmsRecordDetails d "
                           "where d.RecordId>g.Low and d.RecordId<g.High") +
            number,
        QStringLiteral("select ") + what +
            QStringLiteral(" from SmsRecordDetails d where d.RecordId<(select min(ID) from SmsRecords)") + number,
        QStringLiteral("select ") + what +
            QStringLiteral(" from SmsRecordDetails d where d.RecordId>coalesce((select max(ID) from SmsRecords),"
                           "-9223372036854775808)") +
            number,
        QStringLiteral("select ") + what + QStringLiteral(" from SmsRecordDetails d where d.RecordId IS NULL") + number,
    };
}

}  // namespace

TPagedSpec TRecordQueries::NumberSearch(const QString &mobileNumber, bool detailsOutsideRecords)
{
    // The details are indexed by record and number. The search walks the record table and looks
    // the number up in each record's part of the index: one index step per record, never reading
    // the whole history. Where the history holds details outside its records, their places are
    // looked at too (see outsideRecords).
    const QString detail = QStringLiteral("d.ID as ID,d.SendTime as SendTime,d.MobileNumber as MobileNumber,"
                                          "d.Success as Success,d.SmsNote as DetailNote,");
    QString rows = QStringLiteral("(select ") + detail +
                   QStringLiteral("r.SendType as RecordType,r.TimerTime as RecordTimer,r.SmsNote as RecordNote "
                                  "from SmsRecords r CROSS JOIN SmsRecordDetails d where d.RecordId=r.ID and "
                                  "d.MobileNumber=?");
    int values = 1;
    if (detailsOutsideRecords) {
        const QStringList parts =
            outsideRecords(detail + QStringLiteral("NULL,NULL,NULL"), QStringLiteral(" and +d.MobileNumber=?"));
        rows += QStringLiteral(" union all ") + parts.join(QStringLiteral(" union all "));
        values += int(parts.size());
    }
    rows += QStringLiteral(") f");
    const QString timed = sqldate::hasDate(QStringLiteral("RecordTimer"));
    TPagedSpec s;
    // The day is the stored time's first ten characters ("yyyy-MM-dd HH:mm:ss").
    s.Select = QStringLiteral("substr(SendTime,1,10) as SendDate,"
                              "CASE RecordType WHEN '1' THEN CASE WHEN ") +
               timed + QStringLiteral(" THEN '定时短信' ELSE '普通短信' END WHEN '2' THEN CASE WHEN ") + timed +
               QStringLiteral(" THEN '变量定时' ELSE '变量短信' END WHEN '3' THEN '调查短信' END as SendType,"
                              "ID,SendTime,MobileNumber,") +
               kDetailStatus +
               QStringLiteral(" as Success,"
                              "CASE DetailNote WHEN '' THEN RecordNote ELSE DetailNote END as SmsNote");
    s.From = rows;
    s.Values = QVariantList(values, mobileNumber);
    // The grid counts the rows as its first page's statement steps over them (one number's rows
    // are few, and sorted whole anyway), so the lookups run once.
    s.CountWhileReading = true;
    s.Key = QStringLiteral("ID");
    s.Order = QStringLiteral("SendTime");
    s.Descending = true;
    return s;
}

bool TRecordQueries::DetailsOutsideRecords(db::Query &query)
{
    QStringList probes;
    for (const QString &part : outsideRecords(QStringLiteral("1"), QString()))
        probes << QStringLiteral("exists(") + part + QStringLiteral(" limit 1)");
    return store::FirstInteger(query, QStringLiteral("select ") + probes.join(QStringLiteral(" or ")), {}, 0) != 0;
}

TPagedSpec TRecordQueries::Replies()
{
    TPagedSpec s;
    s.Select = QStringLiteral("ID,Checked,ToNumber as MobileNumber,FromNumber,"
                              "strftime('%Y-%m-%d %H:%M:%S',ToTime) as SendTime,Note as SmsNote");
    s.From = QStringLiteral("tmpQueryReply");
    s.Key = QStringLiteral("ID");
    s.Order = QStringLiteral("SendTime");
    s.Descending = true;
    return s;
}

TPagedSpec TRecordQueries::DaySums(const QString &year, int month, int userId)
{
    return sums(QStringLiteral("strftime('%Y-%m-%d',SendTime)"), QStringLiteral("strftime('%Y-%m',SendTime)"),
                QStringLiteral("%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0')), userId);
}

TPagedSpec TRecordQueries::MonthSums(const QString &year, int userId)
{
    return sums(QStringLiteral("strftime('%Y-%m',SendTime)"), QStringLiteral("strftime('%Y',SendTime)"), year, userId);
}

TPagedSpec TRecordQueries::Details(int recordId, const QString &numberFilter)
{
    TPagedSpec s;
    // The record's own fields are read once per statement: its one row leads the join, so the
    // details follow through the detail index and a count walks only that index. The name is
    // looked up per row shown through the customers' number index, never by grouping the customers.
    // SuccessA is the status as the list shows and exports it: a timed record's rows read as
    // submitted until their time has come.
    s.Select = QStringLiteral(
        "d.ID as ID,d.RecordId as RecordId,d.SendTime as SendTime,d.Success as Success,"
        "d.SmsCount as SmsCount,d.MobileNumber as MobileNumber,d.SmsNote as SmsNote,"
        "r.TimerTime as TimerTime,(select c.Name from CustomerInfo c where c.MobileNumber=d.MobileNumber limit 1) as Name,"
        "CASE d.Success WHEN '2' THEN '状态未知' WHEN '1' THEN CASE WHEN r.Pending THEN '已提交' "
        "ELSE '发送成功' END ELSE CASE WHEN r.Timed THEN '提交失败' ELSE '发送失败' END END as SuccessA,"
        "CASE d.SmsNote WHEN '' THEN r.SmsNote ELSE d.SmsNote END as Note");
    const QString timed = sqldate::hasDate(QStringLiteral("TimerTime"));
    s.From = QStringLiteral("(select TimerTime,SmsNote,") + timed + QStringLiteral(" as Timed,") + timed +
             QStringLiteral(" and TimerTime>=? as Pending from SmsRecords where ID=?) r CROSS JOIN SmsRecordDetails d");
    s.Where = QStringLiteral("d.RecordId=?");
    s.Values = {sysclock::nowText(), recordId, recordId};
    const QString filter = TrimText(numberFilter);
    if (!filter.isEmpty()) {
        s.Where += QStringLiteral(" and d.MobileNumber like ?");
        s.Values << QLatin1Char('%') + filter + QLatin1Char('%');
    }
    // In the order they were written.
    s.Key = QStringLiteral("d.ID");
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
    QStringList numbers;
    // The order of Replies().
    store::OpenBound(query, QStringLiteral("select ToNumber from tmpQueryReply where cast(Checked as integer)>0 "
                                           "order by ToTime desc,ID desc"));
    while (!query.eof()) {
        numbers << query.asString(0);
        query.next();
    }
    query.close();
    return numbers;
}

void TRecordQueries::RefillReply(db::Query &query, const QVector<TReplyRow> &rows)
{
    store::RefillTable(query, QStringLiteral("tmpQueryReply"),
                       QStringLiteral("insert into tmpQueryReply (FromNumber,ToNumber,ToTime,Note) values(?,?,?,?)"),
                       rows, [&query](const TReplyRow &r) {
                           query.bindText(1, r.FromNumber);
                           query.bindText(2, r.ToNumber);
                           query.bindText(3, r.ToTime);
                           query.bindText(4, r.Note);
                       });
}

void TRecordQueries::RefillReport(db::Query &query, const QVector<TReportRow> &rows)
{
    store::RefillTable(query, QStringLiteral("tmpQueryReport"),
                       QStringLiteral(
                           "insert into tmpQueryReport (SumDate,TotalCount,SendCount,FailCount,UnknownCount) "
                           "values(?,?,?,?,?)"),
                       rows, [&query](const TReportRow &r) {
                           query.bindText(1, r.SumDate);
                           query.bindInt(2, r.TotalCount);
                           query.bindInt(3, r.SendCount);
                           query.bindInt(4, r.FailCount);
                           query.bindInt(5, r.UnknownCount);
                       });
}

TPagedSpec TRecordQueries::Report()
{
    TPagedSpec s;
    s.Select = QStringLiteral("SumDate,TotalCount,SendCount,FailCount,UnknownCount");
    s.From = QStringLiteral("tmpQueryReport");
    s.Key = QStringLiteral("ID");
    return s;
}

qint64 TRecordQueries::ReportTotal(db::Query &query)
{
    return store::FirstInteger(query, QStringLiteral("select coalesce(sum(TotalCount),0) from tmpQueryReport"), {}, 0);
}

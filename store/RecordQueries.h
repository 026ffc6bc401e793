// The send history (SmsRecords, SmsRecordDetails), the fetched replies (tmpQueryReply) and the
// fetched statistics (tmpQueryReport) as the records page and the statistics dialog read and change them. A list is
// handed back as the grid model's paged spec; values are bound, never written into the text.
#pragma once

#include "platform/Database.h"
#include "store/PagedQuery.h"
#include "store/ReportRows.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

class TRecordQueries {
public:
    // Records of the account sent between two days (by submission time), newest first: immediate
    // ones (no timer time) or timed ones. Fields ID, SendTypeA ("1" normal, "2" variable, "3" survey),
    // SendType (its caption), SendTime, [TimerTime,] SendCount, FailCount, SmsNote.
    static store::TPagedSpec ImmediateRecords(const QDate &from, const QDate &to, int userId);
    static store::TPagedSpec TimedRecords(const QDate &from, const QDate &to, int userId);
    // Every detail row of one number, of every account, newest first: SendDate (its day), SendType
    // (the record's kind), ID, SendTime, MobileNumber, Success (its state's caption), SmsNote.
    // Without detailsOutsideRecords, only the details of existing records (the search is then one
    // statement without the look at the gaps; DetailsOutsideRecords says whether it may be).
    static store::TPagedSpec NumberSearch(const QString &mobileNumber, bool detailsOutsideRecords = true);
    // Whether any detail names no existing record (or none at all): a file of an older version may
    // hold some; the program deletes a record with its details, so it never makes one.
    static bool DetailsOutsideRecords(db::Query &query);
    // The replies fetched last, newest first: Checked, MobileNumber, FromNumber, SendTime, SmsNote (and ID).
    static store::TPagedSpec Replies();
    // The account's sums per day of a month ("yyyy", 1-12) or per month of a year, newest first:
    // SendTime (the day or the month), TotalCount, SendCount, FailCount. A year text that is no year
    // matches nothing.
    static store::TPagedSpec DaySums(const QString &year, int month, int userId);
    static store::TPagedSpec MonthSums(const QString &year, int userId);
    // The details of one record in the order they were written; a filter keeps the numbers that
    // contain it. Fields ID, RecordId, SendTime, Success, SmsCount, MobileNumber, SmsNote, TimerTime,
    // Name (one customer of any account with the number), SuccessA, Note (the row's text or the record's).
    static store::TPagedSpec Details(int recordId, const QString &numberFilter);

    // The years to offer, newest first: from this year down to the year of the earliest record of any
    // account (only this year without records; none when the earliest lies in the future).
    static QStringList YearList(db::Query &query, int currentYear);
    // Deletes a record with its details in one transaction; raises db::DbError with nothing deleted.
    static void DeleteRecord(db::Query &query, int recordId);
    // Ticks or unticks every fetched reply, or one.
    static void SetAllRepliesChecked(db::Query &query, bool checked);
    static void SetReplyChecked(db::Query &query, int replyId, bool checked);
    // The numbers of the ticked replies, in the order of Replies().
    static QStringList CheckedReplyNumbers(db::Query &query);
    // Empty the replies or the statistics and fill them with rows, in their order, in one transaction
    // on the query's connection. A database error rolls back (the table keeps what it had) and is raised.
    static void RefillReply(db::Query &query, const QVector<TReplyRow> &rows);
    static void RefillReport(db::Query &query, const QVector<TReportRow> &rows);
    // The statistics fetched last, one row per day: SumDate, TotalCount, SendCount, FailCount, UnknownCount.
    static store::TPagedSpec Report();
    // The sum of their TotalCount.
    static qint64 ReportTotal(db::Query &query);
};

// The reminders of the customer book's date fields (FieldDefines rows of CustomerInfo dates): the
// fields to remind of, their settings, the month and day counts, and the customers a reminder
// send goes to. Every count and list treats a customer without a date as never due.
#pragma once

#include "platform/Database.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

struct TPromptField {
    int ID = 0;
    QString FieldName;
};

// What a reminder frame shows of its field.
struct TPromptFieldState {
    QString FieldName;
    QString Title;
    bool IsAutoRemind = false;
    QString AutoRemindReadDate;  // "yyyy-MM-dd" of the last click on the today link
};

// The settings the reminder dialog edits.
struct TAutoRemindSettings {
    bool IsAutoRemind = false;
    bool InsertAppellation = false;
    QString SmsNote;
    int ProductIndex = -1;  // in the account's product list; -1 for none
};

// What a reminder send is prepared from.
struct TRemindSend {
    QString FieldName;
    bool InsertAppellation = false;
    QString SmsNote;
    int ProductIndex = -1;
};

class TPromptQueries {
public:
    // The account's birthday field and its used, displayed, custom date fields, by ID.
    static QVector<TPromptField> LoadPromptFields(db::Query &query, int userId, bool descending);
    static std::optional<TPromptFieldState> LoadFieldState(db::Query &query, int id);
    // The account's customers whose date in the column falls in day's month, or on its month and
    // day, whatever the year. A name that is no date column of the customer book
    // (sqldate::customerDateColumn) counts nobody and reaches no statement.
    static int CountInMonth(db::Query &query, int userId, const QString &fieldName, const QDate &day);
    static int CountOnDay(db::Query &query, int userId, const QString &fieldName, const QDate &day);
    // Stores day as the field's read date: its today link stops blinking for that day.
    static void MarkRead(db::Query &query, int id, const QDate &day);

    static std::optional<TAutoRemindSettings> LoadAutoRemind(db::Query &query, int id);
    static void SaveAutoRemind(db::Query &query, int id, const TAutoRemindSettings &settings);

    static std::optional<TRemindSend> LoadRemindSend(db::Query &query, int id);
    // The numbers of the account's customers whose date falls on day's month and day, each once,
    // in row order.
    static QStringList RemindNumbers(db::Query &query, int userId, const QString &fieldName, const QDate &day);
    // The same customers as variable recipients: tmpCustomerInfo is emptied and refilled with
    // number, name and form of address, in one transaction.
    static void FillRemindRecipients(db::Query &query, int userId, const QString &fieldName, const QDate &day);
};

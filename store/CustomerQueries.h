// The customer book's statements: listings of CustomerInfo for the customer page (a type, the quick
// and the advanced search, the month lists), one customer's load and save, deletions, the account's
// field definitions and what the customer import writes. Field names reach SQL only after they are
// checked against the account's field definitions or the table's known columns; values are bound.
#pragma once

#include "platform/Database.h"
#include "store/PagedQuery.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>

// One FieldDefines row of table CustomerInfo. Flags read as "1" yes, anything else no.
struct TCustomerField {
    int ID = 0;
    QString FieldName;
    QString CustomName;
    QString Title;
    bool IsDisplay = false;
    bool IsUsed = false;
    bool IsCustom = false;
    bool IsDate = false;
    bool IsAutoRemind = false;
    QString ExcelColumn;
    QString StdExcelColumn;
    QString StdTextColumn;

    bool shown() const { return IsDisplay && IsUsed; }
};

// A listing of customers: the condition after WHERE with "?" for each bound value. An empty
// listing is the condition "0" (nothing), so a grid over it shows no rows and counts 0.
struct TCustomerListing {
    QString where = QStringLiteral("0");
    QVariantList values;

    bool isEmpty() const { return where == QLatin1String("0"); }
    QString countSql() const;
    // The grid's reader spec: every column, keyed and tied by ID, sortable by any customer column.
    store::TPagedSpec spec() const;
};

// One condition of the advanced search: a column and the text typed for it.
struct TSearchCondition {
    QString FieldName;
    QString Value;
};

// A customer's column values by column name, in the order the caller lists them.
using TCustomerValues = QVector<QPair<QString, QString>>;

class TCustomerQueries {
public:
    // ---- field definitions
    // The account's CustomerInfo definitions in ID order; raises on a database error.
    static QVector<TCustomerField> LoadFields(db::Query &query, int userId);
    // The columns of CustomerInfo a window may name (the thirteen base columns and CustomField1..20).
    static const QStringList &CustomerColumns();
    // The column's own spelling when name is one of CustomerColumns() (without regard to case),
    // else the empty text.
    static QString KnownColumn(const QString &name);
    // Writes the flags and titles of the given rows (by ID) in one transaction; raises on failure
    // with nothing written.
    static void SaveFields(db::Query &query, const QVector<TCustomerField> &fields);

    // ---- listings
    static TCustomerListing OfType(int userId, int typeId);
    // Every customer of the account whose date column lies in month; column must be a date column.
    static TCustomerListing InMonth(int userId, const QString &column, int month);
    // Every customer of the account whose date column falls on month and day, whatever the year.
    static TCustomerListing OnMonthDay(int userId, const QString &column, int month, int day);
    // The quick search: text as a substring of any shown and used column, within typeId (0: every
    // type of the account). An empty text lists the scope; no searchable column lists nothing.
    static TCustomerListing QuickSearch(const QVector<TCustomerField> &fields, int userId, int typeId,
                                        const QString &text);
    // The advanced search: the non-empty conditions joined by "and" (all) or "or", each an exact
    // comparison or a substring match (like); within typeId when it is above 0, else the account.
    // An empty listing when no condition has a value.
    static TCustomerListing AdvancedSearch(const QVector<TSearchCondition> &conditions, bool all, bool like, int userId,
                                           int typeId);
    static qint64 Count(db::Query &query, const TCustomerListing &listing);
    // The row number (0-based) of customer id in the listing sorted by order (a customer column,
    // "ID" or empty for the ID's order) as a grid sorts it: ties by ID in the same direction, NULL
    // before every value ascending. -1 when the listing does not hold the customer.
    static qint64 RowOf(db::Query &query, const TCustomerListing &listing, const QString &order, bool descending,
                        int id);

    // ---- one customer
    // The named columns of customer id; false when there is no such customer.
    static bool LoadCustomer(db::Query &query, int id, const QStringList &columns, QHash<QString, QString> &values);
    // Whether another customer (ID other than exceptId) of the type has this number, compared as stored.
    static bool MobileTaken(db::Query &query, int typeId, const QString &mobile, int exceptId);
    // Adds a customer and returns its ID.
    static int InsertCustomer(db::Query &query, int userId, int typeId, const TCustomerValues &values);
    static void UpdateCustomer(db::Query &query, int id, const TCustomerValues &values);

    // ---- deletions, each in one transaction
    static void DeleteCustomers(db::Query &query, const QVector<int> &ids);
    // The customers filed directly under the type (not its sub-types).
    static void ClearType(db::Query &query, int userId, int typeId);
    static void ClearAll(db::Query &query, int userId);

    // The mobile numbers of customers ids, each handed to take in the order given (a missing
    // customer gives nothing). A failure raises db::DbError after the numbers read so far.
    static void MobileNumbers(db::Query &query, const QVector<int> &ids,
                              const std::function<void(const QString &)> &take);

    // ---- import mapping (FieldDefines.ExcelColumn)
    static void ResetExcelColumns(db::Query &query, int userId);
    static void SetExcelColumn(db::Query &query, int fieldId, const QString &letter);
    // Whether a field of the account other than fieldId is mapped to letter.
    static bool ExcelColumnTaken(db::Query &query, int userId, const QString &letter, int fieldId);

    // Removes, within the type, every customer whose number an older customer (lower ID) of the
    // type has; returns how many were removed. Runs inside the caller's transaction.
    static int RemoveDuplicates(db::Query &query, int userId, int typeId);
    // Whether the customer row id is still there.
    static bool Exists(db::Query &query, qint64 id);
    // "insert into CustomerInfo (UserId,TypeId,<columns>) values(?,?,...)", columns checked.
    static QString InsertSql(const QStringList &columns);
};

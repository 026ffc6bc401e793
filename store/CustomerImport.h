// Brings customers into one type of an account from a worksheet or a tab-separated text file, in
// one transaction through one prepared insert, and then removes repeated mobile numbers within the
// type (the oldest row of a number stays). UI-free: the dialog runs it on a worker with a
// connection of its own.
#pragma once

#include "platform/Database.h"

#include <QString>
#include <QVector>

#include <functional>

namespace wb {
class Worksheet;
}

// Which column of FieldDefines places each field in the source.
enum class TImportLayout { StdExcel, StdText, Custom };

struct TImportField {
    QString FieldName;  // a checked CustomerInfo column
    int Column = 0;     // 0-based position in the row or line
    bool IsDate = false;
};

struct TImportCounts {
    int imported = 0;
    int total = 0;
    int invalid = 0;
    int duplicates = 0;
    int unreadableDates = 0;  // date cells of the imported customers that held text no date could be read from
    qint64 linesCut = 0;      // lines of a text file cut at the reader's longest line
};

class TCustomerImport {
public:
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // The fields the layout places, in ID order: every CustomerInfo definition of the account whose
    // layout letter is set (shown or not). Letters are read back as their code minus 65.
    static QVector<TImportField> LoadFields(db::Query &query, int userId, TImportLayout layout);
    static bool HasMobileNumber(const QVector<TImportField> &fields);

    // Rows startRow..lastRow of the sheet, each counted. Raises db::DbError (nothing imported) on
    // any failure; the transaction is rolled back.
    static TImportCounts ImportSheet(db::Connection &connection, int userId, int typeId,
                                     const QVector<TImportField> &fields, const wb::Worksheet &sheet, int startRow,
                                     const Progress &progress = {});
    // The lines of a text file after the first startRow lines; lines empty after trimming are
    // passed over and not counted. A file that cannot be opened raises "打开文件失败！".
    static TImportCounts ImportText(db::Connection &connection, int userId, int typeId,
                                    const QVector<TImportField> &fields, const QString &fileName, int startRow,
                                    const Progress &progress = {});

    // A workbook date cell (a serial day number, or a date written as text) as "yyyy-MM-dd";
    // empty when it is neither. unreadable (when given) is set when the cell held something that
    // is no date (an empty cell or day 0 is simply no date).
    static QString SheetDate(const wb::Worksheet &sheet, int col, int row, bool *unreadable = nullptr);
    // A text date as "yyyy-MM-dd"; empty when it cannot be read (unreadable then set for a text
    // that is not blank).
    static QString TextDate(const QString &text, bool *unreadable = nullptr);
};

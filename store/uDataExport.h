// Export of customers, or of the rows of a table, to tab-separated UTF-8 text or an .xlsx workbook.
#pragma once

#include "platform/Database.h"
#include "store/PagedQuery.h"
#include "store/uCustomerType.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// A grid as the exports see it: the reader of its rows, in the grid's order, and the columns it
// shows, in the order shown (the fields and their titles).
struct TExportGrid {
    store::TPagedQuery *Reader = nullptr;
    QStringList Fields;
    QStringList Titles;
};

// How far an export has come, told on the thread that runs it. Either part may be empty.
struct TExportProgress {
    std::function<void(qint64 records)> Total;    // the records to write, once counted
    std::function<void(qint64 records)> Written;  // the records written so far, every so many
};

class TDataExport {
public:
    // A connection of an export's own: a sorted result goes through temporary files rather than
    // being held whole in memory.
    static void PrepareConnection(db::Connection &connection);

    // Exports the customers of selnode's type, or of every type of tree (parents before their
    // children, in tree order) when selnode is null; each type in a worksheet of its own or as
    // its block of lines. The columns are the account's standard layout (stdfile) or the grid's.
    // A failure anywhere leaves any existing file as it was, writes no file, returns false and
    // puts "保存文件失败！>>" + the reason into error.
    static bool ExportToFile(db::Query &UniQuery1, int UserId, const QVector<TCustomerTypeNode> &tree,
                             const TCustomerTypeNode *selnode, const TExportGrid &DBGridEh1, const QString &filename,
                             bool stdfile, bool btext, QString *error = nullptr, const TExportProgress &progress = {});
    // Exports every row of the grid's reader in its order (a sorted order sorted once), streamed
    // a page at a time: the stored values, not their shown forms.
    static bool ExportGridToFile(db::Query &UniQuery1, int UserId, const TExportGrid &DBGridEh1,
                                 const QString &filename, bool stdfile, bool btext, QString *error = nullptr,
                                 const TExportProgress &progress = {});
};

// Export of customers, or of the rows of a table, to tab-separated UTF-8 text or an .xlsx workbook.
#pragma once

#include "platform/Database.h"
#include "store/uCustomerType.h"

#include <QAbstractItemModel>
#include <QString>
#include <QVector>

// A grid as the exports see it: its model and the columns it shows, in the order shown. A model
// names the field behind a column through headerData(column, Qt::Horizontal, kFieldNameRole) and
// gives the column's title through the display role.
struct TExportGrid {
    QAbstractItemModel *Model = nullptr;
    QVector<int> Columns;
};

class TDataExport {
public:
    // The header role that holds a column's field name.
    static constexpr int kFieldNameRole = Qt::UserRole + 64;

    // Exports the customers of selnode's type, or of every type of tree (parents before their
    // children, in tree order) when selnode is null; each type in a worksheet of its own or as
    // its block of lines. The columns are the account's standard layout (stdfile) or the grid's.
    // A failure anywhere leaves any existing file as it was, writes no file, returns false and
    // puts "保存文件失败！>>" + the reason into error.
    static bool ExportToFile(db::Query &UniQuery1, int UserId, const QVector<TCustomerTypeNode> &tree,
                             const TCustomerTypeNode *selnode, const TExportGrid &DBGridEh1, const QString &filename,
                             bool stdfile, bool btext, QString *error = nullptr);
    // Exports every row of the grid's model (all pages fetched) in the model's order, the values
    // taken from the model's edit role: the stored values, not their shown forms.
    static bool ExportGridToFile(db::Query &UniQuery1, int UserId, const TExportGrid &DBGridEh1,
                                 const QString &filename, bool stdfile, bool btext, QString *error = nullptr);
};

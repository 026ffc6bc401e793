// Runs an export under the busy cursor and tells the user how it ended: "导出文件完成！", or the
// export's own "保存文件失败！>>" with the reason. Every export command of a window goes through it.
#pragma once

#include <QString>

#include <functional>

class TQueryTableModel;

namespace db {
class Query;
}

namespace ui {

// exportFn fills its argument with the message of a failure and returns false.
bool reportExport(const std::function<bool(QString *error)> &exportFn);
// Exports what the grid shows, in its order (see TDataExport::ExportGridToFile), and reports it.
bool exportGridReported(const TQueryTableModel &model, db::Query &query, int userId, const QString &filename,
                        bool stdfile, bool btext);

}  // namespace ui

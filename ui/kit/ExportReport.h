// Runs an export and tells the user how it ended: "导出文件完成！", or the export's own
// "保存文件失败！>>" with the reason. Every export command of a window goes through it.
#pragma once

#include "store/uDataExport.h"

#include <QString>

#include <functional>

class QWidget;
class TQueryTableModel;

namespace ui {

// exportFn fills its argument with the message of a failure and returns false. Runs on the
// window's thread under the busy cursor: for small exports only.
bool reportExport(const std::function<bool(QString *error)> &exportFn);
// Exports what the grid shows, in its order (see TDataExport::ExportGridToFile), and reports it;
// on the window's thread, for a grid that only the window's connection can read (a temporary table).
bool exportGridReported(const TQueryTableModel &model, db::Query &query, int userId, const QString &filename,
                        bool stdfile, bool btext);

// An export's work on a worker: query stands on the worker's own connection to the database.
using ExportWork = std::function<bool(db::Query &query, const TExportProgress &progress, QString *error)>;
// Runs the export on a worker with a connection of its own, while the window keeps painting and a
// progress box under window shows caption and the records written; then reports it.
bool reportExportOnWorker(QWidget *window, const QString &caption, const ExportWork &exportFn);
// Exports what the grid shows, in its order, read again on the worker's connection.
bool exportGridOnWorker(QWidget *window, const QString &caption, const TQueryTableModel &model, int userId,
                        const QString &filename, bool stdfile, bool btext);

}  // namespace ui

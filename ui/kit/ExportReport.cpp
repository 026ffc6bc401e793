/*
 * Wraps every export in one reporting step: reportExport runs it under the wait cursor, then shows
 * either the done message or the text the export wrote into error. The worker variants run inside
 * runWork on a connection opened through DataModule1 for that run, forward progress to the work's
 * box, and turn a database error into the save-failed message. exportGridOnWorker reads the grid's
 * reader spec on the window's thread and builds a new paged query from it on the worker's
 * connection.
 */
#include "ui/kit/ExportReport.h"

#include "store/Common.h"
#include "store/uDataModule.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/WaitCursor.h"
#include "ui/kit/Work.h"

#include <optional>

namespace ui {

bool reportExport(const std::function<bool(QString *error)> &exportFn)
{
    QString error;
    bool ok = false;
    {
        WaitCursor wait;
        ok = exportFn(&error);
    }
    if (ok)
        MsgInfo(QStringLiteral("导出文件完成！"));
    else
        MsgErr(error);
    return ok;
}

bool exportGridReported(const TQueryTableModel &model, db::Query &query, int userId, const QString &filename,
                        bool stdfile, bool btext)
{
    return reportExport([&](QString *error) {
        return TDataExport::ExportGridToFile(query, userId, model.exportGrid(), filename, stdfile, btext, error);
    });
}

bool reportExportOnWorker(QWidget *window, const QString &caption, const ExportWork &exportFn)
{
    const WorkOptions options(window, caption);
    return reportExport([&](QString *error) {
        return runWork(
            [&](WorkProgress &p) {
                // Adapts the work's progress: the first callback sets the total, the second sets
                // the records done.
                const TExportProgress progress{[&p](qint64 n) { p.setTotal(n); }, [&p](qint64 n) { p.setDone(n); }};
                // Only db::DbError is caught; its text goes into error for reportExport to show,
                // and the connection closes as the try block ends.
                try {
                    db::Connection connection;
                    DataModule1->OpenOwnConnection(connection);
                    TDataExport::PrepareConnection(connection);
                    db::Query query(&connection);
                    return exportFn(query, progress, error);
                } catch (const db::DbError &e) {
                    *error = QStringLiteral("保存文件失败！>>") + DbErrorText(e);
                    return false;
                }
            },
            options);
    });
}

bool exportGridOnWorker(QWidget *window, const QString &caption, const TQueryTableModel &model, int userId,
                        const QString &filename, bool stdfile, bool btext)
{
    // Taken on the window's thread. The worker uses only the copied spec and the fields and titles
    // in shown, never the model.
    const TExportGrid shown = model.exportGrid();
    // The reader's spec carries the grid's sort; without a reader the export says so.
    std::optional<store::TPagedSpec> spec;
    if (shown.Reader)
        spec = shown.Reader->spec();
    return reportExportOnWorker(window, caption, [&](db::Query &query, const TExportProgress &progress, QString *error) {
        // Stays empty when the grid had no reader, and a null reader is passed on.
        std::optional<store::TPagedQuery> reader;
        if (spec)
            reader.emplace(*query.connection(), *spec);
        return TDataExport::ExportGridToFile(query, userId, {reader ? &*reader : nullptr, shown.Fields, shown.Titles},
                                             filename, stdfile, btext, error, progress);
    });
}

}  // namespace ui

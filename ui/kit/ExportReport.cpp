#include "ui/kit/ExportReport.h"

#include "store/uDataExport.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/WaitCursor.h"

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

}  // namespace ui

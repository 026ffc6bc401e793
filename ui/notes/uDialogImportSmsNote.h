// Reads templates from a text file (one a line) or from chosen columns of a workbook (one a cell).
// Made for one import and freed after it.
#pragma once

#include "ui/kit/DialogBase.h"

#include <QStringList>

#include <memory>

namespace Ui {
class DlgImportSmsNote;
}
namespace wb {
class Workbook;
class Worksheet;
}  // namespace wb

class TDlgImportSmsNote : public TDialogBase {
    Q_OBJECT
public:
    explicit TDlgImportSmsNote(QWidget *parent = nullptr);
    ~TDlgImportSmsNote() override;

    // After OK: the texts read, in reading order.
    const QStringList &ListSmsNote() const { return FListSmsNote; }
    // After OK: the lines of a text file cut at the reader's longest line.
    qint64 LinesCut() const { return m_linesCut; }

    Ui::DlgImportSmsNote *form() const { return m_ui.get(); }

public slots:
    void optTextClick();
    void optExcelClick();
    void btnSelectFileClick();
    void cmbWorkSheetsChange();
    void chkFirstRowClick();

protected:
    bool FormCloseQuery() override;

private:
    const wb::Worksheet *SelectedSheet() const;
    bool ReadText(QStringList &list);
    bool ReadWorkbook(QStringList &list);

    std::unique_ptr<Ui::DlgImportSmsNote> m_ui;
    QStringList FListSmsNote;
    qint64 m_linesCut = 0;
    int FFirstRow = 1;
    std::unique_ptr<wb::Workbook> xls;
};

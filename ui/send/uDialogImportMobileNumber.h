// Adds mobile numbers from a text file, or from chosen columns of a workbook, to a caller's list,
// skipping numbers the list already holds.
#pragma once

#include "ui/kit/DialogBase.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class DlgImportMobileNumber;
}
namespace ui {
class WorkProgress;
}
namespace wb {
class Workbook;
class Worksheet;
}  // namespace wb

class TDlgImportMobileNumber : public TDialogBase {
    Q_OBJECT
public:
    explicit TDlgImportMobileNumber(QWidget *parent = nullptr);
    ~TDlgImportMobileNumber() override;

    // In: the caller's lines. Out, after OK: the same lines in the same order followed by the new
    // numbers in the order found. A cancelled or failed import leaves the caller's lines.
    const QStringList &ListNumber() const { return FListNumber; }
    void SetListNumber(const QStringList &lines);
    // After OK: the numbers this import added (the tail of ListNumber).
    QStringList NewNumbers() const;

    // Puts lines into ListNumber, shows the dialog modally and on OK replaces lines with
    // ListNumber. True for OK.
    bool Execute(QStringList &lines);

    // Closing with OK first imports; a failed check keeps the dialog open with the user's input.
    void done(int r) override;

    // Called on the worker thread at each step of a long job (0 when it starts) with the steps
    // done; tests use it to watch the window meanwhile or to make a step fail.
    std::function<void(qint64)> WorkProbe;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void optTextClick();
    void optExcelClick();
    void suiButton3Click();
    void cmbWorkSheetsChange();
    void optAutoClick();

private:
    void FormCreate();
    bool FormCloseQuery() override;
    bool ImportText(QStringList &list);
    bool ImportWorkbook(QStringList &list);
    // Reads the workbook into xls on a worker; says why when it cannot.
    bool ReadWorkbook(const QString &fileName);
    const wb::Worksheet *SelectedSheet() const;
    // The step counter of an import on the worker: it moves the progress on and lets WorkProbe
    // look at each step (and at 0 once, now).
    std::function<void()> CountedSteps(::ui::WorkProgress &progress) const;

    std::unique_ptr<Ui::DlgImportMobileNumber> m_ui;
    QStringList FListNumber;
    qsizetype FCallerLines = 0;         // how many lines of FListNumber the caller gave
    std::unique_ptr<wb::Workbook> xls;  // the workbook read last, held while the dialog is open
};

extern TDlgImportMobileNumber *DlgImportMobileNumber;

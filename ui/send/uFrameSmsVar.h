// The send page's variable tab: a template with placeholders, its variables, and the recipients
// with their values from the customer book or from a workbook. The page sends them.
#pragma once

#include <QCheckBox>
#include <QStringList>
#include <QWidget>

#include <memory>

class ISendSmsHost;
class TQueryTableModel;
class QAction;
class QComboBox;
class QDateEdit;
class QDateTime;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimeEdit;

namespace Ui {
class FrmSmsVar;
}

// The controls of a tab that hold what a send goes out with.
struct TSendControls {
    QPlainTextEdit *note;
    QComboBox *product;
    QCheckBox *timer;
    QDateEdit *date;
    QTimeEdit *time;
    QCheckBox *invest;
    QLineEdit *keywords;
};

// A ticked timed-send box whose moment has passed moves it to ten minutes from now.
void ResetPastTimer(QCheckBox *box, QDateEdit *date, QTimeEdit *time);

// The remaining units of the product chosen in product, on label; after a failed balance query
// the units last known, marked as not current.
void ShowProductRemain(QLabel *label, QComboBox *product);
// A survey box's keyword edit: enabled when ticked, emptied when cleared.
void FollowInvestBox(const QCheckBox *box, QLineEdit *keywords);
// The template the user chooses through the host becomes note's whole text.
void InsertChosenNote(ISendSmsHost *host, QPlainTextEdit *note);

// Ticks or clears a box from code and runs its click handler when the state changed.
template <class Handler>
void SetCheckedByCode(QCheckBox *box, bool checked, Handler handler)
{
    if (box->isChecked() == checked)
        return;
    box->setChecked(checked);
    handler();
}

class TFrmSmsVar : public QWidget {
    Q_OBJECT
public:
    explicit TFrmSmsVar(QWidget *parent = nullptr);
    ~TFrmSmsVar() override;

    void setHost(ISendSmsHost *host) { m_host = host; }
    TQueryTableModel *UniQuerySmsVar() const { return m_smsVar; }
    bool hasRecipients() const;
    // "tmpCustomerInfo" for the customer source, else "tmpCustomerExcel".
    QString smsVarTableName() const;
    QStringList smsVarNames() const;

    // The account's data after a sign-in: no text, the products, no recipients, no workbook.
    void InitUserDatas(const QStringList &products);
    void ClearSmsVarTable();
    // After a send: the first sent rows leave the table, the rest (not sent) stay.
    void DropSentSmsVarRows(int sent);
    void reopenSmsVar();
    // True when the recipients come from the customer book, false for a workbook.
    bool fromCustomers() const;
    // A hand-over to the customer source: its text and product, no timer, no survey.
    void prepareCustomerSend(const QString &note, int productIndex);
    // The timed-send pickers at the moment at.
    void setTimerMoment(const QDateTime &at);
    // The tab's text, product, timer and survey controls, which the page checks before a send.
    TSendControls sendControls() const;
    // Key presses in the tab's line edits go to filter first.
    void filterLineEditKeys(QObject *filter);
    // The send button's state; the page follows the command state with it.
    void setSendEnabled(bool enabled);

signals:
    // The recipients' source was chosen (by a click or from code): the page shows or hides its
    // customer-type panel.
    void customerSourceChosen(bool customers);
    // The tab's send button was pressed.
    void sendRequested();

public slots:
    void optFromCustomerInfoVarClick();
    void btnSelectExcelFileVarClick();
    void btnReloadExcelFileVarClick();
    void edtExcelFileVarChange();
    void lstSmsVarsDblClick();
    void edtSmsNoteVarChange();
    void UniQuerySmsVarAfterOpen();
    void btnClearNumbersVarClick();
    void btnDeleteNumbersVarClick();
    void btnSmsPreviewClick();
    void cmbSmsProductVarChange();
    void chkTimerSendVarClick();
    void chkSmsInvestVarClick();
    void btnInsertShortSmsNoteVarClick();
    void btnClearSmsNoteVarClick();

private:
    // The table's rows into the recipient grid, then the counters.
    void openSmsVar(const QString &table);
    void setSmsVarColumns(const QStringList &titles);
    void loadWorkbook();
    // The grid closed, and neither variables nor columns left of the last source.
    void dropVariables();
    // The workbook source without a workbook: no recipients, no variables, no columns.
    void showNoWorkbook();

    std::unique_ptr<Ui::FrmSmsVar> m_ui;
    ISendSmsHost *m_host = nullptr;
    TQueryTableModel *m_smsVar;
};

// The send page: the number list and text of a normal send, the recipients and template of a
// variable send, the customer-type panel, and the sending itself in batches.
#pragma once

#include "ui/send/ISendSmsHost.h"
#include "ui/send/uFrameSmsVar.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <memory>

class QMenu;
class QAction;
class QTreeWidgetItem;
class TNumberListModel;
class TQueryTableModel;
class TSendJob;

namespace Ui {
class FrmSendSms;
}

class TFrmSendSms : public QWidget {
    Q_OBJECT
public:
    explicit TFrmSendSms(ISendSmsHost *host, QWidget *parent = nullptr);
    ~TFrmSendSms() override;

    TNumberListModel *NumberList() const { return m_numbers; }
    TQueryTableModel *UniQuerySmsVar() const;
    // A send runs; the program's one command state says so.
    bool IsSending() const;

    // ---- called by the main window
    // The account's data on the page after a sign-in that changed the account.
    void InitUserDatas();
    // The customer page changed the types: reload the tree when it is loaded.
    void CustomerTypesChanged();
    // A balance query refilled the product list: both tabs show the chosen product's new count.
    void ProductsRefilled();
    // The send's progress panel goes over the main window's pages (its page book), so that a send
    // stays in sight whatever page is shown.
    void placeSendProgressOver(QWidget *pages);

    // ---- hand-over from other pages; nothing is sent
    // True when the page took the reminder; false when a running send refused it or its settings are gone.
    bool SendAutoRemindSms(int ID);
    void ResendSms(int id);
    void SendSms(const QString &numbers);
    // The customer page's "添加到发送" with the numbers of its selected customers.
    void FrmCustomerbtnAddToSendClick(const QStringList &numbers);

    void AddCustomerTypeToSend(QTreeWidgetItem *node, bool withSubs);
    void ClearSmsVarTable();

signals:
    // A send that ran its batches has shown its summary and emptied its recipients.
    void sendFinished();

public slots:
    // ---- sending
    void btnSendSmsNormalClick();
    void btnSendSmsVarClick();

    // ---- number list
    void btnAddNumberNormalClick();
    void mnuPasteNumbersClick();
    void mnuCopyNumbersClick();
    void mnuDeleteCurrentNumberClick();
    void btnClearNumbersNormalClick();
    void popupMenuNumbersNormalPopup();
    void btnExportNumberNormalClick();
    void btnLoadFromFileNormalClick();

    // ---- customer types
    void btnAddCustomerNormalClick();
    void lblCloseCustomersClick();
    void popupMenuCustomerTypePopup();
    void mnuAddAllCustomerTypeClick();
    void mnuAddCurrentCustomerTypeClick();
    void mnuAddCurrentCustomerTypeAddSubsClick();
    void treeCustomerTypeDblClick(QTreeWidgetItem *item);

    // ---- counters, products, options
    void edtSmsNoteNormalChange();
    void cmbSmsProductNormalChange();
    void chkTimerSendNormalClick();
    void chkSmsInvestNormalClick();

    // ---- texts
    void btnInsertShortSmsNoteNormalClick();
    void btnClearSmsNoteNormalClick();

    // ---- tabs
    void pcSendSmsChange();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct SendSettings;
    bool checkSendInput(const TSendControls &c, SendSettings &out);
    TSendControls normalSendControls() const;
    // The send buttons wait for a balance refresh; nothing on the page changes under a send.
    void followCommandState();
    void runSend(const SendSettings &s);
    // The progress panel over the tabs, with the batches done of all batches once they are known.
    void showSendProgress(const QString &batches);
    // Both timed-send pickers ten minutes from now.
    void setTimerPickers();
    void setSending(bool sending);
    void loadCustomerTree();
    void addCustomerTypeNode(QTreeWidgetItem *node, bool withSubs, QStringList &lines, QHash<QString, int> &dict);
    void replaceNumbers(QStringList lines);
    // The normal tab made ready for a hand-over: text, product, no timer, no survey.
    void prepareNormalSend(const QString &note, int productIndex);
    bool refusedWhileSending();
    void pcSendSmsResize();

    std::unique_ptr<Ui::FrmSendSms> m_ui;
    ISendSmsHost *m_host;
    TNumberListModel *m_numbers;
    // The menus of the number list and of the customer-type tree.
    QMenu *m_numbersMenu = nullptr;
    QAction *m_copyNumbers = nullptr;
    QAction *m_pasteNumbers = nullptr;
    QMenu *m_customerTypeMenu = nullptr;
    QAction *m_addCurrentCustomerType = nullptr;
    QAction *m_addCurrentCustomerTypeAddSubs = nullptr;
    std::unique_ptr<TSendJob> m_job;
    bool m_timerPickersDue = true;
    QWidget *m_progressPages = nullptr;  // the main window's pages, when the panel stands over them
    bool m_batchesShown = false;         // the panel counts the batches of the running send
};

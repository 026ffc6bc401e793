#include "ui/send/uFrameSendSms.h"

#include "platform/Clock.h"
#include "store/SmsVarQueries.h"
#include "store/Common.h"
#include "store/PromptQueries.h"
#include "platform/Gbk.h"
#include "ui/kit/DigitsOnly.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/kit/TypeTree.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/WaitCursor.h"
#include "platform/Workbook.h"
#include "store/uDataModule.h"
#include "ui/send/uNumberListModel.h"
#include "store/SendRecords.h"
#include "ui/send/SendJob.h"
#include "ui/kit/Work.h"
#include "gateway/uSmsInterface.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTextCursor>

namespace {



bool clipboardHasText()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    return mime && mime->hasText() && !mime->text().isEmpty();
}

}  // namespace

struct TFrmSendSms::SendSettings {
    bool isVar = false;
    QString note;          // the text, trimmed
    int productIndex = -1; // read once: every batch goes out with the product chosen at the start
    QString timerTime;     // "yyyy-MM-dd HH:mm:ss" or empty
    QString sendTime;      // "yyyyMMddHHmmss" or empty
    bool invest = false;
    QString investReplys;
};

TFrmSendSms::TFrmSendSms(ISendSmsHost *host, QWidget *parent)
    : QWidget(parent), m_host(host), m_numbers(new TNumberListModel(this))
{
    setupUi(this);
    edtNumbersNormal->setModel(m_numbers);
    edtNumbersNormal->setUniformItemSizes(true);
    SmsVar->setHost(host);

    // The number list's menu.
    popupMenuNumbersNormal = new QMenu(this);
    popupMenuNumbersNormal->setObjectName(QStringLiteral("popupMenuNumbersNormal"));
    mnuCopyNumbers = popupMenuNumbersNormal->addAction(QStringLiteral("复制"), this, &TFrmSendSms::mnuCopyNumbersClick);
    mnuPasteNumbers = popupMenuNumbersNormal->addAction(QStringLiteral("粘贴"), this, &TFrmSendSms::mnuPasteNumbersClick);
    popupMenuNumbersNormal->addSeparator();
    mnuDeleteCurrentNumber = popupMenuNumbersNormal->addAction(QStringLiteral("删除当前号码"), this,
                                                               &TFrmSendSms::mnuDeleteCurrentNumberClick);
    mnuClearNumbersNormal = popupMenuNumbersNormal->addAction(QStringLiteral("清空"), this,
                                                              &TFrmSendSms::btnClearNumbersNormalClick);
    popupMenuNumbersNormal->addSeparator();
    mnuLoadFromFileNormal = popupMenuNumbersNormal->addAction(QStringLiteral("加载文件"), this,
                                                              &TFrmSendSms::btnLoadFromFileNormalClick);
    mnuExportNumberNormal = popupMenuNumbersNormal->addAction(QStringLiteral("导出号码"), this,
                                                              &TFrmSendSms::btnExportNumberNormalClick);
    connect(popupMenuNumbersNormal, &QMenu::aboutToShow, this, &TFrmSendSms::popupMenuNumbersNormalPopup);
    connect(edtNumbersNormal, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        popupMenuNumbersNormal->popup(edtNumbersNormal->viewport()->mapToGlobal(pos));
    });

    // The customer-type tree's menu.
    popupMenuCustomerType = new QMenu(this);
    popupMenuCustomerType->setObjectName(QStringLiteral("popupMenuCustomerType"));
    mnuAddAllCustomerType = popupMenuCustomerType->addAction(QStringLiteral("添加所有"), this,
                                                             &TFrmSendSms::mnuAddAllCustomerTypeClick);
    mnuAddCurrentCustomerType = popupMenuCustomerType->addAction(QStringLiteral("添加当前目录"), this,
                                                                 &TFrmSendSms::mnuAddCurrentCustomerTypeClick);
    mnuAddCurrentCustomerTypeAddSubs = popupMenuCustomerType->addAction(
        QStringLiteral("添加当前目录及其子目录"), this, &TFrmSendSms::mnuAddCurrentCustomerTypeAddSubsClick);
    connect(popupMenuCustomerType, &QMenu::aboutToShow, this, &TFrmSendSms::popupMenuCustomerTypePopup);
    connect(treeCustomerType, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        popupMenuCustomerType->popup(treeCustomerType->viewport()->mapToGlobal(pos));
    });
    connect(treeCustomerType, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { treeCustomerTypeDblClick(item); });
    treeCustomerType->viewport()->installEventFilter(this);
    lblCloseCustomers->installEventFilter(this);

    // The variable tab's source decides whether the customer-type panel shows.
    connect(SmsVar, &TFrmSmsVar::customerSourceChosen, this, [this](bool customers) {
        if (customers) {
            lblCloseCustomers->hide();
            if (treeCustomerType->topLevelItemCount() == 0)
                loadCustomerTree();
        }
        pnlCustomers->setVisible(customers);
    });

    // Buttons.
    connect(btnSendSmsNormal, &QPushButton::clicked, this, &TFrmSendSms::btnSendSmsNormalClick);
    connect(SmsVar->btnSendSmsVar, &QPushButton::clicked, this, &TFrmSendSms::btnSendSmsVarClick);
    connect(btnAddNumberNormal, &QPushButton::clicked, this, &TFrmSendSms::btnAddNumberNormalClick);
    connect(btnClearNumbersNormal, &QPushButton::clicked, this, &TFrmSendSms::btnClearNumbersNormalClick);
    connect(btnExportNumberNormal, &QPushButton::clicked, this, &TFrmSendSms::btnExportNumberNormalClick);
    connect(btnLoadFromFileNormal, &QPushButton::clicked, this, &TFrmSendSms::btnLoadFromFileNormalClick);
    connect(btnAddCustomerNormal, &QPushButton::clicked, this, &TFrmSendSms::btnAddCustomerNormalClick);
    connect(btnInsertShortSmsNoteNormal, &QPushButton::clicked, this, &TFrmSendSms::btnInsertShortSmsNoteNormalClick);
    connect(btnClearSmsNoteNormal, &QPushButton::clicked, this, &TFrmSendSms::btnClearSmsNoteNormalClick);

    // Counters, products, options.
    connect(edtSmsNoteNormal, &QPlainTextEdit::textChanged, this, &TFrmSendSms::edtSmsNoteNormalChange);
    connect(m_numbers, &TNumberListModel::linesChanged, this, &TFrmSendSms::edtSmsNoteNormalChange);
    connect(cmbSmsProductNormal, &QComboBox::currentIndexChanged, this, &TFrmSendSms::cmbSmsProductNormalChange);
    // Clicks, not toggles: a state set from code runs the handler through SetCheckedByCode.
    connect(chkTimerSendNormal, &QCheckBox::clicked, this, &TFrmSendSms::chkTimerSendNormalClick);
    connect(chkSmsInvestNormal, &QCheckBox::clicked, this, &TFrmSendSms::chkSmsInvestNormalClick);
    connect(pcSendSms, &QTabWidget::currentChanged, this, &TFrmSendSms::pcSendSmsChange);

    for (QLineEdit *e : {edtMobileNumberNormal, edtInvestReplysNormal, SmsVar->edtInvestReplysVar, SmsVar->edtExcelFileVar})
        e->installEventFilter(this);
    ::ui::allowDigitsOnly(edtMobileNumberNormal);
    ::ui::allowDigitsOnly(edtInvestReplysNormal, QStringLiteral(","));
    edtNumbersNormal->installEventFilter(this);
    pcSendSms->installEventFilter(this);

    pcSendSms->setCurrentIndex(0);
    setTimerPickers();
    m_timerPickersDue = true;
    pnlCustomers->setVisible(false);
}

TFrmSendSms::~TFrmSendSms() = default;

// ---------------------------------------------------------------- events

bool TFrmSendSms::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == edtNumbersNormal) {
            if (key->matches(QKeySequence::SelectAll)) {
                edtNumbersNormal->selectAll();
                return true;
            }
            if (key->matches(QKeySequence::Paste)) {
                mnuPasteNumbersClick();
                return true;
            }
            return false;
        }
        if (qobject_cast<QLineEdit *>(watched)) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                btnAddNumberNormalClick();
                return true;
            }
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (watched == treeCustomerType->viewport() && mouse->button() == Qt::RightButton) {
            if (QTreeWidgetItem *item = treeCustomerType->itemAt(mouse->position().toPoint()))
                treeCustomerType->setCurrentItem(item);
        } else if (watched == lblCloseCustomers && mouse->button() == Qt::LeftButton) {
            lblCloseCustomersClick();
            return true;
        }
        return false;
    }
    if (watched == pcSendSms && event->type() == QEvent::Resize)
        pcSendSmsResize();
    return QWidget::eventFilter(watched, event);
}

void TFrmSendSms::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    pcSendSmsResize();
}

void TFrmSendSms::pcSendSmsResize()
{
    const QRect r = pcSendSms->geometry();
    pnlSendProgress->move(r.left() + (r.width() - pnlSendProgress->width()) / 2,
                          r.top() + (r.height() - pnlSendProgress->height()) / 2);
}

void TFrmSendSms::pcSendSmsChange()
{
    const bool varTab = pcSendSms->currentIndex() == 1;
    if (varTab && SmsVar->optFromCustomerInfoVar->isChecked() && SmsVar->lstSmsVars->count() == 0)
        SmsVar->optFromCustomerInfoVarClick();
    pnlCustomers->setVisible(varTab && SmsVar->optFromCustomerInfoVar->isChecked());
}

// ---------------------------------------------------------------- account data

void TFrmSendSms::InitUserDatas()
{
    if (treeCustomerType->topLevelItemCount() > 0)
        loadCustomerTree();
    edtSmsNoteNormal->clear();
    m_numbers->clear();
    QStringList products;
    SmsInterface->LoadProducts(products);
    cmbSmsProductNormal->clear();
    cmbSmsProductNormal->addItems(products);
    if (!products.isEmpty())
        cmbSmsProductNormal->setCurrentIndex(0);
    SmsVar->InitUserDatas(products);
    // A sign-in may take long: the timed-send moment starts from when the page is next seen.
    m_timerPickersDue = true;
    if (isVisible())
        setTimerPickers();
}

void TFrmSendSms::ProductsRefilled()
{
    cmbSmsProductNormalChange();
    SmsVar->cmbSmsProductVarChange();
}

void TFrmSendSms::setTimerPickers()
{
    m_timerPickersDue = false;
    const QDateTime later = sysclock::now().addSecs(600);
    for (QDateEdit *d : {dtTimerSendNormal, SmsVar->dtTimerSendVar})
        d->setDate(later.date());
    for (QTimeEdit *t : {tmTimerSendNormal, SmsVar->tmTimerSendVar})
        t->setTime(later.time());
}

void TFrmSendSms::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_timerPickersDue)
        setTimerPickers();
}

void TFrmSendSms::CustomerTypesChanged()
{
    if (treeCustomerType->topLevelItemCount() > 0)
        loadCustomerTree();
}

void TFrmSendSms::loadCustomerTree()
{
    LoadTypesToTree(DataModule1->UniQuery1, treeCustomerType, QString());
}

// ---------------------------------------------------------------- number list

void TFrmSendSms::replaceNumbers(QStringList lines)
{
    m_numbers->setLines(std::move(lines));
}

void TFrmSendSms::btnAddNumberNormalClick()
{
    if (m_sending)
        return;
    const QString no = edtMobileNumberNormal->text();
    if (no.isEmpty())
        return;
    if (!TDataModule1::IsMobileNo(no)) {
        MsgWarn(QStringLiteral("无效手机号码！"));
        edtMobileNumberNormal->setFocus();
        edtMobileNumberNormal->selectAll();
        return;
    }
    if (!m_numbers->lines().contains(no))
        m_numbers->appendLine(no);
    edtMobileNumberNormal->clear();
}

void TFrmSendSms::mnuPasteNumbersClick()
{
    if (m_sending || !clipboardHasText())
        return;
    WaitCursor wait;
    const QString text = QApplication::clipboard()->text();
    replaceNumbers(MergePastedNumbers(m_numbers->lines(), text));
}

void TFrmSendSms::mnuCopyNumbersClick()
{
    QModelIndexList rows = edtNumbersNormal->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList lines;
    lines.reserve(rows.size());
    for (const QModelIndex &i : rows)
        lines.append(m_numbers->lines().at(i.row()));
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void TFrmSendSms::mnuDeleteCurrentNumberClick()
{
    // The line that holds the caret goes, whatever its length.
    if (m_sending)
        return;
    const QModelIndex current = edtNumbersNormal->currentIndex();
    if (current.isValid())
        m_numbers->removeLine(current.row());
}

void TFrmSendSms::btnClearNumbersNormalClick()
{
    if (!m_sending)
        m_numbers->clear();
}

void TFrmSendSms::popupMenuNumbersNormalPopup()
{
    mnuCopyNumbers->setEnabled(edtNumbersNormal->selectionModel()->hasSelection());
    mnuPasteNumbers->setEnabled(clipboardHasText());
}

void TFrmSendSms::btnExportNumberNormalClick()
{
    bool blank = true;
    for (const QString &s : m_numbers->lines()) {
        if (!TrimText(s).isEmpty()) {
            blank = false;
            break;
        }
    }
    if (blank)
        return;
    ui::FileDialogRequest request;
    request.title = QStringLiteral("保存手机号码到文件...");
    request.fileName = sysclock::dateText(sysclock::today()) + QStringLiteral("待发手机号码.txt");
    request.filter = QStringLiteral("文本文件(*.txt)");
    request.defaultSuffix = QStringLiteral("txt");
    request.confirmOverwrite = false;
    const QString file = ui::fileDialogs().getSaveFileName(this, request);
    if (file.isEmpty())
        return;
    // A million numbers take a while to encode: written on a worker while the window paints.
    const QStringList lines = m_numbers->lines();
    ui::runWork(
        [&](ui::WorkProgress &p) {
            p.setTotal(lines.size());
            QByteArray bytes;
            for (const QString &s : lines) {
                bytes += gbk::encode(s);
                bytes += "\r\n";
                p.advance();
            }
            QSaveFile out(file);
            if (out.open(QIODevice::WriteOnly)) {
                out.write(bytes);
                out.commit();
            }
        },
        ui::WorkOptions(window(), QStringLiteral("正在导出号码，请稍候...")));
}

void TFrmSendSms::btnLoadFromFileNormalClick()
{
    if (m_sending)
        return;
    QStringList numbers = m_numbers->lines();
    if (!m_host->ImportMobileNumbers(numbers))
        return;
    repaint();
    WaitCursor wait;
    replaceNumbers(std::move(numbers));
}

// ---------------------------------------------------------------- customer types

void TFrmSendSms::btnAddCustomerNormalClick()
{
    lblCloseCustomers->show();
    pnlCustomers->show();
    if (treeCustomerType->topLevelItemCount() == 0)
        loadCustomerTree();
}

void TFrmSendSms::lblCloseCustomersClick()
{
    pnlCustomers->hide();
}

void TFrmSendSms::popupMenuCustomerTypePopup()
{
    const bool selected = treeCustomerType->currentItem() != nullptr;
    mnuAddCurrentCustomerType->setEnabled(selected);
    mnuAddCurrentCustomerTypeAddSubs->setEnabled(selected);
}

void TFrmSendSms::treeCustomerTypeDblClick(QTreeWidgetItem *item)
{
    if (item && item == treeCustomerType->currentItem())
        AddCustomerTypeToSend(item, false);
}

void TFrmSendSms::mnuAddAllCustomerTypeClick()
{
    for (QTreeWidgetItemIterator it(treeCustomerType); *it; ++it)
        AddCustomerTypeToSend(*it, false);
}

void TFrmSendSms::mnuAddCurrentCustomerTypeClick()
{
    AddCustomerTypeToSend(treeCustomerType->currentItem(), false);
}

void TFrmSendSms::mnuAddCurrentCustomerTypeAddSubsClick()
{
    AddCustomerTypeToSend(treeCustomerType->currentItem(), true);
}

void TFrmSendSms::AddCustomerTypeToSend(QTreeWidgetItem *node, bool withSubs)
{
    if (!node || m_sending)
        return;
    if (pcSendSms->currentIndex() == 1) {
        WaitCursor wait;
        std::function<void(QTreeWidgetItem *)> add = [&](QTreeWidgetItem *n) {
            try {
                store::AddCustomerTypeToSmsVar(DataModule1->UniConnection1, TypeIdOf(n), DataModule1->UserId);
                SmsVar->reopenSmsVar();
            } catch (const db::DbError &) {
                // Silent, as the other adds.
            }
            if (withSubs)
                for (int i = 0; i < n->childCount(); ++i)
                    add(n->child(i));
        };
        add(node);
        return;
    }
    QStringList lines = m_numbers->lines();
    QHash<QString, int> dict;
    dict.reserve(lines.size());
    for (const QString &s : lines)
        dict.insert(s, 0);
    addCustomerTypeNode(node, withSubs, lines, dict);
    replaceNumbers(std::move(lines));
}

void TFrmSendSms::addCustomerTypeNode(QTreeWidgetItem *node, bool withSubs, QStringList &lines,
                                      QHash<QString, int> &dict)
{
    DataModule1->GetCustomerMobileNumbers(TypeIdOf(node), lines, dict);
    if (withSubs)
        for (int i = 0; i < node->childCount(); ++i)
            addCustomerTypeNode(node->child(i), true, lines, dict);
}

void TFrmSendSms::FrmCustomerbtnAddToSendClick(const QStringList &numbers)
{
    if (numbers.isEmpty())
        return;
    if (refusedWhileSending())
        return;
    // Many thousands of numbers take a while on the window's thread.
    BusyWork wait;
    pcSendSms->setCurrentIndex(0);
    replaceNumbers(numbers);
    m_host->ShowSendPage();
}

// ---------------------------------------------------------------- counters, products, options

void TFrmSendSms::edtSmsNoteNormalChange()
{
    int len = 0;
    const int n = DataModule1->CalSmsCostCount(TrimText(edtSmsNoteNormal->toPlainText()), len);
    lblWordsNormal->setText(QStringLiteral("当前短信共%1字，按%2条计费").arg(len).arg(n));
    const qint64 lines = m_numbers->count();
    lblCostCountNormal->setText(QStringLiteral("共%1个号码，使用短信量%2条").arg(lines).arg(qint64(n) * lines));
}

void TFrmSendSms::cmbSmsProductNormalChange()
{
    ShowProductRemain(lblProductRemainNormal, cmbSmsProductNormal);
}

void TFrmSendSms::chkTimerSendNormalClick()
{
    ResetPastTimer(chkTimerSendNormal, dtTimerSendNormal, tmTimerSendNormal);
}

void TFrmSendSms::chkSmsInvestNormalClick()
{
    FollowInvestBox(chkSmsInvestNormal, edtInvestReplysNormal);
}

// ---------------------------------------------------------------- texts

void TFrmSendSms::btnInsertShortSmsNoteNormalClick()
{
    InsertChosenNote(m_host, edtSmsNoteNormal);
}

void TFrmSendSms::btnClearSmsNoteNormalClick()
{
    edtSmsNoteNormal->clear();
}

// ---------------------------------------------------------------- hand-over

bool TFrmSendSms::refusedWhileSending()
{
    if (!m_sending)
        return false;
    MsgWarn(kSendRunningText);
    return true;
}

void TFrmSendSms::prepareNormalSend(const QString &note, int productIndex)
{
    pcSendSms->setCurrentIndex(0);
    pnlCustomers->hide();
    edtSmsNoteNormal->setPlainText(note);
    cmbSmsProductNormal->setCurrentIndex(productIndex);
    SetCheckedByCode(chkTimerSendNormal, false, [this] { chkTimerSendNormalClick(); });
    SetCheckedByCode(chkSmsInvestNormal, false, [this] { chkSmsInvestNormalClick(); });
}

bool TFrmSendSms::SendAutoRemindSms(int ID)
{
    if (refusedWhileSending())
        return false;
    m_host->ShowSendPage();
    try {
        db::Query &q = DataModule1->UniQuery1;
        const std::optional<TRemindSend> remind = TPromptQueries::LoadRemindSend(q, ID);
        if (!remind)
            return false;
        const QDate today = sysclock::today();
        if (remind->InsertAppellation) {
            pcSendSms->setCurrentIndex(1);
            TFrmSmsVar *v = SmsVar;
            if (v->optFromCustomerInfoVar->isChecked())
                v->optFromCustomerInfoVarClick();
            else
                v->optFromCustomerInfoVar->setChecked(true);
            v->cmbSmsProductVar->setCurrentIndex(remind->ProductIndex);
            SetCheckedByCode(v->chkTimerSendVar, false, [v] { v->chkTimerSendVarClick(); });
            SetCheckedByCode(v->chkSmsInvestVar, false, [v] { v->chkSmsInvestVarClick(); });
            v->edtSmsNoteVar->setPlainText(remind->SmsNote);
            WaitCursor wait;
            TPromptQueries::FillRemindRecipients(q, DataModule1->UserId, remind->FieldName, today);
            v->reopenSmsVar();
            return true;
        }
        prepareNormalSend(remind->SmsNote, remind->ProductIndex);
        replaceNumbers(TPromptQueries::RemindNumbers(q, DataModule1->UserId, remind->FieldName, today));
        return true;
    } catch (const db::DbError &) {
        DataModule1->UniQuery1.close();
        return false;
    }
}

void TFrmSendSms::ResendSms(int id)
{
    if (refusedWhileSending())
        return;
    m_host->ShowSendPage();
    try {
        const std::optional<sendrec::ResendSource> r = sendrec::loadResend(DataModule1->UniQuery1, id);
        if (!r)
            return;
        prepareNormalSend(r->SmsNote, cmbSmsProductNormal->count() > 0 ? 0 : -1);
        replaceNumbers(r->Numbers);
    } catch (const db::DbError &) {
        DataModule1->UniQuery1.close();
    }
}

void TFrmSendSms::SendSms(const QString &numbers)
{
    if (refusedWhileSending())
        return;
    m_host->ShowSendPage();
    prepareNormalSend(QString(), cmbSmsProductNormal->count() > 0 ? 0 : -1);
    // Taken as given: one number per line, neither checked nor freed of repeats.
    QStringList lines = numbers.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    replaceNumbers(std::move(lines));
}

// ---------------------------------------------------------------- sending

void TFrmSendSms::setSending(bool sending)
{
    m_sending = sending;
    // Nothing on the page may change the pending rows, the number list or the recipients under a send.
    pcSendSms->setEnabled(!sending);
    pnlCustomers->setEnabled(!sending);
    m_host->SetSendRunning(sending);
}

bool TFrmSendSms::checkSendInput(QPlainTextEdit *note, QComboBox *product, QCheckBox *timer, QDateEdit *date,
                                 QTimeEdit *time, QCheckBox *invest, QLineEdit *keywords, SendSettings &out)
{
    out.note = TrimText(note->toPlainText());
    if (out.note.isEmpty()) {
        MsgWarn(QStringLiteral("请输入短信内容！"));
        note->setFocus();
        return false;
    }
    out.productIndex = product->currentIndex();
    if (out.productIndex < 0) {
        MsgWarn(QStringLiteral("请选择产品！"));
        product->setFocus();
        return false;
    }
    out.timerTime.clear();
    out.sendTime.clear();
    if (timer->isChecked()) {
        out.timerTime = date->date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
                        time->time().toString(QStringLiteral("HH:mm:ss"));
        const QDateTime t = StringToDateTime(out.timerTime);
        if (!t.isValid() || sysclock::now() > t) {
            MsgWarn(QStringLiteral("设置的定时发送时间无效！"));
            date->setFocus();
            return false;
        }
        out.sendTime = date->date().toString(QStringLiteral("yyyyMMdd")) + time->time().toString(QStringLiteral("HHmmss"));
    }
    out.invest = invest->isChecked();
    out.investReplys = keywords->text();
    if (out.invest && out.investReplys.isEmpty()) {
        MsgInfo(QStringLiteral("请设置调查短信回复关键字！"));
        keywords->setFocus();
        return false;
    }
    return true;
}

void TFrmSendSms::btnSendSmsNormalClick()
{
    if (m_sending)
        return;
    bool blank = true;
    for (const QString &s : m_numbers->lines()) {
        if (!TrimText(s).isEmpty()) {
            blank = false;
            break;
        }
    }
    if (blank) {
        MsgWarn(QStringLiteral("请设置接收短信的手机号码！"));
        edtNumbersNormal->setFocus();
        return;
    }
    SendSettings s;
    if (!checkSendInput(edtSmsNoteNormal, cmbSmsProductNormal, chkTimerSendNormal, dtTimerSendNormal,
                        tmTimerSendNormal, chkSmsInvestNormal, edtInvestReplysNormal, s))
        return;
    s.isVar = false;
    runSend(s);
}

void TFrmSendSms::btnSendSmsVarClick()
{
    if (m_sending)
        return;
    TFrmSmsVar *v = SmsVar;
    if (!v->hasRecipients()) {
        MsgWarn(QStringLiteral("请设置接收短信的手机号码！"));
        return;
    }
    SendSettings s;
    if (!checkSendInput(v->edtSmsNoteVar, v->cmbSmsProductVar, v->chkTimerSendVar, v->dtTimerSendVar,
                        v->tmTimerSendVar, v->chkSmsInvestVar, v->edtInvestReplysVar, s))
        return;
    s.isVar = true;
    runSend(s);
}

void TFrmSendSms::showSendProgress(const QString &batches)
{
    pnlSendProgress->setText(QStringLiteral("正在发送，请稍候...") + batches);
    pcSendSmsResize();
    pnlSendProgress->raise();
    pnlSendProgress->show();
}

void TFrmSendSms::runSend(const SendSettings &s)
{
    TSendRequest r;
    r.IsVar = s.isVar;
    r.Note = s.note;
    r.ProductIndex = s.productIndex;
    r.TimerTime = s.timerTime;
    r.SendTime = s.sendTime;
    r.Invest = s.invest;
    r.InvestReplys = s.investReplys;
    if (s.isVar) {
        r.VarNames = SmsVar->smsVarNames();
        try {
            r.Rows = DataModule1->ReadSmsVarRows(SmsVar->smsVarTableName(), int(r.VarNames.size()));
        } catch (const db::DbError &e) {
            MsgErr(QStringLiteral("准备发送失败>>") + e.message());
            return;
        }
    } else {
        r.Numbers = m_numbers->lines();
    }

    TSendJob::Callbacks cb;
    cb.message = [this](TSendJob::MsgKind kind, const QString &text) {
        // The panel never stands in front of a message.
        pnlSendProgress->hide();
        switch (kind) {
        case TSendJob::MsgKind::Info: MsgInfo(text); break;
        case TSendJob::MsgKind::Warning: MsgWarn(text); break;
        case TSendJob::MsgKind::Error: MsgErr(text); break;
        }
    };
    cb.runWork = [this](const QString &caption, const std::function<void(ui::WorkProgress &)> &work) {
        ui::WorkOptions options(window(), caption);
        ui::runOnWorker(work, options);
    };
    cb.progress = [this](int done, int total) { showSendProgress(QStringLiteral("（%1/%2批）").arg(done).arg(total)); };
    cb.refreshBalance = [this] { m_host->RefreshBalance(); };
    const bool isVar = s.isVar;
    cb.finished = [this, isVar, numbers = r.Numbers](TSendJob::End end) {
        pnlSendProgress->hide();
        setSending(false);
        if (end == TSendJob::End::QuotaShort)
            (isVar ? SmsVar->edtSmsNoteVar : edtSmsNoteNormal)->setFocus();
        if (end != TSendJob::End::Ran)
            return;
        // What went out, or may have, leaves the page; the recipients that were not sent stay, so
        // that they can be sent without sending the others again.
        const int sent = m_job->firstNotSent() - 1;
        if (isVar) {
            SmsVar->DropSentSmsVarRows(sent);
        } else {
            m_numbers->setLines(numbers.mid(sent));
        }
        emit sendFinished();
    };

    setSending(true);
    showSendProgress(QString());
    m_job = std::make_unique<TSendJob>(DataModule1, std::move(cb));
    m_job->start(std::move(r));
}

// ---------------------------------------------------------------- variable recipients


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
#include "ui/send/uSendSmsThread.h"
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

const QString kTmpCustomerInfo = QStringLiteral("tmpCustomerInfo");
const QString kTmpCustomerExcel = QStringLiteral("tmpCustomerExcel");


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
    : QWidget(parent), m_host(host), m_numbers(new TNumberListModel(this)), m_smsVar(new TQueryTableModel(this))
{
    setupUi(this);
    edtNumbersNormal->setModel(m_numbers);
    edtNumbersNormal->setUniformItemSizes(true);
    bindGrid(DBGridEhVar, m_smsVar);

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

    // Variable list and recipient grid menus.
    mnuInsertSmsVar = new QAction(QStringLiteral("插入到短信内容"), lstSmsVars);
    lstSmsVars->addAction(mnuInsertSmsVar);
    connect(mnuInsertSmsVar, &QAction::triggered, this, &TFrmSendSms::lstSmsVarsDblClick);
    connect(lstSmsVars, &QListWidget::itemDoubleClicked, this, &TFrmSendSms::lstSmsVarsDblClick);
    mnuClearNumbersVar = new QAction(QStringLiteral("清除所有号码"), DBGridEhVar);
    mnuDeleteNumbersVar = new QAction(QStringLiteral("删除选中号码"), DBGridEhVar);
    DBGridEhVar->addAction(mnuClearNumbersVar);
    DBGridEhVar->addAction(mnuDeleteNumbersVar);
    connect(mnuClearNumbersVar, &QAction::triggered, this, &TFrmSendSms::btnClearNumbersVarClick);
    connect(mnuDeleteNumbersVar, &QAction::triggered, this, &TFrmSendSms::btnDeleteNumbersVarClick);

    // Buttons.
    connect(btnSendSmsNormal, &QPushButton::clicked, this, &TFrmSendSms::btnSendSmsNormalClick);
    connect(btnSendSmsVar, &QPushButton::clicked, this, &TFrmSendSms::btnSendSmsVarClick);
    connect(btnAddNumberNormal, &QPushButton::clicked, this, &TFrmSendSms::btnAddNumberNormalClick);
    connect(btnClearNumbersNormal, &QPushButton::clicked, this, &TFrmSendSms::btnClearNumbersNormalClick);
    connect(btnExportNumberNormal, &QPushButton::clicked, this, &TFrmSendSms::btnExportNumberNormalClick);
    connect(btnLoadFromFileNormal, &QPushButton::clicked, this, &TFrmSendSms::btnLoadFromFileNormalClick);
    connect(btnAddCustomerNormal, &QPushButton::clicked, this, &TFrmSendSms::btnAddCustomerNormalClick);
    connect(btnInsertShortSmsNoteNormal, &QPushButton::clicked, this, &TFrmSendSms::btnInsertShortSmsNoteNormalClick);
    connect(btnInsertShortSmsNoteVar, &QPushButton::clicked, this, &TFrmSendSms::btnInsertShortSmsNoteVarClick);
    connect(btnClearSmsNoteNormal, &QPushButton::clicked, this, &TFrmSendSms::btnClearSmsNoteNormalClick);
    connect(btnClearSmsNoteVar, &QPushButton::clicked, this, &TFrmSendSms::btnClearSmsNoteVarClick);
    connect(btnSelectExcelFileVar, &QPushButton::clicked, this, &TFrmSendSms::btnSelectExcelFileVarClick);
    connect(btnReloadExcelFileVar, &QPushButton::clicked, this, &TFrmSendSms::btnReloadExcelFileVarClick);
    connect(btnClearNumbersVar, &QPushButton::clicked, this, &TFrmSendSms::btnClearNumbersVarClick);
    connect(btnDeleteNumbersVar, &QPushButton::clicked, this, &TFrmSendSms::btnDeleteNumbersVarClick);
    connect(btnSmsPreview, &QPushButton::clicked, this, &TFrmSendSms::btnSmsPreviewClick);

    // Counters, products, options.
    connect(edtSmsNoteNormal, &QPlainTextEdit::textChanged, this, &TFrmSendSms::edtSmsNoteNormalChange);
    connect(m_numbers, &TNumberListModel::linesChanged, this, &TFrmSendSms::edtSmsNoteNormalChange);
    connect(edtSmsNoteVar, &QPlainTextEdit::textChanged, this, &TFrmSendSms::edtSmsNoteVarChange);
    connect(cmbSmsProductNormal, &QComboBox::currentIndexChanged, this, &TFrmSendSms::cmbSmsProductNormalChange);
    connect(cmbSmsProductVar, &QComboBox::currentIndexChanged, this, &TFrmSendSms::cmbSmsProductVarChange);
    // Clicks, not toggles: a state set from code runs the handler through setCheckedByCode.
    connect(chkTimerSendNormal, &QCheckBox::clicked, this, &TFrmSendSms::chkTimerSendNormalClick);
    connect(chkTimerSendVar, &QCheckBox::clicked, this, &TFrmSendSms::chkTimerSendVarClick);
    connect(chkSmsInvestNormal, &QCheckBox::clicked, this, &TFrmSendSms::chkSmsInvestNormalClick);
    connect(chkSmsInvestVar, &QCheckBox::clicked, this, &TFrmSendSms::chkSmsInvestVarClick);
    // The source switch runs when a source becomes the chosen one, by a click or from code.
    for (QRadioButton *r : {optFromCustomerInfoVar, optFromExcelFileVar})
        connect(r, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                optFromCustomerInfoVarClick();
        });
    connect(edtExcelFileVar, &QLineEdit::textChanged, this, &TFrmSendSms::edtExcelFileVarChange);
    connect(pcSendSms, &QTabWidget::currentChanged, this, &TFrmSendSms::pcSendSmsChange);

    for (QLineEdit *e : {edtMobileNumberNormal, edtInvestReplysNormal, edtInvestReplysVar, edtExcelFileVar})
        e->installEventFilter(this);
    ::ui::allowDigitsOnly(edtMobileNumberNormal);
    for (QLineEdit *e : {edtInvestReplysNormal, edtInvestReplysVar})
        ::ui::allowDigitsOnly(e, QStringLiteral(","));
    edtNumbersNormal->installEventFilter(this);
    pcSendSms->installEventFilter(this);

    pcSendSms->setCurrentIndex(0);
    const QDateTime later = sysclock::now().addSecs(600);
    for (QDateEdit *d : {dtTimerSendNormal, dtTimerSendVar})
        d->setDate(later.date());
    for (QTimeEdit *t : {tmTimerSendNormal, tmTimerSendVar})
        t->setTime(later.time());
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
    if (varTab && optFromCustomerInfoVar->isChecked() && lstSmsVars->count() == 0)
        optFromCustomerInfoVarClick();
    pnlCustomers->setVisible(varTab && optFromCustomerInfoVar->isChecked());
}

void TFrmSendSms::setCheckedByCode(QCheckBox *box, bool checked, void (TFrmSendSms::*handler)())
{
    if (box->isChecked() == checked)
        return;
    box->setChecked(checked);
    (this->*handler)();
}

// ---------------------------------------------------------------- account data

void TFrmSendSms::InitUserDatas()
{
    if (treeCustomerType->topLevelItemCount() > 0)
        loadCustomerTree();
    edtSmsNoteNormal->clear();
    m_numbers->clear();
    edtSmsNoteVar->clear();
    QStringList products;
    SmsInterface->LoadProducts(products);
    for (QComboBox *c : {cmbSmsProductNormal, cmbSmsProductVar}) {
        c->clear();
        c->addItems(products);
        if (!products.isEmpty())
            c->setCurrentIndex(0);
    }
    ClearSmsVarTable();
    optFromCustomerInfoVarClick();
    if (optFromExcelFileVar->isChecked())
        edtExcelFileVar->clear();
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
    QByteArray bytes;
    for (const QString &s : m_numbers->lines()) {
        bytes += gbk::encode(s);
        bytes += "\r\n";
    }
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(bytes);
        out.commit();
    }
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
                DataModule1->UniConnection1.execSql(
                    QStringLiteral("insert into tmpCustomerInfo (field1,field2,field3) select MobileNumber,Name,Appellation "
                                   "from CustomerInfo where TypeId=%1 and UserId=%2 and MobileNumber not in "
                                   "(select field1 from tmpCustomerInfo)")
                        .arg(TypeIdOf(n))
                        .arg(DataModule1->UserId));
                reopenSmsVar();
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
    lblProductRemainNormal->setText(
        QStringLiteral("短信余量%1条").arg(SmsInterface->GetSmsRemainCount(cmbSmsProductNormal->currentIndex())));
}

void TFrmSendSms::cmbSmsProductVarChange()
{
    lblProductRemainVar->setText(
        QStringLiteral("短信余量%1条").arg(SmsInterface->GetSmsRemainCount(cmbSmsProductVar->currentIndex())));
}

void TFrmSendSms::timerClick(QCheckBox *box, QDateEdit *date, QTimeEdit *time)
{
    if (!box->isChecked())
        return;
    const QDateTime t = StringToDateTime(date->date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
                                         time->time().toString(QStringLiteral("HH:mm:ss")));
    const QDateTime now = sysclock::now();
    if (!t.isValid() || now > t) {
        const QDateTime later = now.addSecs(600);
        date->setDate(later.date());
        time->setTime(later.time());
    }
}

void TFrmSendSms::chkTimerSendNormalClick()
{
    timerClick(chkTimerSendNormal, dtTimerSendNormal, tmTimerSendNormal);
}

void TFrmSendSms::chkTimerSendVarClick()
{
    timerClick(chkTimerSendVar, dtTimerSendVar, tmTimerSendVar);
}

void TFrmSendSms::chkSmsInvestNormalClick()
{
    if (!chkSmsInvestNormal->isChecked())
        edtInvestReplysNormal->clear();
    edtInvestReplysNormal->setEnabled(chkSmsInvestNormal->isChecked());
}

void TFrmSendSms::chkSmsInvestVarClick()
{
    if (!chkSmsInvestVar->isChecked())
        edtInvestReplysVar->clear();
    edtInvestReplysVar->setEnabled(chkSmsInvestVar->isChecked());
}

// ---------------------------------------------------------------- texts

void TFrmSendSms::btnInsertShortSmsNoteNormalClick()
{
    QString note;
    // The chosen template goes in where the caret stands, replacing a selection.
    if (m_host->ChooseSmsNote(note))
        edtSmsNoteNormal->insertPlainText(note);
}

void TFrmSendSms::btnInsertShortSmsNoteVarClick()
{
    QString note;
    // The chosen template goes in where the caret stands, replacing a selection.
    if (m_host->ChooseSmsNote(note))
        edtSmsNoteVar->insertPlainText(note);
}

void TFrmSendSms::btnClearSmsNoteNormalClick()
{
    edtSmsNoteNormal->clear();
}

void TFrmSendSms::btnClearSmsNoteVarClick()
{
    edtSmsNoteVar->clear();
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
    setCheckedByCode(chkTimerSendNormal, false, &TFrmSendSms::chkTimerSendNormalClick);
    setCheckedByCode(chkSmsInvestNormal, false, &TFrmSendSms::chkSmsInvestNormalClick);
}

void TFrmSendSms::replaceNumbersFromQuery(db::Query &q)
{
    QStringList lines;
    QHash<QString, int> dict;
    for (q.open(); !q.eof(); q.next()) {
        const QString no = q.asString(0);
        if (!dict.contains(no)) {
            dict.insert(no, 0);
            lines.append(no);
        }
    }
    q.close();
    replaceNumbers(std::move(lines));
}

void TFrmSendSms::SendAutoRemindSms(int ID)
{
    if (refusedWhileSending())
        return;
    m_host->ShowSendPage();
    try {
        db::Query &q = DataModule1->UniQuery1;
        const std::optional<TRemindSend> remind = TPromptQueries::LoadRemindSend(q, ID);
        if (!remind)
            return;
        const QDate today = sysclock::today();
        if (remind->InsertAppellation) {
            pcSendSms->setCurrentIndex(1);
            if (optFromCustomerInfoVar->isChecked())
                optFromCustomerInfoVarClick();
            else
                optFromCustomerInfoVar->setChecked(true);
            cmbSmsProductVar->setCurrentIndex(remind->ProductIndex);
            setCheckedByCode(chkTimerSendVar, false, &TFrmSendSms::chkTimerSendVarClick);
            setCheckedByCode(chkSmsInvestVar, false, &TFrmSendSms::chkSmsInvestVarClick);
            edtSmsNoteVar->setPlainText(remind->SmsNote);
            WaitCursor wait;
            TPromptQueries::FillRemindRecipients(q, DataModule1->UserId, remind->FieldName, today);
            reopenSmsVar();
            return;
        }
        prepareNormalSend(remind->SmsNote, remind->ProductIndex);
        replaceNumbers(TPromptQueries::RemindNumbers(q, DataModule1->UserId, remind->FieldName, today));
    } catch (const db::DbError &) {
        DataModule1->UniQuery1.close();
    }
}

void TFrmSendSms::ResendSms(int id)
{
    if (refusedWhileSending())
        return;
    m_host->ShowSendPage();
    try {
        db::Query &q = DataModule1->UniQuery1;
        q.close();
        q.setSql(QStringLiteral("select SendType,SmsNote from SmsRecords where ID=%1").arg(id));
        q.open();
        if (q.eof() || q.asString("SendType") == QLatin1String("2")) {
            q.close();
            return;
        }
        const QString note = q.asString("SmsNote");
        q.close();
        prepareNormalSend(note, cmbSmsProductNormal->count() > 0 ? 0 : -1);
        q.setSql(QStringLiteral("select MobileNumber from SmsRecordDetails where  RecordId=%1").arg(id));
        replaceNumbersFromQuery(q);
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
    if (!m_smsVar->isActive() || m_smsVar->rowCount() == 0) {
        MsgWarn(QStringLiteral("请设置接收短信的手机号码！"));
        return;
    }
    SendSettings s;
    if (!checkSendInput(edtSmsNoteVar, cmbSmsProductVar, chkTimerSendVar, dtTimerSendVar, tmTimerSendVar,
                        chkSmsInvestVar, edtInvestReplysVar, s))
        return;
    s.isVar = true;
    runSend(s);
}

void TFrmSendSms::runSend(const SendSettings &s)
{
    const QString balanceError = SmsInterface->QueryBalance();
    if (!balanceError.isEmpty()) {
        MsgWarn(QStringLiteral("无法获取短信余量>>") + balanceError);
        return;
    }

    QWidget *focusAfter = nullptr;
    setSending(true);
    auto done = qScopeGuard([&] {
        pnlSendProgress->hide();
        setSending(false);
        if (focusAfter)
            focusAfter->setFocus();
    });
    pcSendSmsResize();
    pnlSendProgress->raise();
    pnlSendProgress->show();
    pnlSendProgress->repaint();

    // Preparation: the batches and one pending detail row per recipient.
    QVector<TSmsBatch> batches;
    int tocount = 0;
    int cost = 0;
    QString prepError;
    const QStringList vars = smsVarNames();
    if (s.isVar) {
        cost = DataModule1->CalVarSmsCostCount(s.note, smsVarTableName(), vars, batches, tocount, &prepError);
    } else {
        QStringList lst;
        cost = DataModule1->CalNormalSmsCostCount(s.note, m_numbers->lines(), lst, tocount, &prepError);
        // Every number of a normal send costs the same units.
        const int units = tocount > 0 ? cost / tocount : 0;
        batches.reserve(lst.size());
        for (const QString &b : std::as_const(lst))
            batches.append(TSmsBatch{b, int(b.count(QLatin1Char(',')) + 1) * units});
    }
    QPlainTextEdit *noteEdit = s.isVar ? edtSmsNoteVar : edtSmsNoteNormal;
    if (!prepError.isEmpty() || batches.isEmpty()) {
        // Nothing is recorded or sent on a preparation the database did not complete.
        MsgErr(QStringLiteral("准备发送失败>>") + prepError);
        return;
    }
    if (SmsInterface->GetSmsRemainCount(s.productIndex) < cost) {
        MsgWarn(QStringLiteral("短信余量不足！"));
        focusAfter = noteEdit;
        return;
    }
    const QString sendType = s.invest ? QStringLiteral("3") : (s.isVar ? QStringLiteral("2") : QStringLiteral("1"));
    const int recordId = DataModule1->SaveSmsRecord(sendType, s.note, s.timerTime, s.investReplys, cost);
    if (recordId == 0) {
        MsgErr(QStringLiteral("保存短信记录失败！"));
        return;
    }

    int sent = 0;
    const QString msg = s.isVar ? DataModule1->MakeVarSmsSendNote(s.note, vars) : s.note;
    const int n = int(batches.size());
    // Recipient positions of each batch, counted from its entries (numbers joined by ",", variable
    // entries by ";"; the data module turns those characters inside values into full-width forms).
    const QChar entrySeparator = s.isVar ? QLatin1Char(';') : QLatin1Char(',');
    int handedOver = 0;
    for (int i = 0; i < n; ++i) {
        const bool last = i == n - 1;
        const int first = handedOver + 1;
        handedOver += int(batches.at(i).Text.count(entrySeparator)) + 1;
        DataModule1->SetSmsRecordDetailSendTime(first, last ? tocount : handedOver);
        const QString e = TSendSmsThread::SendBatch(s.productIndex, batches.at(i).Text, msg, s.sendTime, s.isVar);
        if (!e.isEmpty()) {
            MsgErr(QStringLiteral("发送短信失败>>") + e);
            break;
        }
        sent = last ? cost : sent + batches.at(i).Units;
    }
    batches.clear();

    if (!DataModule1->SaveSmsRecordDetails(recordId, sent))
        MsgErr(QStringLiteral("保存短信详细记录失败！"));
    SmsInterface->QueryBalance();
    m_host->UpdateStatusBar();
    MsgInfo(QStringLiteral("发送完成！\r\n共提交%1条，成功%2条，失败%3条。").arg(cost).arg(sent).arg(cost - sent));
    if (s.isVar) {
        if (!optFromCustomerInfoVar->isChecked())
            edtExcelFileVar->clear();
        ClearSmsVarTable();
    } else {
        m_numbers->clear();
    }
}

// ---------------------------------------------------------------- variable recipients

QString TFrmSendSms::smsVarTableName() const
{
    return optFromCustomerInfoVar->isChecked() ? kTmpCustomerInfo : kTmpCustomerExcel;
}

QStringList TFrmSendSms::smsVarNames() const
{
    QStringList names;
    for (int i = 0; i < lstSmsVars->count(); ++i)
        names.append(lstSmsVars->item(i)->text());
    return names;
}

void TFrmSendSms::reopenSmsVar()
{
    openSmsVar(smsVarTableName());
}

void TFrmSendSms::openSmsVar(const QString &table)
{
    m_smsVar->close();
    m_smsVar->open(DataModule1->UniConnection1, store::SmsVarGridSpec(table));
    UniQuerySmsVarAfterOpen();
}

void TFrmSendSms::setSmsVarColumns(const QStringList &titles)
{
    QVector<TGridColumn> columns;
    for (int i = 0; i < titles.size(); ++i)
        columns.append(TGridColumn{QStringLiteral("field%1").arg(i + 1), titles.at(i), 100, true});
    m_smsVar->setColumns(columns);
}

void TFrmSendSms::optFromCustomerInfoVarClick()
{
    const bool customers = optFromCustomerInfoVar->isChecked();
    if (customers) {
        lblCloseCustomers->hide();
        if (treeCustomerType->topLevelItemCount() == 0)
            loadCustomerTree();
        lstSmsVars->clear();
        lstSmsVars->addItems({QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("称呼")});
        m_smsVar->close();
        setSmsVarColumns(DataModule1->CreateSmsVarTempTable(kTmpCustomerInfo, smsVarNames()));
        try {
            openSmsVar(kTmpCustomerInfo);
        } catch (const db::DbError &e) {
            MsgErr(e.message());
        }
    } else {
        m_smsVar->close();
        lstSmsVars->clear();
        m_smsVar->setColumns({});
        loadWorkbook();
    }
    pnlCustomers->setVisible(customers);
    edtExcelFileVar->setEnabled(!customers);
    btnSelectExcelFileVar->setEnabled(!customers);
    btnReloadExcelFileVar->setEnabled(!customers);
}

void TFrmSendSms::btnSelectExcelFileVarClick()
{
    ui::FileDialogRequest request;
    request.title = QStringLiteral("选择导入的文件...");
    request.filter = QStringLiteral("Excel文件(*.xls *.xlsx)");
    const QString file = ui::fileDialogs().getOpenFileName(this, request);
    if (!file.isEmpty())
        edtExcelFileVar->setText(file);
}

void TFrmSendSms::btnReloadExcelFileVarClick()
{
    loadWorkbook();
}

void TFrmSendSms::edtExcelFileVarChange()
{
    loadWorkbook();
}

void TFrmSendSms::loadWorkbook()
{
    const QString path = edtExcelFileVar->text();
    if (path.isEmpty())
        return;
    WaitCursor wait;
    m_smsVar->close();
    lstSmsVars->clear();
    m_smsVar->setColumns({});

    wb::Workbook xls;
    if (!xls.read(path)) {
        MsgErr(QStringLiteral("无法打开文件>>") + xls.errorText());
        edtExcelFileVar->clear();
        return;
    }
    if (xls.sheetCount() == 0) {
        MsgErr(QStringLiteral("选择的文件无数据！"));
        edtExcelFileVar->clear();
        return;
    }
    // Columns from A to the last used one, whatever the first used column.
    const wb::Worksheet &sheet = xls.sheet(0);
    const int lastCol = sheet.lastCol();
    if (!TDataModule1::IsMobileNo(sheet.cellText(0, 1))) {
        MsgWarn(QStringLiteral("文件的第一列必须为手机号码！"));
        edtExcelFileVar->clear();
        return;
    }
    for (int c = 0; c <= lastCol; ++c) {
        QString name = TrimText(sheet.cellText(c, 0));
        name.remove(QLatin1Char('\r'));
        name.remove(QLatin1Char('\n'));
        lstSmsVars->addItem(name);
    }
    const QStringList names = smsVarNames();
    setSmsVarColumns(DataModule1->CreateSmsVarTempTable(kTmpCustomerExcel, names));

    try {
        QStringList cols;
        QStringList marks;
        for (int c = 1; c <= names.size(); ++c) {
            cols.append(QStringLiteral("field%1").arg(c));
            marks.append(QStringLiteral("?"));
        }
        db::Transaction t(DataModule1->UniConnection1);
        db::Query insert(&DataModule1->UniConnection1);
        insert.prepare(QStringLiteral("insert into tmpCustomerExcel (%1) values(%2)")
                           .arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        for (int r = 1; r <= sheet.lastRow(); ++r) {
            // A number that passes the check once trimmed is stored trimmed, so it is sent as checked.
            const QString no = TrimText(sheet.cellText(0, r));
            if (!TDataModule1::IsMobileNo(no))
                continue;
            insert.bindText(1, no);
            for (int c = 1; c <= lastCol; ++c)
                insert.bindText(c + 1, sheet.cellText(c, r));
            insert.exec();
        }
        t.commit();
    } catch (const db::DbError &) {
        // Rolled back: the recipients stay empty under the variable names already listed.
    }
    try {
        openSmsVar(kTmpCustomerExcel);
    } catch (const db::DbError &e) {
        MsgErr(QStringLiteral("无法打开文件>>") + e.message());
        edtExcelFileVar->clear();
    }
}

void TFrmSendSms::lstSmsVarsDblClick()
{
    QListWidgetItem *item = lstSmsVars->currentItem();
    if (!item || !item->isSelected())
        return;
    const QString token = QLatin1Char('{') + item->text() + QLatin1Char('}');
    QString text = edtSmsNoteVar->toPlainText();
    int caret = int(token.size());
    if (TrimText(text).isEmpty()) {
        text = token;
    } else {
        QTextCursor cur = edtSmsNoteVar->textCursor();
        const int p = cur.selectionStart();
        text.remove(p, cur.selectionEnd() - p);
        // The caret counts from the untrimmed text: leading blanks that go must move it with them.
        int lead = 0;
        while (lead < text.size() && text.at(lead) <= u' ')
            ++lead;
        const QString trimmed = TrimText(text);
        if (trimmed.isEmpty()) {
            text = token;
        } else {
            const int at = std::clamp(p - lead, 0, int(trimmed.size()));
            text = trimmed;
            text.insert(at, token);
            caret = at + int(token.size());
        }
    }
    edtSmsNoteVar->setPlainText(text);
    QTextCursor cur = edtSmsNoteVar->textCursor();
    cur.setPosition(caret);
    edtSmsNoteVar->setTextCursor(cur);
    edtSmsNoteVar->setFocus();
}

void TFrmSendSms::edtSmsNoteVarChange()
{
    int len = 0;
    int n = 0;
    const QString note = TrimText(edtSmsNoteVar->toPlainText());
    if (m_smsVar->isActive() && m_smsVar->rowCount() > 0 && !note.isEmpty()) {
        try {
            const int row = std::max(0, DBGridEhVar->currentIndex().row());
            db::Query q(&DataModule1->UniConnection1);
            q.setSql(QStringLiteral("select * from %1 limit 1 offset %2").arg(smsVarTableName()).arg(row));
            q.open();
            if (!q.eof())
                n = DataModule1->CalSmsCostCount(DataModule1->MakeVarSmsNote(note, smsVarNames(), q), len);
        } catch (const db::DbError &) {
            len = n = 0;
        }
    }
    lblWordsVar->setText(QStringLiteral("当前短信共%1字，按%2条计费").arg(len).arg(n));
}

void TFrmSendSms::UniQuerySmsVarAfterOpen()
{
    try {
        db::Query &q = DataModule1->UniQuery1;
        q.close();
        q.setSql(QStringLiteral("select count(field1) as ID from ") + smsVarTableName());
        q.open();
        lblNumberCountVar->setText(QStringLiteral("共%1个号码").arg(q.asInteger("ID")));
        q.close();
    } catch (const db::DbError &) {
        DataModule1->UniQuery1.close();
    }
    edtSmsNoteVarChange();
}

void TFrmSendSms::btnClearNumbersVarClick()
{
    if (m_sending || !m_smsVar->isActive() || m_smsVar->rowCount() == 0)
        return;
    if (!MsgConf(QStringLiteral("确认要删除所有手机号码吗？")))
        return;
    try {
        DataModule1->UniConnection1.execSql(QStringLiteral("delete from ") + smsVarTableName());
        reopenSmsVar();
    } catch (const db::DbError &e) {
        MsgErr(QStringLiteral("清除失败>>") + e.message());
    }
}

void TFrmSendSms::btnDeleteNumbersVarClick()
{
    if (m_sending || !m_smsVar->isActive() || m_smsVar->rowCount() == 0)
        return;
    const QModelIndexList rows = DBGridEhVar->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        MsgInfo(QStringLiteral("请选择要删除的行！"));
        return;
    }
    if (!MsgConf(QStringLiteral("确认要删除选中的手机号码吗？")))
        return;
    QStringList numbers;
    for (const QModelIndex &i : rows)
        numbers.append(m_smsVar->value(i.row(), QStringLiteral("field1")).toString());
    const QString table = smsVarTableName();
    DBGridEhVar->setUpdatesEnabled(false);
    try {
        db::Transaction t(DataModule1->UniConnection1);
        for (const QString &no : std::as_const(numbers))
            DataModule1->UniConnection1.execSql(QStringLiteral("delete from %1 where field1='%2'").arg(table, EscapeSqlStr(no)));
        t.commit();
        reopenSmsVar();
    } catch (const db::DbError &e) {
        MsgErr(QStringLiteral("删除失败>>") + e.message());
    }
    DBGridEhVar->setUpdatesEnabled(true);
}

void TFrmSendSms::ClearSmsVarTable()
{
    try {
        DataModule1->UniConnection1.execSql(QStringLiteral("delete from ") + smsVarTableName());
        reopenSmsVar();
    } catch (const db::DbError &) {
        // No table yet: nothing to empty.
    }
}

void TFrmSendSms::btnSmsPreviewClick()
{
    if (!m_smsVar->isActive() || m_smsVar->rowCount() == 0) {
        MsgWarn(QStringLiteral("请设置接收短信的手机号码！"));
        return;
    }
    const QString note = TrimText(edtSmsNoteVar->toPlainText());
    if (note.isEmpty()) {
        MsgWarn(QStringLiteral("请输入短信内容！"));
        edtSmsNoteVar->setFocus();
        return;
    }
    m_host->PreviewVarSms(note, smsVarTableName(), smsVarNames());
}

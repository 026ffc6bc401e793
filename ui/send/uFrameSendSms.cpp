/*
 * The page that composes text messages and sends them, either to a typed number list (tab 0) or to
 * the variable tab's recipient table (tab 1). The shared command state links the two ends of a
 * send: while it is set, every handler that changes recipients returns early or warns, and its
 * refreshing flag holds back the send buttons. A send runs from a send-button handler through
 * checkSendInput, which fills a SendSettings, then into runSend, which builds the request and the
 * job's callbacks, sets the sending flag and starts a TSendJob. The job's finished callback clears
 * the flag and drops the recipients that went out. Numbers reach the list from the number box, a
 * paste, a file, customer types, and the hand-over methods SendAutoRemindSms, ResendSms, SendSms
 * and FrmCustomerbtnAddToSendClick; the bulk ones go through replaceNumbers.
 */
#include "ui/send/uFrameSendSms.h"

#include "ui_FrmSendSms.h"

#include "gateway/uSmsInterface.h"
#include "platform/Clock.h"
#include "platform/FileWrite.h"
#include "platform/Gbk.h"
#include "platform/Workbook.h"
#include "store/Common.h"
#include "store/PromptQueries.h"
#include "store/SendRecords.h"
#include "store/SmsVarQueries.h"
#include "store/uDataModule.h"
#include "ui/kit/DigitsOnly.h"
#include "ui/kit/Guard.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/kit/TypeTree.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/WaitCursor.h"
#include "ui/kit/Work.h"
#include "ui/send/SendJob.h"
#include "ui/send/uNumberListModel.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QTextCursor>
#include <QTimer>

#include <atomic>

namespace {

// Serves both the paste guard and the Paste item's enabled state, so both agree: it is true only
// when mime data exists and holds non-empty text.
bool clipboardHasText()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    return mime && mime->hasText() && !mime->text().isEmpty();
}

}  // namespace

// The send input, read and checked once by checkSendInput and then copied field by field into the
// TSendRequest by runSend.
struct TFrmSendSms::SendSettings {
    bool isVar = false;
    QString note;           // the text, trimmed
    int productIndex = -1;  // read once: every batch goes out with the product chosen at the start
    QString timerTime;      // "yyyy-MM-dd HH:mm:ss" or empty
    QString sendTime;       // "yyyyMMddHHmmss" or empty
    bool invest = false;
    QString investReplys;
};

// setupUi must run first, since every later step reaches widgets through m_ui; the number view is
// given the page's own list model.
TFrmSendSms::TFrmSendSms(ISendSmsHost *host, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FrmSendSms>()), m_host(host), m_numbers(new TNumberListModel(this))
{
    m_ui->setupUi(this);
    m_ui->edtNumbersNormal->setModel(m_numbers);
    m_ui->SmsVar->setHost(host);

    // Builds a named menu action whose trigger runs a member handler through the guard; the action
    // is returned so that the ones whose enabled state changes on popup can be kept in members.
    const auto addAction = [this](QMenu *menu, const char *name, const QString &text, void (TFrmSendSms::*run)()) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, ::ui::guarded(this, run));
        return action;
    };

    // The number list's menu.
    m_numbersMenu = new QMenu(this);
    m_numbersMenu->setObjectName(QStringLiteral("popupMenuNumbersNormal"));
    m_copyNumbers =
        addAction(m_numbersMenu, "mnuCopyNumbers", QStringLiteral("复制"), &TFrmSendSms::mnuCopyNumbersClick);
    m_pasteNumbers =
        addAction(m_numbersMenu, "mnuPasteNumbers", QStringLiteral("粘贴"), &TFrmSendSms::mnuPasteNumbersClick);
    m_numbersMenu->addSeparator();
    addAction(m_numbersMenu, "mnuDeleteCurrentNumber", QStringLiteral("删除当前号码"),
              &TFrmSendSms::mnuDeleteCurrentNumberClick);
    addAction(m_numbersMenu, "mnuClearNumbersNormal", QStringLiteral("清空"), &TFrmSendSms::btnClearNumbersNormalClick);
    m_numbersMenu->addSeparator();
    addAction(m_numbersMenu, "mnuLoadFromFileNormal", QStringLiteral("加载文件"),
              &TFrmSendSms::btnLoadFromFileNormalClick);
    addAction(m_numbersMenu, "mnuExportNumberNormal", QStringLiteral("导出号码"),
              &TFrmSendSms::btnExportNumberNormalClick);
    // The enabled states of Copy and Paste are set just before the menu opens, from the current
    // selection and clipboard.
    connect(m_numbersMenu, &QMenu::aboutToShow, this, ::ui::guarded(this, &TFrmSendSms::popupMenuNumbersNormalPopup));
    // The request's position is in the view's viewport coordinates, so it is mapped from the
    // viewport to screen coordinates for the popup.
    connect(m_ui->edtNumbersNormal, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_numbersMenu->popup(m_ui->edtNumbersNormal->viewport()->mapToGlobal(pos)); });

    // The customer-type tree's menu.
    m_customerTypeMenu = new QMenu(this);
    m_customerTypeMenu->setObjectName(QStringLiteral("popupMenuCustomerType"));
    addAction(m_customerTypeMenu, "mnuAddAllCustomerType", QStringLiteral("添加所有"),
              &TFrmSendSms::mnuAddAllCustomerTypeClick);
    m_addCurrentCustomerType = addAction(m_customerTypeMenu, "mnuAddCurrentCustomerType",
                                         QStringLiteral("添加当前目录"), &TFrmSendSms::mnuAddCurrentCustomerTypeClick);
    m_addCurrentCustomerTypeAddSubs =
        addAction(m_customerTypeMenu, "mnuAddCurrentCustomerTypeAddSubs", QStringLiteral("添加当前目录及其子目录"),
                  &TFrmSendSms::mnuAddCurrentCustomerTypeAddSubsClick);
    connect(m_customerTypeMenu, &QMenu::aboutToShow, this,
            ::ui::guarded(this, &TFrmSendSms::popupMenuCustomerTypePopup));
    connect(m_ui->treeCustomerType, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        m_customerTypeMenu->popup(m_ui->treeCustomerType->viewport()->mapToGlobal(pos));
    });
    // A double click adds only the type, without its subtypes; see treeCustomerTypeDblClick for
    // the current-item check.
    connect(m_ui->treeCustomerType, &QTreeWidget::itemDoubleClicked, this,
            ::ui::guarded([this](QTreeWidgetItem *item) { treeCustomerTypeDblClick(item); }));
    // The viewport filter lets a right click pick the item under the cursor before the menu opens;
    // the label's filter turns a left click on it into closing the panel.
    m_ui->treeCustomerType->viewport()->installEventFilter(this);
    m_ui->lblCloseCustomers->installEventFilter(this);

    // The variable tab's source decides whether the customer-type panel shows.
    connect(m_ui->SmsVar, &TFrmSmsVar::customerSourceChosen, this, ::ui::guarded([this](bool customers) {
                // The tree is loaded only when still empty, so switching sources back and forth
                // does not reload it; the close label is hidden because here the panel's
                // visibility follows the source.
                if (customers) {
                    m_ui->lblCloseCustomers->hide();
                    if (m_ui->treeCustomerType->topLevelItemCount() == 0)
                        loadCustomerTree();
                }
                m_ui->pnlCustomers->setVisible(customers);
            }));

    // Buttons.
    ::ui::connectClicks(this, {
                                  {m_ui->btnSendSmsNormal, &TFrmSendSms::btnSendSmsNormalClick},
                                  {m_ui->btnAddNumberNormal, &TFrmSendSms::btnAddNumberNormalClick},
                                  {m_ui->btnClearNumbersNormal, &TFrmSendSms::btnClearNumbersNormalClick},
                                  {m_ui->btnExportNumberNormal, &TFrmSendSms::btnExportNumberNormalClick},
                                  {m_ui->btnLoadFromFileNormal, &TFrmSendSms::btnLoadFromFileNormalClick},
                                  {m_ui->btnAddCustomerNormal, &TFrmSendSms::btnAddCustomerNormalClick},
                                  {m_ui->btnInsertShortSmsNoteNormal, &TFrmSendSms::btnInsertShortSmsNoteNormalClick},
                                  {m_ui->btnClearSmsNoteNormal, &TFrmSendSms::btnClearSmsNoteNormalClick},
                              });
    // The variable tab has no send button of its own wired here; its request runs the same
    // check-and-run path as the normal send.
    connect(m_ui->SmsVar, &TFrmSmsVar::sendRequested, this, ::ui::guarded(this, &TFrmSendSms::btnSendSmsVarClick));

    // Counters, products, options.
    connect(m_ui->edtSmsNoteNormal, &QPlainTextEdit::textChanged, this,
            ::ui::guarded(this, &TFrmSendSms::edtSmsNoteNormalChange));
    // The cost line is count of numbers times message units, so a change to the list updates it as
    // a change to the text does.
    connect(m_numbers, &TNumberListModel::linesChanged, this,
            ::ui::guarded(this, &TFrmSendSms::edtSmsNoteNormalChange));
    connect(m_ui->cmbSmsProductNormal, &QComboBox::currentIndexChanged, this,
            ::ui::guarded(this, &TFrmSendSms::cmbSmsProductNormalChange));
    // Clicks, not toggles: a state set from code runs the handler through SetCheckedByCode.
    connect(m_ui->chkTimerSendNormal, &QCheckBox::clicked, this,
            ::ui::guarded(this, &TFrmSendSms::chkTimerSendNormalClick));
    connect(m_ui->chkSmsInvestNormal, &QCheckBox::clicked, this,
            ::ui::guarded(this, &TFrmSendSms::chkSmsInvestNormalClick));
    // A tab switch decides whether the customer panel shows; see pcSendSmsChange.
    connect(m_ui->pcSendSms, &QTabWidget::currentChanged, this, ::ui::guarded(this, &TFrmSendSms::pcSendSmsChange));

    // Called once directly so that the state as it stands now applies before the first change
    // signal arrives.
    connect(&::ui::commandState(), &TCommandState::changed, this,
            ::ui::guarded(this, &TFrmSendSms::followCommandState));
    followCommandState();

    // With the filter on, Enter in either box runs the add of the number box, as in eventFilter;
    // the same holds for the variable tab's line edits routed here.
    for (QLineEdit *e : {m_ui->edtMobileNumberNormal, m_ui->edtInvestReplysNormal})
        e->installEventFilter(this);
    m_ui->SmsVar->filterLineEditKeys(this);
    ::ui::allowDigitsOnly(m_ui->edtMobileNumberNormal);
    ::ui::allowDigitsOnly(m_ui->edtInvestReplysNormal, QStringLiteral(","));
    m_ui->edtNumbersNormal->installEventFilter(this);
    // Watching the tab widget lets any resize or move of it re-centre the progress panel.
    m_ui->pcSendSms->installEventFilter(this);

    // The pickers are set now and flagged due again, so the first showing sets them afresh from
    // the moment the page is seen.
    m_ui->pcSendSms->setCurrentIndex(0);
    setTimerPickers();
    m_timerPickersDue = true;
    m_ui->pnlCustomers->setVisible(false);
}

TFrmSendSms::~TFrmSendSms() = default;

TQueryTableModel *TFrmSendSms::UniQuerySmsVar() const
{
    return m_ui->SmsVar->UniQuerySmsVar();
}

bool TFrmSendSms::IsSending() const
{
    return ::ui::commandState().sending();
}

void TFrmSendSms::ClearSmsVarTable()
{
    m_ui->SmsVar->ClearSmsVarTable();
}

// A refresh disables both send buttons; a send disables the tabs and the customer panel, so
// neither the text nor the recipients change under it.
void TFrmSendSms::followCommandState()
{
    const TCommandState &state = ::ui::commandState();
    // A send needs the product list as the gateway has it, so it waits for a refresh too.
    m_ui->btnSendSmsNormal->setEnabled(!state.refreshing());
    m_ui->SmsVar->setSendEnabled(!state.refreshing());
    m_ui->pcSendSms->setEnabled(!state.sending());
    m_ui->pnlCustomers->setEnabled(!state.sending());
}

// ---------------------------------------------------------------- events

bool TFrmSendSms::eventFilter(QObject *watched, QEvent *event)
{
    // Key presses: the number view gets the page's own select-all, paste and copy; other keys pass
    // to it unchanged.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_ui->edtNumbersNormal) {
            if (key->matches(QKeySequence::SelectAll)) {
                m_ui->edtNumbersNormal->selectAll();
                return true;
            }
            if (key->matches(QKeySequence::Paste)) {
                mnuPasteNumbersClick();
                return true;
            }
            // The view's own copy takes the current line alone.
            if (key->matches(QKeySequence::Copy)) {
                mnuCopyNumbersClick();
                return true;
            }
            return false;
        }
        // Any watched line edit, not only the number box, treats Return or Enter as adding the
        // number box's content, and the key is consumed.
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
        // A right click makes the item under the cursor current, so the menu's current-item
        // actions act on it; the press is not consumed and still reaches the tree.
        if (watched == m_ui->treeCustomerType->viewport() && mouse->button() == Qt::RightButton) {
            if (QTreeWidgetItem *item = m_ui->treeCustomerType->itemAt(mouse->position().toPoint()))
                m_ui->treeCustomerType->setCurrentItem(item);
        } else if (watched == m_ui->lblCloseCustomers && mouse->button() == Qt::LeftButton) {
            lblCloseCustomersClick();
            return true;
        }
        return false;
    }
    // Resizes and moves of either the tabs or the outer pages fall through to the base filter
    // after the panel is re-centred.
    if ((watched == m_ui->pcSendSms || watched == m_progressPages) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        pcSendSmsResize();
    return QWidget::eventFilter(watched, event);
}

void TFrmSendSms::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    pcSendSmsResize();
}

// The panel is moved to the pages' parent so it can lie over whichever page shows, and stays
// hidden until a send; pages must be non-null and have a parent widget.
void TFrmSendSms::placeSendProgressOver(QWidget *pages)
{
    m_progressPages = pages;
    m_ui->pnlSendProgress->setParent(pages->parentWidget());
    m_ui->pnlSendProgress->hide();
    pages->installEventFilter(this);
    pcSendSmsResize();
}

// Centres the panel over a rectangle: with tabs at left 10, top 20, 400 by 300, and the panel 200
// by 50, the panel moves to (10 + 100, 20 + 125) = (110, 145). Once placed over the pages, the
// tabs' position is mapped into the panel's parent's coordinates while the page is visible, and
// the pages' own geometry is used while it is hidden.
void TFrmSendSms::pcSendSmsResize()
{
    // Centred over the tabs while the page shows, over whatever page shows else.
    QLabel *panel = m_ui->pnlSendProgress;
    QRect r = m_ui->pcSendSms->geometry();
    if (m_progressPages) {
        r = isVisible() ? QRect(m_ui->pcSendSms->mapTo(panel->parentWidget(), QPoint(0, 0)), m_ui->pcSendSms->size())
                        : m_progressPages->geometry();
    }
    panel->move(r.left() + (r.width() - panel->width()) / 2, r.top() + (r.height() - panel->height()) / 2);
}

// Index 1 is the variable tab. If its source is customers and it has no variable names yet, the
// customer-info option is run once to fill them.
void TFrmSendSms::pcSendSmsChange()
{
    const bool varTab = m_ui->pcSendSms->currentIndex() == 1;
    if (varTab && m_ui->SmsVar->fromCustomers() && m_ui->SmsVar->smsVarNames().isEmpty())
        m_ui->SmsVar->optFromCustomerInfoVarClick();
    m_ui->pnlCustomers->setVisible(varTab && m_ui->SmsVar->fromCustomers());
}

// ---------------------------------------------------------------- account data

void TFrmSendSms::InitUserDatas()
{
    if (m_ui->treeCustomerType->topLevelItemCount() > 0)
        loadCustomerTree();
    m_ui->edtSmsNoteNormal->clear();
    m_numbers->clear();
    QStringList products;
    SmsInterface->LoadProducts(products);
    m_ui->cmbSmsProductNormal->clear();
    m_ui->cmbSmsProductNormal->addItems(products);
    if (!products.isEmpty())
        m_ui->cmbSmsProductNormal->setCurrentIndex(0);
    m_ui->SmsVar->InitUserDatas(products);
    // A sign-in may take long: the timed-send moment starts from when the page is next seen.
    m_timerPickersDue = true;
    if (isVisible())
        setTimerPickers();
}

// Both tabs' remaining-balance labels are refreshed from their own product choice.
void TFrmSendSms::ProductsRefilled()
{
    cmbSmsProductNormalChange();
    m_ui->SmsVar->cmbSmsProductVarChange();
}

// Sets both tabs to ten minutes ahead: at 23:55:00 the pickers show 00:05:00 on the next day,
// since addSecs carries into the date. Clearing the due flag first keeps showEvent from setting
// them again.
void TFrmSendSms::setTimerPickers()
{
    m_timerPickersDue = false;
    const QDateTime later = sysclock::now().addSecs(600);
    m_ui->dtTimerSendNormal->setDate(later.date());
    m_ui->tmTimerSendNormal->setTime(later.time());
    m_ui->SmsVar->setTimerMoment(later);
}

void TFrmSendSms::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_timerPickersDue)
        setTimerPickers();
    pcSendSmsResize();
}

// The panel is re-centred on hide because pcSendSmsResize then uses the pages' geometry instead of
// the tabs'.
void TFrmSendSms::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    pcSendSmsResize();
}

void TFrmSendSms::CustomerTypesChanged()
{
    // Also an empty tree: after the last type went, the next one added must show.
    loadCustomerTree();
}

void TFrmSendSms::loadCustomerTree()
{
    LoadTypesToTree(DataModule1->UniQuery1, m_ui->treeCustomerType, QString());
}

// ---------------------------------------------------------------- number list

void TFrmSendSms::replaceNumbers(QStringList lines)
{
    m_numbers->setLines(std::move(lines));
}

// An empty box does nothing. An invalid number is left selected for retyping. A number already
// listed is not appended again, but the box is cleared either way.
void TFrmSendSms::btnAddNumberNormalClick()
{
    if (IsSending())
        return;
    const QString no = m_ui->edtMobileNumberNormal->text();
    if (no.isEmpty())
        return;
    if (!TDataModule1::IsMobileNo(no)) {
        MsgWarn(QStringLiteral("无效手机号码！"));
        m_ui->edtMobileNumberNormal->setFocus();
        m_ui->edtMobileNumberNormal->selectAll();
        return;
    }
    if (!m_numbers->lines().contains(no))
        m_numbers->appendLine(no);
    m_ui->edtMobileNumberNormal->clear();
}

// The current lines and the pasted text are merged by MergePastedNumbers, and the result replaces
// the whole list.
void TFrmSendSms::mnuPasteNumbersClick()
{
    if (IsSending() || !clipboardHasText())
        return;
    WaitCursor wait;
    // The clipboard's text as it holds it: QClipboard::text() encodes it to UTF-8 and decodes it
    // back, which for a 15 MB paste costs more than finding its numbers.
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    const QString text = mime ? mime->text() : QString();
    replaceNumbers(MergePastedNumbers(m_numbers->lines(), text));
}

// Each selection range becomes one (top, bottom) pair, and the rows are joined with newlines. With
// no selection the clipboard is left as it was.
void TFrmSendSms::mnuCopyNumbersClick()
{
    // By the selection's ranges: a list selected whole is one range, where its rows one by one
    // would be a million indexes.
    QList<TNumberListModel::Rows> rows;
    for (const QItemSelectionRange &r : m_ui->edtNumbersNormal->selectionModel()->selection())
        rows.append({r.top(), r.bottom()});
    if (rows.isEmpty())
        return;
    QApplication::clipboard()->setText(m_numbers->text(rows, QStringLiteral("\n")));
}

void TFrmSendSms::mnuDeleteCurrentNumberClick()
{
    // The line that holds the caret goes, whatever its length.
    if (IsSending())
        return;
    // No valid current index means no line has the caret, for example when the list is empty, so
    // nothing is removed.
    const QModelIndex current = m_ui->edtNumbersNormal->currentIndex();
    if (current.isValid())
        m_numbers->removeLine(current.row());
}

void TFrmSendSms::btnClearNumbersNormalClick()
{
    if (!IsSending())
        m_numbers->clear();
}

void TFrmSendSms::popupMenuNumbersNormalPopup()
{
    m_copyNumbers->setEnabled(m_ui->edtNumbersNormal->selectionModel()->hasSelection());
    m_pasteNumbers->setEnabled(clipboardHasText());
}

// Nothing happens when every line is blank after trimming. The file name starts with today's date
// text, and the overwrite prompt is turned off for the dialog.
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
    // The worker reads the local list, not the model, while the window paints. Each line is
    // GBK-encoded and ended with CRLF, and progress advances once per line. A non-empty returned
    // text means the save failed.
    const QString error = ui::runWork(
        [&](ui::WorkProgress &p) {
            p.setTotal(lines.size());
            QByteArray bytes;
            for (const QString &s : lines) {
                bytes += gbk::encode(s);
                bytes += "\r\n";
                p.advance();
            }
            return fileio::saveWhole(file, bytes);
        },
        ui::WorkOptions(window(), QStringLiteral("正在导出号码，请稍候...")));
    if (!error.isEmpty())
        MsgErr(QStringLiteral("保存文件失败！>>") + error);
}

// The host is handed the current list to extend. A false return leaves the list as it was. The
// repaint draws the page before the wait cursor and the replacement hold the thread.
void TFrmSendSms::btnLoadFromFileNormalClick()
{
    if (IsSending())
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
    // Opened from the button, the panel shows its close label, unlike the variable-tab path, which
    // hides it.
    m_ui->lblCloseCustomers->show();
    m_ui->pnlCustomers->show();
    if (m_ui->treeCustomerType->topLevelItemCount() == 0)
        loadCustomerTree();
}

void TFrmSendSms::lblCloseCustomersClick()
{
    m_ui->pnlCustomers->hide();
}

void TFrmSendSms::popupMenuCustomerTypePopup()
{
    const bool selected = m_ui->treeCustomerType->currentItem() != nullptr;
    m_addCurrentCustomerType->setEnabled(selected);
    m_addCurrentCustomerTypeAddSubs->setEnabled(selected);
}

// Only a double click on the current item adds, and it adds the type alone.
void TFrmSendSms::treeCustomerTypeDblClick(QTreeWidgetItem *item)
{
    if (item && item == m_ui->treeCustomerType->currentItem())
        AddCustomerTypeToSend(item, false);
}

void TFrmSendSms::mnuAddAllCustomerTypeClick()
{
    // The iterator visits every item at every depth, so each type is added once, without the
    // recursive subtype walk.
    for (QTreeWidgetItemIterator it(m_ui->treeCustomerType); *it; ++it)
        AddCustomerTypeToSend(*it, false);
}

void TFrmSendSms::mnuAddCurrentCustomerTypeClick()
{
    AddCustomerTypeToSend(m_ui->treeCustomerType->currentItem(), false);
}

void TFrmSendSms::mnuAddCurrentCustomerTypeAddSubsClick()
{
    AddCustomerTypeToSend(m_ui->treeCustomerType->currentItem(), true);
}

// On the variable tab, each type's customers are added to the recipient table in the database,
// depth-first when subtypes are included. The first database error stops the rest and is shown.
// The table is reopened even after a failure, so the rows already added appear. On the normal tab,
// the numbers are gathered into a copy of the list.
void TFrmSendSms::AddCustomerTypeToSend(QTreeWidgetItem *node, bool withSubs)
{
    if (!node || IsSending())
        return;
    if (m_ui->pcSendSms->currentIndex() == 1) {
        WaitCursor wait;
        // The first failure stops the add: the recipients would silently miss a type's customers.
        std::function<void(QTreeWidgetItem *)> add = [&](QTreeWidgetItem *n) {
            store::AddCustomerTypeToSmsVar(DataModule1->UniConnection1, TypeIdOf(n), DataModule1->UserId);
            if (withSubs)
                for (int i = 0; i < n->childCount(); ++i)
                    add(n->child(i));
        };
        try {
            add(node);
        } catch (const db::DbError &e) {
            MsgErr(QStringLiteral("添加客户失败>>") + DbErrorText(e));
        }
        try {
            m_ui->SmsVar->reopenSmsVar();
        } catch (const db::DbError &e) {
            MsgErr(QStringLiteral("添加客户失败>>") + DbErrorText(e));
        }
        return;
    }
    QStringList lines = m_numbers->lines();
    // Every line already listed is keyed into the hash, which goes to GetCustomerMobileNumbers
    // together with the list it extends.
    QHash<QString, int> dict;
    dict.reserve(lines.size());
    for (const QString &s : lines)
        dict.insert(s, 0);
    addCustomerTypeNode(node, withSubs, lines, dict);
    replaceNumbers(std::move(lines));
}

// Depth-first: the node's numbers are added before those of each child, in tree order.
void TFrmSendSms::addCustomerTypeNode(QTreeWidgetItem *node, bool withSubs, QStringList &lines,
                                      QHash<QString, int> &dict)
{
    DataModule1->GetCustomerMobileNumbers(TypeIdOf(node), lines, dict);
    if (withSubs)
        for (int i = 0; i < node->childCount(); ++i)
            addCustomerTypeNode(node->child(i), true, lines, dict);
}

// The given numbers replace the list rather than merge with it. An empty list is ignored silently,
// while a running send is refused with a warning.
void TFrmSendSms::FrmCustomerbtnAddToSendClick(const QStringList &numbers)
{
    if (numbers.isEmpty())
        return;
    if (refusedWhileSending())
        return;
    // Many thousands of numbers take a while on the window's thread.
    BusyWork wait;
    m_ui->pcSendSms->setCurrentIndex(0);
    replaceNumbers(numbers);
    m_host->ShowSendPage();
}

// ---------------------------------------------------------------- counters, products, options

void TFrmSendSms::edtSmsNoteNormalChange()
{
    int len = 0;
    // The units come from the trimmed text. With 2 units and 150 numbers, the cost line shows 300;
    // the product is taken in 64 bits, since a very long list times the units can exceed an int.
    const int n = DataModule1->CalSmsCostCount(TrimText(m_ui->edtSmsNoteNormal->toPlainText()), len);
    m_ui->lblWordsNormal->setText(QStringLiteral("当前短信共%1字，按%2条计费").arg(len).arg(n));
    const qint64 lines = m_numbers->count();
    m_ui->lblCostCountNormal->setText(QStringLiteral("共%1个号码，使用短信量%2条").arg(lines).arg(qint64(n) * lines));
}

void TFrmSendSms::cmbSmsProductNormalChange()
{
    ShowProductRemain(m_ui->lblProductRemainNormal, m_ui->cmbSmsProductNormal);
}

void TFrmSendSms::chkTimerSendNormalClick()
{
    ResetPastTimer(m_ui->chkTimerSendNormal, m_ui->dtTimerSendNormal, m_ui->tmTimerSendNormal);
}

void TFrmSendSms::chkSmsInvestNormalClick()
{
    FollowInvestBox(m_ui->chkSmsInvestNormal, m_ui->edtInvestReplysNormal);
}

// ---------------------------------------------------------------- texts

void TFrmSendSms::btnInsertShortSmsNoteNormalClick()
{
    InsertChosenNote(m_host, m_ui->edtSmsNoteNormal);
}

void TFrmSendSms::btnClearSmsNoteNormalClick()
{
    m_ui->edtSmsNoteNormal->clear();
}

// ---------------------------------------------------------------- hand-over

bool TFrmSendSms::refusedWhileSending()
{
    if (!IsSending())
        return false;
    MsgWarn(kSendRunningText);
    return true;
}

// Both option boxes are unchecked through SetCheckedByCode, so their handlers run and the
// dependent pickers and keyword box follow. A productIndex of -1 leaves no product chosen, which
// checkSendInput later refuses.
void TFrmSendSms::prepareNormalSend(const QString &note, int productIndex)
{
    m_ui->pcSendSms->setCurrentIndex(0);
    m_ui->pnlCustomers->hide();
    m_ui->edtSmsNoteNormal->setPlainText(note);
    m_ui->cmbSmsProductNormal->setCurrentIndex(productIndex);
    SetCheckedByCode(m_ui->chkTimerSendNormal, false, [this] { chkTimerSendNormalClick(); });
    SetCheckedByCode(m_ui->chkSmsInvestNormal, false, [this] { chkSmsInvestNormalClick(); });
}

// Returns false when refused, when the remind record is not found, or on a database error. A
// remind that inserts an appellation goes to the variable tab: its recipients for today are
// written to the table, which is then reopened. Otherwise the normal tab receives today's numbers.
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
            m_ui->pcSendSms->setCurrentIndex(1);
            m_ui->SmsVar->prepareCustomerSend(remind->SmsNote, remind->ProductIndex);
            WaitCursor wait;
            TPromptQueries::FillRemindRecipients(q, DataModule1->UserId, remind->FieldName, today);
            m_ui->SmsVar->reopenSmsVar();
            return true;
        }
        prepareNormalSend(remind->SmsNote, remind->ProductIndex);
        replaceNumbers(TPromptQueries::RemindNumbers(q, DataModule1->UserId, remind->FieldName, today));
        return true;
    } catch (const db::DbError &e) {
        // What was set so far stays; the user must know the recipients are not all there.
        DataModule1->UniQuery1.close();
        MsgErr(QStringLiteral("准备提醒短信失败>>") + DbErrorText(e));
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
        // The first product is chosen when the combo has any; otherwise none is, and the send asks
        // for one.
        prepareNormalSend(r->SmsNote, m_ui->cmbSmsProductNormal->count() > 0 ? 0 : -1);
        replaceNumbers(r->Numbers);
    } catch (const db::DbError &e) {
        DataModule1->UniQuery1.close();
        MsgErr(QStringLiteral("读取发送记录失败>>") + DbErrorText(e));
    }
}

void TFrmSendSms::SendSms(const QString &numbers)
{
    if (refusedWhileSending())
        return;
    m_host->ShowSendPage();
    prepareNormalSend(QString(), m_ui->cmbSmsProductNormal->count() > 0 ? 0 : -1);
    // Taken as given: one number per line, neither checked nor freed of repeats.
    QStringList lines = numbers.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // A trailing line break leaves one empty last piece: "a\nb\n" splits into "a", "b" and "", and
    // only that last empty piece is dropped.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    replaceNumbers(std::move(lines));
}

// ---------------------------------------------------------------- sending

void TFrmSendSms::setSending(bool sending)
{
    // Nothing on the page may change the pending rows, the number list or the recipients under a
    // send; the window refuses to sign in again, query the balance, restore or close.
    ::ui::commandState().setSending(sending);
}

// The order must match TSendControls: note, product, timer box, date, time, invest box, keywords,
// as checkSendInput reads them.
TSendControls TFrmSendSms::normalSendControls() const
{
    return {m_ui->edtSmsNoteNormal,  m_ui->cmbSmsProductNormal, m_ui->chkTimerSendNormal,   m_ui->dtTimerSendNormal,
            m_ui->tmTimerSendNormal, m_ui->chkSmsInvestNormal,  m_ui->edtInvestReplysNormal};
}

// Checks stop at the first failing field, focus it and return false; out may then be partly
// filled. A timed send needs a parsable moment that is not already past, and it yields both the
// display form and the compact gateway form. The reply keywords are required only for a survey,
// and they are not trimmed.
bool TFrmSendSms::checkSendInput(const TSendControls &c, SendSettings &out)
{
    out.note = TrimText(c.note->toPlainText());
    if (out.note.isEmpty()) {
        MsgWarn(QStringLiteral("请输入短信内容！"));
        c.note->setFocus();
        return false;
    }
    out.productIndex = c.product->currentIndex();
    if (out.productIndex < 0) {
        MsgWarn(QStringLiteral("请选择产品！"));
        c.product->setFocus();
        return false;
    }
    out.timerTime.clear();
    out.sendTime.clear();
    if (c.timer->isChecked()) {
        out.timerTime = c.date->date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
                        c.time->time().toString(QStringLiteral("HH:mm:ss"));
        const QDateTime t = StringToDateTime(out.timerTime);
        if (!t.isValid() || sysclock::now() > t) {
            MsgWarn(QStringLiteral("设置的定时发送时间无效！"));
            c.date->setFocus();
            return false;
        }
        out.sendTime =
            c.date->date().toString(QStringLiteral("yyyyMMdd")) + c.time->time().toString(QStringLiteral("HHmmss"));
    }
    out.invest = c.invest->isChecked();
    out.investReplys = c.keywords->text();
    if (out.invest && out.investReplys.isEmpty()) {
        MsgInfo(QStringLiteral("请设置调查短信回复关键字！"));
        c.keywords->setFocus();
        return false;
    }
    return true;
}

void TFrmSendSms::btnSendSmsNormalClick()
{
    if (IsSending())
        return;
    // A list of blank or whitespace-only lines counts as no recipients.
    bool blank = true;
    for (const QString &s : m_numbers->lines()) {
        if (!TrimText(s).isEmpty()) {
            blank = false;
            break;
        }
    }
    if (blank) {
        MsgWarn(QStringLiteral("请设置接收短信的手机号码！"));
        m_ui->edtNumbersNormal->setFocus();
        return;
    }
    SendSettings s;
    if (!checkSendInput(normalSendControls(), s))
        return;
    s.isVar = false;
    runSend(s);
}

void TFrmSendSms::btnSendSmsVarClick()
{
    if (IsSending())
        return;
    TFrmSmsVar *v = m_ui->SmsVar;
    // The variable tab's recipients live in its table, so the check is asked of the tab rather
    // than the number list.
    if (!v->hasRecipients()) {
        MsgWarn(QStringLiteral("请设置接收短信的手机号码！"));
        return;
    }
    SendSettings s;
    if (!checkSendInput(v->sendControls(), s))
        return;
    s.isVar = true;
    runSend(s);
}

// The panel is positioned before it is raised and shown, so it appears already centred and above
// its siblings.
void TFrmSendSms::showSendProgress(const QString &batches)
{
    m_ui->pnlSendProgress->setText(QStringLiteral("正在发送，请稍候...") + batches);
    pcSendSmsResize();
    m_ui->pnlSendProgress->raise();
    m_ui->pnlSendProgress->show();
}

// The variable rows are read before the sending flag is set, so a read failure returns with
// nothing locked and no job started.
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
        r.VarNames = m_ui->SmsVar->smsVarNames();
        try {
            r.Rows = DataModule1->ReadSmsVarRows(m_ui->SmsVar->smsVarTableName(), int(r.VarNames.size()));
        } catch (const db::DbError &e) {
            MsgErr(QStringLiteral("准备发送失败>>") + DbErrorText(e));
            return;
        }
    } else {
        r.Numbers = m_numbers->lines();
    }

    TSendJob::Callbacks cb;
    cb.message = [this](TSendJob::MsgKind kind, const QString &text) {
        // The panel never stands in front of a message.
        m_ui->pnlSendProgress->hide();
        switch (kind) {
        case TSendJob::MsgKind::Info:
            MsgInfo(text);
            break;
        case TSendJob::MsgKind::Warning:
            MsgWarn(text);
            break;
        case TSendJob::MsgKind::Error:
            MsgErr(text);
            break;
        }
    };
    // The worker publishes its progress object through the atomic, and the window thread reads it
    // on a 100 ms timer to show the step. The step is the worker's text, or else the caption, with
    // trailing dots removed. Its percentage is capped at 100: 30 of 120 done shows 25%.
    cb.runWork = [this](const QString &caption, const std::function<void(ui::WorkProgress &)> &work) {
        // The panel is the send's one progress display: the step and how far it is go on it, in
        // place of a progress box of its own.
        std::atomic<ui::WorkProgress *> running{nullptr};
        const auto showStep = [&] {
            // The batches may have begun before the wait for the preparation is over.
            if (m_batchesShown)
                return;
            const ui::WorkProgress *p = running.load();
            QString step = p && !p->text().isEmpty() ? p->text() : caption;
            while (step.endsWith(QLatin1Char('.')))
                step.chop(1);
            if (p && p->total() > 0)
                step += QStringLiteral(" %1%").arg(qMin(p->done(), p->total()) * 100 / p->total());
            showSendProgress(QStringLiteral("（%1）").arg(step));
        };
        showStep();
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, showStep);
        poll.start(100);
        ui::runOnWorker(
            [&](ui::WorkProgress &p) {
                running = &p;
                work(p);
            },
            ui::WorkOptions(window()));
    };
    // Setting the flag stops showStep from overwriting the batch count; after 3 of 10 batches the
    // panel shows "（3/10批）".
    cb.progress = [this](int done, int total) {
        m_batchesShown = true;
        showSendProgress(QStringLiteral("（%1/%2批）").arg(done).arg(total));
    };
    cb.refreshBalance = [this] { m_host->RefreshBalance(); };
    const bool isVar = s.isVar;
    // A short quota puts focus on the text box of the tab that sent. Only a run that ended as Ran
    // trims the recipients. firstNotSent is counted from 1: a value of 501 means 500 went out, and
    // the list keeps from index 500 on.
    cb.finished = [this, isVar, numbers = r.Numbers](TSendJob::End end) mutable {
        // The page keeps the job, and with it this copy, until the next send: let it go here.
        const QStringList all = std::exchange(numbers, QStringList());
        m_ui->pnlSendProgress->hide();
        setSending(false);
        if (end == TSendJob::End::QuotaShort)
            (isVar ? m_ui->SmsVar->sendControls() : normalSendControls()).note->setFocus();
        if (end != TSendJob::End::Ran)
            return;
        // What went out, or may have, leaves the page; the recipients that were not sent stay, so
        // that they can be sent without sending the others again.
        const int sent = m_job->firstNotSent() - 1;
        if (isVar) {
            m_ui->SmsVar->DropSentSmsVarRows(sent);
        } else {
            m_numbers->setLines(all.mid(sent));
        }
        emit sendFinished();
    };

    // The flag is set and the batch flag cleared before the job starts, so the first step text
    // shows. Assigning m_job destroys the previous send's job and its callbacks.
    setSending(true);
    m_batchesShown = false;
    showSendProgress(QString());
    m_job = std::make_unique<TSendJob>(DataModule1, std::move(cb));
    m_job->start(std::move(r));
}

// ---------------------------------------------------------------- variable recipients

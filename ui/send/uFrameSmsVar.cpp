#include "ui/send/uFrameSmsVar.h"

#include "ui_FrmSmsVar.h"

#include "gateway/uSmsInterface.h"
#include "platform/Clock.h"
#include "platform/Workbook.h"
#include "store/Common.h"
#include "store/SmsVarQueries.h"
#include "store/uDataModule.h"
#include "ui/kit/CommandState.h"
#include "ui/kit/DigitsOnly.h"
#include "ui/kit/Guard.h"
#include "ui/kit/ImportWorkbook.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/WaitCursor.h"
#include "ui/kit/Work.h"
#include "ui/send/ISendSmsHost.h"

#include <QAction>
#include <QSemaphore>
#include <QTextCursor>

#include <atomic>
#include <utility>

namespace {

const QString kTmpCustomerInfo = QStringLiteral("tmpCustomerInfo");
const QString kTmpCustomerExcel = QStringLiteral("tmpCustomerExcel");

}  // namespace

void ResetPastTimer(QCheckBox *box, QDateEdit *date, QTimeEdit *time)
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

TFrmSmsVar::TFrmSmsVar(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FrmSmsVar>()), m_smsVar(new TQueryTableModel(this))
{
    m_ui->setupUi(this);
    bindGrid(m_ui->DBGridEhVar, m_smsVar);

    const auto addAction = [this](QWidget *owner, const char *name, const QString &text, void (TFrmSmsVar::*run)()) {
        auto *action = new QAction(text, owner);
        action->setObjectName(QString::fromLatin1(name));
        owner->addAction(action);
        connect(action, &QAction::triggered, this, ::ui::guarded(this, run));
    };
    addAction(m_ui->lstSmsVars, "mnuInsertSmsVar", QStringLiteral("插入到短信内容"), &TFrmSmsVar::lstSmsVarsDblClick);
    connect(m_ui->lstSmsVars, &QListWidget::itemDoubleClicked, this,
            ::ui::guarded(this, &TFrmSmsVar::lstSmsVarsDblClick));
    addAction(m_ui->DBGridEhVar, "mnuClearNumbersVar", QStringLiteral("清除所有号码"),
              &TFrmSmsVar::btnClearNumbersVarClick);
    addAction(m_ui->DBGridEhVar, "mnuDeleteNumbersVar", QStringLiteral("删除选中号码"),
              &TFrmSmsVar::btnDeleteNumbersVarClick);

    ::ui::connectClicks(this, {
                                  {m_ui->btnInsertShortSmsNoteVar, &TFrmSmsVar::btnInsertShortSmsNoteVarClick},
                                  {m_ui->btnClearSmsNoteVar, &TFrmSmsVar::btnClearSmsNoteVarClick},
                                  {m_ui->btnSelectExcelFileVar, &TFrmSmsVar::btnSelectExcelFileVarClick},
                                  {m_ui->btnReloadExcelFileVar, &TFrmSmsVar::btnReloadExcelFileVarClick},
                                  {m_ui->btnClearNumbersVar, &TFrmSmsVar::btnClearNumbersVarClick},
                                  {m_ui->btnDeleteNumbersVar, &TFrmSmsVar::btnDeleteNumbersVarClick},
                                  {m_ui->btnSmsPreview, &TFrmSmsVar::btnSmsPreviewClick},
                              });
    connect(m_ui->btnSendSmsVar, &QPushButton::clicked, this, &TFrmSmsVar::sendRequested);
    connect(m_ui->edtSmsNoteVar, &QPlainTextEdit::textChanged, this,
            ::ui::guarded(this, &TFrmSmsVar::edtSmsNoteVarChange));
    connect(m_ui->cmbSmsProductVar, &QComboBox::currentIndexChanged, this,
            ::ui::guarded(this, &TFrmSmsVar::cmbSmsProductVarChange));
    // Clicks, not toggles: a state set from code runs the handler through SetCheckedByCode.
    connect(m_ui->chkTimerSendVar, &QCheckBox::clicked, this, ::ui::guarded(this, &TFrmSmsVar::chkTimerSendVarClick));
    connect(m_ui->chkSmsInvestVar, &QCheckBox::clicked, this, ::ui::guarded(this, &TFrmSmsVar::chkSmsInvestVarClick));
    // The source switch runs when a source becomes the chosen one, by a click or from code.
    for (QRadioButton *r : {m_ui->optFromCustomerInfoVar, m_ui->optFromExcelFileVar})
        connect(r, &QRadioButton::toggled, this, ::ui::guarded([this](bool checked) {
                    if (checked)
                        optFromCustomerInfoVarClick();
                }));
    connect(m_ui->edtExcelFileVar, &QLineEdit::textChanged, this,
            ::ui::guarded(this, &TFrmSmsVar::edtExcelFileVarChange));
    ::ui::allowDigitsOnly(m_ui->edtInvestReplysVar, QStringLiteral(","));
}

TFrmSmsVar::~TFrmSmsVar() = default;

bool TFrmSmsVar::hasRecipients() const
{
    return m_smsVar->isActive() && m_smsVar->rowCount() > 0;
}

void TFrmSmsVar::InitUserDatas(const QStringList &products)
{
    m_ui->edtSmsNoteVar->clear();
    m_ui->cmbSmsProductVar->clear();
    m_ui->cmbSmsProductVar->addItems(products);
    if (!products.isEmpty())
        m_ui->cmbSmsProductVar->setCurrentIndex(0);
    // The path goes first, so the source switch below does not read the old workbook again.
    if (m_ui->optFromExcelFileVar->isChecked())
        m_ui->edtExcelFileVar->clear();
    ClearSmsVarTable();
    optFromCustomerInfoVarClick();
}

bool TFrmSmsVar::fromCustomers() const
{
    return m_ui->optFromCustomerInfoVar->isChecked();
}

void TFrmSmsVar::prepareCustomerSend(const QString &note, int productIndex)
{
    if (fromCustomers())
        optFromCustomerInfoVarClick();
    else
        m_ui->optFromCustomerInfoVar->setChecked(true);
    m_ui->cmbSmsProductVar->setCurrentIndex(productIndex);
    SetCheckedByCode(m_ui->chkTimerSendVar, false, [this] { chkTimerSendVarClick(); });
    SetCheckedByCode(m_ui->chkSmsInvestVar, false, [this] { chkSmsInvestVarClick(); });
    m_ui->edtSmsNoteVar->setPlainText(note);
}

void TFrmSmsVar::setTimerMoment(const QDateTime &at)
{
    m_ui->dtTimerSendVar->setDate(at.date());
    m_ui->tmTimerSendVar->setTime(at.time());
}

TSendControls TFrmSmsVar::sendControls() const
{
    return {m_ui->edtSmsNoteVar,  m_ui->cmbSmsProductVar, m_ui->chkTimerSendVar,   m_ui->dtTimerSendVar,
            m_ui->tmTimerSendVar, m_ui->chkSmsInvestVar,  m_ui->edtInvestReplysVar};
}

void TFrmSmsVar::filterLineEditKeys(QObject *filter)
{
    m_ui->edtInvestReplysVar->installEventFilter(filter);
    m_ui->edtExcelFileVar->installEventFilter(filter);
}

void TFrmSmsVar::setSendEnabled(bool enabled)
{
    m_ui->btnSendSmsVar->setEnabled(enabled);
}

QString TFrmSmsVar::smsVarTableName() const
{
    return m_ui->optFromCustomerInfoVar->isChecked() ? kTmpCustomerInfo : kTmpCustomerExcel;
}

QStringList TFrmSmsVar::smsVarNames() const
{
    QStringList names;
    for (int i = 0; i < m_ui->lstSmsVars->count(); ++i)
        names.append(m_ui->lstSmsVars->item(i)->text());
    return names;
}

void TFrmSmsVar::reopenSmsVar()
{
    // A workbook source without a workbook has no recipients: no grid of bare column names.
    if (!fromCustomers() && m_ui->lstSmsVars->count() == 0) {
        showNoWorkbook();
        return;
    }
    openSmsVar(smsVarTableName());
}

void TFrmSmsVar::openSmsVar(const QString &table)
{
    m_smsVar->close();
    m_smsVar->open(DataModule1->UniConnection1, store::SmsVarGridSpec(table));
    UniQuerySmsVarAfterOpen();
}

void TFrmSmsVar::setSmsVarColumns(const QStringList &titles)
{
    QVector<TGridColumn> columns;
    for (int i = 0; i < titles.size(); ++i)
        columns.append(TGridColumn{QStringLiteral("field%1").arg(i + 1), titles.at(i), 100, true});
    m_smsVar->setColumns(columns);
}

void TFrmSmsVar::optFromCustomerInfoVarClick()
{
    const bool customers = m_ui->optFromCustomerInfoVar->isChecked();
    if (customers) {
        m_ui->lstSmsVars->clear();
        m_ui->lstSmsVars->addItems({QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("称呼")});
        m_smsVar->close();
        setSmsVarColumns(DataModule1->CreateSmsVarTempTable(kTmpCustomerInfo, smsVarNames()));
        try {
            openSmsVar(kTmpCustomerInfo);
        } catch (const db::DbError &e) {
            MsgErr(DbErrorText(e));
        }
    } else {
        loadWorkbook();
    }
    m_ui->edtExcelFileVar->setEnabled(!customers);
    m_ui->btnSelectExcelFileVar->setEnabled(!customers);
    m_ui->btnReloadExcelFileVar->setEnabled(!customers);
    emit customerSourceChosen(customers);
}

void TFrmSmsVar::btnSelectExcelFileVarClick()
{
    ui::FileDialogRequest request;
    request.title = QStringLiteral("选择导入的文件...");
    request.filter = QStringLiteral("Excel文件(*.xls *.xlsx)");
    const QString file = ui::fileDialogs().getOpenFileName(this, request);
    if (!file.isEmpty())
        m_ui->edtExcelFileVar->setText(file);
}

void TFrmSmsVar::btnReloadExcelFileVarClick()
{
    loadWorkbook();
}

void TFrmSmsVar::edtExcelFileVarChange()
{
    loadWorkbook();
}

void TFrmSmsVar::dropVariables()
{
    m_smsVar->close();
    m_ui->lstSmsVars->clear();
    m_smsVar->setColumns({});
}

void TFrmSmsVar::showNoWorkbook()
{
    // Nothing of an earlier workbook may stay to be sent, nor its names: a template is written for
    // the file that is chosen next.
    dropVariables();
    try {
        store::ClearSmsVarRows(DataModule1->UniConnection1, kTmpCustomerExcel);
    } catch (const db::DbError &) {
        // No table yet: nothing to empty.
    }
    m_ui->lblNumberCountVar->setText(QStringLiteral("共0个号码"));
    edtSmsNoteVarChange();
}

namespace {

// What the worker found in the workbook before its rows went in.
enum class TBookCheck { Ok, NoSheet, NotMobile };

// The rows the window's thread takes in one go between two turns of its event loop.
constexpr int kRowsPerChunk = 1000;
// Chunks handed over and not yet taken. One: the worker makes the next chunk ready while the window
// takes the last, and each turn of the window's event loop takes one chunk at most (a turn handles
// every event waiting when it began).
constexpr int kChunksAhead = 1;

}  // namespace

void TFrmSmsVar::loadWorkbook()
{
    const QString path = m_ui->edtExcelFileVar->text();
    if (path.isEmpty()) {
        if (m_ui->optFromExcelFileVar->isChecked())
            showNoWorkbook();
        return;
    }
    dropVariables();

    // The worker reads the workbook, checks it and makes its rows ready. The rows go into the
    // connection's temporary table, which only the window's thread may use: a chunk at a time,
    // handed over through the event loop, so the window paints and the progress bar moves between
    // chunks. The clicks given meanwhile are dropped.
    BusyWork wait;
    TBookCheck check = TBookCheck::Ok;
    QStringList names;
    std::unique_ptr<store::TSmsVarRowWriter> writer;  // the window's thread only
    QString insertError;                              // the window's thread only
    std::atomic<bool> stopped{false};
    QSemaphore ahead(kChunksAhead);

    // On the window's thread, called by the worker.
    const auto beginRows = [&] {
        try {
            setSmsVarColumns(DataModule1->CreateSmsVarTempTable(kTmpCustomerExcel, names));
            writer = std::make_unique<store::TSmsVarRowWriter>(DataModule1->UniConnection1, int(names.size()));
        } catch (const db::DbError &e) {
            insertError = DbErrorText(e);
            stopped = true;
        }
    };
    const auto addRows = [&](const QVector<QString> &fields) {
        if (!stopped) {
            try {
                writer->add(fields);
            } catch (const db::DbError &e) {
                insertError = DbErrorText(e);
                stopped = true;
            }
        }
        ahead.release();
    };

    const auto rows = [&](const wb::Workbook &book, ui::WorkProgress &p) {
        if (book.sheetCount() == 0) {
            check = TBookCheck::NoSheet;
            return;
        }
        // Columns from A to the last used one, whatever the first used column.
        const wb::Worksheet &sheet = book.sheet(0);
        const int lastCol = sheet.lastCol();
        const int lastRow = sheet.lastRow();
        if (!TDataModule1::IsMobileNo(sheet.cellText(0, 1))) {
            check = TBookCheck::NotMobile;
            return;
        }
        for (int c = 0; c <= lastCol; ++c) {
            QString name = TrimText(sheet.cellText(c, 0));
            name.remove(QLatin1Char('\r'));
            name.remove(QLatin1Char('\n'));
            names.append(name);
        }
        QMetaObject::invokeMethod(this, beginRows, Qt::BlockingQueuedConnection);
        p.setTotal(lastRow);
        QVector<QString> chunk;
        const auto handOver = [&] {
            ahead.acquire();
            QMetaObject::invokeMethod(
                this, [&addRows, fields = std::exchange(chunk, {})] { addRows(fields); }, Qt::QueuedConnection);
        };
        try {
            for (int r = 1; r <= lastRow && !stopped; ++r) {
                // A number that passes the check once trimmed is stored trimmed, so it is sent as checked.
                const QString no = TrimText(sheet.cellText(0, r));
                if (TDataModule1::IsMobileNo(no)) {
                    chunk.append(no);
                    for (int c = 1; c <= lastCol; ++c)
                        chunk.append(sheet.cellText(c, r));
                    if (chunk.size() >= kRowsPerChunk * (lastCol + 1))
                        handOver();
                }
                p.setDone(r);
            }
            if (!chunk.isEmpty() && !stopped)
                handOver();
        } catch (...) {
            stopped = true;
            ahead.acquire(kChunksAhead);
            // Rolled back before the message: the connection is the window's, for whatever it does
            // while the message is up.
            QMetaObject::invokeMethod(
                this, [&writer] { writer.reset(); }, Qt::BlockingQueuedConnection);
            throw;
        }
        // Every chunk handed over is in before the work ends: they refer to this frame.
        ahead.acquire(kChunksAhead);
    };
    if (!ReadImportWorkbook(this, path, QStringLiteral("无法打开文件"), rows)) {
        m_ui->edtExcelFileVar->clear();
        return;
    }
    switch (check) {
    case TBookCheck::Ok:
        break;
    case TBookCheck::NoSheet:
        MsgErr(QStringLiteral("选择的文件无数据！"));
        m_ui->edtExcelFileVar->clear();
        return;
    case TBookCheck::NotMobile:
        MsgWarn(QStringLiteral("文件的第一列必须为手机号码！"));
        m_ui->edtExcelFileVar->clear();
        return;
    }
    m_ui->lstSmsVars->addItems(names);
    if (writer && !stopped) {
        try {
            writer->commit();
        } catch (const db::DbError &e) {
            insertError = DbErrorText(e);
        }
    }
    // Rolled back unless committed: the recipients stay empty under the variable names listed.
    writer.reset();
    if (!insertError.isEmpty())
        MsgErr(QStringLiteral("导入接收者失败>>") + insertError);
    try {
        openSmsVar(kTmpCustomerExcel);
    } catch (const db::DbError &e) {
        MsgErr(QStringLiteral("无法打开文件>>") + DbErrorText(e));
        m_ui->edtExcelFileVar->clear();
    }
}

void TFrmSmsVar::lstSmsVarsDblClick()
{
    QListWidgetItem *item = m_ui->lstSmsVars->currentItem();
    if (!item || !item->isSelected())
        return;
    const QString token = QLatin1Char('{') + item->text() + QLatin1Char('}');
    QString text = m_ui->edtSmsNoteVar->toPlainText();
    int caret = int(token.size());
    if (TrimText(text).isEmpty()) {
        text = token;
    } else {
        QTextCursor cur = m_ui->edtSmsNoteVar->textCursor();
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
    m_ui->edtSmsNoteVar->setPlainText(text);
    QTextCursor cur = m_ui->edtSmsNoteVar->textCursor();
    cur.setPosition(caret);
    m_ui->edtSmsNoteVar->setTextCursor(cur);
    m_ui->edtSmsNoteVar->setFocus();
}

void TFrmSmsVar::edtSmsNoteVarChange()
{
    int len = 0;
    int n = 0;
    const QString note = TrimText(m_ui->edtSmsNoteVar->toPlainText());
    // The text is counted as the current recipient gets it; without a recipient there is nothing to count.
    if (hasRecipients() && !note.isEmpty()) {
        try {
            const int row = std::max(0, m_ui->DBGridEhVar->currentIndex().row());
            db::Query q(&DataModule1->UniConnection1);
            if (store::OpenSmsVarRow(q, smsVarTableName(), row))
                n = DataModule1->CalSmsCostCount(DataModule1->MakeVarSmsNote(note, smsVarNames(), q), len);
        } catch (const db::DbError &) {
            len = n = 0;
        }
    }
    m_ui->lblWordsVar->setText(QStringLiteral("当前短信共%1字，按%2条计费").arg(len).arg(n));
}

void TFrmSmsVar::UniQuerySmsVarAfterOpen()
{
    try {
        m_ui->lblNumberCountVar->setText(
            QStringLiteral("共%1个号码").arg(store::CountSmsVarNumbers(DataModule1->UniQuery1, smsVarTableName())));
    } catch (const db::DbError &e) {
        DataModule1->UniQuery1.close();
        ::ui::reportIfDamaged(e);
    }
    edtSmsNoteVarChange();
}

void TFrmSmsVar::btnClearNumbersVarClick()
{
    if (::ui::commandState().sending() || !m_smsVar->isActive() || m_smsVar->rowCount() == 0)
        return;
    if (!MsgConf(QStringLiteral("确认要删除所有手机号码吗？")))
        return;
    try {
        store::ClearSmsVarRows(DataModule1->UniConnection1, smsVarTableName());
        reopenSmsVar();
    } catch (const db::DbError &e) {
        MsgErr(QStringLiteral("清除失败>>") + DbErrorText(e));
    }
}

void TFrmSmsVar::btnDeleteNumbersVarClick()
{
    if (::ui::commandState().sending() || !m_smsVar->isActive() || m_smsVar->rowCount() == 0)
        return;
    const QModelIndexList rows = m_ui->DBGridEhVar->selectionModel()->selectedRows();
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
    m_ui->DBGridEhVar->setUpdatesEnabled(false);
    try {
        store::DeleteSmsVarNumbers(DataModule1->UniConnection1, table, numbers);
        reopenSmsVar();
    } catch (const db::DbError &e) {
        MsgErr(QStringLiteral("删除失败>>") + DbErrorText(e));
    }
    m_ui->DBGridEhVar->setUpdatesEnabled(true);
}

void TFrmSmsVar::DropSentSmsVarRows(int sent)
{
    if (sent <= 0)
        return;
    bool empty = false;
    try {
        store::DeleteFirstSmsVarRows(DataModule1->UniConnection1, smsVarTableName(), sent);
        empty = store::CountSmsVarNumbers(DataModule1->UniQuery1, smsVarTableName()) == 0;
        reopenSmsVar();
    } catch (const db::DbError &e) {
        // The rows that went out stay and look unsent: a second send would repeat them.
        DataModule1->UniQuery1.close();
        MsgErr(QStringLiteral("无法从列表中删除已发送的号码，列表中的前%1个号码已发出，请勿重复发送>>").arg(sent) +
               DbErrorText(e));
        return;
    }
    // The workbook's name goes with its last row.
    if (empty && !m_ui->optFromCustomerInfoVar->isChecked())
        m_ui->edtExcelFileVar->clear();
}

void TFrmSmsVar::ClearSmsVarTable()
{
    try {
        store::ClearSmsVarRows(DataModule1->UniConnection1, smsVarTableName());
        reopenSmsVar();
    } catch (const db::DbError &) {
        // No table yet: nothing to empty.
    }
}

void TFrmSmsVar::btnSmsPreviewClick()
{
    if (!m_smsVar->isActive() || m_smsVar->rowCount() == 0) {
        MsgWarn(QStringLiteral("请设置接收短信的手机号码！"));
        return;
    }
    const QString note = TrimText(m_ui->edtSmsNoteVar->toPlainText());
    if (note.isEmpty()) {
        MsgWarn(QStringLiteral("请输入短信内容！"));
        m_ui->edtSmsNoteVar->setFocus();
        return;
    }
    m_host->PreviewVarSms(note, smsVarTableName(), smsVarNames());
}

void ShowProductRemain(QLabel *label, QComboBox *product)
{
    // A failed balance query empties the gateway's list: each product keeps the balance last known
    // on its item, shown marked as the status bar marks it, instead of 0.
    const bool current = !SmsInterface->GetProducts().isEmpty();
    if (current)
        for (int i = 0; i < product->count(); ++i)
            product->setItemData(i, SmsInterface->GetSmsRemainCount(i));
    const QVariant known = product->currentData();
    if (current || !known.isValid())
        label->setText(QStringLiteral("短信余量%1条").arg(SmsInterface->GetSmsRemainCount(product->currentIndex())));
    else
        label->setText(QStringLiteral("短信余量%1条（非最新）").arg(known.toInt()));
}

void FollowInvestBox(const QCheckBox *box, QLineEdit *keywords)
{
    if (!box->isChecked())
        keywords->clear();
    keywords->setEnabled(box->isChecked());
}

void InsertChosenNote(ISendSmsHost *host, QPlainTextEdit *note)
{
    QString text;
    if (!host->ChooseSmsNote(text))
        return;
    // A template is a whole message: it takes the place of the text, not a spot inside it. Edited
    // in place, not set, so that Ctrl+Z brings the replaced text back.
    QTextCursor cur = note->textCursor();
    cur.beginEditBlock();
    cur.select(QTextCursor::Document);
    cur.insertText(text);
    cur.endEditBlock();
    note->setTextCursor(cur);
}

void TFrmSmsVar::cmbSmsProductVarChange()
{
    ShowProductRemain(m_ui->lblProductRemainVar, m_ui->cmbSmsProductVar);
}

void TFrmSmsVar::chkTimerSendVarClick()
{
    ResetPastTimer(m_ui->chkTimerSendVar, m_ui->dtTimerSendVar, m_ui->tmTimerSendVar);
}

void TFrmSmsVar::chkSmsInvestVarClick()
{
    FollowInvestBox(m_ui->chkSmsInvestVar, m_ui->edtInvestReplysVar);
}

void TFrmSmsVar::btnInsertShortSmsNoteVarClick()
{
    InsertChosenNote(m_host, m_ui->edtSmsNoteVar);
}

void TFrmSmsVar::btnClearSmsNoteVarClick()
{
    m_ui->edtSmsNoteVar->clear();
}

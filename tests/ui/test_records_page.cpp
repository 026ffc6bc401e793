// The records page, the statistics dialog and the preview of a variable send, driven offscreen in
// the main window on a database holding sends made by the store's own routines.
#include "MainWindowFixture.h"
#include "ReadmePictures.h"

#include "../store/SendHistory.h"
#include "platform/Workbook.h"
#include "ui/kit/CommandState.h"
#include "ui/kit/GridFind.h"
#include "ui/kit/GridFooter.h"
#include "ui/kit/LinkLabel.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/kit/Skin.h"
#include "ui/records/uDialogQueryReport.h"
#include "ui/records/uFrameSmsRecords.h"
#include "ui/send/uFrameSendSms.h"
#include "ui/send/uNumberListModel.h"
#include "ui/shell/uFormMain.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QMenu>
#include <QRadioButton>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

namespace {

class RecordsPage : public UiWithGateway {
protected:
    void SetUp() override
    {
        UiWithGateway::SetUp();
        ids = history::seed(*dm);
        sysclock::setClock([] { return fixedNow(); });
        form = std::make_unique<TFormMain>();
        TFormMain *f = form.get();
        QTimer::singleShot(0, f, [f] { signIn(f->LoginDialog(), "demo", "demo123"); });
        ASSERT_TRUE(form->FormCreate());
        ASSERT_EQ(dm->UserId, 1);
        new TDlgQueryReport(form.get());
        form->show();
        form->lblSmsRecordsClick();
        page = form->FrmSmsRecords;
    }
    void TearDown() override
    {
        form.reset();
        UiWithGateway::TearDown();
    }

    TQueryTableModel *list() const { return page->Records(); }
    // One field of every row of a model, joined by "|" per row.
    static QStringList column(TQueryTableModel *m, const QStringList &fields)
    {
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (const QString &f : fields)
                cells << m->text(r, f);
            out << cells.join('|');
        }
        return out;
    }
    void showTab(int t) { ctl<QTabBar>(page, "suiTabControl1")->setCurrentIndex(t); }
    void selectRow(int r)
    {
        QTableView *grid = ctl<QTableView>(page, "DBGridEh1");
        grid->setCurrentIndex(grid->model()->index(r, 0));
    }
    int rowOf(int id) const
    {
        for (int r = 0; r < list()->rowCount(); ++r)
            if (list()->value(r, "ID").toInt() == id)
                return r;
        return -1;
    }
    QAction *action(const char *name) { return ctl<QAction>(page, name); }
    void query() { ctl<QPushButton>(page, "suiButton1")->click(); }
    // The list shows no sort indicator, and a click on any header leaves its rows as they were.
    void expectHeadersDoNotSort()
    {
        QHeaderView *header = ctl<QTableView>(page, "DBGridEh1")->horizontalHeader();
        EXPECT_FALSE(header->isSortIndicatorShown());
        EXPECT_FALSE(header->sectionsClickable());
        const QStringList before = column(list(), {"ID"});
        for (int c = 0; c < header->count(); ++c) {
            if (header->isSectionHidden(c))
                continue;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(c) + 5, header->height() / 2));
            list()->sort(c, Qt::AscendingOrder);
        }
        EXPECT_EQ(column(list(), {"ID"}), before);
    }

    history::Ids ids;
    std::unique_ptr<TFormMain> form;
    TFrmSmsRecords *page = nullptr;
};

TEST_F(RecordsPage, RecordViewsListTheirRangeAndDetailsFollowTheCurrentRecord)
{
    // From the first of last month to today.
    EXPECT_EQ(ctl<QDateEdit>(page, "dtStart")->date(), QDate(2026, 5, 1));
    EXPECT_EQ(column(list(), {"SendType", "SendCount", "FailCount", "SmsNote"}),
              QStringList({"调查短信|0|1|请回复1或2", "变量短信|2|0|您好{姓名}", "普通短信|2|0|it's normal"}));
    EXPECT_EQ(column(page->Details(), {"SuccessA", "MobileNumber", "Note"}),
              QStringList({"发送失败|13800000001|请回复1或2"}));

    selectRow(rowOf(ids.variable));
    EXPECT_EQ(column(page->Details(), {"SuccessA", "MobileNumber", "Note", "SmsCount"}),
              QStringList({"发送成功|13800000001|您好张三|1", "发送成功|13800000004|您好李四|1"}));
    EXPECT_EQ(ctl<QPlainTextEdit>(page, "memSmsNote")->toPlainText(), "您好{姓名}");
    action("mnuCopySmsNote")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "您好{姓名}");

    // The list keeps its order, newest first: its headers offer no sort.
    expectHeadersDoNotSort();

    // The detail filter keeps the numbers that hold the text.
    ctl<QLineEdit>(page, "edtMobileNumberDetail")->setText("0004");
    ctl<QPushButton>(page, "btnQueryDetail")->click();
    EXPECT_EQ(column(page->Details(), {"MobileNumber"}), QStringList({"13800000004"}));

    // A timed record's successful details read "已提交" until their time has come.
    showTab(TFrmSmsRecords::tabTimed);
    EXPECT_EQ(column(list(), {"SendType", "TimerTime", "SmsNote"}),
              QStringList({"定时短信|2026-06-20 08:00:00|定时的短信"}));
    EXPECT_EQ(column(page->Details(), {"SuccessA", "MobileNumber"}), QStringList({"已提交|13800000003"}));
    sysclock::setClock([] { return QDateTime(QDate(2026, 6, 21), QTime(9, 0)); });
    query();
    EXPECT_EQ(column(page->Details(), {"SuccessA"}), QStringList({"发送成功"}));
    // A batch handed over without an answer is shown as neither.
    dm->UniConnection1.execSql(
        QStringLiteral("update SmsRecordDetails set Success=2 where RecordId=%1").arg(ids.timed));
    query();
    EXPECT_EQ(column(page->Details(), {"SuccessA"}), QStringList({"状态未知"}));

    // A start after the end is refused in every view.
    ctl<QDateEdit>(page, "dtStart")->setDate(QDate(2026, 6, 22));
    query();
    EXPECT_EQ(shownTexts(msgs), QStringList({"结束日期应大于等于起始日期！"}));
    EXPECT_EQ(list()->rowCount(), 1);

    // Today's records from the reminder page's link.
    form->lblPromptClick();
    form->ShowTodayRecords();
    EXPECT_EQ(ctl<QStackedWidget>(form, "nbClient")->currentIndex(), 3);
    EXPECT_EQ(ctl<QTabBar>(page, "suiTabControl1")->currentIndex(), TFrmSmsRecords::tabRecords);
    EXPECT_EQ(column(list(), {"SmsNote"}), QStringList());
}

TEST_F(RecordsPage, NumberSearchAndSumsFollowTheirChoices)
{
    showTab(TFrmSmsRecords::tabNumber);
    ctl<QLineEdit>(page, "edtSearchNumber")->setText("13800000001");
    ctl<QPushButton>(page, "btnQueryNumber")->click();
    EXPECT_EQ(column(list(), {"SendType", "SendTime", "MobileNumber", "Success", "SmsNote"}),
              QStringList({"普通短信|2026-06-12 09:00:00|13800000001|发送成功|别的帐号",
                           "调查短信|2026-06-12 08:00:00|13800000001|发送失败|请回复1或2",
                           "变量短信|2026-06-11 11:00:00|13800000001|发送成功|您好张三",
                           "普通短信|2026-06-03 10:00:00|13800000001|发送成功|it's normal"}));
    EXPECT_EQ(QStringList(list()->text(0, "ID")),
              rows(QStringLiteral("select ID from SmsRecordDetails where RecordId=%1").arg(ids.other)));
    expectHeadersDoNotSort();

    showTab(TFrmSmsRecords::tabSums);
    QComboBox *year = ctl<QComboBox>(page, "cmbYear");
    EXPECT_EQ(year->count(), 2);
    EXPECT_EQ(column(list(), {"SendTime", "TotalCount", "SendCount", "FailCount"}),
              QStringList({"2026-06-12|1|0|1", "2026-06-11|2|2|0", "2026-06-10|1|1|0", "2026-06-03|2|2|0"}));
    // Another month or year takes effect at the next click of an option, the one chosen too...
    ctl<QComboBox>(page, "cmbMonth")->setCurrentIndex(4);
    EXPECT_EQ(list()->rowCount(), 4);
    QTest::mouseClick(ctl<QRadioButton>(page, "optMonth"), Qt::LeftButton);
    EXPECT_TRUE(column(list(), {"SendTime"}).isEmpty());
    ctl<QRadioButton>(page, "optYear")->click();
    EXPECT_FALSE(ctl<QComboBox>(page, "cmbMonth")->isVisible());
    EXPECT_EQ(column(list(), {"SendTime", "TotalCount", "FailCount"}), QStringList({"2026-06|6|1"}));
    year->setCurrentText("2025");
    EXPECT_EQ(column(list(), {"SendTime"}), QStringList({"2026-06"}));
    // ...or at the next choice of the tab.
    showTab(TFrmSmsRecords::tabRecords);
    showTab(TFrmSmsRecords::tabSums);
    EXPECT_EQ(column(list(), {"SendTime", "TotalCount"}), QStringList({"2025-12|1"}));
}

// The number search groups its rows by day: one unfolded group row per day with its count,
// across the row; a click folds and unfolds it. The number column shows whole numbers.
TEST_F(RecordsPage, NumberSearchGroupsItsRowsByDay)
{
    showTab(TFrmSmsRecords::tabNumber);
    ctl<QLineEdit>(page, "edtSearchNumber")->setText("13800000001");
    ctl<QPushButton>(page, "btnQueryNumber")->click();
    ASSERT_EQ(list()->rowCount(), 4);
    QTableView *grid = ctl<QTableView>(page, "DBGridEh1");
    QAbstractItemModel *shown = grid->model();
    const auto texts = [shown] {
        QStringList out;
        for (int r = 0; r < shown->rowCount(); ++r)
            out << shown->index(r, 0).data().toString();
        return out;
    };
    EXPECT_EQ(texts(), QStringList({"▼ 发送日期：2026-06-12（共2条）", list()->text(0, "ID"), list()->text(1, "ID"),
                                    "▼ 发送日期：2026-06-11（共1条）", list()->text(2, "ID"),
                                    "▼ 发送日期：2026-06-03（共1条）", list()->text(3, "ID")}));
    EXPECT_EQ(grid->columnSpan(0, 0), shown->columnCount());
    EXPECT_EQ(grid->columnSpan(1, 0), 1);
    // The current record is the first one, under its day.
    EXPECT_EQ(grid->currentIndex().row(), 1);

    const auto clickRow = [grid](int row) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          QPoint(10, grid->rowViewportPosition(row) + grid->rowHeight(row) / 2));
    };
    clickRow(0);
    EXPECT_EQ(shown->rowCount(), 5);
    EXPECT_EQ(shown->index(0, 0).data().toString(), "▶ 发送日期：2026-06-12（共2条）");
    EXPECT_EQ(grid->columnSpan(1, 0), shown->columnCount());
    // A row found in a folded group unfolds it.
    ASSERT_TRUE(::ui::findInGrid(grid, list(), "别的帐号", QString(), false));
    EXPECT_EQ(shown->rowCount(), 7);
    EXPECT_EQ(grid->currentIndex().row(), 1);

    const int number = list()->columnOf("MobileNumber");
    EXPECT_GE(grid->columnWidth(number), grid->fontMetrics().horizontalAdvance("13800000001") + 6);
    // A time is one line too, so a row of short texts keeps one line's height.
    const int time = list()->columnOf("SendTime");
    EXPECT_GE(grid->columnWidth(time), grid->fontMetrics().horizontalAdvance("2026-06-12 08:00:00") + 6);
    // The next search starts unfolded again; another view has no groups.
    clickRow(0);
    ctl<QPushButton>(page, "btnQueryNumber")->click();
    EXPECT_EQ(shown->rowCount(), 7);
    showTab(TFrmSmsRecords::tabRecords);
    EXPECT_EQ(shown->rowCount(), list()->rowCount());
    EXPECT_EQ(grid->columnSpan(0, 0), 1);
}

// The find dialog, from Ctrl+F and from the list's menu: next and previous round the list, one
// column or all, "未找到" when no row has the text; the row found is the current record.
TEST_F(RecordsPage, FindDialogFindsRowsRoundTheList)
{
    QTableView *grid = ctl<QTableView>(page, "DBGridEh1");
    ASSERT_EQ(column(list(), {"SendType"}), QStringList({"调查短信", "变量短信", "普通短信"}));
    QApplication::setActiveWindow(form.get());
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
    TFindDialog *find = ctl<TFindDialog>(form, "FindDialog");
    QTRY_VERIFY_WITH_TIMEOUT(find->isVisible(), 5000);
    EXPECT_EQ(find->cmbFindColumn->currentText(), "所有显示列");
    EXPECT_TRUE(find->cmbFindColumn->findText("短信内容") > 0);
    const auto current = [this] { return ctl<QTableView>(page, "DBGridEh1")->currentIndex().row(); };

    find->edtFindText->setText("短信");
    QTest::mouseClick(find->btnFindNext, Qt::LeftButton);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(column(page->Details(), {"MobileNumber"}), QStringList({"13800000001", "13800000004"}));
    QTest::mouseClick(find->btnFindNext, Qt::LeftButton);
    EXPECT_EQ(current(), 2);
    QTest::mouseClick(find->btnFindNext, Qt::LeftButton);
    EXPECT_EQ(current(), 0);
    QTest::mouseClick(find->btnFindPrevious, Qt::LeftButton);
    EXPECT_EQ(current(), 2);
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(2, {}));

    // One column: the text of another is not looked at.
    find->cmbFindColumn->setCurrentText("发送类型");
    find->edtFindText->setText("NORMAL");
    QTest::mouseClick(find->btnFindNext, Qt::LeftButton);
    EXPECT_EQ(shownTexts(msgs), QStringList({"未找到"}));
    EXPECT_EQ(current(), 2);
    find->cmbFindColumn->setCurrentText("短信内容");
    QTest::mouseClick(find->btnFindPrevious, Qt::LeftButton);
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(msgs.shown.size(), 1);
    find->close();

    // The list's menu offers it too, and the details' list has its own.
    page->PopupMenu1Popup();
    QAction *entry = ctl<QAction>(grid, "mnuGridFind");
    EXPECT_TRUE(page->PopupMenu1()->actions().contains(entry));
    EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    entry->trigger();
    EXPECT_TRUE(find->isVisible());
    EXPECT_TRUE(
        page->PopupMenu2()->actions().contains(ctl<QAction>(ctl<QTableView>(page, "DBGridEhDetail"), "mnuGridFind")));
}

// Rows on screen are as high as their word-wrapped text; a short one keeps the grid's height.
TEST_F(RecordsPage, RowsOnScreenFitTheirWrappedText)
{
    const QString longNote = QString("本周末店庆，全场八折，欢迎光临。").repeated(12);
    dm->UniConnection1.execSql(
        QStringLiteral("update SmsRecords set SmsNote='%1' where ID=%2").arg(longNote).arg(ids.normal));
    query();
    QTableView *grid = ctl<QTableView>(page, "DBGridEh1");
    const int tall = rowOf(ids.normal), shortRow = rowOf(ids.variable);
    QTRY_VERIFY_WITH_TIMEOUT(grid->rowHeight(tall) > 2 * 18, 5000);
    EXPECT_LT(grid->rowHeight(shortRow), grid->rowHeight(tall) / 2);
    // A wider column needs fewer lines.
    const int before = grid->rowHeight(tall);
    grid->horizontalHeader()->setStretchLastSection(false);
    grid->setColumnWidth(list()->columnOf("SmsNote"), 1200);
    QTRY_VERIFY_WITH_TIMEOUT(grid->rowHeight(tall) < before, 5000);
}

// Widths and places the user gives the columns outlast a refresh; another view starts from its own.
TEST_F(RecordsPage, ColumnWidthsAndPlacesOutlastARefresh)
{
    QTableView *grid = ctl<QTableView>(page, "DBGridEh1");
    QHeaderView *header = grid->horizontalHeader();
    EXPECT_TRUE(header->sectionsMovable());
    const int time = list()->columnOf("SendTime");
    header->resizeSection(time, 211);
    header->moveSection(header->visualIndex(time), 0);
    query();
    EXPECT_EQ(header->sectionSize(time), 211);
    EXPECT_EQ(header->logicalIndex(0), time);
    showTab(TFrmSmsRecords::tabTimed);
    // The timed view starts from its own widths: the design's, or a whole time where that is wider.
    const int timedWidth = header->sectionSize(list()->columnOf("SendTime"));
    EXPECT_GE(timedWidth, 130);
    EXPECT_NE(timedWidth, 211);
    EXPECT_EQ(header->logicalIndex(0), 0);
}

TEST_F(RecordsPage, ASecondClickOnItsLabelKeepsTheChosenRecordAndItsFilteredDetails)
{
    selectRow(rowOf(ids.variable));
    ctl<QLineEdit>(page, "edtMobileNumberDetail")->setText("0004");
    ctl<QPushButton>(page, "btnQueryDetail")->click();
    ASSERT_EQ(column(page->Details(), {"MobileNumber"}), QStringList({"13800000004"}));

    QTest::mouseClick(ctl<TLinkLabel>(form, "lblSmsRecords"), Qt::LeftButton);
    EXPECT_EQ(ctl<QTableView>(page, "DBGridEh1")->currentIndex().row(), rowOf(ids.variable));
    EXPECT_EQ(ctl<QLineEdit>(page, "edtMobileNumberDetail")->text(), "0004");
    EXPECT_EQ(column(page->Details(), {"MobileNumber"}), QStringList({"13800000004"}));
    EXPECT_EQ(ctl<QPlainTextEdit>(page, "memSmsNote")->toPlainText(), "您好{姓名}");
}

// The README's picture of the page (scripts/screenshots).
TEST_F(RecordsPage, ReadmePicture)
{
    SKIP_UNLESS_DRAWING_README_PICTURES();
    ApplySkin(*qApp);
    form->resize(1100, 680);
    selectRow(rowOf(ids.variable));
    QTest::mouseClick(ctl<TLinkLabel>(page, "lblShowDetail"), Qt::LeftButton);
    QApplication::processEvents();
    saveReadmePicture(form.get(), "records-page.png");
}

// The calendar of a date box speaks the user's language and shows its last row whole, under the skin.
TEST_F(RecordsPage, TheDateCalendarIsChineseAndShowsItsLastRow)
{
    const QString sheetBefore = qApp->styleSheet();
    const QFont fontBefore = QApplication::font();
    ApplySkin(*qApp);
    QDateEdit *start = ctl<QDateEdit>(page, "dtStart");
    start->setDate(QDate(2026, 11, 13));
    QTest::mouseClick(start, Qt::LeftButton, {}, QPoint(start->width() - 5, start->height() / 2));
    QCalendarWidget *calendar = start->calendarWidget();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calendar->isVisible(); }));
    QStringList buttons;
    for (const QToolButton *b : calendar->findChildren<QToolButton *>())
        buttons << b->text();
    EXPECT_TRUE(buttons.contains("十一月")) << buttons.join("|").toStdString();
    auto *view = calendar->findChild<QTableView *>();
    ASSERT_NE(view, nullptr);
    QAbstractItemModel *days = view->model();
    EXPECT_EQ(days->data(days->index(0, 0)).toString(), "周日");  // the week starts on Sunday in China
    EXPECT_EQ(days->data(days->index(0, 6)).toString(), "周六");
    const QRect last = view->visualRect(days->index(days->rowCount() - 1, 6));
    EXPECT_LE(last.bottom(), view->viewport()->rect().bottom()) << "the last row is cut";
    calendar->window()->hide();
    qApp->setStyleSheet(sheetBefore);
    QApplication::setFont(fontBefore);
}

TEST_F(RecordsPage, ResendOnlyANormalRecordAndHandItsNumbersToTheSendPage)
{
    // The survey as the send stores it.
    ASSERT_EQ(rows(QStringLiteral("select SendType from SmsRecords where ID=%1").arg(ids.survey)), QStringList({"3"}));
    struct Case {
        int id;
        bool enabled;
    } cases[] = {{ids.normal, true}, {ids.variable, false}, {ids.survey, false}};
    for (const Case &c : cases) {
        selectRow(rowOf(c.id));
        page->PopupMenu1Popup();
        EXPECT_EQ(action("mnuResendSms")->isEnabled(), c.enabled) << c.id;
        EXPECT_EQ(action("mnuResendSms")->text(), "短信重发");
        EXPECT_TRUE(action("mnuDeleteRecord")->isVisible());
    }
    selectRow(rowOf(ids.normal));
    page->PopupMenu1Popup();
    action("mnuResendSms")->trigger();
    EXPECT_EQ(ctl<QStackedWidget>(form, "nbClient")->currentIndex(), 1);
    EXPECT_EQ(form->FrmSendSms->NumberList()->lines(), QStringList({"13800000001", "13800000002"}));
    EXPECT_EQ(ctl<QPlainTextEdit>(form->FrmSendSms, "edtSmsNoteNormal")->toPlainText(), "it's normal");
}

TEST_F(RecordsPage, DeleteTakesTheRecordAndSaysSoWhenItFails)
{
    selectRow(rowOf(ids.normal));
    msgs.answer(ui::mrCancel);
    action("mnuDeleteRecord")->trigger();
    EXPECT_EQ(list()->rowCount(), 3);

    action("mnuDeleteRecord")->trigger();
    EXPECT_EQ(shownTexts(msgs), QStringList({"确认要删除当前记录吗？", "确认要删除当前记录吗？"}));
    EXPECT_EQ(rowOf(ids.normal), -1);
    EXPECT_EQ(list()->rowCount(), 2);
    EXPECT_EQ(rows(QStringLiteral("select count(*) from SmsRecordDetails where RecordId=%1").arg(ids.normal)),
              QStringList({"0"}));

    // A running send writes its record's details: no delete meanwhile.
    msgs.shown.clear();
    ui::commandState().setSending(true);
    selectRow(rowOf(ids.variable));
    action("mnuDeleteRecord")->trigger();
    ui::commandState().setSending(false);
    EXPECT_EQ(shownTexts(msgs), QStringList({kSendRunningText}));
    EXPECT_NE(rowOf(ids.variable), -1);

    msgs.shown.clear();
    dm->UniConnection1.execSql("create temp trigger NoDelete before delete on SmsRecords begin "
                               "select raise(abort,'磁盘已满'); end");
    selectRow(rowOf(ids.variable));
    action("mnuDeleteRecord")->trigger();
    EXPECT_EQ(shownTexts(msgs), QStringList({"确认要删除当前记录吗？", "删除失败>>磁盘已满"}));
    EXPECT_EQ(rows(QStringLiteral("select count(*) from SmsRecordDetails where RecordId=%1").arg(ids.variable)),
              QStringList({"2"}));
    EXPECT_NE(rowOf(ids.variable), -1);
}

TEST_F(RecordsPage, RepliesFromTheGatewayAreTickedAndHandedToTheSendPage)
{
    sim.addReply("demo", "10690001", "13800000007", QDateTime(QDate(2026, 6, 5), QTime(8, 0)), "好的");
    // A text with commas of its own is shown whole.
    sim.addReply("demo", "10690002", "13800000008", QDateTime(QDate(2026, 6, 6), QTime(9, 0)), "it's ok, 3,5点");
    showTab(TFrmSmsRecords::tabReplies);
    // "全选" over the title of the tick column: 24 pixels from the grid's left edge, in the middle of the title row.
    QCheckBox *all = ctl<QCheckBox>(page, "chkCheckAll");
    EXPECT_TRUE(all->isVisible());
    QTableView *replies = ctl<QTableView>(page, "DBGridEh1");
    EXPECT_EQ(all->parentWidget(), replies);
    EXPECT_EQ(all->x(), 24);
    EXPECT_LE(qAbs(all->geometry().center().y() - replies->horizontalHeader()->geometry().center().y()), 1);
    query();
    EXPECT_EQ(column(list(), {"MobileNumber", "FromNumber", "SendTime", "SmsNote"}),
              QStringList({"13800138000|10690001|2026-06-11 09:30:00|收到，谢谢",
                           "13800000008|10690002|2026-06-06 09:00:00|it's ok, 3,5点",
                           "13800000007|10690001|2026-06-05 08:00:00|好的"}));
    page->PopupMenu1Popup();
    EXPECT_EQ(action("mnuResendSms")->text(), "发送短信");
    EXPECT_FALSE(action("mnuDeleteRecord")->isVisible());
    action("mnuResendSms")->trigger();
    EXPECT_EQ(shownTexts(msgs), QStringList({"请选择要发送短信的记录！"}));

    // A tick in the list, then all.
    QAbstractItemModel *grid = ctl<QTableView>(page, "DBGridEh1")->model();
    ASSERT_TRUE(grid->setData(grid->index(2, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(grid->index(2, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    action("mnuResendSms")->trigger();
    EXPECT_EQ(form->FrmSendSms->NumberList()->lines(), QStringList({"13800000007"}));
    form->lblSmsRecordsClick();
    ctl<QCheckBox>(page, "chkCheckAll")->setChecked(true);
    action("mnuResendSms")->trigger();
    EXPECT_EQ(form->FrmSendSms->NumberList()->lines(), QStringList({"13800138000", "13800000008", "13800000007"}));
    EXPECT_TRUE(ctl<QPlainTextEdit>(form->FrmSendSms, "edtSmsNoteNormal")->toPlainText().isEmpty());

    // A new query unticks everything first.
    form->lblSmsRecordsClick();
    query();
    EXPECT_FALSE(ctl<QCheckBox>(page, "chkCheckAll")->isChecked());
    EXPECT_EQ(column(list(), {"Checked"}), QStringList({"0", "0", "0"}));

    // Newest first, whatever is clicked on the 接收时间 header.
    ASSERT_EQ(list()->headerData(list()->columnOf("SendTime"), Qt::Horizontal).toString(), "接收时间");
    expectHeadersDoNotSort();
}

TEST_F(RecordsPage, FailedReplyQueryNeverShowsTheRepliesOfAnotherRange)
{
    sim.addReply("demo", "10690001", "13800000007", QDateTime(QDate(2026, 6, 5), QTime(8, 0)), "好的");
    showTab(TFrmSmsRecords::tabReplies);
    query();
    ASSERT_EQ(list()->rowCount(), 2);

    struct Case {
        const char *what;
        std::function<void()> fault;
        QString message;
    } cases[] = {
        {"gateway", [this] { sim.script(GatewaySimulator::kQueryReply, GatewaySimulator::Fault::withStatus("101")); },
         "获取回复短信失败>>"},
        {"database",
         [this] {
             dm->UniConnection1.execSql("create temp trigger NoReply before insert on tmpQueryReply begin "
                                        "select raise(abort,'磁盘已满'); end");
         },
         "获取回复短信失败>>数据库错误>>磁盘已满"},
    };
    for (const Case &c : cases) {
        msgs.shown.clear();
        ctl<QDateEdit>(page, "dtStart")->setDate(QDate(2026, 6, 1));
        c.fault();
        query();
        ASSERT_EQ(msgs.shown.size(), 1) << c.what;
        EXPECT_TRUE(msgs.shown[0].text.startsWith(c.message)) << c.what << msgs.shown[0].text.toStdString();
        EXPECT_EQ(list()->rowCount(), 0) << c.what;
    }
}

TEST_F(RecordsPage, ExportsTheListAndTheDetailsToWorkbooks)
{
    files.choose(dir.file("list.xlsx"));
    // The message that ends an export stands alone: no progress box or panel behind it.
    QList<int> progressAtTheEnd;
    msgs.onShow = [&](const ShownMessage &) { progressAtTheEnd << VisibleExportProgress(); };
    action("mnuExportRecords")->trigger();
    EXPECT_EQ(files.asked.value(0).request.fileName, "短信记录.xlsx");
    EXPECT_EQ(shownTexts(msgs), QStringList({"导出文件完成！"}));
    wb::Workbook book;
    ASSERT_TRUE(book.read(dir.file("list.xlsx"))) << book.errorText().toStdString();
    EXPECT_EQ(book.sheet(0).cellText(0, 0), "发送类型");
    EXPECT_EQ(book.sheet(0).cellText(5, 3), "it's normal");

    selectRow(rowOf(ids.variable));
    files.choose(dir.file("details.xlsx"));
    ctl<QMenu>(page, "PopupMenu2")->actions().at(0)->trigger();
    EXPECT_EQ(files.asked.value(1).request.fileName, "短信详细记录.xlsx");
    ASSERT_TRUE(book.read(dir.file("details.xlsx"))) << book.errorText().toStdString();
    EXPECT_EQ(book.sheet(0).cellText(5, 2), "您好李四");
    msgs.onShow = nullptr;
    EXPECT_EQ(progressAtTheEnd, QList<int>({0, 0}));
    EXPECT_EQ(VisibleExportProgress(), 0);

    // The sums as listed.
    showTab(TFrmSmsRecords::tabSums);
    files.choose(dir.file("sums.xlsx"));
    action("mnuExportRecords")->trigger();
    ASSERT_TRUE(book.read(dir.file("sums.xlsx"))) << book.errorText().toStdString();
    EXPECT_EQ(book.sheet(0).lastRow(), 4);
    EXPECT_EQ(book.sheet(0).cellText(0, 1), "2026-06-12");
    EXPECT_EQ(book.sheet(0).cellText(3, 4), "0");

    showTab(TFrmSmsRecords::tabNumber);
    msgs.shown.clear();
    action("mnuExportRecords")->trigger();
    EXPECT_EQ(shownTexts(msgs), QStringList({"无记录可导出！"}));
}

// Units in doubt (a batch sent without a readable answer) are counted apart from failed ones in the
// list, the sums and their exports, and the detail export writes each status as the list shows it.
TEST_F(RecordsPage, UnknownRowsAreCountedApartFromFailedOnes)
{
    dm->setSmsSendNumberCountNormal(2);
    const TSendPlan plan =
        dm->PlanNormalSend(QString(100, u'短'),  // two units each, batches of 2, 2 and 1
                           {"13800000011", "13800000012", "13800000013", "13800000014", "13800000015"});
    db::Connection own;
    dm->OpenOwnConnection(own);
    const sendrec::SavedSend saved = sendrec::saveRecord(own, {1, "1", "在途的短信", QString(), QString()}, plan);
    sendrec::markBatch(own, saved, plan.Batches[0], sendrec::Sent, sysclock::nowText());
    sendrec::markBatch(own, saved, plan.Batches[1], sendrec::Unanswered, sysclock::nowText());
    query();
    EXPECT_EQ(column(list(), {"SmsNote", "SendCount", "FailCount", "UnknownCount"}),
              QStringList({"在途的短信|4|2|4", "请回复1或2|0|1|0", "您好{姓名}|2|0|0", "it's normal|2|0|0"}));
    files.choose(dir.file("list.xlsx"));
    action("mnuExportRecords")->trigger();
    wb::Workbook book;
    ASSERT_TRUE(book.read(dir.file("list.xlsx"))) << book.errorText().toStdString();
    EXPECT_EQ(book.sheet(0).cellText(3, 0) + "|" + book.sheet(0).cellText(4, 0), "发送失败|状态未知");
    EXPECT_EQ(book.sheet(0).cellText(3, 1) + "|" + book.sheet(0).cellText(4, 1), "2|4");

    selectRow(rowOf(saved.RecordId));
    EXPECT_EQ(column(page->Details(), {"SuccessA"}),
              QStringList({"发送成功", "发送成功", "状态未知", "状态未知", "发送失败"}));
    files.choose(dir.file("details.xlsx"));
    action("mnuExportDetails")->trigger();
    ASSERT_TRUE(book.read(dir.file("details.xlsx"))) << book.errorText().toStdString();
    QStringList exported;
    for (int r = 0; r <= book.sheet(0).lastRow(); ++r)
        exported << book.sheet(0).cellText(0, r);
    EXPECT_EQ(exported, QStringList({"发送状态", "发送成功", "发送成功", "状态未知", "状态未知", "发送失败"}));

    showTab(TFrmSmsRecords::tabSums);
    EXPECT_EQ(column(list(), {"SendTime", "TotalCount", "SendCount", "FailCount", "UnknownCount"}).value(0),
              "2026-06-12|11|4|3|4");
    ctl<QRadioButton>(page, "optYear")->click();
    EXPECT_EQ(column(list(), {"SendTime", "TotalCount", "SendCount", "FailCount", "UnknownCount"}),
              QStringList({"2026-06|16|9|3|4"}));
}

TEST_F(RecordsPage, StatisticsDialogShowsTheGatewaysDaysWithTheirTotal)
{
    sim.addStats("demo", QDate(2026, 6, 2), {30, 28, 2, 0});
    ASSERT_NE(DlgQueryReport, nullptr);
    // The footer's line under the grid: "总计：" under the date, the sum under the count.
    TGridFooter *grdFooter = ctl<TGridFooter>(DlgQueryReport, "grdFooter");
    const auto footer = [grdFooter](int column) { return grdFooter->cellText(column == 0 ? "SumDate" : "TotalCount"); };
    ctl<QDateTimeEdit>(DlgQueryReport, "dtStart")->setDate(QDate(2026, 6, 1));
    ctl<QPushButton>(DlgQueryReport, "btnSum")->click();
    EXPECT_EQ(column(DlgQueryReport->Report(), {"SumDate", "TotalCount"}),
              QStringList({"2026-06-02|30", "2026-06-11|120"}));
    EXPECT_EQ(footer(0), "总计：");
    EXPECT_EQ(footer(1), "150");

    // The same day twice is a range; a later start is refused.
    ctl<QDateTimeEdit>(DlgQueryReport, "dtStart")->setDateTime(QDateTime(QDate(2026, 6, 12), QTime(23, 0)));
    ctl<QPushButton>(DlgQueryReport, "btnSum")->click();
    EXPECT_EQ(DlgQueryReport->Report()->rowCount(), 0);
    EXPECT_EQ(footer(1), "0");
    ctl<QDateTimeEdit>(DlgQueryReport, "dtStart")->setDate(QDate(2026, 6, 13));
    ctl<QPushButton>(DlgQueryReport, "btnSum")->click();
    EXPECT_EQ(shownTexts(msgs), QStringList({"结束日期应大于等于起始日期！"}));

    msgs.shown.clear();
    ctl<QDateTimeEdit>(DlgQueryReport, "dtStart")->setDate(QDate(2026, 6, 1));
    sim.script(GatewaySimulator::kQueryReport, GatewaySimulator::Fault::withHttpStatus(500));
    ctl<QPushButton>(DlgQueryReport, "btnSum")->click();
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].text.startsWith("查询失败>>"));
    EXPECT_EQ(msgs.shown[0].caption, "错误");
    EXPECT_EQ(DlgQueryReport->Report()->rowCount(), 0);
}

}  // namespace

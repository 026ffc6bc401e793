// Every grid of the windows reads fields its statement's result has: a column whose field the
// result lacks shows empty cells without a word. Each window is opened as a user opens it, on a
// history made by the send's own routines, and every grid it has open is checked.
#include "MainWindowFixture.h"

#include "ui_DlgSubAccount.h"

#include "../store/SendHistory.h"
#include "ui/agent/ISubAccountHost.h"
#include "ui/agent/uDialogSubAccount.h"
#include "ui/customers/uFrameCustomer.h"
#include "ui/kit/GridFind.h"
#include "ui/kit/GridFooter.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/notes/uDialogSmsNotes.h"
#include "ui/records/uDialogQueryReport.h"
#include "ui/records/uFrameSmsRecords.h"
#include "ui/send/uDialogSmsVarPreview.h"
#include "ui/send/uFrameSendSms.h"
#include "ui/send/uFrameSmsVar.h"
#include "ui/shell/uFormMain.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTreeWidget>

namespace {

struct QuietAgentHost : ISubAccountHost {
    void QueryBalence(bool) override { SmsInterface->QueryBalance(); }
};

class GridFields : public UiWithGateway {
protected:
    void SetUp() override
    {
        UiWithGateway::SetUp();
        history::seed(*dm);
        sysclock::setClock([] { return fixedNow(); });
        form = std::make_unique<TFormMain>();
        TFormMain *f = form.get();
        QTimer::singleShot(0, f, [f] { signIn(f->LoginDialog(), "demo", "demo123"); });
        ASSERT_TRUE(form->FormCreate());
        new TDlgQueryReport(form.get());
        new TDlgSmsVarPreview(form.get());
        new TDlgSmsNotes(form.get());
        form->show();
    }
    void TearDown() override
    {
        form.reset();
        UiWithGateway::TearDown();
    }

    // Checks the columns of every grid open in the window against its result; the number checked.
    static int checkOpenGrids(const QObject *window, const std::string &where)
    {
        int open = 0;
        for (TQueryTableModel *grid : window->findChildren<TQueryTableModel *>()) {
            if (!grid->isActive())
                continue;
            ++open;
            const QStringList fields = grid->fieldNames();
            for (const TGridColumn &c : grid->columns())
                EXPECT_TRUE(fields.contains(c.field, Qt::CaseInsensitive))
                    << where << ": the column " << c.field.toStdString() << " reads no field of "
                    << fields.join(',').toStdString();
        }
        return open;
    }

    // One customer of the first type as the variable tab's recipient, from the customer book.
    void addCustomerRecipients(TFrmSendSms *send)
    {
        dm->UniConnection1.execSql(
            QStringLiteral("insert into CustomerInfo (UserId,TypeId,MobileNumber,Name,Appellation) "
                           "select %1,ID,'13800000001','张三','张总' from CustomerTypeInfo where UserId=%1")
                .arg(dm->UserId));
        ctl<QTabWidget>(send, "pcSendSms")->setCurrentIndex(1);
        ctl<QRadioButton>(send, "optFromCustomerInfoVar")->click();
        auto *tree = ctl<QTreeWidget>(send, "treeCustomerType");
        tree->setCurrentItem(tree->topLevelItem(0));
        ctl<QAction>(send, "mnuAddAllCustomerType")->trigger();
    }

    std::unique_ptr<TFormMain> form;
};

TEST_F(GridFields, EveryColumnOfEveryGridIsAFieldOfItsResult)
{
    // The records page: every view; the record views with the details of their first record.
    form->lblSmsRecordsClick();
    TFrmSmsRecords *records = form->FrmSmsRecords;
    ctl<QLineEdit>(records, "edtSearchNumber")->setText("13800000001");
    QTabBar *views = ctl<QTabBar>(records, "suiTabControl1");
    ASSERT_EQ(views->currentIndex(), int(TFrmSmsRecords::tabRecords));
    for (int t = 0; t < views->count(); ++t) {
        views->setCurrentIndex(t);
        const bool withDetails = t == TFrmSmsRecords::tabRecords || t == TFrmSmsRecords::tabTimed;
        EXPECT_EQ(checkOpenGrids(records, views->tabText(t).toStdString()), withDetails ? 2 : 1);
    }

    // The customer page with custom fields shown.
    dm->UniConnection1.execSql("update FieldDefines set IsUsed='1',IsDisplay='1' "
                               "where FieldName in ('CustomField1','CustomField11')");
    form->lblCustomerClick();
    form->FrmCustomer->InitDatas();
    EXPECT_EQ(checkOpenGrids(form->FrmCustomer, "customers"), 1);

    // The send page's recipients from the customer book and from a workbook, and the preview.
    form->lblSendSmsClick();
    TFrmSendSms *send = form->FrmSendSms;
    addCustomerRecipients(send);
    EXPECT_EQ(checkOpenGrids(ctl<TFrmSmsVar>(send, "SmsVar"), "customer recipients"), 1);
    ctl<QPlainTextEdit>(send, "edtSmsNoteVar")->setPlainText("{称呼}您好");
    int previewed = 0;
    QTimer::singleShot(0, form.get(), [&previewed] {
        ASSERT_TRUE(QTest::qWaitFor([] { return DlgSmsVarPreview->Built(); }, 5000));
        previewed = checkOpenGrids(DlgSmsVarPreview, "preview");
        DlgSmsVarPreview->accept();
    });
    ctl<QPushButton>(send, "btnSmsPreview")->click();
    EXPECT_EQ(previewed, 1);
    ctl<QRadioButton>(send, "optFromExcelFileVar")->click();
    files.choose(fixturePath("variable-recipients.xlsx"));
    ctl<QPushButton>(send, "btnSelectExcelFileVar")->click();
    EXPECT_EQ(checkOpenGrids(ctl<TFrmSmsVar>(send, "SmsVar"), "workbook recipients"), 1);

    // The template library: the texts sent, and the templates.
    DlgSmsNotes->show();
    QTreeWidget *groups = ctl<QTreeWidget>(DlgSmsNotes, "treeSmsTypes");
    for (int i = 0; i < 2; ++i) {
        groups->setCurrentItem(groups->topLevelItem(i));
        EXPECT_EQ(checkOpenGrids(DlgSmsNotes, groups->topLevelItem(i)->text(0).toStdString()), 1);
    }
    DlgSmsNotes->hide();

    // The gateway's statistics.
    sim.addStats("demo", QDate(2026, 6, 3), {10, 9, 1, 0});
    ctl<QDateTimeEdit>(DlgQueryReport, "dtStart")->setDate(QDate(2026, 6, 1));
    ctl<QPushButton>(DlgQueryReport, "btnSum")->click();
    EXPECT_EQ(checkOpenGrids(DlgQueryReport, "statistics"), 1);

    // An agent's statistics of a sub-account.
    ASSERT_EQ(gatewayLogin("agent", "agent123"), QString());
    sim.addStats("sub01", QDate(2026, 6, 3), {10, 9, 1, 0});
    QuietAgentHost host;
    TDlgSubAccount agent(&host);
    agent.show();
    QApplication::processEvents();
    agent.ui()->suiPageControl1->setCurrentIndex(1);
    QTest::mouseClick(agent.ui()->btnSum, Qt::LeftButton);
    EXPECT_EQ(checkOpenGrids(&agent, "sub-account statistics"), 1);
    EXPECT_TRUE(msgs.shown.isEmpty()) << shownTexts(msgs).join(';').toStdString();
}

// The customer grid and the statistics dialog's grid move and resize their columns, and a
// refresh keeps what the user set; the customer grid finds through its find dialog, in the
// texts it shows ("男" for the stored 1).
TEST_F(GridFields, CustomerAndStatisticsGridsMoveResizeAndFind)
{
    dm->UniConnection1.execSql(QStringLiteral("insert into CustomerInfo (UserId,TypeId,MobileNumber,Name,Sex) "
                                              "select %1,(select min(ID) from CustomerTypeInfo where UserId=%1),"
                                              "'1380000000'||n,'客户'||n,case n when 3 then '1' else '2' end "
                                              "from (select 1 as n union select 2 union select 3 union select 4)")
                                   .arg(dm->UserId));
    form->lblCustomerClick();
    form->FrmCustomer->InitDatas();
    QTableView *grid = form->FrmCustomer->Grid();
    auto *customers = qobject_cast<TQueryTableModel *>(grid->model());
    ASSERT_NE(customers, nullptr);
    ASSERT_EQ(customers->rowCount(), 4);
    QHeaderView *header = grid->horizontalHeader();
    EXPECT_TRUE(header->sectionsMovable());
    const int name = customers->columnOf("Name"), mobile = customers->columnOf("MobileNumber");
    header->resizeSection(name, 173);
    header->moveSection(header->visualIndex(mobile), 0);
    ctl<QPushButton>(form->FrmCustomer, "btnSearch")->click();
    ASSERT_EQ(customers->rowCount(), 4);
    EXPECT_EQ(header->sectionSize(name), 173);
    EXPECT_EQ(header->logicalIndex(0), mobile);

    // Find, as the grid shows the sex; from the menu's entry.
    QAction *find = ctl<QAction>(grid, "mnuGridFind");
    EXPECT_TRUE(ctl<QMenu>(form->FrmCustomer, "PopupMenu1")->actions().contains(find));
    grid->setCurrentIndex(grid->model()->index(0, 0));
    ASSERT_TRUE(::ui::findInGrid(grid, customers, "男", QString(), false));
    EXPECT_EQ(customers->text(grid->currentIndex().row(), "Name"), "客户3");
    EXPECT_FALSE(::ui::findInGrid(grid, customers, "1", "Sex", false));
    EXPECT_EQ(shownTexts(msgs), QStringList({"未找到"}));
    msgs.shown.clear();
    // Previous from the first row goes round to the last.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    ASSERT_TRUE(::ui::findInGrid(grid, customers, "客户", "Name", true));
    EXPECT_EQ(grid->currentIndex().row(), 3);
    find->trigger();
    EXPECT_TRUE(ctl<TFindDialog>(form, "FindDialog")->isVisible());

    // The statistics: columns move, a width outlasts the next query.
    sim.addStats("demo", QDate(2026, 6, 3), {10, 9, 1, 0});
    ctl<QDateTimeEdit>(DlgQueryReport, "dtStart")->setDate(QDate(2026, 6, 1));
    ctl<QPushButton>(DlgQueryReport, "btnSum")->click();
    QTableView *stats = ctl<QTableView>(DlgQueryReport, "DBGridEh1");
    EXPECT_TRUE(stats->horizontalHeader()->sectionsMovable());
    stats->horizontalHeader()->resizeSection(1, 222);
    ctl<QPushButton>(DlgQueryReport, "btnSum")->click();
    EXPECT_EQ(stats->horizontalHeader()->sectionSize(1), 222);
    EXPECT_TRUE(msgs.shown.isEmpty()) << shownTexts(msgs).join(';').toStdString();
}

// The statistics' footer stands under its columns once rows show (after the row numbers), and
// follows a column's width, its place and the horizontal scroll.
TEST_F(GridFields, StatisticsFooterFollowsItsColumns)
{
    sim.addStats("demo", QDate(2026, 6, 3), {10, 9, 1, 0});
    DlgQueryReport->resize(420, 400);
    DlgQueryReport->show();
    ctl<QDateTimeEdit>(DlgQueryReport, "dtStart")->setDate(QDate(2026, 6, 1));
    ctl<QPushButton>(DlgQueryReport, "btnSum")->click();
    QTableView *grid = ctl<QTableView>(DlgQueryReport, "DBGridEh1");
    TGridFooter *footer = ctl<TGridFooter>(DlgQueryReport, "grdFooter");
    TQueryTableModel *model = DlgQueryReport->Report();
    ASSERT_GT(model->rowCount(), 0);
    QHeaderView *header = grid->horizontalHeader();
    const auto check = [&](const char *what) {
        QApplication::processEvents();
        const QRect viewport(grid->viewport()->mapToGlobal(QPoint(0, 0)), grid->viewport()->size());
        for (const char *field : {"SumDate", "TotalCount"}) {
            const int c = model->columnOf(field);
            QRect column(header->viewport()->mapToGlobal(QPoint(header->sectionViewportPosition(c), 0)),
                         QSize(header->sectionSize(c), 1));
            column = column.intersected(QRect(viewport.left(), column.top(), viewport.width(), 1));
            const QRect cell = footer->cellRect(field);
            EXPECT_EQ(footer->mapToGlobal(cell.topLeft()).x(), column.left()) << what << " " << field;
            EXPECT_EQ(cell.width(), column.width()) << what << " " << field;
        }
    };
    check("rows shown");
    EXPECT_GT(grid->verticalHeader()->width(), 0);
    EXPECT_EQ(footer->cellText("SumDate"), "总计：");
    header->resizeSection(model->columnOf("SumDate"), 260);
    check("resized");
    header->moveSection(header->visualIndex(model->columnOf("TotalCount")), 0);
    check("moved");
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    ASSERT_GT(grid->horizontalScrollBar()->value(), 0);
    check("scrolled");
    DlgQueryReport->hide();
}

// The preview's rows on screen are as high as their wrapped texts.
TEST_F(GridFields, PreviewRowsFitTheirTexts)
{
    form->lblSendSmsClick();
    TFrmSendSms *send = form->FrmSendSms;
    addCustomerRecipients(send);
    ctl<QPlainTextEdit>(send, "edtSmsNoteVar")
        ->setPlainText("{称呼}您好，" + QString("本周末店庆，全场八折，欢迎光临。").repeated(10));
    int height = 0;
    QTimer::singleShot(0, form.get(), [&height] {
        ASSERT_TRUE(QTest::qWaitFor([] { return DlgSmsVarPreview->Built(); }, 5000));
        QTableView *grid = ctl<QTableView>(DlgSmsVarPreview, "DBGridEh1");
        (void)QTest::qWaitFor([grid] { return grid->rowHeight(0) > 2 * 18; }, 5000);
        height = grid->rowHeight(0);
        DlgSmsVarPreview->accept();
    });
    ctl<QPushButton>(send, "btnSmsPreview")->click();
    EXPECT_GT(height, 2 * 18);
}

}  // namespace

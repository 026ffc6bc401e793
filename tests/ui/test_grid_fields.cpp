// Every grid of the windows reads fields its statement's result has: a column whose field the
// result lacks shows empty cells without a word. Each window is opened as a user opens it, on a
// history made by the send's own routines, and every grid it has open is checked.
#include "MainWindowFixture.h"

#include "ui_DlgSubAccount.h"

#include "../store/SendHistory.h"
#include "ui/agent/ISubAccountHost.h"
#include "ui/agent/uDialogSubAccount.h"
#include "ui/customers/uFrameCustomer.h"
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
#include <QTabBar>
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
    dm->UniConnection1.execSql(QStringLiteral("insert into CustomerInfo (UserId,TypeId,MobileNumber,Name,Appellation) "
                                              "select %1,ID,'13800000001','张三','张总' from CustomerTypeInfo "
                                              "where UserId=%1")
                                   .arg(dm->UserId));
    ctl<QTabWidget>(send, "pcSendSms")->setCurrentIndex(1);
    ctl<QRadioButton>(send, "optFromCustomerInfoVar")->click();
    auto *tree = ctl<QTreeWidget>(send, "treeCustomerType");
    tree->setCurrentItem(tree->topLevelItem(0));
    ctl<QAction>(send, "mnuAddAllCustomerType")->trigger();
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

}  // namespace

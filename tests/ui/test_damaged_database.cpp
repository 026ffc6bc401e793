// A database file damaged inside (pages that fail their check) still opens: signing in, every page
// and every later read that meets the damage say so with the way out, the window opens with what
// can be read, and "恢复数据库" puts a good backup back.
#include "DamagedDatabase.h"
#include "MainWindowFixture.h"
#include "TestDb.h"

#include "ui_DlgSmsNotes.h"

#include "store/uCustomerType.h"
#include "ui/kit/LinkLabel.h"
#include "ui/kit/NimoImageButton.h"
#include "ui/notes/uDialogSmsNote.h"
#include "ui/notes/uDialogSmsNotes.h"
#include "ui/send/uFrameSendSms.h"
#include "ui/settings/uDialogSetting.h"

#include <QAction>
#include <QFile>

#include <functional>

namespace {

const QString kDamaged = QStringLiteral("数据库文件已损坏，请使用“恢复数据库”恢复备份>>");

class DamagedDatabase : public UiWithGateway {
protected:
    // Signs demo in once and stores what an account has after some use: a send of many numbers
    // (some in doubt), customers of a type and templates.
    void fillAccount()
    {
        auto form = createMainWindow();
        ASSERT_NE(form, nullptr);
        const QString user = QString::number(dm->UserId);
        dm->UniConnection1.execSql(
            "insert into SmsRecords (ID,UserId,SendType,SendTime,TotalCount,SendCount,SmsNote) values(1," + user +
            ",'0','2026-06-12 09:00:00',3000,2000,'周末促销')");
        dm->UniConnection1.execSql(
            "with recursive n(i) as (select 1 union all select i+1 from n where i<3000) "
            "insert into SmsRecordDetails (RecordId,SendTime,Success,SmsCount,MobileNumber,SmsNote) "
            "select 1,'2026-06-12 09:00:00',case when i<=2000 then 1 when i<=2500 then 2 else 0 end,1,"
            "'138'||(10000000+i),'周末促销' from n");
        const int type = TCustomerType::AddType(dm->UniQuery1, 0, "老客户");
        dm->UniConnection1.execSql(
            QString("with recursive n(i) as (select 1 union all select i+1 from n where i<2000) "
                    "insert into CustomerInfo (TypeId,UserId,Name,MobileNumber,Birthday,Address) "
                    "select %1,%2,'客户'||i,'139'||(10000000+i),'1980-06-12 00:00:00','地址'||i from n")
                .arg(type)
                .arg(dm->UserId));
        dm->UniConnection1.execSql("insert into SmsTypes (ID,Name) values(5,'节日')");
        dm->UniConnection1.execSql("with recursive n(i) as (select 1 union all select i+1 from n where i<500) "
                                   "insert into SmsNotes (TypeId,SmsNote) select 5,'节日快乐，祝福语'||i from n");
    }

    // Closes the program's connection, flips bytes in the pages of the account's data and opens
    // the file again, as the next start of the program does.
    void damageAccountData(const QStringList &tables = {"SmsRecords", "SmsRecordDetails", "CustomerInfo", "SmsNotes"})
    {
        dm.reset();
        DataModule1 = nullptr;
        const QString file = dir.file("tavolin.db");
        damage::flipBytesInPages(file, damage::rootPages(file, tables));
        openModule();
        dm->SetServerIp(sim.serverIp());
    }

    int damageMessages() const
    {
        int n = 0;
        for (const ShownMessage &m : msgs.shown)
            n += m.text.startsWith(kDamaged) ? 1 : 0;
        return n;
    }

    QString messages() const { return shownTexts(msgs).join("\n"); }
};

TEST_F(DamagedDatabase, SignInOpensTheWindowWithAMessageAndRestorePutsABackupBack)
{
    fillAccount();
    const QString saved = dir.file("saved.db");
    ASSERT_TRUE(dm->BackupDatabase(saved));
    damageAccountData();

    auto form = createMainWindow();
    ASSERT_NE(form, nullptr) << messages().toStdString();
    new TDlgSmsNotes(form.get());
    new TDlgSmsNote(form.get());
    form->show();
    // Signing in loads every page: the damage is named, once per text, with the way out.
    ASSERT_GE(damageMessages(), 1) << messages().toStdString();
    for (const ShownMessage &m : msgs.shown)
        EXPECT_TRUE(m.text.startsWith(kDamaged) && m.text.contains("malformed")) << m.text.toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->StatusPanelText(0).contains("demo"));

    // Each page that reads the damaged tables says so again; none ends the program.
    const auto saysDamage = [this](const char *what, const std::function<void()> &action) {
        const int before = damageMessages();
        action();
        EXPECT_GT(damageMessages(), before) << what << "\n" << messages().toStdString();
    };
    emit ctl<TLinkLabel>(form, "lblSendSms")->clicked();
    emit ctl<TLinkLabel>(form, "lblLuckDraw")->clicked();
    emit ctl<TLinkLabel>(form, "lblCustomer")->clicked();
    saysDamage("the customers of a type", [&] {
        QTreeWidget *types = ctl<QTreeWidget>(ctl<QWidget>(form, "Customer"), "treeCustomerType");
        ASSERT_EQ(types->topLevelItemCount(), 2);
        types->setCurrentItem(types->topLevelItem(1));
    });
    saysDamage("the records page", [&] { emit ctl<TLinkLabel>(form, "lblSmsRecords")->clicked(); });
    saysDamage("the reminder page", [&] { emit ctl<TLinkLabel>(form, "lblPrompt")->clicked(); });
    saysDamage("the template library", [&] {
        QTimer::singleShot(0, form.get(), [] {
            Ui::DlgSmsNotes &ui = *DlgSmsNotes->form();
            ui.treeSmsTypes->setCurrentItem(ui.treeSmsTypes->topLevelItem(1)->child(0));
            DlgSmsNotes->reject();
        });
        ctl<QAction>(form, "actSmsNotes")->trigger();
    });
    EXPECT_TRUE(form->isVisible());

    // The way out works: the good backup takes the damaged file's place.
    msgs.shown.clear();
    files.choose(saved);
    msgs.answer(ui::mrOk);
    ctl<QAction>(form, "mnuRestoreDatabase")->trigger();
    EXPECT_EQ(shownTexts(msgs), QStringList({"确认要恢复到数据库<saved.db>？", "数据库已恢复，请重新登录系统！"}));
    EXPECT_EQ(desktop.restarts.size(), 1);
    db::Connection c;
    openKeyed(c, dir.file("tavolin.db"));
    EXPECT_EQ(scalar(c, "select count(*) from SmsRecordDetails where Success=2"), "500");
    EXPECT_EQ(scalar(c, "select count(*) from CustomerInfo"), "2000");
    EXPECT_EQ(scalar(c, "select count(*) from SmsNotes"), "500");
    EXPECT_EQ(scalar(c, "PRAGMA integrity_check"), "ok");
    delete DlgSmsNote;
    delete DlgSmsNotes;
}

// Demo's 3,000 older sends with a leaf page of SmsRecords damaged: today's count cannot be read, a
// new send can still be stored. Neither a balance refresh nor a send may hang on the count.
TEST_F(DamagedDatabase, ACountThatCannotBeReadNeverStopsASendNorTheWindow)
{
    {
        auto form = createMainWindow();
        ASSERT_NE(form, nullptr);
    }
    const QString user = QString::number(dm->UserId);
    // The records on pages of their own, allocated one after the other from the first new one (the
    // page that stays the last leaf, where new records go: the one after it is damaged).
    dm->UniConnection1.execSql("drop index Idx_SmsRecords_UserId");
    dm->UniConnection1.execSql("vacuum");
    const qint64 firstNew = scalar(dm->UniConnection1, "PRAGMA page_count").toLongLong() + 1;
    dm->UniConnection1.execSql(
        "with recursive n(i) as (select 1 union all select i+1 from n where i<3000) "
        "insert into SmsRecords (UserId,SendType,SendTime,TotalCount,SendCount,SmsNote) select " +
        user + ",'1','2026-05-01 09:00:00',1,1,'五月的通知'||i from n");
    ASSERT_GT(scalar(dm->UniConnection1, "PRAGMA page_count").toLongLong(), firstNew + 10);
    dm->UniConnection1.execSql("create index Idx_SmsRecords_UserId on SmsRecords (UserId)");
    const QString saved = dir.file("saved.db");
    ASSERT_TRUE(dm->BackupDatabase(saved));
    dm.reset();
    DataModule1 = nullptr;
    const QString file = dir.file("tavolin.db");
    damage::flipBytesInPages(file, {firstNew + 1});
    {
        // The count fails, a new record is still written.
        db::Connection c;
        openKeyed(c, file);
        EXPECT_THROW(scalar(c, "select sum(SendCount) from SmsRecords where UserId=" + user), db::DbError);
        c.execSql("begin");
        EXPECT_NO_THROW(c.execSql("insert into SmsRecords (UserId,SendTime,TotalCount,SendCount) values(" + user +
                                  ",'2026-06-12 09:00:00',1,1)"));
        c.execSql("rollback");
    }
    openModule();
    dm->SetServerIp(sim.serverIp());

    auto form = createMainWindow();
    ASSERT_NE(form, nullptr) << messages().toStdString();
    form->show();
    EXPECT_EQ(form->StatusPanelText(1), "今日已发短信[无法读取]条");
    EXPECT_TRUE(ctl<QLabel>(form, "StatusPanel1")->toolTip().startsWith(kDamaged));
    const int damageSaid = damageMessages();
    EXPECT_GE(damageSaid, 1) << messages().toStdString();
    QTest::mouseClick(ctl<TLinkLabel>(form, "lblSendSms"), Qt::LeftButton);
    TFrmSendSms *page = form->FrmSendSms;
    auto *send = ctl<QPushButton>(page, "btnSendSmsNormal");

    // A refresh the user asks for ends, and gives the commands back.
    msgs.shown.clear();
    QTest::mouseClick(ctl<TNimoImageButton>(form, "NimoImageButton4"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!ui::commandState().refreshing(), 10000);
    EXPECT_EQ(shownTexts(msgs), QStringList({"更新余量完成！"}));
    EXPECT_TRUE(send->isEnabled());
    EXPECT_TRUE(ctl<QAction>(form, "mnuQueryBalance")->isEnabled());

    // A send ends with its summary; the count stays unread without a second word of it.
    msgs.shown.clear();
    QTest::keyClicks(ctl<QLineEdit>(page, "edtMobileNumberNormal"), "13800138000");
    QTest::keyClick(ctl<QLineEdit>(page, "edtMobileNumberNormal"), Qt::Key_Return);
    ctl<QPlainTextEdit>(page, "edtSmsNoteNormal")->setPlainText("【演示】您好");
    const int sentBefore = int(sim.stats("demo", sysclock::today()).total);
    QTest::mouseClick(send, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form->SendRunning(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!ui::commandState().refreshing(), 10000);
    EXPECT_EQ(shownTexts(msgs), QStringList({"发送完成！\r\n共提交1条，成功1条，失败0条。"}));
    EXPECT_EQ(sim.stats("demo", sysclock::today()).total, sentBefore + 1);
    EXPECT_EQ(scalar(dm->UniConnection1, "select count(*) from SmsRecordDetails where MobileNumber='13800138000' "
                                         "and Success=1"),
              "1");
    EXPECT_EQ(form->StatusPanelText(1), "今日已发短信[无法读取]条");
    EXPECT_EQ(form->StatusPanelText(2), SmsInterface->GetProducts());
    for (const char *name : {"mnuBackupDatabase", "mnuRestoreDatabase", "mnuQueryBalance", "mnuLogin"})
        EXPECT_TRUE(ctl<QAction>(form, name)->isEnabled()) << name;
    EXPECT_TRUE(send->isEnabled());

    // Closing asks, as it does after any send (kept open here), and the way out is there.
    msgs.shown.clear();
    msgs.answer(ui::mrCancel);
    QTest::mouseClick(ctl<TNimoImageButton>(form, "NimoImageButton2"), Qt::LeftButton);
    EXPECT_EQ(shownTexts(msgs), QStringList({"确认要退出系统吗？"}));
    EXPECT_TRUE(form->isVisible());
    msgs.shown.clear();
    files.choose(saved);
    ctl<QAction>(form, "mnuRestoreDatabase")->trigger();
    EXPECT_EQ(shownTexts(msgs), QStringList({"确认要恢复到数据库<saved.db>？", "数据库已恢复，请重新登录系统！"}));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(desktop.restarts.size(), 1);
    db::Connection c;
    openKeyed(c, file);
    EXPECT_EQ(scalar(c, "select sum(SendCount) from SmsRecords where UserId=" + user), "3000");
}

// Settings that cannot be read are not offered: the inputs would hold the previous showing's values,
// and "确定" would store them.
TEST_F(DamagedDatabase, SettingsThatCannotBeReadAreNotOpened)
{
    auto form = createMainWindow();
    ASSERT_NE(form, nullptr);
    new TDlgSetting(form.get());
    form->show();
    const QString file = dir.file("tavolin.db");
    damage::flipBytesInPages(file, damage::rootPages(file, {"SystemParams", "sqlite_autoindex_SystemParams_1"}));
    // The pages read so far are dropped: the next read meets the damage on the disk.
    dm->UniConnection1.execSql("PRAGMA shrink_memory");
    msgs.shown.clear();
    // Only ends a dialog that failed to close itself, with a result of its own.
    QTimer::singleShot(15000, DlgSetting, [] { DlgSetting->done(-2); });
    // What "系统设置" runs. The program's last net would catch a read that raised out of the showing
    // and leave the dialog open on its previous showing's values: the dialog deals with it itself.
    int result = -1;
    EXPECT_NO_THROW(result = DlgSetting->exec());
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(damageMessages(), 1) << messages().toStdString();
    EXPECT_EQ(msgs.shown.size(), 1) << messages().toStdString();
}

// One damaged table at a time: whichever part of the file is hit, the sign-in reaches the window,
// and going through every page and the template library meets the damage with its message, never
// with another error or silence.
class DamagedTable : public DamagedDatabase, public ::testing::WithParamInterface<const char *> {};

TEST_P(DamagedTable, IsSaidSomewhereOnTheWayThroughThePages)
{
    fillAccount();
    damageAccountData({QString::fromLatin1(GetParam())});

    auto form = createMainWindow();
    ASSERT_NE(form, nullptr) << messages().toStdString();
    new TDlgSmsNotes(form.get());
    new TDlgSmsNote(form.get());
    form->show();
    for (const char *label : {"lblSendSms", "lblCustomer", "lblSmsRecords", "lblLuckDraw", "lblPrompt"})
        emit ctl<TLinkLabel>(form, label)->clicked();
    QTreeWidget *types = ctl<QTreeWidget>(ctl<QWidget>(form, "Customer"), "treeCustomerType");
    if (types->topLevelItemCount() > 1)
        types->setCurrentItem(types->topLevelItem(1));
    QTimer::singleShot(0, form.get(), [] {
        Ui::DlgSmsNotes &ui = *DlgSmsNotes->form();
        ui.treeSmsTypes->setCurrentItem(ui.treeSmsTypes->topLevelItem(0));
        if (ui.treeSmsTypes->topLevelItem(1)->childCount() > 0)
            ui.treeSmsTypes->setCurrentItem(ui.treeSmsTypes->topLevelItem(1)->child(0));
        DlgSmsNotes->reject();
    });
    ctl<QAction>(form, "actSmsNotes")->trigger();

    EXPECT_TRUE(form->isVisible());
    EXPECT_GE(damageMessages(), 1) << messages().toStdString();
    for (const ShownMessage &m : msgs.shown)
        EXPECT_TRUE(m.text.startsWith(kDamaged)) << m.text.toStdString();
    delete DlgSmsNote;
    delete DlgSmsNotes;
}

INSTANTIATE_TEST_SUITE_P(Tables, DamagedTable,
                         ::testing::Values("SmsRecords", "SmsRecordDetails", "CustomerInfo", "CustomerTypeInfo",
                                           "FieldDefines", "SmsNotes", "SmsTypes"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace

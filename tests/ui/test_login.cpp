// The login dialog against the gateway simulator: remembered accounts and passwords, the checks in
// their order, the sign-in, the account's row and local data, and what a failure leaves behind.
#include "MainWindowFixture.h"
#include "QtPrinters.h"
#include "ReadmePictures.h"

#include "store/Common.h"
#include "ui/kit/LinkLabel.h"
#include "ui/kit/Skin.h"
#include "ui/shell/uDialogLogin.h"

#include <QCheckBox>
#include <QFile>

namespace {

class LoginDialog : public UiWithGateway {
protected:
    // Builds and shows a dialog whose auto-run hook only records each requested on/off value in
    // autoRunCalls and reports success, so tests can check what was applied without touching real
    // session start entries; the returned owner destroys the dialog when the test ends.
    std::unique_ptr<TDlgLogin> openDialog()
    {
        auto dlg = std::make_unique<TDlgLogin>();
        dlg->SetAutoRunFn = [this](bool on, QString *) {
            autoRunCalls << on;
            return true;
        };
        dlg->show();
        return dlg;
    }

    // Reads every entry of the account combo box in display order, looking the combo up by its
    // object name on each use.
    QStringList comboItems(TDlgLogin *dlg)
    {
        QStringList items;
        for (int i = 0; i < ctl<QComboBox>(dlg, "cmbAccount")->count(); ++i)
            items << ctl<QComboBox>(dlg, "cmbAccount")->itemText(i);
        return items;
    }

    // On/off values passed to the recording hook, in call order.
    QList<bool> autoRunCalls;
};

TEST_F(LoginDialog, OffersStoredAccountsMostRecentFirstWithTheirRememberedPasswords)
{
    // The insert order differs from the expected list order, so the list order must come from the
    // last login time; a third argument of "1" remembers the password and "0" does not.
    addStoredAccount("old", "p-old", "1", "2026-01-01 08:00:00");
    addStoredAccount("recent", "p-recent", "1", "2026-06-01 08:00:00");
    addStoredAccount("nosave", "p-nosave", "0", "2026-03-01 08:00:00");
    auto dlg = openDialog();

    // Newest login first, whatever the insert order; the newest account is selected with its
    // remembered password and the save box checked.
    EXPECT_EQ(comboItems(dlg.get()), QStringList({"recent", "nosave", "old"}));
    EXPECT_EQ(ctl<QComboBox>(dlg, "cmbAccount")->currentText(), "recent");
    EXPECT_EQ(ctl<QLineEdit>(dlg, "edtPswd")->text(), "p-recent");
    EXPECT_TRUE(ctl<QCheckBox>(dlg, "chkSavePass")->isChecked());
    EXPECT_EQ(ctl<QLineEdit>(dlg, "edtServerIp")->text(), sim.serverIp());
    EXPECT_FALSE(ctl<QWidget>(dlg, "suiPanel1")->isVisible());

    ctl<QComboBox>(dlg, "cmbAccount")->setCurrentIndex(1);  // a stored account without a remembered password
    EXPECT_EQ(ctl<QLineEdit>(dlg, "edtPswd")->text(), "");
    EXPECT_FALSE(ctl<QCheckBox>(dlg, "chkSavePass")->isChecked());

    // Index 2 is the oldest account, whose password was remembered, so its password comes back
    // after the unremembered one emptied the field.
    ctl<QComboBox>(dlg, "cmbAccount")->setCurrentIndex(2);
    EXPECT_EQ(ctl<QLineEdit>(dlg, "edtPswd")->text(), "p-old");

    // A name not in the list empties the password and leaves "保存密码" as it was.
    QTest::keyClicks(ctl<QComboBox>(dlg, "cmbAccount")->lineEdit(), "x");
    // Typing appends to the selected name, giving a name that matches no stored account.
    EXPECT_EQ(ctl<QComboBox>(dlg, "cmbAccount")->currentText(), "oldx");
    EXPECT_EQ(ctl<QLineEdit>(dlg, "edtPswd")->text(), "");
    EXPECT_TRUE(ctl<QCheckBox>(dlg, "chkSavePass")->isChecked());
}

// The README's picture of the dialog at the first start (scripts/screenshots).
TEST_F(LoginDialog, ReadmePicture)
{
    // Runs only when pictures are being drawn; the skin is applied and pending events processed
    // before the grab so the picture shows the styled, laid-out dialog.
    SKIP_UNLESS_DRAWING_README_PICTURES();
    ApplySkin(*qApp);
    auto dlg = openDialog();
    QApplication::processEvents();
    saveReadmePicture(dlg.get(), "login.png");
}

// One row of the check table: name labels the generated test, account, pswd and server are what
// the dialog gets, and warning is the single message expected.
struct EmptyCase {
    const char *name;
    QString account, pswd, server;
    QString warning;
};

using testsupport::operator<<;

// Reuses the LoginDialog helpers and runs once for each EmptyCase.
class LoginChecks : public LoginDialog, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(LoginChecks, WarnKeepTheDialogOpenAndSendNothing)
{
    const EmptyCase &c = GetParam();
    // Set before the dialog opens so its server field starts with this value.
    dm->SetServerIp(c.server);
    auto dlg = openDialog();
    signIn(dlg.get(), c.account, c.pswd);

    // Exactly one warning: the first failing check stops the sign-in, so a case with several empty
    // fields reports only the earliest in the order account, password, server.
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].text, c.warning);
    EXPECT_EQ(msgs.shown[0].caption, "警告");
    EXPECT_TRUE(dlg->isVisible());
    // No balance request and no account row mean nothing reached the gateway and nothing was
    // stored.
    EXPECT_EQ(balanceRequests(), 0);
    EXPECT_TRUE(rows("select * from SysUserInfo").isEmpty());
}

// Each case fills every field after the one under test, so only that check can fail;
// whitespace-only text counts as empty. The name callback gives tests names such as
// InOrder/LoginChecks.WarnKeepTheDialogOpenAndSendNothing/BlankPassword.
INSTANTIATE_TEST_SUITE_P(InOrder, LoginChecks,
                         ::testing::Values(EmptyCase{"NoAccount", "", "", "", "请输入帐号！"},
                                           EmptyCase{"BlankAccount", "  ", "demo123", "127.0.0.1:1", "请输入帐号！"},
                                           EmptyCase{"NoPassword", "demo", "", "", "请输入密码！"},
                                           EmptyCase{"BlankPassword", "demo", " \t", "127.0.0.1:1", "请输入密码！"},
                                           EmptyCase{"NoServer", "demo", "demo123", "", "请输入服务器地址！"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LoginDialog, GatewayErrorIsAWarningAfterTheAddressWasStored)
{
    auto dlg = openDialog();
    dm->SetServerIp(QStringLiteral("127.0.0.1:1"));  // the hidden field writes its own text back
    // A second interface in the same folder with the same request paths gets the gateway's exact
    // reply to the wrong password, which the dialog must then show unchanged.
    TSmsInterface other(dir.path());
    other.setRequestPaths(RequestPathsOf(*dm));
    const QString expected = other.Login("demo", "wrong", sim.baseUrl());
    // An empty reply would mean the simulator accepted the password and the comparison below would
    // test nothing.
    ASSERT_FALSE(expected.isEmpty());

    signIn(dlg.get(), "demo", "wrong");

    EXPECT_EQ(shownTexts(msgs), QStringList({expected}));
    EXPECT_EQ(msgs.shown[0].caption, "警告");
    EXPECT_TRUE(dlg->isVisible());
    // The dialog stored its own field's address before sending, and the failed sign-in does not
    // undo that.
    EXPECT_EQ(dm->GetServerIp(), sim.serverIp());
    EXPECT_TRUE(rows("select * from SysUserInfo").isEmpty());
    // No account is current after the failure.
    EXPECT_EQ(dm->UserId, 0);
}

TEST_F(LoginDialog, NewAccountIsStoredSignedInAndGetsItsLocalData)
{
    auto dlg = openDialog();
    // With the save box on the password is remembered, which the SavePass column shows as "1".
    ctl<QCheckBox>(dlg, "chkSavePass")->setChecked(true);
    signIn(dlg.get(), "demo", "demo123");

    EXPECT_TRUE(msgs.shown.isEmpty()) << shownTexts(msgs).join(',').toStdString();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // rows() joins each row's columns with '|', split below.
    const QStringList users = rows("select ID,UserName,SavePass,LoginTime,UserPass from SysUserInfo");
    ASSERT_EQ(users.size(), 1);
    const QStringList cols = users[0].split('|');
    EXPECT_EQ(cols.mid(1, 3), QStringList({"demo", "1", "2026-06-12 14:30:05"}));
    // The password column holds encrypted text; decrypting gives back the typed password.
    EXPECT_EQ(DecryptString(cols[4]), "demo123");
    EXPECT_EQ(dm->UserId, cols[0].toInt());
    // A new account id differs from the previous one, so the user counts as changed; signing in
    // with the current account leaves this false.
    EXPECT_TRUE(dm->UserChanged);
    EXPECT_EQ(dm->UserName, "demo");
    // A new account gets its own FieldDefines and CustomerTypeInfo rows under its ID.
    EXPECT_FALSE(rows(QStringLiteral("select ID from FieldDefines where UserId=%1").arg(dm->UserId)).isEmpty());
    EXPECT_FALSE(rows(QStringLiteral("select ID from CustomerTypeInfo where UserId=%1").arg(dm->UserId)).isEmpty());
    // The shared interface is logged in and has the product list from the gateway.
    EXPECT_TRUE(SmsInterface->IsLogin());
    EXPECT_FALSE(SmsInterface->Products().isEmpty());
}

TEST_F(LoginDialog, SignInCleansUpOldRecordsWhileTheWindowsThreadKeepsItsTimers)
{
    dm->SetSystemParam("AutoDeleteRecords", "1");
    dm->SetSystemParam("RecordSaveDays", "30");
    // This first stored account gets ID 1, the UserId the records below use.
    addStoredAccount("demo", "demo123", "1", "2026-06-01 10:00:00");  // account 1
    db::Connection &c = dm->UniConnection1;
    // Record 1 lies well beyond the 30 days kept, record 2 within them.
    c.execSql("insert into SmsRecords (ID,UserId,SendTime,TotalCount,SendCount) values(1,1,'2026-01-05 10:00:00',1,1),"
              "(2,1,'2026-06-11 10:00:00',1,1)");
    // The recursive query counts i from 0 to 29999, giving 30000 detail rows for record 1, so
    // deleting them takes many chunks; numbers vary as (i*7919) mod 30000 is added to 10000000.
    c.execSql("with recursive d(i) as (select 0 union all select i+1 from d where i<29999) "
              "insert into SmsRecordDetails (RecordId,MobileNumber) select 1,'138'||(10000000+(i*7919)%30000) from d");
    c.execSql("insert into SmsRecordDetails (RecordId,MobileNumber) values(2,'13800000001')");
    dm->setClearStepMs(0);  // progress after every chunk of rows

    // Ticks that come while the clean-up holds its transaction open.
    int ticksDuringCleanUp = 0;
    QTimer timer;
    timer.setInterval(0);
    // A zero-interval timer ticks whenever the event loop gets control; only ticks while the
    // connection is inside a transaction are counted.
    QObject::connect(&timer, &QTimer::timeout, [&] { ticksDuringCleanUp += c.inTransaction() ? 1 : 0; });
    timer.start();
    auto dlg = openDialog();
    signIn(dlg.get(), "demo", "demo123");

    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // At least 10 such ticks show the clean-up gave the event loop control between chunks instead
    // of blocking until done.
    EXPECT_GE(ticksDuringCleanUp, 10);
    // Only the recent record and its single detail remain; the old record's 30000 details went
    // with it.
    EXPECT_EQ(rows("select ID from SmsRecords"), QStringList({"2"}));
    EXPECT_EQ(rows("select RecordId from SmsRecordDetails"), QStringList({"2"}));
}

TEST_F(LoginDialog, CleanUpThatFailsIsReportedAndTheSignInGoesOn)
{
    dm->SetSystemParam("AutoDeleteRecords", "1");
    dm->SetSystemParam("RecordSaveDays", "30");
    addStoredAccount("demo", "demo123", "1", "2026-06-01 10:00:00");  // account 1
    db::Connection &c = dm->UniConnection1;
    c.execSql("insert into SmsRecords (ID,UserId,SendTime,TotalCount,SendCount) values(1,1,'2026-01-05 10:00:00',1,1)");
    c.execSql("insert into SmsRecordDetails (RecordId,MobileNumber) values(1,'13800000001')");
    // Every delete on SmsRecords aborts with this message, so the clean-up fails.
    c.execSql(
        "CREATE TRIGGER stop BEFORE DELETE ON SmsRecords BEGIN SELECT RAISE(ABORT,'database or disk is full'); END");
    auto dlg = openDialog();
    signIn(dlg.get(), "demo", "demo123");

    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // The database's message follows the error text after ">>", and the dialog is still accepted.
    EXPECT_EQ(shownTexts(msgs), QStringList({"清理历史记录失败>>database or disk is full"}));
    EXPECT_EQ(msgs.shown[0].caption, "错误");
    EXPECT_EQ(dm->UserName, "demo");
    // Both tables are unchanged, so nothing of the failed clean-up stays.
    EXPECT_EQ(rows("select ID from SmsRecords"), QStringList({"1"}));
    EXPECT_EQ(rows("select RecordId from SmsRecordDetails"), QStringList({"1"}));
}

TEST_F(LoginDialog, ServerAddressThatCannotBeStoredStopsTheSignInWithTheReason)
{
    auto dlg = openDialog();
    // Every update of SystemParams fails, so storing the server address fails.
    dm->UniConnection1.execSql(
        "CREATE TRIGGER refuse BEFORE UPDATE ON SystemParams BEGIN SELECT RAISE(ABORT,'disk full'); END");
    signIn(dlg.get(), "demo", "demo123");

    EXPECT_EQ(shownTexts(msgs), QStringList({"操作数据库出错>>disk full"}));
    EXPECT_EQ(msgs.shown[0].caption, "错误");
    // No balance request, no login and no account row: the address is stored before the gateway is
    // contacted, and its failure stops everything after it.
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(balanceRequests(), 0);
    EXPECT_FALSE(SmsInterface->IsLogin());
    EXPECT_TRUE(rows("select * from SysUserInfo").isEmpty());
}

TEST_F(LoginDialog, KnownAccountKeepsItsRowAndStoresThePasswordEvenUnsaved)
{
    addStoredAccount("demo", "old-pass", "0", "2026-01-01 08:00:00");
    const int id = rows("select ID from SysUserInfo").value(0).toInt();
    // The account is made current before the dialog opens, so signing in with it is not a change
    // of user.
    dm->UserId = id;
    auto dlg = openDialog();
    // Unchecked save: SavePass stays "0", yet UserPass is still replaced by the new password.
    ctl<QCheckBox>(dlg, "chkSavePass")->setChecked(false);
    signIn(dlg.get(), "demo", "demo123");

    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    const QStringList users = rows("select ID,SavePass,LoginTime,UserPass from SysUserInfo");
    ASSERT_EQ(users.size(), 1);
    const QStringList cols = users[0].split('|');
    // Same ID, save flag still "0", login time updated.
    EXPECT_EQ(cols.mid(0, 3), QStringList({QString::number(id), "0", "2026-06-12 14:30:05"}));
    EXPECT_EQ(DecryptString(cols[3]), "demo123");
    EXPECT_EQ(dm->UserId, id);
    EXPECT_FALSE(dm->UserChanged);
}

TEST_F(LoginDialog, NameInOtherLetterCaseIsANewAccount)
{
    // The simulator must know the upper-case name, or the gateway would reject it before the
    // lookup matters.
    sim.addAccount("DEMO", "pw");
    addStoredAccount("demo", "demo123", "1", "2026-01-01 08:00:00");
    auto dlg = openDialog();
    signIn(dlg.get(), "DEMO", "pw");

    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    // Lookup is case-sensitive: the upper-case name gets a second row after the existing one.
    EXPECT_EQ(rows("select UserName from SysUserInfo order by ID"), QStringList({"demo", "DEMO"}));
    EXPECT_TRUE(dm->UserChanged);
}

TEST_F(LoginDialog, QuotesAndBlanksInANameAreStoredFoundAndDeletedUnchanged)
{
    const QString name = QStringLiteral(" o'neil' ");
    sim.addAccount(name, "pw");
    {
        auto dlg = openDialog();
        ctl<QCheckBox>(dlg, "chkSavePass")->setChecked(true);
        signIn(dlg.get(), name, "pw");
        ASSERT_EQ(dlg->result(), QDialog::Accepted) << shownTexts(msgs).join(',').toStdString();
    }
    EXPECT_EQ(rows("select UserName from SysUserInfo"), QStringList({name}));

    auto dlg = openDialog();
    // The reopened dialog finds the name exactly, quotes and spaces included, with its remembered
    // password.
    EXPECT_EQ(ctl<QComboBox>(dlg, "cmbAccount")->currentText(), name);
    EXPECT_EQ(ctl<QLineEdit>(dlg, "edtPswd")->text(), "pw");
    signIn(dlg.get(), name, "pw");  // found again: no second row
    EXPECT_EQ(rows("select count(*) from SysUserInfo"), QStringList({"1"}));

    // Image1 deletes the account named in the combo, with no message shown.
    QTest::mouseClick(ctl<TLinkLabel>(dlg, "Image1"), Qt::LeftButton);
    EXPECT_TRUE(rows("select * from SysUserInfo").isEmpty());
    EXPECT_TRUE(msgs.shown.isEmpty());
}

TEST_F(LoginDialog, DeletingKeepsTheListAndTheRememberedPasswordsInStep)
{
    addStoredAccount("a", "pa", "1", "2026-03-01 08:00:00");
    addStoredAccount("b", "pb", "1", "2026-02-01 08:00:00");
    addStoredAccount("c", "pc", "1", "2026-01-01 08:00:00");
    auto dlg = openDialog();

    ctl<QComboBox>(dlg, "cmbAccount")->clearEditText();
    // An empty name removes nothing, and all three rows stay.
    QTest::mouseClick(ctl<TLinkLabel>(dlg, "Image1"), Qt::LeftButton);  // empty text: nothing happens
    EXPECT_EQ(rows("select count(*) from SysUserInfo"), QStringList({"3"}));

    // Index 1 is "b", since the list is newest first: a, b, c.
    ctl<QComboBox>(dlg, "cmbAccount")->setCurrentIndex(1);
    QTest::mouseClick(ctl<TLinkLabel>(dlg, "Image1"), Qt::LeftButton);
    EXPECT_EQ(rows("select UserName from SysUserInfo order by ID"), QStringList({"a", "c"}));
    EXPECT_EQ(comboItems(dlg.get()), QStringList({"a", "c"}));
    // After deleting, the name and password are emptied rather than moving to another entry.
    EXPECT_EQ(ctl<QComboBox>(dlg, "cmbAccount")->currentText(), "");
    EXPECT_EQ(ctl<QLineEdit>(dlg, "edtPswd")->text(), "");

    // Index 1 is now "c" and shows "pc": the remembered passwords shifted with the list.
    ctl<QComboBox>(dlg, "cmbAccount")->setCurrentIndex(1);
    EXPECT_EQ(ctl<QLineEdit>(dlg, "edtPswd")->text(), "pc");
}

TEST_F(LoginDialog, FailedLocalStepPutsTheEarlierAccountBackOnBothSides)
{
    auto dlg = openDialog();
    signIn(dlg.get(), "demo", "demo123");
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    const int demoId = dm->UserId;
    const QString demoProducts = SmsInterface->GetProducts();

    // The second account passes the gateway, but inserting its row fails.
    dm->UniConnection1.execSql(
        "CREATE TRIGGER refuse BEFORE INSERT ON SysUserInfo BEGIN SELECT RAISE(ABORT,'disk full'); END");
    // The first accept hid the dialog, so it is shown again for the second sign-in.
    dlg->show();
    signIn(dlg.get(), "agent", "agent123");

    EXPECT_EQ(shownTexts(msgs), QStringList({"操作数据库出错>>disk full"}));
    EXPECT_EQ(msgs.shown[0].caption, "错误");
    EXPECT_TRUE(dlg->isVisible());
    // Both the local state and the gateway's product list are back to the first account.
    EXPECT_EQ(dm->UserId, demoId);
    EXPECT_EQ(dm->UserName, "demo");
    EXPECT_EQ(SmsInterface->GetProducts(), demoProducts);
    // The next balance query goes out for the earlier account and succeeds.
    EXPECT_EQ(SmsInterface->QueryBalance(), QString());
    EXPECT_EQ(sim.lastRequest().field("account"), "demo");
}

TEST_F(LoginDialog, CancelAfterAFailedSignInContinuesWithTheEarlierAccount)
{
    auto dlg = openDialog();
    signIn(dlg.get(), "demo", "demo123");
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    const int demoId = dm->UserId;
    const QString demoProducts = SmsInterface->GetProducts();

    dlg->show();
    // The gateway rejects the second account, shown as a warning.
    signIn(dlg.get(), "agent", "wrong");
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].caption, "警告");
    // suiButton2 cancels the dialog.
    QTest::mouseClick(ctl<QPushButton>(dlg, "suiButton2"), Qt::LeftButton);
    EXPECT_EQ(dlg->result(), QDialog::Rejected);

    // The first account is still current, and its name and password go with the next gateway
    // request.
    EXPECT_EQ(dm->UserId, demoId);
    EXPECT_EQ(dm->UserName, "demo");
    EXPECT_TRUE(SmsInterface->IsLogin());
    EXPECT_EQ(SmsInterface->GetProducts(), demoProducts);
    EXPECT_EQ(SmsInterface->QueryBalance(), QString());
    EXPECT_EQ(sim.lastRequest().field("account"), "demo");
    EXPECT_EQ(sim.lastRequest().field("pswd"), "demo123");
}

TEST_F(LoginDialog, CancelSkipsEveryCheckAndTheSignIn)
{
    auto dlg = openDialog();
    // Cancel with every field empty shows no warning, so the checks run only on sign-in.
    QTest::mouseClick(ctl<QPushButton>(dlg, "suiButton2"), Qt::LeftButton);
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(msgs.shown.isEmpty());
    EXPECT_EQ(balanceRequests(), 0);
}

TEST_F(LoginDialog, RunAtSessionStartIsStoredAndApplied)
{
    auto dlg = openDialog();
    EXPECT_FALSE(ctl<QCheckBox>(dlg, "chkRunOnWindowStart")->isChecked());
    // Each click stores the new state at once, without any sign-in, and passes it to the hook.
    QTest::mouseClick(ctl<QCheckBox>(dlg, "chkRunOnWindowStart"), Qt::LeftButton);
    EXPECT_EQ(dm->GetSystemParam("RunOnWindowStart", ""), "1");
    QTest::mouseClick(ctl<QCheckBox>(dlg, "chkRunOnWindowStart"), Qt::LeftButton);
    EXPECT_EQ(dm->GetSystemParam("RunOnWindowStart", ""), "0");
    EXPECT_EQ(autoRunCalls, QList<bool>({true, false}));
}

TEST_F(LoginDialog, RunAtSessionStartThatCannotBeStoredChangesNothing)
{
    auto dlg = openDialog();
    // RunOnWindowStart does not exist yet, so storing it is an insert, which now fails.
    dm->UniConnection1.execSql(
        "CREATE TRIGGER refuse BEFORE INSERT ON SystemParams BEGIN SELECT RAISE(ABORT,'disk full'); END");
    QTest::mouseClick(ctl<QCheckBox>(dlg, "chkRunOnWindowStart"), Qt::LeftButton);

    EXPECT_EQ(shownTexts(msgs), QStringList({"操作数据库出错>>disk full"}));
    EXPECT_EQ(msgs.shown[0].caption, "错误");
    // The box goes back to unchecked, and the parameter stays absent, so the default "none" is
    // returned.
    EXPECT_FALSE(ctl<QCheckBox>(dlg, "chkRunOnWindowStart")->isChecked());
    EXPECT_EQ(autoRunCalls, QList<bool>({true, false})) << "the entry written is taken back";
    EXPECT_EQ(dm->GetSystemParam("RunOnWindowStart", "none"), "none");
}

// The real session entry, where it cannot be written: the configuration folder is a file.
TEST_F(LoginDialog, ASessionStartThatCannotBeWrittenSaysWhyAndStaysOff)
{
    // The previous value is kept for restoring; a null value means the variable was unset.
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    const QString config = dir.file("config-is-a-file");
    {
        // An empty regular file where the configuration folder should be, so its autostart folder
        // cannot be created.
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    auto dlg = openDialog();
    // The recording hook is replaced by the real SetAutoRun.
    dlg->SetAutoRunFn = SetAutoRun;
    QTest::mouseClick(ctl<QCheckBox>(dlg, "chkRunOnWindowStart"), Qt::LeftButton);
    // Restored before the assertions, so a failing ASSERT cannot leave the variable changed for
    // later tests.
    if (old.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);

    ASSERT_EQ(msgs.shown.size(), 1);
    // The reason names the folder that could not be created.
    EXPECT_EQ(msgs.shown[0].text, "无法设置开机运行！>>无法创建文件夹：" + config + "/autostart");
    EXPECT_EQ(msgs.shown[0].caption, "错误");
    EXPECT_FALSE(ctl<QCheckBox>(dlg, "chkRunOnWindowStart")->isChecked());
    EXPECT_EQ(dm->GetSystemParam("RunOnWindowStart", "none"), "none");
}

}  // namespace

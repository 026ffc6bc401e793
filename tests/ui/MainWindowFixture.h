// A data module on a scratch folder, the gateway simulator with its demo accounts, a gateway
// client of the test's own pointed at it, and the desktop fakes: the windows run for real on top.
#pragma once

#include "QtPrinters.h"
#include "TestDir.h"
#include "UiFakes.h"

#include "../store/DataModuleFixture.h"
#include "gateway/uSmsInterface.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "store/Common.h"
#include "store/uDataModule.h"
#include "tools/gateway-sim/GatewaySimulator.h"
#include "ui/shell/uDialogLogin.h"
#include "ui/shell/uFormMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <memory>

// A window's control found by its object name, as the user finds it on the screen; w is the window
// or a pointer to it.
template <class T>
T *ctl(const auto &w, const char *name)
{
    T *c = (&*w)->template findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// The texts of the boxes shown, in order.
inline QStringList shownTexts(const FakeMessageSink &sink)
{
    QStringList out;
    for (const ShownMessage &m : sink.shown)
        out << m.text;
    return out;
}

// Types an account and a password into the login dialog and presses "登录(&O)".
void signIn(TDlgLogin *dlg, const QString &account, const QString &pswd);

// Creates the main window and answers its login dialog (or cancels it); nullptr when it was not
// signed in.
std::unique_ptr<TFormMain> createMainWindow(const QString &account = "demo", const QString &pswd = "demo123",
                                            bool cancel = false);

class TFrmSendSms;
// Opens the send page of a signed-in window, types each number into "输入号码：" with Enter and writes
// the text of the normal tab; the send itself is the caller's click.
TFrmSendSms *prepareNormalSend(TFormMain *form, const QStringList &numbers, const QString &text = "【演示】您好");

class UiWithGateway : public ::testing::Test {
protected:
    static QDateTime fixedNow() { return QDateTime(QDate(2026, 6, 12), QTime(14, 30, 5)); }

    void SetUp() override
    {
        sysclock::setClock([] { return fixedNow(); });
        sim.seedDemo();
        ASSERT_TRUE(sim.start());
        openModule();
        dm->SetServerIp(sim.serverIp());
        previousGateway = SmsInterface;
        gateway = std::make_unique<TSmsInterface>(dir.path());
        SmsInterface = gateway.get();
    }

    void TearDown() override
    {
        SmsInterface = previousGateway;
        sysclock::setClock({});
    }

    // (Re)creates the data module on the folder, so values it loads at creation are read again.
    void openModule()
    {
        dm.reset();
        dm = std::make_unique<TDataModule1>(dir.path());
        DataModule1 = dm.get();
        ASSERT_TRUE(dm->DataModuleCreate()) << dm->OpenError().toStdString();
    }

    // Signs the gateway client in as the login dialog does, without the dialog.
    QString gatewayLogin(const QString &account, const QString &pswd)
    {
        SmsInterface->setRequestPaths(RequestPathsOf(*dm));
        return SmsInterface->Login(account, pswd, dm->GetUrlPath());
    }

    // Every row of a statement on the program's database, columns joined by "|".
    QStringList rows(const QString &sql) { return ::rows(dm->UniConnection1, sql); }

    void addStoredAccount(const QString &name, const QString &pswd, const QString &savePass, const QString &loginTime)
    {
        dm->UniConnection1.execSql(
            QStringLiteral("insert into SysUserInfo (UserName,UserPass,SavePass,LoginTime) values('%1','%2','%3','%4')")
                .arg(EscapeSqlStr(name), EncryptString(pswd), savePass, loginTime));
    }

    QStringList backups() const { return QDir(dm->DatabaseBackupDir()).entryList(QDir::Files, QDir::Name); }

    int balanceRequests() const { return sim.requestCount(QString::fromLatin1(GatewaySimulator::kQueryBalance)); }

    TestDir dir;
    GatewaySimulator sim;
    FakeMessageSink msgs;
    FakeFileDialogs files;
    FakeDesktop desktop;
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<TSmsInterface> gateway;
    TSmsInterface *previousGateway = nullptr;
};

// The about dialog's texts and link, the password change at the gateway with its checks, and the
// main window's menu items that open these dialogs and the area lookup.
#include "MainWindowFixture.h"

#include "ui_DlgAbout.h"
#include "ui_DlgModifyPassword.h"
#include "ui_DlgQueryMobileCode.h"

#include "ui/kit/LinkLabel.h"
#include "ui/kit/Skin.h"
#include "ui/lookup/uDialogQueryMobileCode.h"
#include "ui/shell/uDialogAbout.h"
#include "ui/shell/uDialogModifyPassword.h"
#include "ui/shell/uFormMain.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>

namespace {

using AboutDialog = UiWithGateway;

TEST_F(AboutDialog, ShowsTheProgramsVersionOrTheStoredOneAndTheProvidersTexts)
{
    {
        TDlgAbout about;
        EXPECT_EQ(about.windowTitle(), "关于...");
        const QString fileVersion = GetFileVersionString(QCoreApplication::applicationFilePath());
        // A full file version has four parts, hence three dots.
        EXPECT_EQ(fileVersion.count('.'), 3);
        EXPECT_EQ(about.ui()->lblVersion->text(), fileVersion);
        EXPECT_EQ(about.ui()->lblCompanyPhone->text(), dm->CompanyPhone());
        EXPECT_EQ(about.ui()->lblCompanyCopyRight->text(), dm->CompanyCopyRight());
        EXPECT_FALSE(dm->CompanyWebSite().isEmpty());
        EXPECT_EQ(about.ui()->lblCompanyWebSite->text(), dm->CompanyWebSite());
        about.show();
        QTest::mouseClick(about.ui()->lblCompanyWebSite, Qt::LeftButton);
        ASSERT_EQ(desktop.openedUrls.size(), 1);
        EXPECT_EQ(desktop.openedUrls[0], QUrl(dm->CompanyWebSite()));
    }

    // Stored values are read when the module is created, so openModule must run before the new
    // dialog can see them.
    dm->SetSystemParam("AppVersion", "2.5");
    dm->SetSystemParam("CompanyWebSite", "");
    openModule();
    TDlgAbout about;
    EXPECT_EQ(about.ui()->lblVersion->text(), "2.5");
    about.show();
    QTest::mouseClick(about.ui()->lblCompanyWebSite, Qt::LeftButton);
    // The count stays at 1, from the first dialog's click.
    EXPECT_EQ(desktop.openedUrls.size(), 1);  // an empty link opens nothing
}

class PasswordDialog : public UiWithGateway {
protected:
    void SetUp() override
    {
        UiWithGateway::SetUp();
        // The dialog changes the password of the client's current session, so the client signs in
        // first; an empty text means success.
        ASSERT_EQ(gatewayLogin("demo", "demo123"), QString());
        dlg = std::make_unique<TDlgModifyPassword>();
        dlg->show();
    }

    // Sets the three fields directly and clicks OK; the outcome shows in msgs and on the dialog.
    void fill(const QString &old, const QString &npswd, const QString &cpswd)
    {
        dlg->ui()->edtPswd->setText(old);
        dlg->ui()->edtNPswd->setText(npswd);
        dlg->ui()->edtCPswd->setText(cpswd);
        QTest::mouseClick(dlg->ui()->suiButton1, Qt::LeftButton);
    }

    std::unique_ptr<TDlgModifyPassword> dlg;
};

TEST_F(PasswordDialog, ChecksTheFieldsInOrderBeforeAskingTheGateway)
{
    // Each case leaves one field wrong, in the order the dialog checks them, and expects a warning
    // with the focus moved to that field.
    const struct {
        const char *old, *npswd, *cpswd, *message, *focus;
    } cases[] = {
        {"", "n", "n", "请输入旧密码！", "edtPswd"},
        {"o", "", "", "请输入新密码！", "edtNPswd"},
        {"o", "abc", "ABC", "确认密码不符！", "edtCPswd"},
    };
    for (const auto &c : cases) {
        msgs.shown.clear();
        fill(c.old, c.npswd, c.cpswd);
        EXPECT_EQ(shownTexts(msgs), QStringList{c.message});
        EXPECT_EQ(msgs.shown.last().icon, QMessageBox::Warning);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(dlg->focusWidget(), ctl<QWidget>(dlg, c.focus)) << c.message;
    }
    // None of the cases reached the gateway.
    EXPECT_EQ(sim.requestCount(GatewaySimulator::kChangePswd), 0);
}

TEST_F(PasswordDialog, AChangeReachesTheGatewayUnchangedAndTheRememberedPasswordStays)
{
    addStoredAccount("demo", "demo123", "1", "2026-06-12 08:00:00");
    // The encrypted stored password, kept to check that the change leaves it alone.
    const QString stored = rows("select UserPass from SysUserInfo where UserName='demo'").value(0);
    // Blanks and the characters & = + % # are special in form encoding, so the simulator's stored
    // value proves the text arrived unaltered.
    const QString npswd = " a&b=c+d%e#f ";
    fill("demo123", npswd, npswd);
    EXPECT_EQ(shownTexts(msgs), QStringList{"密码修改成功！"});
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(sim.password("demo"), npswd);
    // The client goes on with the new password; the login dialog still remembers the old one.
    EXPECT_EQ(SmsInterface->QueryBalance(), QString());
    // The balance query after the change carried the new password in its pswd field.
    EXPECT_EQ(sim.lastRequest().field("pswd"), npswd);
    EXPECT_EQ(rows("select UserPass from SysUserInfo where UserName='demo'").value(0), stored);
}

TEST_F(PasswordDialog, ARefusalShowsTheGatewaysTextAloneAndKeepsTheInput)
{
    fill("wrong", "new1", "new1");
    // The gateway's error text is shown with no prefix from the dialog.
    EXPECT_EQ(shownTexts(msgs), QStringList{"未知错误(errno: 102)"});
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->ui()->edtNPswd->text(), "new1");
    EXPECT_EQ(sim.password("demo"), "demo123");
    EXPECT_EQ(SmsInterface->QueryBalance(), QString());  // still signed in with the old password

    // A new password of blanks is sent as typed; one equal to the old one is sent like any other.
    msgs.shown.clear();
    // Blanks are not trimmed: the two-space password is accepted and stored.
    fill("demo123", "  ", "  ");
    EXPECT_EQ(sim.password("demo"), "  ");
    // The success closed the dialog, so it is shown again before the next fill.
    dlg->show();
    // The old password is now two spaces and the new one equals it; it is still sent.
    fill("  ", "  ", "  ");
    EXPECT_EQ(shownTexts(msgs), (QStringList{"密码修改成功！", "密码修改成功！"}));
}

// With the program's skin, every password field shows one "*" per character typed.
TEST_F(PasswordDialog, PasswordFieldsShowAStarPerCharacter)
{
    // The skin changes the application's style sheet and font. Both are saved here and put back at
    // the end so later tests see the defaults.
    const QString sheetBefore = qApp->styleSheet();
    const QFont fontBefore = QApplication::font();
    ApplySkin(*qApp);
    {
        TDlgModifyPassword fresh;
        fresh.show();
        TDlgLogin login;
        login.show();
        QList<QLineEdit *> fields{fresh.ui()->edtPswd, fresh.ui()->edtNPswd, fresh.ui()->edtCPswd,
                                  ctl<QLineEdit>(&login, "edtPswd")};
        // A dialog created before ApplySkin must show stars too.
        fields << dlg->ui()->edtPswd;  // a window open before
        for (QLineEdit *field : fields) {
            field->clear();
            // Five characters, including a blank and &, must give exactly five stars.
            QTest::keyClicks(field, "a B1&");
            EXPECT_EQ(field->text(), "a B1&");
            EXPECT_EQ(field->displayText(), "*****") << field->objectName().toStdString();
        }
    }
    qApp->setStyleSheet(sheetBefore);
    QApplication::setFont(fontBefore);
}

// The menu items open their dialogs; each is closed once seen.
using MainWindowMenus = UiWithGateway;

TEST_F(MainWindowMenus, OpenTheAboutPasswordAndLookupDialogs)
{
    auto form = std::make_unique<TFormMain>();
    TFormMain *f = form.get();
    // The same queued sign-in as createMainWindow, without rejecting the dialog if it fails.
    QTimer::singleShot(0, f, [f] { signIn(f->LoginDialog(), "demo", "demo123"); });
    ASSERT_TRUE(form->FormCreate());
    new TDlgAbout(f);
    new TDlgQueryMobileCode(f);
    const struct {
        const char *action;
        const char *title;
    } items[] = {{"mnuAbout", "关于..."},
                 {"mnuModifyPassword", "修改密码..."},
                 {"mnuQueryMobileCode", "手机号码归属地查询"}};
    for (const auto &item : items) {
        QString seen;
        // The action runs its dialog modally, so trigger() returns only once the dialog closes.
        // The poll timer fires inside that dialog's loop, records the modal's title and rejects
        // it.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // The poll keeps firing until the modal dialog is up.
            if (!modal)
                return;
            poll.stop();
            seen = modal->windowTitle();
            modal->reject();
        });
        poll.start(10);
        ctl<QAction>(form, item.action)->trigger();
        // seen stays empty if no modal dialog ever appeared.
        EXPECT_EQ(seen, item.title);
    }
}

}  // namespace

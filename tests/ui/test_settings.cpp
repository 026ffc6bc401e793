// The settings dialog: the stored values loaded at every showing, the checks of the days kept,
// all four settings saved together, and a save that fails keeping the dialog open with nothing
// half saved.
#include "MainWindowFixture.h"

#include "ui_DlgSetting.h"

#include "ui/settings/uDialogSetting.h"
#include "ui/shell/uFormMain.h"

#include <QAction>
#include <QApplication>

namespace {

// Each test gets a fresh dialog and a pointer to its generated form. The base SetUp runs first, so
// the dialog is built after the base fixture's store and fakes are in place.
class SettingsDialog : public UiWithGateway {
protected:
    void SetUp() override
    {
        UiWithGateway::SetUp();
        dlg = std::make_unique<TDlgSetting>();
        u = dlg->ui();
    }

    QString param(const QString &name)
    {
        return rows("select ParamValue from SystemParams where ParamName='" + name + "'").value(0, "<none>");
    }
    // The expected lists below follow this order: backup on exit, tray icon, clean-up, days.
    QStringList settings()
    {
        return {param("BackupDatabaseExit"), param("MinTrayIcon"), param("AutoDeleteRecords"), param("RecordSaveDays")};
    }
    // The OK button is clicked as a user would click it, so its connected handler runs.
    void ok() { QTest::mouseClick(u->suiButton1, Qt::LeftButton); }

    std::unique_ptr<TDlgSetting> dlg;
    Ui::DlgSetting *u = nullptr;
};

// On a fresh store none of the four parameters exist. The dialog shows three unchecked boxes and
// 30 days, and a single OK writes all four, with the booleans stored as "0" or "1".
TEST_F(SettingsDialog, NothingStoredShowsTheDefaultsAndOneSaveStoresAllFour)
{
    EXPECT_EQ(settings(), (QStringList{"<none>", "<none>", "<none>", "<none>"}));
    dlg->show();
    EXPECT_FALSE(u->chkBackupDatabaseExit->isChecked());
    EXPECT_FALSE(u->chkMinTrayIcon->isChecked());
    EXPECT_FALSE(u->chkAutoDeleteRecords->isChecked());
    EXPECT_EQ(u->edtRecordSaveDays->text(), "30");
    ok();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(settings(), (QStringList{"0", "0", "0", "30"}));

    // Saved, then shown again from the store; a cancelled edit is gone at the next showing.
    dlg->show();
    u->chkBackupDatabaseExit->setChecked(true);
    u->chkAutoDeleteRecords->setChecked(true);
    u->edtRecordSaveDays->setText("365");
    ok();
    EXPECT_EQ(settings(), (QStringList{"1", "0", "1", "365"}));
    dlg->show();
    u->chkMinTrayIcon->setChecked(true);
    // suiButton2 closes without saving, so the ticked tray box is never written. The next showing
    // reloads the box from the store and it is unchecked again.
    QTest::mouseClick(u->suiButton2, Qt::LeftButton);
    EXPECT_EQ(param("MinTrayIcon"), "0");
    dlg->show();
    EXPECT_TRUE(u->chkBackupDatabaseExit->isChecked());
    EXPECT_FALSE(u->chkMinTrayIcon->isChecked());
    EXPECT_TRUE(u->chkAutoDeleteRecords->isChecked());
    EXPECT_EQ(u->edtRecordSaveDays->text(), "365");
}

// Only a stored "1" checks the box. "true" and "01" both show it unchecked, and OK then overwrites
// them with "0".
TEST_F(SettingsDialog, OnlyExactlyOneChecksABox)
{
    for (const char *stored : {"true", "01"}) {
        dm->SetSystemParam("MinTrayIcon", stored);
        dlg->show();
        EXPECT_FALSE(u->chkMinTrayIcon->isChecked()) << stored;
        ok();
        EXPECT_EQ(param("MinTrayIcon"), "0");
    }
}

TEST_F(SettingsDialog, TheDaysAreCheckedOnlyWhenTheCleanUpIsOn)
{
    // Each case gives the box state, the typed days, the answer queued for a possible question,
    // the messages expected and whether the days end up stored. With the box off, even 0 is stored
    // without a question. With it on, 0 and an overflowing number are refused, 7 asks first and
    // the answer decides, and 30 passes silently.
    const struct {
        bool cleanUp;
        const char *days;
        int answer;  // to the question, when one comes
        QStringList shown;
        bool saved;
    } cases[] = {
        {false, "0", ui::mrOk, {}, true},
        {true, "0", ui::mrOk, {"历史记录保存天数无效！"}, false},
        {true, "7", ui::mrCancel, {"确认历史记录只保留7天？"}, false},
        {true, "7", ui::mrOk, {"确认历史记录只保留7天？"}, true},
        {true, "30", ui::mrOk, {}, true},
        {true, "99999999999", ui::mrOk, {"“99999999999”不是有效的整数！"}, false},
    };
    for (const auto &c : cases) {
        dm->UniConnection1.execSql("delete from SystemParams where ParamName='RecordSaveDays'");
        msgs.shown.clear();
        msgs.answers.clear();
        // Clearing first keeps a leftover answer from the previous case out. Cases that ask
        // nothing leave the queued answer unused.
        msgs.answer(c.answer);
        dlg->show();
        u->chkAutoDeleteRecords->setChecked(c.cleanUp);
        u->edtRecordSaveDays->setText(c.days);
        ok();
        const std::string label = std::string(c.cleanUp ? "on/" : "off/") + c.days;
        EXPECT_EQ(shownTexts(msgs), c.shown) << label;
        EXPECT_EQ(dlg->isVisible(), !c.saved) << label;
        EXPECT_EQ(param("RecordSaveDays"), c.saved ? QString(c.days) : QString("<none>")) << label;
        if (!c.saved) {
            // A refused value leaves the typed text as it was and puts the focus back on the days
            // field. reject() then closes the dialog so the next case starts from a new showing.
            EXPECT_EQ(dlg->focusWidget(), u->edtRecordSaveDays) << label;
            EXPECT_EQ(u->edtRecordSaveDays->text(), c.days);
            dlg->reject();
        }
    }
}

// Leaving the field rewrites its text as a plain number: "007" becomes "7" and an empty field
// becomes "0".
TEST_F(SettingsDialog, LeavingTheDaysWritesThemAsANumber)
{
    dlg->show();
    // Qt delivers focus events only inside the active window. Without this line the field would
    // never be told it was left, and nothing would be rewritten.
    QApplication::setActiveWindow(dlg.get());
    for (const auto &[typed, shown] : {std::pair{"007", "7"}, std::pair{"", "0"}}) {
        u->edtRecordSaveDays->setFocus();
        u->edtRecordSaveDays->setText(typed);
        u->chkMinTrayIcon->setFocus();
        EXPECT_EQ(u->edtRecordSaveDays->text(), shown) << typed;
    }
}

// A first OK stores the defaults. A temporary trigger then makes only the update of the days row
// fail.
TEST_F(SettingsDialog, AFailedSaveKeepsTheDialogOpenWithTheReasonAndChangesNothing)
{
    dlg->show();
    ok();
    ASSERT_EQ(settings(), (QStringList{"0", "0", "0", "30"}));
    // The last of the four writes fails: the three before it must not stay written.
    dm->UniConnection1.execSql("create temp trigger refuseDays before update on SystemParams "
                               "when new.ParamName='RecordSaveDays' begin select raise(abort,'disk says no'); end");
    dlg->show();
    u->chkBackupDatabaseExit->setChecked(true);
    u->chkMinTrayIcon->setChecked(true);
    u->edtRecordSaveDays->setText("60");
    ok();
    // The dialog stays open and shows one critical message carrying the database's own error. All
    // four stored values are still the earlier ones, the edits stay on screen and no transaction
    // is left open. So the three writes before the failing one were undone with it.
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(msgs.shown[0].text.contains("disk says no")) << msgs.shown[0].text.toStdString();
    EXPECT_EQ(settings(), (QStringList{"0", "0", "0", "30"}));
    EXPECT_TRUE(u->chkMinTrayIcon->isChecked());
    EXPECT_FALSE(dm->UniConnection1.inTransaction());
}

TEST_F(SettingsDialog, TheToolBarAndBothMenuItemsOpenIt)
{
    auto form = std::make_unique<TFormMain>();
    TFormMain *f = form.get();
    // FormCreate blocks in the modal login, so the sign-in is queued with a zero timer and runs
    // inside that loop.
    QTimer::singleShot(0, f, [f] { signIn(f->LoginDialog(), "demo", "demo123"); });
    ASSERT_TRUE(form->FormCreate());
    dlg.reset();
    // Replaces the fixture's dialog with one owned by the main form; the test reaches it through
    // DlgSetting.
    new TDlgSetting(f);
    for (const char *action : {"N9", "S1"}) {
        bool seen = false;
        QTimer poll;
        // trigger() returns only once the modal dialog closes. This 10 ms poll, running inside
        // that loop, closes the dialog the first time it is the active modal widget and records
        // that it appeared.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget() != DlgSetting)
                return;
            poll.stop();
            seen = true;
            DlgSetting->reject();
        });
        poll.start(10);
        ctl<QAction>(form, action)->trigger();
        EXPECT_TRUE(seen) << action;
    }
}

}  // namespace

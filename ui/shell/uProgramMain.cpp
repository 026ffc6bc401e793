#include "ui/shell/uProgramMain.h"

#include "store/uDataModule.h"
#include "ui/agent/uDialogSubAccount.h"
#include "ui/customers/uDialogAdSearch.h"
#include "ui/customers/uDialogCustomerFieldDefines.h"
#include "ui/customers/uDialogCustomerInfo.h"
#include "ui/customers/uDialogImportCustomer.h"
#include "ui/kit/CommandState.h"
#include "ui/kit/Guard.h"
#include "ui/kit/UiServices.h"
#include "ui/lookup/uDialogQueryMobileCode.h"
#include "ui/notes/uDialogSmsNote.h"
#include "ui/notes/uDialogSmsNotes.h"
#include "ui/prompt/uDialogCustomPrompt.h"
#include "ui/records/uDialogQueryReport.h"
#include "ui/send/uDialogImportMobileNumber.h"
#include "ui/send/uDialogSmsVarPreview.h"
#include "ui/settings/uDialogSetting.h"
#include "ui/shell/RunningProgram.h"
#include "ui/shell/uDialogAbout.h"
#include "ui/shell/uDialogLogin.h"
#include "ui/shell/uFormMain.h"
#include "ui/shell/uFormUpdate.h"

#include <QApplication>

#include <csignal>

namespace {

int runProgram(const TProgramOptions &options)
{
    // The program ends only through the main window's close (with its confirmation and backup) or a
    // restart: a message box closed while the window hides in the tray must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    TSingleInstance instance(options.lockDir, options.exeDir);
    if (!instance.Acquire()) {
        MsgInfo(QStringLiteral("系统已运行！"));
        return 0;
    }
    SetRunningInstance(&instance);
    struct Cleanup {
        ~Cleanup() { SetRunningInstance(nullptr); }
    } cleanup;

    // Shown only while an older plain file is copied.
    TFormUpdate formUpdate;
    TDataModule1 dataModule(options.exeDir, &formUpdate);
    DataModule1 = &dataModule;
    if (!dataModule.DataModuleCreate()) {
        // The data module's text names the file and the reason. A damaged file can be put right
        // here and then from a backup, after which the program starts again, at the login.
        if (!dataModule.OpenFailedOnDamage()) {
            MsgErr(dataModule.OpenError());
            return 1;
        }
        if (!OfferRestoreAfterDamage(nullptr, dataModule.OpenError()))
            return 1;
        StartProgramAgain();
        return 0;
    }
    try {
        SetAppTitle(sysparam::AppTitle.read(dataModule));
    } catch (const db::DbError &) {
        // Costs only the title: the sign-in meets the damage and says it.
    }
    SmsInterface->setRequestPaths(RequestPathsOf(dataModule));

    int rc = 0;
    {
        TFormMain form;
        // Nothing may end the program here, before the event loop's guard, without a message: what the
        // sign-in lets through is shown, and a user who signed in still gets the window, where a
        // backup can be put back.
        bool signedIn = false;
        ::ui::runGuarded([&] { signedIn = form.FormCreate(); });
        signedIn = signedIn || ::ui::commandState().signedIn();
        // A backup was put back at the sign-in: the database is closed, the next start signs in.
        if (form.Restarting())
            signedIn = false;
        // The long-lived dialogs follow the main window, which owns them, in this order.
        if (!form.Restarting()) {
            new TDlgAbout(&form);
            new TDlgImportMobileNumber(&form);
            new TDlgQueryReport(&form);
            new TDlgSmsVarPreview(&form);
            new TDlgImportCustomer(&form);
            new TDlgCustomerFieldDefines(&form);
            new TDlgCustomerInfo(&form);
            new TDlgAdSearch(&form);
            new TDlgSmsNotes(&form);
            new TDlgSmsNote(&form);
            new TDlgCustomPrompt(&form);
            new TDlgQueryMobileCode(&form);
            new TDlgSetting(&form);
            new TDlgSubAccount(&form, &form);
        }
        if (signedIn) {
            form.show();
            rc = QApplication::exec();
        }
    }
    dataModule.DataModuleDestroy();
    return rc;
}

}  // namespace

int ProgramMain(const TProgramOptions &options)
{
    // The last net before main: an error that got this far is shown, never a silent abort.
    try {
        return runProgram(options);
    } catch (...) {
        ::ui::reportException(std::current_exception());
        return 1;
    }
}

void IgnoreFileSizeLimitSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

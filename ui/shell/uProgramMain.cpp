#include "ui/shell/uProgramMain.h"

#include "ui/agent/uDialogSubAccount.h"
#include "ui/kit/UiServices.h"
#include "ui/records/uDialogQueryReport.h"
#include "ui/customers/uDialogAdSearch.h"
#include "ui/customers/uDialogCustomerFieldDefines.h"
#include "ui/customers/uDialogCustomerInfo.h"
#include "ui/customers/uDialogImportCustomer.h"
#include "ui/notes/uDialogSmsNote.h"
#include "ui/notes/uDialogSmsNotes.h"
#include "ui/prompt/uDialogCustomPrompt.h"
#include "ui/lookup/uDialogQueryMobileCode.h"
#include "ui/settings/uDialogSetting.h"
#include "ui/shell/uDialogAbout.h"
#include "ui/shell/uDialogLogin.h"
#include "ui/send/uDialogImportMobileNumber.h"
#include "ui/send/uDialogSmsVarPreview.h"
#include "store/uDataModule.h"
#include "ui/shell/uFormMain.h"
#include "ui/shell/uFormUpdate.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
TSingleInstance *g_instance = nullptr;
QString g_appTitle = QStringLiteral("Kestrix");
}  // namespace

TSingleInstance::TSingleInstance(const QString &dir, const QString &exeDir)
{
    QString folder = dir;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    m_fileName = QDir(folder).filePath(QString::fromLatin1(kName) + QStringLiteral(".lock"));
    m_lock = std::make_unique<QLockFile>(m_fileName);
    // Only a lock whose process has ended counts as stale, however old it is.
    m_lock->setStaleLockTime(0);
    if (!exeDir.isEmpty())
        m_databaseLockName = TDataModule1::DatabaseFileIn(exeDir) + QStringLiteral(".lock");
}

TSingleInstance::~TSingleInstance()
{
    Release();
}

bool TSingleInstance::Acquire()
{
    if (m_held)
        return true;
    if (!m_lock->tryLock(0))
        return false;
    if (!lockDatabase()) {
        m_lock->unlock();
        return false;
    }
    m_held = true;
    return true;
}

bool TSingleInstance::lockDatabase()
{
    if (m_databaseLockName.isEmpty())
        return true;
    // flock belongs to the open file: it ends with the process however the process ends, and the
    // file itself stays (removing it would let two processes lock two different files).
    const int fd = ::open(QFile::encodeName(m_databaseLockName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Only another holder refuses the start: a folder where no lock can be made is the data
        // module's to report, as it cannot open the database there either.
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool taken = errno == EWOULDBLOCK;
        ::close(fd);
        return !taken;
    }
    m_databaseLockFd = fd;
    return true;
}

void TSingleInstance::Release()
{
    if (m_held) {
        if (m_databaseLockFd >= 0) {
            ::close(m_databaseLockFd);
            m_databaseLockFd = -1;
        }
        m_lock->unlock();
        m_held = false;
    }
}

void ReleaseSingleInstance()
{
    if (g_instance)
        g_instance->Release();
}

QString AppTitle()
{
    return g_appTitle;
}

void SetAppTitle(const QString &title)
{
    g_appTitle = title;
}

int ProgramMain(const TProgramOptions &options)
{
    // The program ends only through the main window's close (with its confirmation and backup) or a
    // restart: a message box closed while the window hides in the tray must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    TSingleInstance instance(options.lockDir, options.exeDir);
    if (!instance.Acquire()) {
        MsgInfo(QStringLiteral("系统已运行！"));
        return 0;
    }
    g_instance = &instance;
    struct Cleanup {
        ~Cleanup() { g_instance = nullptr; }
    } cleanup;

    // Shown only while an older plain file is copied.
    TFormUpdate formUpdate;
    TDataModule1 dataModule(options.exeDir, &formUpdate);
    DataModule1 = &dataModule;
    if (!dataModule.DataModuleCreate()) {
        // The data module's text names the file and the reason.
        MsgErr(dataModule.OpenError());
        return 1;
    }
    SetAppTitle(sysparam::AppTitle.read(dataModule));
    SmsInterface->setRequestPaths(RequestPathsOf(dataModule));

    int rc = 0;
    {
        TFormMain form;
        const bool signedIn = form.FormCreate();
        // The long-lived dialogs follow the main window, which owns them, in this order.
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
        if (signedIn) {
            form.show();
            rc = QApplication::exec();
        }
    }
    dataModule.DataModuleDestroy();
    return rc;
}

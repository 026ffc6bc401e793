#include "ui/shell/RunningProgram.h"

#include "store/Common.h"
#include "store/uDataModule.h"
#include "ui/kit/UiServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

void SetRunningInstance(TSingleInstance *instance)
{
    g_instance = instance;
}

void ReleaseSingleInstance()
{
    if (g_instance)
        g_instance->Release();
}

::ui::FileDialogRequest DatabaseFileDialog(const QString &title, const QString &fileName)
{
    ::ui::FileDialogRequest r;
    r.title = title;
    r.directory = DataModule1->DatabaseBackupDir();
    r.fileName = fileName;
    r.filter = QStringLiteral("数据库文件(*.db)");
    r.defaultSuffix = QStringLiteral("db");
    return r;
}

bool RestoreDatabaseFromBackup(QWidget *parent, const QString &proposed)
{
    const QString file = ::ui::fileDialogs().getOpenFileName(
        parent, DatabaseFileDialog(QStringLiteral("选择备份的数据库..."),
                                   proposed.isEmpty() ? QString() : QFileInfo(proposed).fileName()));
    if (file.isEmpty())
        return false;
    if (SameFile(file, DataModule1->DatabaseFile())) {
        MsgInfo(QStringLiteral("选择的是当前正在使用的数据库，无需恢复！"));
        return false;
    }
    if (!DataModule1->TryNewDatabase(file)) {
        MsgInfo(QStringLiteral("无法打开选择的数据库！"));
        return false;
    }
    if (!MsgConf(QStringLiteral("确认要恢复到数据库<") + QFileInfo(file).fileName() + QStringLiteral(">？")))
        return false;
    // Without a copy of the current database there is no way back: stop with nothing changed.
    if (!DataModule1->BackupDatabase(QString())) {
        MsgErr(QStringLiteral("无法备份当前数据库，恢复已取消！>>") + DataModule1->LastFileError());
        return false;
    }
    // A start that could not open the file has no connection to take up again.
    const bool wasOpen = DataModule1->UniConnection1.connected();
    DataModule1->UniQuery1.close();
    DataModule1->UniQuery2.close();
    DataModule1->UniConnection1.close();
    if (!DataModule1->RestoreDatabase(file)) {
        MsgInfo(QStringLiteral("无法替换当前数据库，恢复失败！>>") + DataModule1->LastFileError());
        // The file was not replaced: go on working with it.
        if (wasOpen && !DataModule1->ReopenDatabase())
            MsgErr(DataModule1->OpenError());
        return false;
    }
    MsgInfo(QStringLiteral("数据库已恢复，请重新登录系统！"));
    return true;
}

bool OfferRestoreAfterDamage(QWidget *parent, const QString &failure)
{
    const QString newest = DataModule1->NewestBackup();
    const QString offer =
        newest.isEmpty()
            ? QStringLiteral("是否现在选择一个备份恢复数据库？")
            : QStringLiteral("是否现在用备份恢复数据库？（最新的备份：%1）").arg(QFileInfo(newest).fileName());
    if (!MsgConf(failure + QStringLiteral("\r\n\r\n") + offer))
        return false;
    return RestoreDatabaseFromBackup(parent, newest);
}

void StartProgramAgain()
{
    ReleaseSingleInstance();
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    ::ui::desktop().startProgramAgain(args);
}

QString AppTitle()
{
    return g_appTitle;
}

void SetAppTitle(const QString &title)
{
    g_appTitle = title;
}

#include "ui/shell/RunningProgram.h"

#include "store/uDataModule.h"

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

void SetRunningInstance(TSingleInstance *instance)
{
    g_instance = instance;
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

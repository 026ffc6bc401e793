/*
 * Maps an errno to a short reason for the user, and writes files whole through a temporary
 * sibling. AtomicFile is used in order: open() creates a uniquely named sibling, write() fills it,
 * and commit() syncs it, closes it and renames it over the target. Each failing step records errno
 * through fail(), and errorReason() later reads that value. The destructor removes a sibling that
 * was never committed.
 */
#include "platform/FileWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

// Values whose remedy is the same share one text. An unlisted value gets its number and the C
// library's message, and 0 means no errno was recorded.
QString errorReason(int errnum)
{
    switch (errnum) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // past the size a file may grow to: the same outcome for the user
        return QStringLiteral("磁盘空间不足");
    case EROFS:
        return QStringLiteral("文件系统只读");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限");
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一项不是文件夹");
    case EISDIR:
        return QStringLiteral("目标是一个文件夹");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case EIO:
        return QStringLiteral("磁盘读写错误");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件太多");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("文件正被使用");
    case ENOMEM:
        return QStringLiteral("内存不足");
    case ELOOP:
        return QStringLiteral("路径中的链接过多");
    case 0:
        return QStringLiteral("未知错误");
    default:
        return QStringLiteral("系统错误%1（%2）").arg(errnum).arg(QString::fromLocal8Bit(std::strerror(errnum)));
    }
}

// The link is resolved once, so the temporary file sits beside the file the link names, and the
// rename replaces that file rather than the link.
AtomicFile::AtomicFile(const QString &target)
{
    const QFileInfo info(target);
    m_target = info.isSymLink() ? info.symLinkTarget() : target;
}

AtomicFile::~AtomicFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed && !m_name.isEmpty())
        ::unlink(QFile::encodeName(m_name).constData());
}

bool AtomicFile::fail()
{
    m_errno = errno;
    return false;
}

bool AtomicFile::open()
{
    // O_EXCL fails with EEXIST when the random name is taken, so another name is tried. Any other
    // error, or EEXIST on the 17th try, gives up.
    for (int attempt = 0; m_fd < 0; ++attempt) {
        m_name =
            m_target + QStringLiteral(".tmp%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        m_fd = ::open(QFile::encodeName(m_name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && (errno != EEXIST || attempt >= 16)) {
            m_name.clear();
            return fail();
        }
    }
    // A file that is replaced keeps its permissions.
    struct stat st;
    // A new target keeps 0666 less the umask; the mask 07777 copies the permission and set-id
    // bits, not the file type.
    if (::stat(QFile::encodeName(m_target).constData(), &st) == 0)
        ::fchmod(m_fd, st.st_mode & 07777);
    return true;
}

bool AtomicFile::write(const char *p, qint64 left)
{
    // write() may take fewer bytes than asked, so the loop advances by what it took. EINTR retries
    // the same chunk, and a zero-byte write counts as ENOSPC.
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return fail();
        }
        p += n;
        left -= n;
    }
    return true;
}

bool AtomicFile::sync()
{
    // A full disk may only show when the pages reach it.
    return ::fsync(m_fd) == 0 || fail();
}

qint64 AtomicFile::size() const
{
    struct stat st;
    return ::fstat(m_fd, &st) == 0 ? qint64(st.st_size) : -1;
}

// Syncing before the rename means the target name never points at unwritten pages. m_fd is cleared
// before close, so the destructor never closes it a second time, even when close fails.
bool AtomicFile::commit()
{
    if (m_fd < 0) {
        errno = EBADF;
        return fail();
    }
    if (!sync())
        return false;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail();
    if (::rename(QFile::encodeName(m_name).constData(), QFile::encodeName(m_target).constData()) != 0)
        return fail();
    m_committed = true;
    // The rename itself reaches the disk with its folder.
    const int dir =
        ::open(QFile::encodeName(QFileInfo(m_target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

QString saveWhole(const QString &path, const QByteArray &bytes)
{
    AtomicFile out(path);
    if (out.open() && out.write(bytes) && out.commit())
        return QString();
    return out.errorReason();
}

}  // namespace fileio

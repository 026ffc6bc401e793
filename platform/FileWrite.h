// Writing files whole, and the reason of a failed file operation in the user's words.
#pragma once

#include <QByteArray>
#include <QString>

namespace fileio {

// Why a file operation failed, by its errno: "磁盘空间不足", "文件系统只读", "没有权限", …
QString errorReason(int errnum);

// A file written beside target that takes target's place only when it is whole: every byte
// written, synced to the disk, then renamed over it. Until then target stays as it was, and a file
// not committed is removed, so no cut file is left under any name. Its name is target's name,
// ".tmp" and 8 hex digits. A symbolic link keeps pointing where it did: the file it names is
// replaced. Every failure leaves its errno in error().
class AtomicFile {
public:
    explicit AtomicFile(const QString &target);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    bool open();
    // Writes all of data; a write that stops short is a failure, never a smaller file.
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &data) { return write(data.constData(), data.size()); }
    bool sync();
    // The size written so far, -1 when it cannot be read.
    qint64 size() const;
    QString fileName() const { return m_name; }
    // Syncs and closes the file and renames it over target.
    bool commit();

    int error() const { return m_errno; }
    QString errorReason() const { return fileio::errorReason(m_errno); }

private:
    bool fail();
    QString m_target;
    QString m_name;
    int m_fd = -1;
    int m_errno = 0;
    bool m_committed = false;
};

// Writes bytes as the file path, whole or not at all: the empty text on success, else the reason.
QString saveWhole(const QString &path, const QByteArray &bytes);

}  // namespace fileio

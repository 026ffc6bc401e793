// Runs work in a child process whose files cannot grow past a limit: a disk that fills there.
// A write past the limit fails with EFBIG (SIGXFSZ ignored), as a full disk fails with ENOSPC.
#pragma once

#include <QByteArray>
#include <QString>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct ChildResult {
    bool ok = false;
    QString text;  // what work said
};

inline ChildResult onDiskFullAt(rlim_t limit, const std::function<bool(QString &text)> &work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {false, "no pipe"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        QString text;
        const bool ok = work(text);
        const QByteArray out = (ok ? QByteArray("1") : QByteArray("0")) + text.toUtf8();
        [[maybe_unused]] const ssize_t n = ::write(fds[1], out.constData(), size_t(out.size()));
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray got;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        got.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (got.isEmpty())
        return {false, QStringLiteral("child ended without an answer, status %1").arg(status)};
    return {got.at(0) == '1', QString::fromUtf8(got.mid(1))};
}

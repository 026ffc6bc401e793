// The growth of a process's peak memory over a stretch of work, from /proc: the peak is reset to
// the current size first (Linux's clear_refs), so what the process held before does not count.
#pragma once

#include <QByteArray>
#include <QFile>

namespace peakmem {

// Under AddressSanitizer the peak counts the freed blocks it holds back and its own shadow memory,
// so a measure there says nothing about the program's own memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMeasurable = false;
#else
constexpr bool kMeasurable = true;
#endif
#else
constexpr bool kMeasurable = true;
#endif

// Kilobytes of a field of /proc/self/status ("VmHWM", "VmRSS"); 0 when unknown.
inline qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Starts a measure; false when the peak cannot be reset or means nothing here.
inline bool reset()
{
    if (!kMeasurable)
        return false;
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

class Measure {
public:
    Measure() : m_ok(reset()), m_start(statusKb("VmRSS")) {}
    bool ok() const { return m_ok; }
    // Megabytes the peak rose above the size at the start.
    double growthMb() const { return double(statusKb("VmHWM") - m_start) / 1024.0; }

private:
    bool m_ok;
    qint64 m_start;
};

}  // namespace peakmem

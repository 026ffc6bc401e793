/*
 * Reads the time through a replaceable function, falling back to the system clock when none is
 * set, and writes dates and times in fixed patterns. An invalid value gives empty text. One mutex
 * guards the clock.
 */
#include "platform/Clock.h"

#include <QMutex>

namespace sysclock {

namespace {
QMutex g_mutex;
std::function<QDateTime()> g_clock;
}  // namespace

QDateTime now()
{
    QMutexLocker lock(&g_mutex);
    // The lock is held while the replacement clock runs, so that function must not call now or
    // setClock itself.
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

QDate today()
{
    // Built on now, so a replaced clock also sets today's date.
    return now().date();
}

void setClock(std::function<QDateTime()> clock)
{
    QMutexLocker lock(&g_mutex);
    g_clock = std::move(clock);
}

QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString timeText(const QTime &t)
{
    return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : QString();
}

QString dateTimeText(const QDateTime &dt)
{
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString nowText()
{
    return dateTimeText(now());
}

}  // namespace sysclock

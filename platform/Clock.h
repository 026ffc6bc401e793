// The program's clock and its one way of writing dates and times as text.
// Tests replace the clock so that nothing depends on the real time.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace sysclock {

QDateTime now();
QDate today();
// Replaces the clock; an empty function restores the real one.
void setClock(std::function<QDateTime()> clock);

// Fixed forms, whatever the locale: "yyyy-MM-dd", "HH:mm:ss" and the two together.
QString dateText(const QDate &d);
QString timeText(const QTime &t);
QString dateTimeText(const QDateTime &dt);
QString nowText();  // dateTimeText(now())

}  // namespace sysclock

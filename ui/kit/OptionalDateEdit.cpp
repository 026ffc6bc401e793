#include "ui/kit/OptionalDateEdit.h"

#include "platform/Clock.h"
#include "store/Common.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

// The value that stands for "no date": the input's lowest date, below any date a customer has
// (birthdays before 1900 are real).
const QDate kNoDate(100, 1, 1);

// How older files wrote "no date".
const QDate kLegacyNoDate(1899, 12, 30);

}  // namespace

TOptionalDateEdit::TOptionalDateEdit(QWidget *parent) : TDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setCalendarPopup(true);
    setMinimumDate(kNoDate);
    setSpecialValueText(QStringLiteral(" "));
    clearDate();
}

bool TOptionalDateEdit::isEmpty() const
{
    return date() <= kNoDate;
}

void TOptionalDateEdit::clearDate()
{
    m_storedText.clear();
    setDate(kNoDate);
    m_storedDate = date();
}

QString TOptionalDateEdit::dateText() const
{
    if (date() == m_storedDate)
        return m_storedText;
    return isEmpty() ? QString() : date().toString(QStringLiteral("yyyy-MM-dd"));
}

void TOptionalDateEdit::setDateText(const QString &text)
{
    const QDateTime dt = StringToDateTime(text.trimmed());
    const bool noDate = text.trimmed().isEmpty() || (dt.isValid() && dt.date() == kLegacyNoDate);
    clearDate();
    if (dt.isValid() && !noDate && dt.date() > kNoDate)
        setDate(dt.date());
    m_storedDate = date();
    if (!noDate)
        m_storedText = text;
}

void TOptionalDateEdit::keyPressEvent(QKeyEvent *event)
{
    // Delete or backspace over the whole text empties it. Only a digit starts a date in an empty
    // box: Tab, Esc and Enter carry text too and must leave it empty. The digit types over the
    // whole text from today, so a whole date typed is the date it holds.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        (isEmpty() || lineEdit()->selectedText() == lineEdit()->text())) {
        clearDate();
        return;
    }
    const QString text = event->text();
    if (isEmpty() && text.size() == 1 && text.at(0).isDigit()) {
        setDate(sysclock::today());
        selectAll();
    } else if (isEmpty() && !text.isEmpty() && text.at(0).isPrint()) {
        return;  // a letter or a separator would stand beside the blank that means "no date"
    }
    TDateEdit::keyPressEvent(event);
}

void TOptionalDateEdit::stepBy(int steps)
{
    // Up, down or the wheel in an empty box start from today, not from the stand-in for "no date".
    if (isEmpty()) {
        setDate(sysclock::today());
        return;
    }
    TDateEdit::stepBy(steps);
}

void TOptionalDateEdit::mousePressEvent(QMouseEvent *event)
{
    // The calendar of an empty box opens on today without choosing it: only a day clicked or
    // taken with Enter is picked, and Esc leaves the box empty.
    const bool empty = isEmpty();
    TDateEdit::mousePressEvent(event);
    QCalendarWidget *calendar = calendarWidget();
    if (empty && calendar && calendar->isVisible()) {
        const QSignalBlocker quiet(calendar);
        calendar->setSelectedDate(sysclock::today());
    }
}

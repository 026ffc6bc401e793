#include "ui/kit/OptionalDateEdit.h"

#include "platform/Clock.h"
#include "store/Common.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>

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
    // Delete or backspace over the whole text empties it; typing into an empty input starts from
    // today with the whole text typed over, so a whole date typed is the date it holds.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        (isEmpty() || lineEdit()->selectedText() == lineEdit()->text())) {
        clearDate();
        return;
    }
    if (isEmpty() && !event->text().isEmpty()) {
        setDate(sysclock::today());
        selectAll();
    }
    TDateEdit::keyPressEvent(event);
}

void TOptionalDateEdit::mousePressEvent(QMouseEvent *event)
{
    // The calendar opens on today, not on the stand-in for "no date".
    if (isEmpty())
        calendarWidget()->setSelectedDate(sysclock::today());
    TDateEdit::mousePressEvent(event);
}

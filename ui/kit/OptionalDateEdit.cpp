#include "ui/kit/OptionalDateEdit.h"

#include "platform/Clock.h"
#include "store/Common.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// The value that stands for "no date": below any date a customer has.
const QDate kNoDate(1900, 1, 1);

}  // namespace

TOptionalDateEdit::TOptionalDateEdit(QWidget *parent) : QDateEdit(parent)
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
    setDate(kNoDate);
}

QString TOptionalDateEdit::dateText() const
{
    return isEmpty() ? QString() : date().toString(QStringLiteral("yyyy-MM-dd"));
}

void TOptionalDateEdit::setDateText(const QString &text)
{
    const QDateTime dt = StringToDateTime(text.trimmed());
    if (!dt.isValid() || dt.date() <= kNoDate)
        clearDate();
    else
        setDate(dt.date());
}

void TOptionalDateEdit::keyPressEvent(QKeyEvent *event)
{
    // Delete or backspace over the whole text empties it; typing into an empty input starts from today.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        (isEmpty() || lineEdit()->selectedText() == lineEdit()->text())) {
        clearDate();
        return;
    }
    if (isEmpty() && !event->text().isEmpty())
        setDate(sysclock::today());
    QDateEdit::keyPressEvent(event);
}

void TOptionalDateEdit::mousePressEvent(QMouseEvent *event)
{
    // The calendar opens on today, not on the stand-in for "no date".
    if (isEmpty())
        calendarWidget()->setSelectedDate(sysclock::today());
    QDateEdit::mousePressEvent(event);
}

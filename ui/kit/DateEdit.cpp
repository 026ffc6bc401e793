#include "ui/kit/DateEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

bool isSeparator(const QString &text)
{
    return text == QLatin1String("-") || text == QLatin1String("/") || text == QLatin1String(".");
}

bool isDigit(const QString &text)
{
    return text.size() == 1 && text.at(0).isDigit();
}

// A day the month of the box's year and month does not have. The date held has the year and
// month typed so far; reading the sections' text would make Qt parse the text half typed.
bool missingDay(const QDateTimeEdit *edit, int day)
{
    return day > edit->date().daysInMonth();
}

}  // namespace

TDateTyping::Step TDateTyping::before(QDateTimeEdit *edit, QKeyEvent *event)
{
    const QString text = event->text();
    if (isSeparator(text) && m_advanced) {
        m_advanced = false;
        return Step::Swallow;
    }
    m_advanced = false;
    if (!isDigit(text)) {
        m_day.clear();
        if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
            unmark(edit);
        return Step::Other;
    }
    QLineEdit *line = edit->findChild<QLineEdit *>();
    if (!line)
        return Step::Digit;
    // Typed over the whole text or in front of it, the first digit is the year's.
    const bool whole = line->hasSelectedText() && line->selectedText() == line->text();
    const bool inFront = !line->hasSelectedText() && line->cursorPosition() == 0;
    if (whole || inFront) {
        const QDateTimeEdit::Section first = edit->sectionAt(0);
        edit->setCurrentSection(first);
        edit->setSelectedSection(first);
    }
    if (edit->currentSection() != QDateTimeEdit::DaySection) {
        m_day.clear();
    } else {
        // Qt makes 2023-02-29 the 28th and 2023-02-31 the 3rd: the digit that gives a day the
        // month does not have is refused, and the box says why.
        const bool fresh = line->hasSelectedText() || m_day.size() >= 2;
        const QString day = fresh ? text : m_day + text;
        if (missingDay(edit, day.toInt())) {
            const QDate held = edit->date();
            mark(edit, QStringLiteral("%1-%2-%3")
                           .arg(held.year(), 4, 10, QLatin1Char('0'))
                           .arg(held.month(), 2, 10, QLatin1Char('0'))
                           .arg(day));
            return Step::Swallow;
        }
        m_day = day;
    }
    unmark(edit);
    return Step::Digit;
}

std::optional<bool> TDateTyping::tabDirection(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return std::nullopt;
    const auto *key = static_cast<const QKeyEvent *>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return std::nullopt;
    if (key->key() == Qt::Key_Backtab)
        return false;
    if (key->key() == Qt::Key_Tab)
        return !(key->modifiers() & Qt::ShiftModifier);
    return std::nullopt;
}

void TDateTyping::after(QDateTimeEdit *edit, Step step, QDateTimeEdit::Section before)
{
    m_advanced = step == Step::Digit && edit->currentSection() != before;
}

void TDateTyping::mark(QDateTimeEdit *edit, const QString &typed)
{
    QApplication::beep();
    edit->setProperty("refusedDate", typed);
    edit->setToolTip(QStringLiteral("无效日期：") + typed);
    if (QLineEdit *line = edit->findChild<QLineEdit *>())
        line->setStyleSheet(QStringLiteral("QLineEdit { color: #c00000; background: #ffe4e4; }"));
}

void TDateTyping::dateChanged(QDateTimeEdit *edit)
{
    // Set from code or from the calendar; the box takes in a refused text on leaving, which
    // keeps its mark.
    if (!edit->hasFocus() && !m_leaving)
        unmark(edit);
}

void TDateTyping::unmark(QDateTimeEdit *edit)
{
    if (edit->property("refusedDate").toString().isEmpty())
        return;
    edit->setProperty("refusedDate", QString());
    edit->setToolTip(QString());
    if (QLineEdit *line = edit->findChild<QLineEdit *>())
        line->setStyleSheet(QString());
}

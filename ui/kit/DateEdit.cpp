#include "ui/kit/DateEdit.h"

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

}  // namespace

TDateTyping::Step TDateTyping::before(QDateTimeEdit *edit, QKeyEvent *event)
{
    const QString text = event->text();
    if (isSeparator(text) && m_advanced) {
        m_advanced = false;
        return Step::Swallow;
    }
    m_advanced = false;
    if (!isDigit(text))
        return Step::Other;
    const QLineEdit *line = edit->findChild<QLineEdit *>();
    // Typed over the whole text or in front of it, the first digit is the year's.
    const bool whole = line && line->hasSelectedText() && line->selectedText() == line->text();
    const bool inFront = line && !line->hasSelectedText() && line->cursorPosition() == 0;
    if (whole || inFront) {
        const QDateTimeEdit::Section first = edit->sectionAt(0);
        edit->setCurrentSection(first);
        edit->setSelectedSection(first);
    }
    return Step::Digit;
}

void TDateTyping::after(QDateTimeEdit *edit, Step step, QDateTimeEdit::Section before)
{
    m_advanced = step == Step::Digit && edit->currentSection() != before;
}

TDateEdit::TDateEdit(QWidget *parent) : QDateEdit(parent) {}

void TDateEdit::keyPressEvent(QKeyEvent *event)
{
    m_typing.keyPress(this, event, [this](QKeyEvent *e) { QDateEdit::keyPressEvent(e); });
}

void TDateEdit::focusInEvent(QFocusEvent *event)
{
    m_typing = {};
    QDateEdit::focusInEvent(event);
}

TDateTimeEdit::TDateTimeEdit(QWidget *parent) : QDateTimeEdit(parent) {}

void TDateTimeEdit::keyPressEvent(QKeyEvent *event)
{
    m_typing.keyPress(this, event, [this](QKeyEvent *e) { QDateTimeEdit::keyPressEvent(e); });
}

void TDateTimeEdit::focusInEvent(QFocusEvent *event)
{
    m_typing = {};
    QDateTimeEdit::focusInEvent(event);
}

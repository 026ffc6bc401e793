// The date boxes of the windows. Qt's own box takes typed digits section by section and, after a
// year's fourth digit has moved it on to the month, takes the "-" typed next as a jump to the day:
// "1895-05-05" typed gave 1895-12-05, and typed over a selected text the year did not take at all.
// These boxes give the date typed.
#pragma once

#include <QDateEdit>
#include <QDateTimeEdit>

class QKeyEvent;

// The typing rules both boxes share.
class TDateTyping {
public:
    // Runs event through base (the box's own key handling) so that a whole date typed gives that
    // date: typing over the whole text, or in front of it, starts at the year; a separator right after a section
    // that filled itself up is the separator already passed, not a jump over the next section.
    template <class Base>
    void keyPress(QDateTimeEdit *edit, QKeyEvent *event, Base base)
    {
        const Step step = before(edit, event);
        if (step == Step::Swallow)
            return;
        const QDateTimeEdit::Section section = edit->currentSection();
        base(event);
        after(edit, step, section);
    }

private:
    enum class Step { Other, Digit, Swallow };
    Step before(QDateTimeEdit *edit, QKeyEvent *event);
    void after(QDateTimeEdit *edit, Step step, QDateTimeEdit::Section before);

    bool m_advanced = false;  // the last digit moved the box on to the next section
};

class TDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit TDateEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    TDateTyping m_typing;
};

class TDateTimeEdit : public QDateTimeEdit {
    Q_OBJECT
public:
    explicit TDateTimeEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    TDateTyping m_typing;
};

// The date boxes of the windows. Qt's own box takes typed digits section by section and, after a
// year's fourth digit has moved it on to the month, takes the "-" typed next as a jump to the day:
// "1895-05-05" typed gave 1895-12-05, and typed over a selected text the year did not take at all.
// It also walks its sections with Tab, so that leaving it took a press per section, and it turns a
// day the month does not have into another date without a word. These boxes give the date typed,
// refuse a day that does not exist, and are left with one Tab or Shift+Tab; the arrow keys, typing
// and the mouse reach the sections. The time boxes are left with one Tab as well.
#pragma once

#include <QDateEdit>
#include <QDateTimeEdit>
#include <QTimeEdit>

#include <optional>

class QFocusEvent;
class QKeyEvent;

// The typing rules both boxes share.
class TDateTyping {
public:
    // Runs event through base (the box's own key handling) so that a whole date typed gives that
    // date: typing over the whole text, or in front of it, starts at the year; a separator right after a section
    // that filled itself up is the separator already passed, not a jump over the next section. A digit
    // that would give a day the month does not have is not taken, and the box is marked until a
    // key is taken again or the date is set otherwise.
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
    // forward for a Tab, false for Shift+Tab: the keys that leave the box; nothing for other events.
    static std::optional<bool> tabDirection(const QEvent *event);
    // The date changed: a mark goes unless the change is the box taking in what was typed.
    void dateChanged(QDateTimeEdit *edit);
    // Runs base, the box's own handling of losing the focus.
    template <class Base>
    void leave(Base base)
    {
        m_leaving = true;
        base();
        m_leaving = false;
    }

private:
    enum class Step { Other, Digit, Swallow };
    Step before(QDateTimeEdit *edit, QKeyEvent *event);
    void after(QDateTimeEdit *edit, Step step, QDateTimeEdit::Section before);
    static void mark(QDateTimeEdit *edit, const QString &typed);
    static void unmark(QDateTimeEdit *edit);

    bool m_advanced = false;  // the last digit moved the box on to the next section
    bool m_leaving = false;   // the box is losing the focus
    QString m_day;            // the digits typed into the day section so far
};

// A date or time box that Tab and Shift+Tab leave in one press: Qt's box would walk its sections
// first.
template <class Box>
class TLeftOnTab : public Box {
public:
    using Box::Box;

protected:
    bool event(QEvent *event) override
    {
        if (const std::optional<bool> forward = TDateTyping::tabDirection(event)) {
            QWidget::focusNextPrevChild(*forward);
            return true;
        }
        return Box::event(event);
    }
};

// A box that takes a whole typed date and refuses a day that does not exist (TDateTyping).
template <class Box>
class TTypedDate : public TLeftOnTab<Box> {
public:
    explicit TTypedDate(QWidget *parent = nullptr) : TLeftOnTab<Box>(parent)
    {
        QObject::connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] { m_typing.dateChanged(this); });
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        m_typing.keyPress(this, event, [this](QKeyEvent *e) { Box::keyPressEvent(e); });
    }
    void focusInEvent(QFocusEvent *event) override
    {
        m_typing = {};
        Box::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        m_typing.leave([&] { Box::focusOutEvent(event); });
    }

private:
    TDateTyping m_typing;
};

class TDateEdit : public TTypedDate<QDateEdit> {
    Q_OBJECT
public:
    using TTypedDate::TTypedDate;
};

class TDateTimeEdit : public TTypedDate<QDateTimeEdit> {
    Q_OBJECT
public:
    using TTypedDate::TTypedDate;
};

class TTimeEdit : public TLeftOnTab<QTimeEdit> {
    Q_OBJECT
public:
    using TLeftOnTab::TLeftOnTab;
};

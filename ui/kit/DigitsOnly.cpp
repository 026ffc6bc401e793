/*
 * Restricts a line edit to a set of characters through two objects owned by the edit. A key filter
 * stops typed characters outside the set and replaces a paste with the filtered clipboard text. A
 * validator strips disallowed characters from text that arrives any other way. allowDigitsOnly
 * passes each character through NumberKeyFilter, which may change it or make it null, and accepts
 * it when the result is a digit or the original character is in extra.
 */
#include "ui/kit/DigitsOnly.h"

#include "store/Common.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

#include <functional>

namespace ui {

namespace {

using Allowed = std::function<bool(QChar)>;

QString keepAllowed(const QString &text, const Allowed &allowed)
{
    QString out;
    for (QChar c : text)
        if (allowed(c))
            out.append(c);
    return out;
}

// Whatever reaches the text by other ways than a key press (the context menu's paste, dropping,
// an input method) loses the characters that do not belong.
class DigitsValidator : public QValidator {
public:
    DigitsValidator(const Allowed &allowed, QObject *parent) : QValidator(parent), m_allowed(allowed) {}

    // Always answers Acceptable after removing disallowed characters, and pos counts only the kept
    // characters before it. For example, "1a23" with pos 3 becomes "123" with pos 2.
    State validate(QString &input, int &pos) const override
    {
        QString kept;
        int keptPos = 0;
        for (int i = 0; i < input.size(); ++i) {
            if (!m_allowed(input.at(i)))
                continue;
            kept.append(input.at(i));
            if (i < pos)
                ++keptPos;
        }
        input = kept;
        pos = keptPos;
        return Acceptable;
    }

private:
    Allowed m_allowed;
};

class DigitsKeyFilter : public QObject {
public:
    DigitsKeyFilter(const Allowed &allowed, QLineEdit *edit) : QObject(edit), m_edit(edit), m_allowed(allowed) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_edit || event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // The paste is done here instead of by the edit. The key is eaten whether or not the edit
        // is read-only, so a read-only edit gets nothing.
        if (key->matches(QKeySequence::Paste)) {
            // Filtered before the length limit cuts it, so "138-0013-8000" gives all eleven digits.
            if (!m_edit->isReadOnly())
                m_edit->insert(keepAllowed(QApplication::clipboard()->text(), m_allowed));
            return true;
        }
        // Other shortcuts, such as copy, undo and select all, pass untouched before the text test.
        if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            return false;
        // Stops the key when any printable character of its text is outside the set. Keys with no
        // printable text, such as the arrows, Tab and Backspace, go on.
        for (QChar c : key->text())
            if (c.isPrint() && !m_allowed(c))
                return true;
        return false;
    }

private:
    QLineEdit *m_edit;
    Allowed m_allowed;
};

}  // namespace

// Both objects take the edit as parent, so they are deleted with it.
void allowCharacters(QLineEdit *edit, const std::function<bool(QChar)> &allowed)
{
    edit->setValidator(new DigitsValidator(allowed, edit));
    edit->installEventFilter(new DigitsKeyFilter(allowed, edit));
}

void allowDigitsOnly(QLineEdit *edit, const QString &extra)
{
    allowCharacters(edit, [extra](QChar c) {
        // The test works on a copy, so the character the edit receives is not altered, and extra
        // is matched against the original character.
        QChar key = c;
        NumberKeyFilter(key);
        return (!key.isNull() && key.isDigit()) || extra.contains(c);
    });
}

}  // namespace ui

#include "ui/kit/DigitsOnly.h"

#include "store/Common.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

namespace ui {

namespace {

bool allowed(QChar c, const QString &extra)
{
    QChar key = c;
    NumberKeyFilter(key);
    return (!key.isNull() && key.isDigit()) || extra.contains(c);
}

QString keepAllowed(const QString &text, const QString &extra)
{
    QString out;
    for (QChar c : text)
        if (allowed(c, extra))
            out.append(c);
    return out;
}

// Whatever reaches the text by other ways than a key press (the context menu's paste, dropping,
// an input method) loses the characters that do not belong.
class DigitsValidator : public QValidator {
public:
    DigitsValidator(const QString &extra, QObject *parent) : QValidator(parent), m_extra(extra) {}

    State validate(QString &input, int &pos) const override
    {
        QString kept;
        int keptPos = 0;
        for (int i = 0; i < input.size(); ++i) {
            if (!allowed(input.at(i), m_extra))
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
    QString m_extra;
};

class DigitsKeyFilter : public QObject {
public:
    DigitsKeyFilter(const QString &extra, QLineEdit *edit) : QObject(edit), m_edit(edit), m_extra(extra) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_edit || event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Paste)) {
            // Filtered before the length limit cuts it, so "138-0013-8000" gives all eleven digits.
            if (!m_edit->isReadOnly())
                m_edit->insert(keepAllowed(QApplication::clipboard()->text(), m_extra));
            return true;
        }
        if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            return false;
        for (QChar c : key->text())
            if (c.isPrint() && !allowed(c, m_extra))
                return true;
        return false;
    }

private:
    QLineEdit *m_edit;
    QString m_extra;
};

}  // namespace

void allowDigitsOnly(QLineEdit *edit, const QString &extra)
{
    edit->setValidator(new DigitsValidator(extra, edit));
    edit->installEventFilter(new DigitsKeyFilter(extra, edit));
}

}  // namespace ui

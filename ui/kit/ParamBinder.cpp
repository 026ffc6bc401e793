/*
 * Walks the given panels' child widgets recursively and pairs each control of a bindable kind with
 * a key taken from its object name and a default. The pairs are kept in walk order. load pushes
 * one read value into each control through setValue; values collects each control's text through
 * valueOf. setValue and valueOf must agree on the string form of each kind, so that a saved value
 * reads back into the same state.
 */
#include "ui/kit/ParamBinder.h"

#include "store/Common.h"
#include "store/SystemParams.h"
#include "store/uDataModule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>

#include <stdexcept>

namespace {

bool isBindable(const QWidget *w)
{
    // QDateEdit and QTimeEdit derive from QDateTimeEdit, so they count as bindable too.
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
           qobject_cast<const QTextEdit *>(w) || qobject_cast<const QCheckBox *>(w) ||
           qobject_cast<const QRadioButton *>(w) || qobject_cast<const QSpinBox *>(w) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QDateTimeEdit *>(w);
}

const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

void setValue(QWidget *w, const QString &value)
{
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        e->setText(value);
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(w)) {
        m->setPlainText(value);
    } else if (auto *t = qobject_cast<QTextEdit *>(w)) {
        t->setPlainText(value);
    } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        // QAbstractButton covers both check boxes and radio buttons; any text other than "1", such
        // as "true" or "", unchecks.
        b->setChecked(value == QLatin1String("1"));
    } else if (auto *s = qobject_cast<QSpinBox *>(w)) {
        bool ok = false;
        const int v = value.trimmed().toInt(&ok);
        if (ok)
            s->setValue(v);
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        bool ok = false;
        const int v = value.trimmed().toInt(&ok);
        // -1 is accepted and clears the selection, matching what valueOf writes for a box with no
        // current item; an index past the end is ignored.
        if (ok && v >= -1 && v < c->count())
            c->setCurrentIndex(v);
    } else if (auto *d = qobject_cast<QDateTimeEdit *>(w)) {
        // An empty value keeps the control's own date instead of making it invalid.
        if (!value.isEmpty()) {
            const QDateTime dt = StringToDateTime(value);
            if (dt.isValid())
                d->setDateTime(dt);
        }
    }
}

QString valueOf(const QWidget *w)
{
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    if (auto *m = qobject_cast<const QPlainTextEdit *>(w))
        return m->toPlainText();
    if (auto *t = qobject_cast<const QTextEdit *>(w))
        return t->toPlainText();
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto *s = qobject_cast<const QSpinBox *>(w))
        return QString::number(s->value());
    if (auto *c = qobject_cast<const QComboBox *>(w))
        return QString::number(c->currentIndex());
    if (auto *d = qobject_cast<const QDateTimeEdit *>(w))
        return d->dateTime().toString(kDateTimeFormat);
    return {};
}

// What the control shows when nothing is stored: its own proposal (the tag) when it has one, else
// the parameter's default.
QString defaultOf(const QWidget *w, const QString &key)
{
    // A spin box with tag 30 defaults to "30"; a tag of 0, or one that is not a number, falls
    // through to the parameter's default.
    if (const int tag = w->property("tag").toInt(); tag > 0)
        return QString::number(tag);
    const sysparam::TSystemParam *param = sysparam::Find(key);
    return param ? param->defaultText() : QString();
}

}  // namespace

TParamBinder::TParamBinder(const QList<QWidget *> &panels)
{
    for (QWidget *panel : panels)
        if (panel)
            collect(panel);
}

void TParamBinder::collect(QWidget *parent)
{
    for (QObject *o : parent->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w)
            continue;
        // A bound control's own parts (a spin box's line edit) are not settings of their own.
        if (!isBindable(w)) {
            // The recursion stops at bindable controls, so their inner parts are never bound.
            collect(w);
            continue;
        }
        // mid(3) drops three characters without checking them: "chkMinTrayIcon" gives
        // "MinTrayIcon", and a name of three letters or fewer gives an empty key, which is
        // skipped.
        const QString key = w->objectName().mid(3);
        if (key.isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // A name that is no parameter would be stored under a key nothing reads: a typo in a form.
        if (!sysparam::Find(key))
            throw std::logic_error("TParamBinder: the control \"" + w->objectName().toStdString() +
                                   "\" names no entry of store/SystemParams.h");
        // The default is fixed when the binder is built; a tag changed later is not seen.
        m_bindings.append({w, key, defaultOf(w, key)});
    }
}

void TParamBinder::load(const std::function<QString(const QString &, const QString &)> &read) const
{
    // If read raises, the loop stops, and the controls before that point are already filled.
    for (const Binding &b : m_bindings)
        setValue(b.control, read(b.key, b.defval));
}

TParamBinder::Values TParamBinder::values() const
{
    Values out;
    for (const Binding &b : m_bindings)
        out.append({b.key, valueOf(b.control)});
    return out;
}

void TParamBinder::loadParams(TDataModule1 &dm) const
{
    load([&dm](const QString &key, const QString &defval) { return dm.GetSystemParam(key, defval); });
}

void TParamBinder::saveParams(TDataModule1 &dm) const
{
    dm.WriteSystemParams(values());
}

/*
 * Turns exceptions into error boxes: exceptionText gives a caught exception's text, the report
 * functions show it with MsgErr, and runGuarded and runEachGuarded wrap calls.
 * TApplication::notify catches whatever an event handler lets escape.
 */
#include "ui/kit/Guard.h"

#include "platform/Database.h"
#include "store/Common.h"
#include "ui/kit/UiServices.h"

#include <QStringList>

namespace ui {

QString exceptionText(std::exception_ptr error)
{
    // A null exception_ptr skips the rethrow and falls through to the fallback text.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const db::DbError &e) {
        return DbErrorText(e);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("未知错误");
}

void reportException(std::exception_ptr error)
{
    const QString text = exceptionText(error);
    // The box itself must not throw out of the handler either.
    try {
        MsgErr(text);
    } catch (...) {
    }
}

void reportIfDamaged(const std::exception &e)
{
    const auto *dbError = dynamic_cast<const db::DbError *>(&e);
    if (!dbError || !IsDatabaseDamaged(*dbError))
        return;
    try {
        MsgErr(DbErrorText(*dbError));
    } catch (...) {
    }
}

bool runGuarded(const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (...) {
        reportException(std::current_exception());
        return false;
    }
}

bool runEachGuarded(std::initializer_list<std::function<void()>> steps)
{
    // Errors are gathered and shown after every step has run, so a box never holds up the
    // remaining steps; equal texts are kept once.
    QStringList errors;
    for (const std::function<void()> &step : steps) {
        try {
            step();
        } catch (...) {
            const QString text = exceptionText(std::current_exception());
            if (!errors.contains(text))
                errors << text;
        }
    }
    for (const QString &text : std::as_const(errors)) {
        try {
            MsgErr(text);
        } catch (...) {
        }
    }
    return errors.isEmpty();
}

}  // namespace ui

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    // An exception escaping any event's delivery is reported, and the event counts as not handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ui::reportException(std::current_exception());
        return false;
    }
}

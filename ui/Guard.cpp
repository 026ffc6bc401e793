/*
 * Turns exceptions into messages for the user. runGuarded runs a function and, when anything is
 * thrown, shows the text exceptionText derives for it and returns false. TApplication sends every
 * event delivery through runGuarded.
 */
#include "Guard.h"

#include "Database.h"
#include "UiServices.h"

namespace ui {

QString exceptionText(std::exception_ptr error)
{
    try {
        // A null pointer falls through to the fixed text, as does anything not derived from
        // std::exception.
        if (error)
            std::rethrow_exception(error);
    } catch (const db::DbError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("未知错误");
}

bool runGuarded(const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (...) {
        const QString text = exceptionText(std::current_exception());
        // The box itself must not throw out of the handler either.
        try {
            MsgErr(text);
        } catch (...) {
        }
        return false;
    }
}

}  // namespace ui

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    // Stays false when the handler threw, so the event counts as not handled.
    bool result = false;
    ui::runGuarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}

#include "ui/kit/Guard.h"

#include "platform/Database.h"
#include "ui/kit/UiServices.h"

namespace ui {

QString exceptionText(std::exception_ptr error)
{
    try {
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

void reportException(std::exception_ptr error)
{
    const QString text = exceptionText(error);
    // The box itself must not throw out of the handler either.
    try {
        MsgErr(text);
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

}  // namespace ui

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ui::reportException(std::current_exception());
        return false;
    }
}

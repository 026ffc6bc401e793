// Runs the program's application object with handlers that throw, and prints each error box it
// would show, one per line as "caption|text", then "loop survived".
#include "platform/Database.h"
#include "ui/kit/Guard.h"
#include "ui/kit/UiServices.h"

#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

namespace {

// Prints each box instead of showing it and answers OK. It flushes so that a reading process sees
// every line at once.
class PrintingSink : public ui::MessageSink {
public:
    int showMessage(const QString &text, const QString &caption, QMessageBox::Icon, int) override
    {
        std::printf("%s|%s\n", qPrintable(caption), qPrintable(text));
        std::fflush(stdout);
        return ui::mrOk;
    }
};

// Throws from inside Qt's event delivery for user events, the second path by which an exception
// can leave a handler.
class Throwing : public QObject {
protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("bad event");
        return QObject::event(e);
    }
};

}  // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets the probe run without a display; a platform set by the caller is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    PrintingSink sink;
    ui::setMessageSink(&sink);

    QPushButton button;
    // The first path: a DbError thrown from a slot connected to a button's clicked signal.
    QObject::connect(&button, &QPushButton::clicked, [] { throw db::DbError(QStringLiteral("no such table: X")); });
    Throwing target;

    // Both throws are queued at zero delay, so they happen inside app.exec() under the application
    // object's loop.
    QTimer::singleShot(0, &button, [&] { button.click(); });
    QTimer::singleShot(0, &target, [&] { QCoreApplication::postEvent(&target, new QEvent(QEvent::User)); });
    // After 50 ms the loop prints and quits. The line appears only if neither throw ended the
    // loop.
    QTimer::singleShot(50, &app, [] {
        std::printf("loop survived\n");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    const int rc = app.exec();
    ui::setMessageSink(nullptr);
    return rc;
}

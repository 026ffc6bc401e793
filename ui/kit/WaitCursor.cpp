#include "ui/kit/WaitCursor.h"

#include <QEvent>

namespace {

// Eats the presses, keys and shortcuts that wait to be delivered. Releases pass: alone they do
// nothing, and a widget pressed before the work must see its button come up.
class DropInput : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Shortcut:
        case QEvent::Wheel:
            return true;
        default:
            return false;
        }
    }
};

}  // namespace

BusyWork::~BusyWork()
{
    // Timers wait for the event loop: what they do is no input of the user's. Input read from the
    // window system in one pass is delivered in the next.
    DropInput drop;
    qApp->installEventFilter(&drop);
    for (int pass = 0; pass < 2; ++pass)
        QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
    qApp->removeEventFilter(&drop);
}

// The hourglass while a piece of work runs on the window's thread or keeps it waiting.
#pragma once

#include <QApplication>

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// The hourglass for a command whose work on the window's thread can take seconds: the clicks and
// keys given meanwhile were aimed at a window that did not answer, and are dropped when the work
// ends, so a second click does not run the command again nor land on what the first one showed.
// Events posted meanwhile are handled at that point too.
class BusyWork : public WaitCursor {
public:
    BusyWork() = default;
    ~BusyWork();
};

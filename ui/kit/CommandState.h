// The program's state as the commands see it: signed in, agent account, a send running, work
// waiting on a worker, a balance refresh in the background, the page shown. The main window sets
// every command of its own from it in one function; a page reads it and connects to changed() to
// enable its own commands the same way.
#pragma once

#include <QObject>
#include <QString>

// Shown when a command that would change what a running send uses arrives during the send.
inline const QString kSendRunningText = QStringLiteral("短信正在发送，请等待发送完成后再操作！");

class TCommandState : public QObject {
    Q_OBJECT
public:
    bool signedIn() const { return m_signedIn; }
    bool agent() const { return m_agent; }
    bool sending() const { return m_sending; }
    // Work of the window is waiting on a worker (a gateway request, a long job).
    bool busy() const { return m_busy > 0; }
    // A balance refresh runs in the background: the product list may change under a command.
    bool refreshing() const { return m_refreshing; }
    int page() const { return m_page; }

    void setSignedIn(bool on);
    void setAgent(bool on);
    void setSending(bool on);
    void setRefreshing(bool on);
    void setPage(int page);
    // Counted: nested waits keep the state busy until the last one ends.
    void beginBusy();
    void endBusy();

    // For a command that arrives although its action is disabled (a program call, a close):
    // while a send runs it shows the one refusal and answers true; while work waits, it answers
    // true without a word (the user's input is held back then).
    bool refused();

    // Back to the state of a program that just started (a new main window).
    void reset();

signals:
    void changed();

private:
    void set(bool &field, bool on);

    bool m_signedIn = false;
    bool m_agent = false;
    bool m_sending = false;
    bool m_refreshing = false;
    int m_busy = 0;
    int m_page = -1;
};

namespace ui {
// The program's one command state.
TCommandState &commandState();
}  // namespace ui

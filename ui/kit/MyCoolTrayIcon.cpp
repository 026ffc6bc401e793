#include "ui/kit/MyCoolTrayIcon.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

QSystemTrayIcon::MessageIcon messageIcon(TBalloonFlags flags)
{
    switch (flags) {
    case TBalloonFlags::bfInfo:
        return QSystemTrayIcon::Information;
    case TBalloonFlags::bfWarning:
        return QSystemTrayIcon::Warning;
    case TBalloonFlags::bfError:
        return QSystemTrayIcon::Critical;
    case TBalloonFlags::bfNone:
        break;
    }
    return QSystemTrayIcon::NoIcon;
}

// What the desktop shows for a balloon without a time-out of its own.
constexpr int kDefaultBalloonMs = 10000;

// A dialog back from the tray is the same showing, not a new one: its show handler, which loads
// the dialog afresh, must not run over what the user typed.
class SameShowing : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::Show; }
};

}  // namespace

TMyCoolTrayIcon::TMyCoolTrayIcon(QObject *owner) : QSystemTrayIcon(owner)
{
    m_balloonTimer.setSingleShot(true);
    connect(&m_balloonTimer, &QTimer::timeout, this, [this] { WindowProc(WM_TRAYICON, NIN_BALLOONTIMEOUT); });
    connect(this, &QSystemTrayIcon::messageClicked, this, [this] {
        m_balloonTimer.stop();
        WindowProc(WM_TRAYICON, NIN_BALLOONUSERCLICK);
        // The clicked balloon is gone as well; this notice must not advance the queue again.
        WindowProc(WM_TRAYICON, NIN_BALLOONHIDE);
    });
}

QWidget *TMyCoolTrayIcon::mainForm() const
{
    if (m_mainForm)
        return m_mainForm;
    auto *owner = qobject_cast<QWidget *>(parent());
    return owner ? owner->window() : nullptr;
}

void TMyCoolTrayIcon::ShowMainForm()
{
    QWidget *w = mainForm();
    if (!w)
        return;
    if (w->isMinimized())
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
    // Shown again in the order they were opened, so the innermost is again the one that takes input.
    const auto dialogs = std::exchange(m_hiddenDialogs, {});
    for (const QPointer<QWidget> &d : dialogs) {
        if (!d || !d->windowHandle())
            continue;
        SameShowing same;
        d->installEventFilter(&same);
        d->windowHandle()->show();
        d->removeEventFilter(&same);
        d->raise();
        d->activateWindow();
    }
}

void TMyCoolTrayIcon::HideMainForm()
{
    QWidget *w = mainForm();
    if (!w)
        return;
    // Only the dialog's window is hidden (Qt 6.4 keeps the dialog's modal loop running then):
    // hiding the dialog itself would end that loop and with it what the user typed there. A
    // hidden window no longer blocks the others, the tray icon among them.
    while (QWidget *d = QApplication::activeModalWidget()) {
        if (d == w || !d->windowHandle())
            break;
        d->windowHandle()->hide();
        m_hiddenDialogs.prepend(d);
        if (QApplication::activeModalWidget() == d)
            break;
    }
    // Hiding the window also takes it off the task bar.
    w->hide();
}

void TMyCoolTrayIcon::ShowBalloonHint(const QString &title, const QString &hint, TBalloonFlags flags,
                                      int timeoutsecs)
{
    ListBalloonInfo.append(TrayIconBalloonInfo{hint, title, flags, timeoutsecs * 1000});
    ShowNextBalloon();
}

void TMyCoolTrayIcon::ShowNextBalloon()
{
    if (m_balloonShowing || ListBalloonInfo.isEmpty())
        return;
    m_current = ListBalloonInfo.takeFirst();
    const int ms = m_current.TimeOut > 0 ? m_current.TimeOut : kDefaultBalloonMs;
    showMessage(m_current.Title, m_current.Hint, messageIcon(m_current.Flags), ms);
    m_balloonTimer.start(ms);
    WindowProc(WM_TRAYICON, NIN_BALLOONSHOW);
    emit balloonShown(m_current.Title, m_current.Hint);
}

void TMyCoolTrayIcon::WindowProc(unsigned message, int code)
{
    if (message != WM_TRAYICON)
        return;
    bool advance = false;
    switch (code) {
    case NIN_BALLOONSHOW:
        m_balloonShowing = true;
        break;
    case NIN_BALLOONHIDE:
    case NIN_BALLOONTIMEOUT:
        if (m_balloonClicked)
            m_balloonClicked = false;
        else
            advance = true;
        break;
    case NIN_BALLOONUSERCLICK:
        m_balloonClicked = true;
        advance = true;
        break;
    default:
        break;
    }
    if (advance) {
        m_balloonTimer.stop();
        m_balloonShowing = false;
        ShowNextBalloon();
    }
}

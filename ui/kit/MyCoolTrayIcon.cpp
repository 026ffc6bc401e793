#include "ui/kit/MyCoolTrayIcon.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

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
    connect(&m_balloonTimer, &QTimer::timeout, this, [this] { BalloonNotified(NoticeTimeout); });
    connect(this, &QSystemTrayIcon::messageClicked, this, [this] {
        BalloonNotified(NoticeUserClick);
        BalloonNotified(NoticeHide);
    });
}

void TMyCoolTrayIcon::ShowBalloonHint(const QString &title, const QString &hint, MessageIcon flags, int timeoutsecs)
{
    ListBalloonInfo.append({hint, title, flags, timeoutsecs * 1000});
    ShowNextBalloon();
}

void TMyCoolTrayIcon::ShowNextBalloon()
{
    if (BalloonShowing || ListBalloonInfo.isEmpty())
        return;
    m_balloon = ListBalloonInfo.takeFirst();
    // Without a time of its own a balloon stays as long as the platform's default one.
    const int timeout = m_balloon.TimeOut > 0 ? m_balloon.TimeOut : 10000;
    showMessage(m_balloon.Title, m_balloon.Hint, m_balloon.Flags, timeout);
    m_balloonTimer.start(timeout);
    BalloonNotified(NoticeShow);
    emit balloonShown(m_balloon.Title, m_balloon.Hint);
}

void TMyCoolTrayIcon::BalloonNotified(int code)
{
    switch (code) {
    case NoticeShow:
        BalloonShowing = true;
        return;
    case NoticeHide:
    case NoticeTimeout:
        // The hide that follows a click: the click has moved the queue on already.
        if (BalloonClicked) {
            BalloonClicked = false;
            return;
        }
        break;
    case NoticeUserClick:
        BalloonClicked = true;
        break;
    default:
        return;
    }
    BalloonShowing = false;
    m_balloonTimer.stop();
    ShowNextBalloon();
}

QWidget *TMyCoolTrayIcon::mainForm() const
{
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

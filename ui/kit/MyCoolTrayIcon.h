// The notification-area icon: hides and shows the main window, and shows queued balloon hints one
// after another.
#pragma once

#include <QList>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

class QWidget;

// One queued balloon hint.
struct TrayIconBalloonInfo {
    QString Hint;
    QString Title;
    QSystemTrayIcon::MessageIcon Flags = QSystemTrayIcon::NoIcon;
    int TimeOut = 0;  // milliseconds
};

class TMyCoolTrayIcon : public QSystemTrayIcon {
    Q_OBJECT
public:
    // What the system tells of the balloon on screen (the values of the notification codes).
    enum BalloonNotice { NoticeShow = 1026, NoticeHide = 1027, NoticeTimeout = 1028, NoticeUserClick = 1029 };

    // With a widget as owner, that widget's window is the main window it hides and shows.
    explicit TMyCoolTrayIcon(QObject *owner = nullptr);

    QWidget *mainForm() const;

    // The modal dialogs open over the main window go and come back with it: left on screen, one
    // would stand alone on the task bar and keep the icon from taking a double-click.
    void ShowMainForm();
    void HideMainForm();

    // Queues a balloon; it shows once every balloon queued before it is gone.
    void ShowBalloonHint(const QString &title, const QString &hint, MessageIcon flags, int timeoutsecs);

    // A notice about this icon's balloon. The platform gives only the click (messageClicked): the
    // icon reports the show itself, and the time-out from its own timer, since the platform tells
    // nothing of a balloon that goes. A clicked balloon is gone, so a click is followed by a hide.
    void BalloonNotified(int code);

    // The balloon last shown.
    QString BalloonTitle() const { return m_balloon.Title; }
    QString BalloonHint() const { return m_balloon.Hint; }
    MessageIcon BalloonFlags() const { return m_balloon.Flags; }
    int BalloonTimeout() const { return m_balloon.TimeOut; }
    bool balloonShowing() const { return BalloonShowing; }
    qsizetype queuedBalloons() const { return ListBalloonInfo.size(); }

signals:
    // A balloon went on screen, with the title and text of BalloonTitle() and BalloonHint().
    void balloonShown(const QString &title, const QString &hint);

private:
    void ShowNextBalloon();

    // The modal dialogs hidden with the main window, the outermost first.
    QList<QPointer<QWidget>> m_hiddenDialogs;

    QList<TrayIconBalloonInfo> ListBalloonInfo;  // first in, first out
    bool BalloonShowing = false;
    bool BalloonClicked = false;
    TrayIconBalloonInfo m_balloon;
    QTimer m_balloonTimer;  // the time-out of the balloon on screen
};

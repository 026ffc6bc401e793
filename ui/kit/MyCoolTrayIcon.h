// The notification-area icon: hides and shows the main window, and shows queued balloon messages
// one at a time, each after the previous one was hidden, timed out or clicked.
#pragma once

#include <QList>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

class QWidget;

enum class TBalloonFlags { bfNone, bfInfo, bfWarning, bfError };

struct TrayIconBalloonInfo {
    QString Hint;
    QString Title;
    TBalloonFlags Flags = TBalloonFlags::bfNone;
    int TimeOut = 0;  // milliseconds
};

class TMyCoolTrayIcon : public QSystemTrayIcon {
    Q_OBJECT
public:
    // The icon's notices about its balloon, as the desktop reports them.
    static constexpr unsigned WM_TRAYICON = 0x0400 + 1;
    static constexpr int NIN_BALLOONSHOW = 0x0400 + 2;
    static constexpr int NIN_BALLOONHIDE = 0x0400 + 3;
    static constexpr int NIN_BALLOONTIMEOUT = 0x0400 + 4;
    static constexpr int NIN_BALLOONUSERCLICK = 0x0400 + 5;

    // With a widget as owner, that widget's window is the main window it hides and shows.
    explicit TMyCoolTrayIcon(QObject *owner = nullptr);

    void setMainForm(QWidget *mainForm) { m_mainForm = mainForm; }
    QWidget *mainForm() const;

    // The modal dialogs open over the main window go and come back with it: left on screen, one
    // would stand alone on the task bar and keep the icon from taking a double-click.
    void ShowMainForm();
    void HideMainForm();
    void ShowBalloonHint(const QString &title, const QString &hint, TBalloonFlags flags, int timeoutsecs);

    // Takes one notice about the icon; notices other than the balloon's leave the queue alone.
    void WindowProc(unsigned message, int code);

    // The balloon last put on screen, and the state of the queue.
    QString BalloonTitle() const { return m_current.Title; }
    QString BalloonHint() const { return m_current.Hint; }
    TBalloonFlags BalloonFlags() const { return m_current.Flags; }
    int BalloonTimeout() const { return m_current.TimeOut; }
    bool BalloonShowing() const { return m_balloonShowing; }
    int queuedBalloons() const { return int(ListBalloonInfo.size()); }

signals:
    // A balloon went on screen.
    void balloonShown(const QString &title, const QString &hint);

private:
    void ShowNextBalloon();

    QList<TrayIconBalloonInfo> ListBalloonInfo;
    bool m_balloonShowing = false;
    bool m_balloonClicked = false;
    TrayIconBalloonInfo m_current;
    QPointer<QWidget> m_mainForm;
    // The modal dialogs hidden with the main window, the outermost first.
    QList<QPointer<QWidget>> m_hiddenDialogs;
    // The desktop tells when a balloon is clicked but not when it goes away: the balloon's own
    // time-out stands for that notice.
    QTimer m_balloonTimer;
};

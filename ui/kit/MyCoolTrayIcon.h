// The notification-area icon: hides and shows the main window.
#pragma once

#include <QList>
#include <QPointer>
#include <QSystemTrayIcon>

class QWidget;

class TMyCoolTrayIcon : public QSystemTrayIcon {
    Q_OBJECT
public:
    // With a widget as owner, that widget's window is the main window it hides and shows.
    explicit TMyCoolTrayIcon(QObject *owner = nullptr);

    QWidget *mainForm() const;

    // The modal dialogs open over the main window go and come back with it: left on screen, one
    // would stand alone on the task bar and keep the icon from taking a double-click.
    void ShowMainForm();
    void HideMainForm();

private:
    // The modal dialogs hidden with the main window, the outermost first.
    QList<QPointer<QWidget>> m_hiddenDialogs;
};

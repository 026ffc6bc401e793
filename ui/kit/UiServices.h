// What the windows ask of the desktop, behind replaceable seams: message boxes, file dialogs,
// opening links, restarting the program and the tray. The defaults talk to Qt; tests install fakes
// that record what was asked and answer for the user.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>

class QFileDialog;
class QInputDialog;
class QWidget;

namespace ui {

// The modal results of the message dialog: "确定" and "取消".
constexpr int mrOk = 1;
constexpr int mrCancel = 2;

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Shows text modally with the caption and icon and the buttons "确定" (buttonCount 1) or
    // "确定" and "取消" (buttonCount 2); returns mrOk or mrCancel.
    virtual int showMessage(const QString &text, const QString &caption, QMessageBox::Icon icon, int buttonCount) = 0;
};

// One file dialog as the windows describe it. The filter uses Qt's form: "数据库文件(*.db)".
struct FileDialogRequest {
    QString title;
    QString directory;
    QString fileName;  // proposed name (save) or preselected file (open)
    QString filter;
    QString defaultSuffix;  // appended to a typed name without one (save)
    bool confirmOverwrite = true;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Each returns the chosen path, or the empty text when the user cancelled.
    virtual QString getOpenFileName(QWidget *parent, const FileDialogRequest &request) = 0;
    virtual QString getSaveFileName(QWidget *parent, const FileDialogRequest &request) = 0;
    virtual QString getExistingDirectory(QWidget *parent, const QString &title, const QString &directory) = 0;
};

class Desktop {
public:
    virtual ~Desktop() = default;
    // Starts this program's executable again as a new process; false when it could not start.
    virtual bool startProgramAgain(const QStringList &arguments) = 0;
    virtual bool isSystemTrayAvailable() = 0;
    // Hands a link to the desktop (browser, messenger); false when nothing took it.
    virtual bool openUrl(const QUrl &url) = 0;
};

// The one-line text prompt ("输入..."): true with value changed when the user confirmed.
class InputDialogs {
public:
    virtual ~InputDialogs() = default;
    virtual bool getText(QWidget *parent, const QString &caption, const QString &prompt, QString &value) = 0;
};

// Every file dialog of the program is set up here: Qt's own dialog, its dates and sizes written in
// Chinese (the file list formats them by the system's locale, which may be any), and its columns
// wide enough for their Chinese headings and contents.
void prepareFileDialog(QFileDialog &dialog);
// Every text prompt's buttons read "确定" and "取消".
void prepareInputDialog(QInputDialog &dialog);

// The current implementations. Setting nullptr puts the default back; the caller keeps ownership
// of what it installs and must uninstall it before destroying it.
MessageSink &messageSink();
void setMessageSink(MessageSink *sink);
FileDialogs &fileDialogs();
void setFileDialogs(FileDialogs *dialogs);
Desktop &desktop();
void setDesktop(Desktop *desktop);
InputDialogs &inputDialogs();
void setInputDialogs(InputDialogs *dialogs);

}  // namespace ui

// The four message boxes every window reports through.
int ShowMessageDialog(const QString &text, const QString &caption, QMessageBox::Icon icon, int buttonCount);
void MsgInfo(const QString &msg);
void MsgWarn(const QString &msg);
void MsgErr(const QString &msg);
// True only when the user answered "确定".
bool MsgConf(const QString &msg);

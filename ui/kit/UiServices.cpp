#include "ui/kit/UiServices.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSystemTrayIcon>

namespace ui {

namespace {

class QtMessageSink final : public MessageSink {
public:
    int showMessage(const QString &text, const QString &caption, QMessageBox::Icon icon, int buttonCount) override
    {
        // No parent: the box is centred on the screen and modal for the whole application.
        QMessageBox box(icon, caption, text);
        // Messages quote file names and user input in "<...>": never read them as markup.
        box.setTextFormat(Qt::PlainText);
        QPushButton *ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        QPushButton *cancel = nullptr;
        if (buttonCount > 1)
            cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(cancel ? cancel : ok);
        box.exec();
        return box.clickedButton() == ok ? mrOk : mrCancel;
    }
};

class QtFileDialogs final : public FileDialogs {
public:
    QString getOpenFileName(QWidget *parent, const FileDialogRequest &r) override
    {
        QFileDialog dlg(parent, r.title, r.directory, r.filter);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFile);
        if (!r.fileName.isEmpty())
            dlg.selectFile(r.fileName);
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first()
                                                                                 : QString();
    }

    QString getSaveFileName(QWidget *parent, const FileDialogRequest &r) override
    {
        QFileDialog dlg(parent, r.title, r.directory, r.filter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setDefaultSuffix(r.defaultSuffix);
        dlg.setOption(QFileDialog::DontConfirmOverwrite, !r.confirmOverwrite);
        if (!r.fileName.isEmpty())
            dlg.selectFile(r.fileName);
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first()
                                                                                 : QString();
    }

    QString getExistingDirectory(QWidget *parent, const QString &title, const QString &directory) override
    {
        return QFileDialog::getExistingDirectory(parent, title, directory);
    }
};

class QtDesktop final : public Desktop {
public:
    bool startProgramAgain(const QStringList &arguments) override
    {
        return QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
    }
    bool isSystemTrayAvailable() override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

class QtInputDialogs final : public InputDialogs {
public:
    bool getText(QWidget *parent, const QString &caption, const QString &prompt, QString &value) override
    {
        bool ok = false;
        const QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
        if (ok)
            value = text;
        return ok;
    }
};

QtMessageSink g_defaultSink;
QtInputDialogs g_defaultInput;
InputDialogs *g_input = nullptr;
QtFileDialogs g_defaultDialogs;
QtDesktop g_defaultDesktop;
MessageSink *g_sink = nullptr;
FileDialogs *g_dialogs = nullptr;
Desktop *g_desktop = nullptr;

}  // namespace

MessageSink &messageSink()
{
    return g_sink ? *g_sink : g_defaultSink;
}
void setMessageSink(MessageSink *sink)
{
    g_sink = sink;
}
FileDialogs &fileDialogs()
{
    return g_dialogs ? *g_dialogs : g_defaultDialogs;
}
void setFileDialogs(FileDialogs *dialogs)
{
    g_dialogs = dialogs;
}
Desktop &desktop()
{
    return g_desktop ? *g_desktop : g_defaultDesktop;
}
void setDesktop(Desktop *desktop)
{
    g_desktop = desktop;
}
InputDialogs &inputDialogs()
{
    return g_input ? *g_input : g_defaultInput;
}
void setInputDialogs(InputDialogs *dialogs)
{
    g_input = dialogs;
}

}  // namespace ui

int ShowMessageDialog(const QString &text, const QString &caption, QMessageBox::Icon icon, int buttonCount)
{
    return ui::messageSink().showMessage(text, caption, icon, buttonCount);
}

void MsgInfo(const QString &msg)
{
    ShowMessageDialog(msg, QStringLiteral("提示"), QMessageBox::Information, 1);
}

void MsgWarn(const QString &msg)
{
    ShowMessageDialog(msg, QStringLiteral("警告"), QMessageBox::Warning, 1);
}

void MsgErr(const QString &msg)
{
    ShowMessageDialog(msg, QStringLiteral("错误"), QMessageBox::Critical, 1);
}

bool MsgConf(const QString &msg)
{
    return ShowMessageDialog(msg, QStringLiteral("确认"), QMessageBox::Question, 2) == ui::mrOk;
}

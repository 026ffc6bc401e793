/*
 * Keeps a Qt-backed default for each of the four seams as a static object of this file. Each
 * accessor returns the installed pointer when one is set and the default otherwise, so setting
 * nullptr restores the default. The Msg helpers all go through messageSink, so an installed sink
 * sees every box. The default file dialogs pass through prepareFileDialog, which forces Qt's
 * widget dialog and wraps its file list in a proxy that rewrites sizes and dates; the default
 * prompt gets its button texts from prepareInputDialog.
 */
#include "ui/kit/UiServices.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTreeView>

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
        // The buttons are added with roles rather than as standard buttons, so the result comes
        // from comparing the clicked button with ok.
        QPushButton *ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        QPushButton *cancel = nullptr;
        if (buttonCount > 1)
            cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        box.setDefaultButton(ok);
        // Escape or closing the box with one button counts as "确定"; with two it counts as "取消".
        box.setEscapeButton(cancel ? cancel : ok);
        box.exec();
        // Any other outcome, including a box closed without a click, gives mrCancel.
        return box.clickedButton() == ok ? mrOk : mrCancel;
    }
};

// The file list's sizes and dates in the program's locale: the file system model writes them in
// the system's, which the program does not choose.
class LocalFileTexts final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        // Only the display text of columns 1 and 3 (a file system model's size and date columns)
        // is replaced; other columns and roles, and any other source model, pass through
        // unchanged.
        if (role != Qt::DisplayRole || !files || (index.column() != 1 && index.column() != 3))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == 3)
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        // A folder has no file size to format, so the source's own text is kept.
        return files->isDir(source) ? QIdentityProxyModel::data(index, role)
                                    : QVariant(QLocale().formattedDataSize(files->size(source)));
    }
};

class QtFileDialogs final : public FileDialogs {
public:
    QString getOpenFileName(QWidget *parent, const FileDialogRequest &r) override
    {
        QFileDialog dlg(parent, r.title, r.directory, r.filter);
        prepareFileDialog(dlg);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFile);
        if (!r.fileName.isEmpty())
            dlg.selectFile(r.fileName);
        // Cancelling, or accepting with nothing selected, returns the empty text that callers read
        // as a cancel.
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first()
                                                                                 : QString();
    }

    QString getSaveFileName(QWidget *parent, const FileDialogRequest &r) override
    {
        QFileDialog dlg(parent, r.title, r.directory, r.filter);
        prepareFileDialog(dlg);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        // With a suffix of "db", a typed "backup" comes back as "backup.db".
        dlg.setDefaultSuffix(r.defaultSuffix);
        // The option is the inverse of the request's flag: confirmOverwrite true leaves the
        // overwrite question on.
        dlg.setOption(QFileDialog::DontConfirmOverwrite, !r.confirmOverwrite);
        if (!r.fileName.isEmpty())
            dlg.selectFile(r.fileName);
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first()
                                                                                 : QString();
    }

    QString getExistingDirectory(QWidget *parent, const QString &title, const QString &directory) override
    {
        QFileDialog dlg(parent, title, directory);
        prepareFileDialog(dlg);
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly);
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first()
                                                                                 : QString();
    }
};

class QtDesktop final : public Desktop {
public:
    bool startProgramAgain(const QStringList &arguments) override
    {
        // The new process is detached from this one, so it keeps running after this one quits.
        return QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
    }
    bool isSystemTrayAvailable() override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

class QtInputDialogs final : public InputDialogs {
public:
    bool getText(QWidget *parent, const QString &caption, const QString &prompt, QString &value) override
    {
        QInputDialog dlg(parent);
        prepareInputDialog(dlg);
        dlg.setWindowTitle(caption);
        dlg.setLabelText(prompt);
        dlg.setTextValue(value);
        // On cancel the caller's value stays as it was passed in.
        if (dlg.exec() != QDialog::Accepted)
            return false;
        value = dlg.textValue();
        return true;
    }
};

// These objects last for the whole program, so the accessors can return references to them at any
// time.
QtMessageSink g_defaultSink;
QtInputDialogs g_defaultInput;
InputDialogs *g_input = nullptr;
QtFileDialogs g_defaultDialogs;
QtDesktop g_defaultDesktop;
MessageSink *g_sink = nullptr;
FileDialogs *g_dialogs = nullptr;
Desktop *g_desktop = nullptr;

}  // namespace

void prepareFileDialog(QFileDialog &dialog)
{
    // Qt's own dialog, whatever the desktop offers: only it can be written in Chinese here.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog owns the proxy and destroys it with itself; a proxy model only takes effect in
    // Qt's own dialog, which the option above selects.
    dialog.setProxyModel(new LocalFileTexts(&dialog));
    // The dialog sizes its columns for English texts; the Chinese headings ("修改日期") and dates
    // are wider. The name takes what is left.
    if (auto *list = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = list->header();
        // With the last section no longer stretched, the name column takes all spare width while
        // the other columns fit their contents.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    // The least size is 70 'M' wide and 24 lines high in the dialog's font; with 9-pixel
    // characters and 16-pixel lines that is 630 by 384, and expandedTo only grows the dialog,
    // never shrinks it.
    const QSize least = QFontMetrics(dialog.font()).size(0, QString(70, QLatin1Char('M')));
    dialog.resize(dialog.size().expandedTo(QSize(least.width(), least.height() * 24)));
}

void prepareInputDialog(QInputDialog &dialog)
{
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
}

MessageSink &messageSink()
{
    // All four accessors work this way: the installed object when set, else the default.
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
    // Only mrOk counts as a confirmation, so Escape or closing the box gives false.
    return ShowMessageDialog(msg, QStringLiteral("确认"), QMessageBox::Question, 2) == ui::mrOk;
}

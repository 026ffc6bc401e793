// Fakes for the desktop seams: each installs itself while it lives, records what the program asked
// and answers for the user.
#pragma once

#include "ui/kit/UiServices.h"

#include <QApplication>
#include <QLabel>
#include <QList>
#include <QProgressDialog>
#include <QQueue>

#include <functional>

struct ShownMessage {
    QString text;
    QString caption;
    QMessageBox::Icon icon;
    int buttonCount;
};

class FakeMessageSink : public ui::MessageSink {
public:
    FakeMessageSink() { ui::setMessageSink(this); }
    ~FakeMessageSink() override { ui::setMessageSink(nullptr); }

    // Answers for the next boxes, in order; mrOk once they are used up.
    void answer(int result) { answers.enqueue(result); }

    int showMessage(const QString &text, const QString &caption, QMessageBox::Icon icon, int buttonCount) override
    {
        shown.append({text, caption, icon, buttonCount});
        if (onShow)
            onShow(shown.last());
        return answers.isEmpty() ? ui::mrOk : answers.dequeue();
    }

    QList<ShownMessage> shown;
    QQueue<int> answers;
    // Runs while a box is up: what the user sees around it.
    std::function<void(const ShownMessage &)> onShow;
};

// The progress boxes and panels that say an export is running, shown now.
inline int VisibleExportProgress()
{
    int n = 0;
    for (QWidget *w : QApplication::allWidgets()) {
        if (!w->isVisible())
            continue;
        if (qobject_cast<QProgressDialog *>(w))
            ++n;
        else if (auto *label = qobject_cast<QLabel *>(w); label && label->text().startsWith(QStringLiteral("正在导出")))
            ++n;
    }
    return n;
}

class FakeFileDialogs : public ui::FileDialogs {
public:
    enum class Kind { Open, Save, Folder };
    struct Asked {
        Kind kind;
        ui::FileDialogRequest request;
    };

    FakeFileDialogs() { ui::setFileDialogs(this); }
    ~FakeFileDialogs() override { ui::setFileDialogs(nullptr); }

    // Paths chosen by the user in the next dialogs, in order; an empty text is a cancel.
    void choose(const QString &path) { answers.enqueue(path); }

    QString getOpenFileName(QWidget *, const ui::FileDialogRequest &request) override
    {
        return record(Kind::Open, request);
    }
    QString getSaveFileName(QWidget *, const ui::FileDialogRequest &request) override
    {
        return record(Kind::Save, request);
    }
    QString getExistingDirectory(QWidget *, const QString &title, const QString &directory) override
    {
        ui::FileDialogRequest r;
        r.title = title;
        r.directory = directory;
        return record(Kind::Folder, r);
    }

    QList<Asked> asked;
    QQueue<QString> answers;

private:
    QString record(Kind kind, const ui::FileDialogRequest &request)
    {
        asked.append({kind, request});
        return answers.isEmpty() ? QString() : answers.dequeue();
    }
};

class FakeDesktop : public ui::Desktop {
public:
    FakeDesktop() { ui::setDesktop(this); }
    ~FakeDesktop() override { ui::setDesktop(nullptr); }

    bool startProgramAgain(const QStringList &arguments) override
    {
        restarts.append(arguments);
        return restartSucceeds;
    }
    bool isSystemTrayAvailable() override { return trayAvailable; }
    bool openUrl(const QUrl &url) override
    {
        openedUrls.append(url);
        return true;
    }

    bool trayAvailable = true;
    bool restartSucceeds = true;
    QList<QStringList> restarts;
    QList<QUrl> openedUrls;
};

class FakeInputDialogs : public ui::InputDialogs {
public:
    FakeInputDialogs() { ui::setInputDialogs(this); }
    ~FakeInputDialogs() override { ui::setInputDialogs(nullptr); }

    // The texts the user types in the next prompts, in order; nothing queued is a cancel.
    void type(const QString &text) { answers.enqueue(text); }

    bool getText(QWidget *, const QString &, const QString &prompt, QString &value) override
    {
        prompts.append({prompt, value});
        if (answers.isEmpty())
            return false;
        value = answers.dequeue();
        return true;
    }

    QList<QPair<QString, QString>> prompts;  // prompt, initial value
    QQueue<QString> answers;
};

// What every window that reads a workbook says of tests/data/broken/truncated.xlsx.
inline const QString kDamagedWorkbook = QStringLiteral("打开文件失败！>>Excel文件已损坏>>Not a zip archive");

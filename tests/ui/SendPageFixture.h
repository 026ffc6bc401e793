// A send page on a real database in a scratch folder, with the desktop seams faked.
#pragma once

#include "MainWindowFixture.h"
#include "QtPrinters.h"
#include "TestDir.h"
#include "UiFakes.h"

#include "platform/Clock.h"
#include "store/uDataModule.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/send/uFrameSendSms.h"
#include "ui/send/uNumberListModel.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

// Host of the send page. It counts the status, balance and page calls, records what import, note
// choice and preview were given, and answers them from fields the test sets beforehand.
class FakeSendHost : public ISendSmsHost {
public:
    // A send's start and end, as the command state tells them.
    FakeSendHost()
    {
        // stateWatch is the connection's context object, so Qt drops the connection when the host
        // is destroyed and the slot never runs on a dead host.
        QObject::connect(&ui::commandState(), &TCommandState::changed, &stateWatch, [this] {
            const bool sending = ui::commandState().sending();
            // Appends only when sending differs from the last entry, so runningFlags alternates
            // starts and ends. Example: changed signals with sending true, true, false give {true,
            // false}.
            if (runningFlags.isEmpty() ? sending : runningFlags.last() != sending)
                runningFlags.append(sending);
        });
    }
    void UpdateStatusBar() override { ++statusUpdates; }
    void RefreshBalance() override { ++balanceRefreshes; }
    void ShowSendPage() override { ++pageShows; }
    bool ImportMobileNumbers(QStringList &numbers) override
    {
        // The numbers are recorded as handed in, before any are added.
        importedFrom = numbers;
        // importAnswer false stands for a cancelled import, and the list is left as it was.
        if (!importAnswer)
            return false;
        numbers += importAdds;
        return true;
    }
    bool ChooseSmsNote(QString &note) override
    {
        // An empty chosenNote stands for a cancel, and note is left untouched.
        if (chosenNote.isEmpty())
            return false;
        note = chosenNote;
        return true;
    }
    void PreviewVarSms(const QString &note, const QString &table, const QStringList &fields) override
    {
        // Each preview is one entry: the note, the table and the comma-joined fields, separated by
        // "|".
        previews.append(note + "|" + table + "|" + fields.join(","));
    }

    int statusUpdates = 0;
    int balanceRefreshes = 0;
    int pageShows = 0;
    QObject stateWatch;
    QList<bool> runningFlags;
    bool importAnswer = false;
    QStringList importAdds;
    QStringList importedFrom;
    QString chosenNote;
    QStringList previews;
};

// Builds a real data module on the scratch folder and a shown send page hosted by FakeSendHost.
// Members are declared so that the fakes outlive frm and dm, and TearDown destroys those two
// first, page before module.
class SendPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm = std::make_unique<TDataModule1>(dir.path());
        // Set before the page is built, so any code that reaches the module through the global
        // finds this one.
        DataModule1 = dm.get();
        ASSERT_TRUE(dm->DataModuleCreate()) << dm->OpenError().toStdString();
        // Account 1 named demo stands for the signed-in user; addType and addCustomer write their
        // rows for UserId 1 to match.
        dm->UserId = 1;
        dm->UserName = QStringLiteral("demo");
        frm = std::make_unique<TFrmSendSms>(&host);
        frm->resize(1100, 720);
        frm->show();
        frm->activateWindow();
        // Key and mouse clicks in the tests need the window active to reach its controls with
        // focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
        // The user's data is loaded only after dm's user is set and the page is shown.
        frm->InitUserDatas();
    }
    void TearDown() override
    {
        frm.reset();
        // Delivers the DeferredDelete events posted while the page was destroyed, so objects
        // queued by deleteLater are gone before the data module is reset.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dm.reset();
        // Removes any clock a test installed through sysclock::setClock.
        sysclock::setClock({});
    }

    // A type under parent (0: a top type) of account 1; returns its ID.
    int addType(int id, const QString &title, int left, int right, int level)
    {
        // The row belongs to account 1 with NodeType 0. The ID is the caller's own and is
        // returned, so it can be passed straight to addCustomer.
        dm->UniConnection1.execSql(QStringLiteral("insert into CustomerTypeInfo (ID,UserId,Title,LeftNode,RightNode,"
                                                  "Level,NodeType) values(%1,1,'%2',%3,%4,%5,0)")
                                       .arg(id)
                                       .arg(title)
                                       .arg(left)
                                       .arg(right)
                                       .arg(level));
        return id;
    }
    void addCustomer(int typeId, const QString &mobile, const QString &name, const QString &appellation,
                     const QString &birthday = QString(), int userId = 1)
    {
        // An empty birthday is written as SQL null rather than as an empty string; any other value
        // is quoted.
        dm->UniConnection1.execSql(
            QStringLiteral("insert into CustomerInfo (TypeId,UserId,MobileNumber,Name,"
                           "Appellation,Birthday) values(%1,%2,'%3','%4','%5',%6)")
                .arg(typeId)
                .arg(userId)
                .arg(mobile, name, appellation, birthday.isEmpty() ? QStringLiteral("null") : "'" + birthday + "'"));
    }
    QStringList tableColumn(const QString &sql)
    {
        QStringList out;
        db::Query q(&dm->UniConnection1);
        q.setSql(sql);
        // Only the first column of each row is kept, as text, in the order the query returns the
        // rows.
        for (q.open(); !q.eof(); q.next())
            out.append(q.asString(0));
        return out;
    }
    QStringList shownTexts() const { return ::shownTexts(msgs); }
    // Presses a send button and waits until the send has ended (its batches run on a worker).
    void send(QAbstractButton *button, bool byMouse = false)
    {
        // byMouse sends real mouse events; the default click() emits clicked without them.
        if (byMouse)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            button->click();
        waitUntilSent();
    }
    // Polls with the event loop running until IsSending turns false, and fails the test after
    // timeoutMs, 20 seconds by default.
    void waitUntilSent(int timeoutMs = 20000) { QTRY_VERIFY_WITH_TIMEOUT(!frm->IsSending(), timeoutMs); }
    QStringList numbers() const { return frm->NumberList()->lines(); }

    TestDir dir;
    FakeMessageSink msgs;
    FakeFileDialogs files;
    FakeSendHost host;
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<TFrmSendSms> frm;
};

// A data module on a temporary folder, a gateway simulator on a free port and a client whose
// base URL points at it, with short time-outs.
#pragma once

#include "QtPrinters.h"
#include "TestDir.h"

#include "gateway/uSmsInterface.h"
#include "store/uDataModule.h"
#include "tools/gateway-sim/GatewaySimulator.h"

#include <QFile>

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Opening an encrypted database costs a good part of a second, so the tests share one data module;
// each query test reads only what its own request refilled.
inline TDataModule1 *sharedDataModule()
{
    static TestDir folder;
    static std::unique_ptr<TDataModule1> dm = [] {
        auto m = std::make_unique<TDataModule1>(folder.path());
        DataModule1 = m.get();
        if (!m->DataModuleCreate())
            ADD_FAILURE() << m->OpenError().toStdString();
        return m;
    }();
    return dm.get();
}

// The paths the simulator answers on, as the seeded system parameters name them.
inline TSmsInterface::RequestPaths simulatorPaths()
{
    using Sim = GatewaySimulator;
    auto p = [](const char *path) { return QString::fromLatin1(path); };
    return {p(Sim::kSendNormal),      p(Sim::kSendVar),       p(Sim::kQueryBalance),
            p(Sim::kChangePswd),      p(Sim::kQueryReport),   p(Sim::kQueryReply),
            p(Sim::kAgentUserManage), p(Sim::kAgentRecharge), p(Sim::kQueryAgentReport)};
}

// The rows of a query, each as its cells joined by "|".
inline QStringList tableRows(TDataModule1 *dm, const QString &sql)
{
    QStringList out;
    db::Query q(&dm->UniConnection1);
    q.setSql(sql);
    q.open();
    while (!q.eof()) {
        QStringList cells;
        for (int i = 0; i < q.fieldCount(); ++i)
            cells.append(q.isNull(i) ? QStringLiteral("<null>") : q.asString(i));
        out.append(cells.join(QLatin1Char('|')));
        q.next();
    }
    return out;
}

// Fetched rows, each as its fields joined by "|".
inline QStringList rowTexts(const QVector<TReportRow> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out.append(QStringLiteral("%1|%2|%3|%4|%5")
                       .arg(r.SumDate)
                       .arg(r.TotalCount)
                       .arg(r.SendCount)
                       .arg(r.FailCount)
                       .arg(r.UnknownCount));
    return out;
}

inline QStringList rowTexts(const QVector<TReplyRow> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out.append(QStringList{r.FromNumber, r.ToNumber, r.ToTime, r.Note}.join(QLatin1Char('|')));
    return out;
}

inline QStringList rowTexts(const QVector<TAgentReportRow> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out.append(QStringLiteral("%1|%2|%3|%4|%5|%6")
                       .arg(r.SumDate, r.SubAccount)
                       .arg(r.TotalCount)
                       .arg(r.SendCount)
                       .arg(r.FailCount)
                       .arg(r.UnknownCount));
    return out;
}

class GatewayFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm = sharedDataModule();
        ASSERT_TRUE(dm->UniConnection1.connected());
        ASSERT_TRUE(sim.start());
        dm->SetServerIp(sim.serverIp());
        client.setTimeouts({2000, 5000, 5000});
        client.setRequestPaths(simulatorPaths());
        sim.addAccount(QStringLiteral("u1"), QStringLiteral("pw1"));
        sim.addProduct(QStringLiteral("u1"), QStringLiteral("P1"), QStringLiteral("行业"), 100);
        sim.addProduct(QStringLiteral("u1"), QStringLiteral("P2"), QStringLiteral("营销"), 50);
    }

    void TearDown() override { sim.stop(); }

    QString login(const QString &account = QStringLiteral("u1"), const QString &pswd = QStringLiteral("pw1"))
    {
        return client.Login(account, pswd, dm->GetUrlPath());
    }

    // Signs in, then forgets the sign-in's own request.
    void signIn(const QString &account = QStringLiteral("u1"), const QString &pswd = QStringLiteral("pw1"))
    {
        ASSERT_EQ(login(account, pswd), QString());
        sim.clearRequests();
    }

    void writeErrMsgs(const QByteArray &text)
    {
        QFile f(dir.file(QStringLiteral("errmsgs.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    int count(const QString &table)
    {
        db::Query q(&dm->UniConnection1);
        q.setSql(QStringLiteral("select count(*) from ") + table);
        q.open();
        return static_cast<int>(q.asInteger(0));
    }

    QStringList rows(const QString &sql) { return tableRows(dm, sql); }

    TestDir dir;
    TDataModule1 *dm = nullptr;
    GatewaySimulator sim;
    TSmsInterface client{dir.path()};
};

// A send history made through the send's own plan and stored-history routines: normal, timed, variable and
// survey sends of account 1 over two years, and one send of account 2.
#pragma once

#include "DataModuleFixture.h"

#include "platform/Clock.h"
#include "store/SendRecords.h"
#include "store/uDataModule.h"

#include <QDateTime>
#include <QStringList>

namespace history {

// Records one send at the given time as the send page does: the plan, the record and its rows, then
// the accepted batches marked in order while their units fit within sentUnits (all of them when it is
// negative). type is the stored send type ("1" normal, "2" variable, "3" survey of a normal text). A
// variable send takes "number|value" lines for a template with the one variable {姓名}.
inline int addSend(TDataModule1 &dm, int userId, const QDateTime &when, const QString &type, const QString &note,
                   const QStringList &numbers, int sentUnits, const QString &timer = QString(),
                   const QString &invest = QString())
{
    FixedClock clock(when);
    TSendPlan plan;
    if (type == QLatin1String("2")) {
        QVector<QStringList> rows;
        for (const QString &line : numbers)
            rows.append({line.section('|', 0, 0), line.section('|', 1)});
        plan = dm.PlanVarSend(note, rows, {QStringLiteral("手机号码"), QStringLiteral("姓名")});
    } else {
        plan = dm.PlanNormalSend(note, numbers);
    }
    db::Connection own;
    dm.OpenOwnConnection(own);
    const sendrec::SavedSend saved = sendrec::saveRecord(own, {userId, type, note, timer, invest}, plan);
    qint64 left = sentUnits < 0 ? plan.Cost : sentUnits;
    for (const TSendBatch &batch : plan.Batches) {
        if (batch.Units > left)
            break;
        left -= batch.Units;
        sendrec::markBatch(own, saved, batch, sendrec::Sent, sysclock::nowText());
    }
    return saved.RecordId;
}

struct Ids {
    int normal = 0;    // 2026-06-03, two numbers, both sent
    int timed = 0;     // submitted 2026-06-10 for 2026-06-20, one number
    int variable = 0;  // 2026-06-11, two recipients
    int survey = 0;    // 2026-06-12, one number, failed
    int old = 0;       // 2025-12-30
    int other = 0;     // account 2, 2026-06-12
};

inline Ids seed(TDataModule1 &dm)
{
    Ids ids;
    const auto at = [](int y, int m, int d, int h) { return QDateTime(QDate(y, m, d), QTime(h, 0, 0)); };
    ids.old = addSend(dm, 1, at(2025, 12, 30, 9), "1", "旧年的短信", {"13800000009"}, -1);
    ids.normal = addSend(dm, 1, at(2026, 6, 3, 10), "1", "it's normal", {"13800000001", "13800000002"}, -1);
    ids.timed = addSend(dm, 1, at(2026, 6, 10, 9), "1", "定时的短信", {"13800000003"}, -1, "2026-06-20 08:00:00");
    ids.variable = addSend(dm, 1, at(2026, 6, 11, 11), "2", "您好{姓名}", {"13800000001|张三", "13800000004|李四"}, -1);
    // A survey is stored as the send stores it: type "3", its reply keywords beside it.
    ids.survey = addSend(dm, 1, at(2026, 6, 12, 8), "3", "请回复1或2", {"13800000001"}, 0, QString(), "1,2");
    ids.other = addSend(dm, 2, at(2026, 6, 12, 9), "1", "别的帐号", {"13800000001"}, -1);
    return ids;
}

}  // namespace history

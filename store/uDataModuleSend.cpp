// Send preparation and send records: cost counting, batches for the gateway, placeholder filling,
// the pending detail rows of a send and the stored outcome.
#include "platform/Clock.h"
#include "store/Common.h"
#include "store/uDataModule.h"

#include <QRegularExpression>

namespace {

constexpr int kDefaultMultiWordCount = 67;

const QString kTmpDetails = QStringLiteral("tmpSmsRecordDetails");

// A value inside the gateway's params text: "," separates values and ";" recipients, so a value
// holding them would shift or forge recipients. They travel as their full-width forms.
QString gatewayValue(const QString &value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char(';')))
        return value;
    QString v = value;
    v.replace(QLatin1Char(','), QChar(0xFF0C));
    v.replace(QLatin1Char(';'), QChar(0xFF1B));
    return v;
}

void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

}  // namespace

// ---------------------------------------------------------------- TMyPerlRegEx

void TMyPerlRegEx::SetSubject(const QString &subject)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{.*?\\}"),
                                                QRegularExpression::CaseInsensitiveOption);
    FPieces.clear();
    FMatches.clear();
    FLiteralLength = 0;
    qsizetype pos = 0;
    auto it = placeholder.globalMatch(subject);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        FPieces << subject.mid(pos, m.capturedStart() - pos);
        FLiteralLength += FPieces.last().size();
        TMatch match;
        match.Text = m.captured();
        for (int i = 0; i < ListFields.size(); ++i) {
            if (ListFields[i].compare(match.Text, Qt::CaseInsensitive) == 0) {
                match.FieldIndex = i;
                break;
            }
        }
        FMatches << match;
        pos = m.capturedEnd();
    }
    FPieces << subject.mid(pos);
    FLiteralLength += FPieces.last().size();
}

QString TMyPerlRegEx::ReplaceAll()
{
    Params.resize(0);
    ParamCount = 0;
    QString result;
    result.reserve(FLiteralLength + 16 * FMatches.size());
    QString replacement;
    for (int i = 0; i < FMatches.size(); ++i) {
        result += FPieces[i];
        replacement = FMatches[i].Text;
        if (OnReplace)
            OnReplace(*this, FMatches[i], replacement);
        result += replacement;
    }
    result += FPieces.last();
    return result;
}

// ---------------------------------------------------------------- temporary tables

bool TDataModule1::CreateTmpSmsRecordDetails(QString *error)
{
    bool ok = true;
    try {
        UniQuery1.setSql(QStringLiteral("SELECT * FROM sqlite_temp_master WHERE type='table' AND name='") +
                         kTmpDetails + QStringLiteral("'"));
        UniQuery1.open();
        const bool exists = !UniQuery1.eof();
        UniQuery1.close();
        // On its own, outside any transaction: the emptying holds even when the caller rolls back.
        // Keyed by the recipient's position: the stamps and marks of a batch reach its rows directly.
        if (!exists)
            UniConnection1.execSql(QStringLiteral("CREATE TEMPORARY TABLE ") + kTmpDetails +
                                   QStringLiteral("([ID] integer PRIMARY KEY,[RecordId] integer,[SendTime] datetime,"
                                                  "[Success] integer,[SmsCount] integer,[MobileNumber] VARCHAR(24),"
                                                  "[SmsNote] ntext)"));
        else
            UniConnection1.execSql(QStringLiteral("delete from ") + kTmpDetails);
    } catch (const db::DbError &e) {
        setError(error, e.message());
        ok = false;
    }
    UniQuery1.close();
    return ok;
}

QStringList TDataModule1::CreateSmsVarTempTable(const QString &tblname, const QStringList &lstfields)
{
    const int n = lstfields.size();
    QStringList titles;
    try {
        UniQuery1.setSql(QStringLiteral("SELECT * FROM sqlite_temp_master WHERE type='table' AND name='") +
                         EscapeSqlStr(tblname) + QStringLiteral("'"));
        UniQuery1.open();
        const bool exists = !UniQuery1.eof();
        UniQuery1.close();
        if (!exists) {
            QStringList defs;
            for (int k = 1; k <= n; ++k)
                defs << QStringLiteral("field%1 ntext").arg(k);
            UniConnection1.execSql(QStringLiteral("CREATE TEMPORARY TABLE ") + tblname + QStringLiteral("(") +
                                   defs.join(QLatin1Char(',')) + QStringLiteral(")"));
        } else {
            UniConnection1.execSql(QStringLiteral("delete from ") + tblname);
            UniQuery1.setSql(QStringLiteral("select * from ") + tblname + QStringLiteral(" limit 0"));
            UniQuery1.open();
            const QStringList present = UniQuery1.fieldNames();
            UniQuery1.close();
            // Columns of an earlier, wider layout stay (empty); missing ones are added.
            for (int k = 1; k <= n; ++k) {
                const QString name = QStringLiteral("field%1").arg(k);
                if (!present.contains(name, Qt::CaseInsensitive))
                    UniConnection1.execSql(QStringLiteral("alter table ") + tblname + QStringLiteral(" add column ") +
                                           name + QStringLiteral(" ntext"));
            }
        }
        titles = lstfields;
    } catch (const db::DbError &) {
        titles.clear();
    }
    UniQuery1.close();
    return titles;
}

// ---------------------------------------------------------------- cost and batches

int TDataModule1::CalSmsCostCount(const QString &note, int &len) const
{
    len = int(note.size());
    if (len == 0)
        return 0;
    if (len <= FSmsOneWordCount)
        return 1;
    const int per = FSmsMultiWordCount > 0 ? FSmsMultiWordCount : kDefaultMultiWordCount;
    return (len + per - 1) / per;
}

int TDataModule1::CalNormalSmsCostCount(const QString &SmsNote, const QStringList &lstsetnumbers,
                                        QStringList &lstnumbers, int &tocount, QString *error)
{
    int len = 0;
    const int c = CalSmsCostCount(SmsNote, len);
    const int n = int(lstsetnumbers.size());
    tocount = n;
    const int result = c * n;
    if (!CreateTmpSmsRecordDetails(error))
        return result;

    const int batchSize = FSmsSendNumberCountNormal > 0 ? FSmsSendNumberCountNormal : 50000;
    try {
        db::Transaction tr(UniConnection1);
        // The time and the units are the same for every row of the send.
        db::Query ins(&UniConnection1);
        ins.prepare(QStringLiteral("insert into tmpSmsRecordDetails (ID,RecordId,SendTime,Success,SmsCount,"
                                   "MobileNumber,SmsNote) values(?,0,'%1','0',%2,?,'')")
                        .arg(EscapeSqlStr(sysclock::nowText()))
                        .arg(c));
        const qsizetype reserve = qsizetype(qMin(n, batchSize)) * 12;
        QString b;
        b.reserve(reserve);
        for (int i = 1; i <= n; ++i) {
            const QString &number = lstsetnumbers[i - 1];
            if (!b.isEmpty())
                b += QLatin1Char(',');
            b += number;
            if (i % batchSize == 0) {
                lstnumbers.append(std::move(b));
                b = QString();
                b.reserve(reserve);
            }
            ins.bindInt(1, i);
            ins.bindText(2, number);
            ins.exec();
        }
        if (!b.isEmpty())
            lstnumbers.append(std::move(b));
        tr.commit();
    } catch (const db::DbError &e) {
        setError(error, e.message());
    }
    return result;
}

void TDataModule1::VarFieldReplace(TMyPerlRegEx &Sender, const TMyPerlRegEx::TMatch &Match,
                                   QString &Replacement) const
{
    if (Match.FieldIndex < 0) {
        Replacement = Match.Text;
        return;
    }
    if (Sender.Row)
        Replacement = Sender.Row->value(Match.FieldIndex);
    else
        Replacement = Sender.UniQuery1 ? Sender.UniQuery1->asString(Match.FieldIndex) : QString();
    // An empty value still takes its place: the k-th value belongs to the k-th filled placeholder.
    if (Sender.ParamCount++ > 0)
        Sender.Params += QLatin1Char(',');
    Sender.Params += gatewayValue(Replacement);
}

namespace {

// Binds an engine to the data module's replacement event for the variables ListFields.
void prepareEngine(const TDataModule1 *module, TMyPerlRegEx &engine, const QStringList &ListFields)
{
    engine.ListFields.clear();
    for (const QString &name : ListFields)
        engine.ListFields << QLatin1Char('{') + name + QLatin1Char('}');
    engine.OnReplace = [module](TMyPerlRegEx &Sender, const TMyPerlRegEx::TMatch &Match, QString &Replacement) {
        module->VarFieldReplace(Sender, Match, Replacement);
    };
}

}  // namespace

int TDataModule1::CalVarSmsCostCount(const QString &SmsNote, const QString &TableName, const QStringList &ListFields,
                                     QVector<TSmsBatch> &lstparams, int &tocount, QString *error)
{
    int total = 0;
    tocount = 0;
    if (!CreateTmpSmsRecordDetails(error))
        return 0;

    TMyPerlRegEx engine;
    prepareEngine(this, engine, ListFields);
    engine.UniQuery1 = &UniQuery1;
    engine.SetSubject(SmsNote);

    const int batchSize = FSmsSendNumberCountVar > 0 ? FSmsSendNumberCountVar : 1000;
    int k = 0;
    try {
        db::Transaction tr(UniConnection1);
        db::Query ins(&UniConnection1);
        ins.prepare(QStringLiteral("insert into tmpSmsRecordDetails (ID,RecordId,SendTime,Success,SmsCount,"
                                   "MobileNumber,SmsNote) values(?,0,'%1','0',?,?,?)")
                        .arg(EscapeSqlStr(sysclock::nowText())));
        UniQuery1.setSql(QStringLiteral("select * from ") + TableName);
        UniQuery1.open();
        const int numberField = UniQuery1.fieldIndex(QStringLiteral("field1"));
        QString b;
        int u = 0;
        int len = 0;
        qsizetype reserve = 0;
        while (!UniQuery1.eof()) {
            ++k;
            const QString text = engine.ReplaceAll();
            const int m = CalSmsCostCount(text, len);
            total += m;
            u += m;
            const QString number = numberField >= 0 ? UniQuery1.asString(numberField) : QString();
            if (!b.isEmpty())
                b += QLatin1Char(';');
            else if (reserve > 0)
                b.reserve(reserve);
            b += gatewayValue(number);
            b += QLatin1Char(',');
            b += engine.Params;
            if (k % batchSize == 0) {
                // The next batch is likely as long as this one.
                reserve = b.size() + b.size() / 8;
                lstparams.append({std::move(b), u});
                b = QString();
                u = 0;
            }
            ins.bindInt(1, k);
            ins.bindInt(2, m);
            ins.bindText(3, number);
            ins.bindText(4, text);
            ins.exec();
            UniQuery1.next();
        }
        if (!b.isEmpty())
            lstparams.append({std::move(b), 0});
        tr.commit();
    } catch (const db::DbError &e) {
        setError(error, e.message());
    }
    tocount = k;
    UniQuery1.close();
    return total;
}

namespace {

// Cuts positions 1..n into batches of batchSize; text(i) is the entry of position i.
template <class Entry, class UnitsOf>
QVector<TSendBatch> cutBatches(int n, int batchSize, Entry entry, QChar separator, UnitsOf unitsOf)
{
    QVector<TSendBatch> batches;
    batches.reserve(n / batchSize + 1);
    for (int first = 1; first <= n; first += batchSize) {
        TSendBatch b;
        b.First = first;
        b.Last = std::min(n, first + batchSize - 1);
        for (int i = b.First; i <= b.Last; ++i) {
            if (i > b.First)
                b.Text += separator;
            b.Text += entry(i);
            b.Units += unitsOf(i);
        }
        batches.append(std::move(b));
    }
    return batches;
}

void report(const TDataModule1::TProgressCallback &progress, qint64 done, qint64 total)
{
    if (progress && (done % 4096 == 0 || done == total))
        progress(done, total);
}

}  // namespace

TSendPlan TDataModule1::PlanNormalSend(const QString &SmsNote, const QStringList &numbers,
                                       const TProgressCallback &progress) const
{
    TSendPlan plan;
    int len = 0;
    const int c = CalSmsCostCount(SmsNote, len);
    const int n = int(numbers.size());
    plan.Numbers = numbers;
    plan.Units = QVector<int>(n, c);
    plan.Cost = qint64(c) * n;
    plan.GatewayNote = SmsNote;
    const int batchSize = FSmsSendNumberCountNormal > 0 ? FSmsSendNumberCountNormal : 50000;
    plan.Batches = cutBatches(
        n, batchSize,
        [&](int i) {
            report(progress, i, n);
            return numbers.at(i - 1);
        },
        QLatin1Char(','), [c](int) { return c; });
    return plan;
}

TSendPlan TDataModule1::PlanVarSend(const QString &SmsNote, const QVector<QStringList> &rows,
                                    const QStringList &ListFields, const TProgressCallback &progress) const
{
    TSendPlan plan;
    TMyPerlRegEx engine;
    prepareEngine(this, engine, ListFields);
    engine.SetSubject(SmsNote);
    const int n = int(rows.size());
    plan.Numbers.reserve(n);
    plan.Notes.reserve(n);
    plan.Units.reserve(n);
    QStringList entries;
    entries.reserve(n);
    int len = 0;
    for (int i = 0; i < n; ++i) {
        engine.Row = &rows.at(i);
        const QString text = engine.ReplaceAll();
        const int m = CalSmsCostCount(text, len);
        const QString number = rows.at(i).value(0);
        plan.Numbers.append(number);
        plan.Notes.append(text);
        plan.Units.append(m);
        plan.Cost += m;
        entries.append(gatewayValue(number) + QLatin1Char(',') + engine.Params);
        report(progress, i + 1, n);
    }
    plan.GatewayNote = MakeVarSmsSendNote(SmsNote, ListFields);
    const int batchSize = FSmsSendNumberCountVar > 0 ? FSmsSendNumberCountVar : 1000;
    plan.Batches = cutBatches(
        n, batchSize, [&](int i) { return entries.at(i - 1); }, QLatin1Char(';'),
        [&](int i) { return plan.Units.at(i - 1); });
    return plan;
}

QVector<QStringList> TDataModule1::ReadSmsVarRows(const QString &TableName, int fieldCount)
{
    QVector<QStringList> rows;
    if (fieldCount < 1)
        return rows;
    QStringList cols;
    for (int k = 1; k <= fieldCount; ++k)
        cols.append(QStringLiteral("field%1").arg(k));
    db::Query q(&UniConnection1);
    q.setSql(QStringLiteral("select %1 from %2").arg(cols.join(QLatin1Char(',')), TableName));
    for (q.open(); !q.eof(); q.next()) {
        QStringList row;
        row.reserve(fieldCount);
        for (int k = 0; k < fieldCount; ++k)
            row.append(q.asString(k));
        rows.append(std::move(row));
    }
    return rows;
}

QString TDataModule1::MakeVarSmsNote(const QString &SmsNote, const QStringList &ListFields,
                                     const db::Query &query) const
{
    TMyPerlRegEx engine;
    prepareEngine(this, engine, ListFields);
    engine.UniQuery1 = &query;
    engine.SetSubject(SmsNote);
    return engine.ReplaceAll();
}

QString TDataModule1::MakeVarSmsSendNote(const QString &SmsNote, const QStringList &ListFields) const
{
    // The same search as the filling, so every "{$var}" lines up with one value of the entry.
    TMyPerlRegEx engine;
    prepareEngine(this, engine, ListFields);
    engine.OnReplace = [](TMyPerlRegEx &, const TMyPerlRegEx::TMatch &Match, QString &Replacement) {
        if (Match.FieldIndex >= 0)
            Replacement = QStringLiteral("{$var}");
    };
    engine.SetSubject(SmsNote);
    return engine.ReplaceAll();
}

// ---------------------------------------------------------------- send records

int TDataModule1::SaveSmsRecord(const QString &SendType, const QString &SmsNote, const QString &TimerTime,
                                const QString &InvestReplys, int TotalCount)
{
    auto lit = [](const QString &s) { return QLatin1Char('\'') + EscapeSqlStr(s) + QLatin1Char('\''); };
    try {
        UniConnection1.execSql(
            QStringLiteral("insert into SmsRecords (UserId,SendType,SendTime,TimerTime,TotalCount,SendCount,SmsNote,"
                           "InvestReplys) values(") +
            QString::number(UserId) + QLatin1Char(',') + lit(SendType) + QLatin1Char(',') + lit(sysclock::nowText()) +
            QLatin1Char(',') + lit(TimerTime) + QLatin1Char(',') + QString::number(TotalCount) +
            QStringLiteral(",0,") + lit(SmsNote) + QLatin1Char(',') + lit(InvestReplys) + QLatin1Char(')'));
        return GetLastInsertId(UniQuery1, QStringLiteral("SmsRecords"));
    } catch (const db::DbError &) {
        return 0;
    }
}

void TDataModule1::SetSmsRecordDetailSendTime(int startid, int endid)
{
    try {
        UniConnection1.execSql(QStringLiteral("update tmpSmsRecordDetails set SendTime='") +
                               EscapeSqlStr(sysclock::nowText()) + QStringLiteral("' where ID>=") +
                               QString::number(startid) + QStringLiteral(" and ID<=") + QString::number(endid));
    } catch (const db::DbError &) {
        // The rows keep their earlier time.
    }
}

namespace {

// The largest ID whose running sum of SmsCount, in ID order, stays within sendcount (0 when none):
// the rows up to it are the recipients of the accepted batches. The rows are written in ID order, so
// one walk in storage order suffices; should they not be, the walk is repeated sorted.
qint64 lastCoveredId(db::Connection &conn, qint64 sendcount)
{
    for (const bool sorted : {false, true}) {
        db::Query q(&conn);
        q.setSql(QStringLiteral("select ID,SmsCount from tmpSmsRecordDetails") +
                 (sorted ? QStringLiteral(" order by ID") : QString()));
        q.open();
        qint64 sum = 0;
        qint64 last = 0;
        qint64 previous = 0;
        bool first = true;
        bool within = true;
        bool ordered = true;
        while (!q.eof()) {
            const qint64 id = q.asInteger(0);
            if (!first && id < previous) {
                ordered = false;
                break;
            }
            first = false;
            previous = id;
            if (within) {
                sum += q.asInteger(1);
                if (sum <= sendcount)
                    last = id;
                else
                    within = false;
            }
            q.next();
        }
        if (ordered || sorted)
            return last;
    }
    return 0;
}

// The first column of the first row as a number, 0 when it is empty.
qint64 firstId(db::Connection &conn, const QString &sql)
{
    db::Query q(&conn);
    q.setSql(sql);
    q.open();
    return q.eof() ? 0 : q.asInteger(0);
}

}  // namespace

bool TDataModule1::SaveSmsRecordDetails(int recordid, int sendcount)
{
    try {
        db::Transaction tr(UniConnection1);
        UniConnection1.execSql(QStringLiteral("update SmsRecords set SendCount=") + QString::number(sendcount) +
                               QStringLiteral(" where ID=") + QString::number(recordid));
        const qint64 last = lastCoveredId(UniConnection1, sendcount);
        const qint64 base = firstId(UniConnection1, QStringLiteral("select max(ID) from SmsRecordDetails"));
        // The marks and the record number are applied while copying: one pass over the pending rows
        // instead of rewriting all of them first (nothing reads them after the copy). The copies keep
        // the recipients' order in their IDs. Once the number index outgrows the page cache they go
        // in in the order of their numbers, so each page of that index is touched once (a 1,000,000
        // row save into 10,000,000 rows: 13.1 s in row order, 5.8 s in number order); below, row
        // order is cheaper (the rows are appended: 1.7 s against 2.7 s into an empty history).
        UniConnection1.execSql(
            QStringLiteral("insert into SmsRecordDetails (ID,RecordId,SendTime,Success,SmsCount,MobileNumber,SmsNote) "
                           "select %3+ID,%1,SendTime,(case when ID<=%2 then 1 else Success end),SmsCount,MobileNumber,"
                           "SmsNote from tmpSmsRecordDetails%4")
                .arg(recordid)
                .arg(last)
                .arg(base)
                .arg(base > FSaveByNumberAbove ? QStringLiteral(" order by MobileNumber") : QString()));
        tr.commit();
        return true;
    } catch (const db::DbError &) {
        return false;
    }
}

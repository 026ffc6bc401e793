// Send preparation: cost counting, the variable tables, batches for the gateway and placeholder
// filling.
#include "store/Common.h"
#include "store/uDataModule.h"

#include <QRegularExpression>

namespace {

// A value inside the gateway's params text: "," separates values and ";" recipients, so a value
// holding them would shift or forge recipients. They travel as their full-width forms.
QString gatewayValue(const QString &value)
{
    // A value free of both separators is returned unchanged; otherwise each "," becomes U+FF0C and
    // each ";" U+FF1B, so "Li,Wei" reaches the gateway as one value rather than two.
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char(';')))
        return value;
    QString v = value;
    v.replace(QLatin1Char(','), QChar(0xFF0C));
    v.replace(QLatin1Char(';'), QChar(0xFF1B));
    return v;
}

}  // namespace

// ---------------------------------------------------------------- TMyPerlRegEx

void TMyPerlRegEx::SetSubject(const QString &subject)
{
    // The lazy ".*?" ends each placeholder at its first closing brace, so "{a}{b}" yields two
    // matches rather than one spanning both. Without the dot-matches-all option a placeholder
    // cannot span a line break. The pattern is static, so it is compiled once.
    static const QRegularExpression placeholder(QStringLiteral("\\{.*?\\}"), QRegularExpression::CaseInsensitiveOption);
    // The subject is split into literal pieces around the matches, giving one more piece than
    // there are matches (the tail). ReplaceAll relies on that count.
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
        // The index is that of the first list entry equal to the matched text, ignoring case. A
        // placeholder naming no listed field keeps TMatch's default index.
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
    // Params and ParamCount are cleared on every call because OnReplace appends to them;
    // PlanVarSend calls this once per row and reads Params afterwards.
    Params.resize(0);
    ParamCount = 0;
    QString result;
    // The reserve is the literal length plus a guess of 16 characters per placeholder; it only
    // sizes the buffer.
    result.reserve(FLiteralLength + 16 * FMatches.size());
    QString replacement;
    for (int i = 0; i < FMatches.size(); ++i) {
        result += FPieces[i];
        replacement = FMatches[i].Text;
        // Without a handler, each placeholder is written back exactly as matched.
        if (OnReplace)
            OnReplace(*this, FMatches[i], replacement);
        result += replacement;
    }
    // With no matches, this tail piece is the whole subject.
    result += FPieces.last();
    return result;
}

// ---------------------------------------------------------------- variable tables

QStringList TDataModule1::CreateSmsVarTempTable(const QString &tblname, const QStringList &lstfields)
{
    // The table gets the columns field1..fieldN, where N is the number of titles. The titles are
    // returned on success, and an empty list on any database error.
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
            // An existing table is emptied and widened, not dropped.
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
        // The titles are set only once every statement has run, so a failure part-way leaves the
        // caller an empty list.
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
    // The length is counted in UTF-16 code units of the note.
    len = int(note.size());
    if (len == 0)
        return 0;
    if (len <= FSmsOneWordCount)
        return 1;
    // This is a ceiling division. If the multi-part size were 67, a 135-unit note would cost
    // (135+66)/67 = 3.
    return (len + FSmsMultiWordCount - 1) / FSmsMultiWordCount;
}

void TDataModule1::VarFieldReplace(TMyPerlRegEx &Sender, const TMyPerlRegEx::TMatch &Match, QString &Replacement) const
{
    // A placeholder outside ListFields stays literal and adds no value, just as MakeVarSmsSendNote
    // leaves it without "{$var}".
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
    // Values are joined with ","; for example, fields "Li" and "" give "Li,".
    Sender.Params += gatewayValue(Replacement);
}

namespace {

// Binds an engine to the data module's replacement event for the variables ListFields.
void prepareEngine(const TDataModule1 *module, TMyPerlRegEx &engine, const QStringList &ListFields)
{
    // Each field name is wrapped in braces, so "Name" matches "{name}" in the note.
    engine.ListFields.clear();
    for (const QString &name : ListFields)
        engine.ListFields << QLatin1Char('{') + name + QLatin1Char('}');
    // The handler keeps the module pointer, so the engine must not outlive the module.
    engine.OnReplace = [module](TMyPerlRegEx &Sender, const TMyPerlRegEx::TMatch &Match, QString &Replacement) {
        module->VarFieldReplace(Sender, Match, Replacement);
    };
}

}  // namespace

namespace {

// Cuts positions 1..n into batches of batchSize; text(i) is the entry of position i.
template <class Entry, class UnitsOf>
QVector<TSendBatch> cutBatches(int n, int batchSize, Entry entry, QChar separator, UnitsOf unitsOf)
{
    QVector<TSendBatch> batches;
    batches.reserve(n / batchSize + 1);
    // Positions are 1-based. For n=5 and batchSize=2 this gives batches 1-2, 3-4 and 5. When n is
    // 0 there are no batches, and batchSize must be at least 1 for the loop to advance.
    for (int first = 1; first <= n; first += batchSize) {
        TSendBatch b;
        b.First = first;
        b.Last = std::min(n, first + batchSize - 1);
        for (int i = b.First; i <= b.Last; ++i) {
            // The separator goes only between entries, never before the first.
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
    // The callback runs on every 4096th step and on the last. For n=10000 it fires at 4096, 8192
    // and 10000. An empty callback is skipped.
    if (progress && (done % 4096 == 0 || done == total))
        progress(done, total);
}

}  // namespace

TSendPlan TDataModule1::PlanNormalSend(const QString &SmsNote, const QStringList &numbers,
                                       const TProgressCallback &progress) const
{
    TSendPlan plan;
    int len = 0;
    // Every number gets the same note, so every number has the same cost c. The total is widened
    // to 64 bits before multiplying.
    const int c = CalSmsCostCount(SmsNote, len);
    const int n = int(numbers.size());
    plan.Numbers = numbers;
    plan.Units = QVector<int>(n, c);
    plan.Cost = qint64(c) * n;
    plan.GatewayNote = SmsNote;
    plan.Batches = cutBatches(
        n, FSmsSendNumberCountNormal,
        [&](int i) {
            // Progress is reported while batches are built, and i is 1-based, hence at(i - 1).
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
    // The note is parsed once; only the row changes per recipient.
    engine.SetSubject(SmsNote);
    const int n = int(rows.size());
    plan.Numbers.reserve(n);
    plan.Notes.reserve(n);
    plan.Units.reserve(n);
    QStringList entries;
    entries.reserve(n);
    int len = 0;
    for (int i = 0; i < n; ++i) {
        // Pointing the engine at this row makes VarFieldReplace read its columns.
        engine.Row = &rows.at(i);
        const QString text = engine.ReplaceAll();
        const int m = CalSmsCostCount(text, len);
        // Column 0 is the number; an empty row yields an empty number.
        const QString number = rows.at(i).value(0);
        plan.Numbers.append(number);
        plan.Notes.append(text);
        plan.Units.append(m);
        plan.Cost += m;
        // Each entry is the number followed by that row's filled values. Entries are later joined
        // with ";" inside a batch.
        entries.append(gatewayValue(number) + QLatin1Char(',') + engine.Params);
        report(progress, i + 1, n);
    }
    // The gateway note has "{$var}" in place of each filled placeholder, to be matched by position
    // against each entry's values.
    plan.GatewayNote = MakeVarSmsSendNote(SmsNote, ListFields);
    plan.Batches = cutBatches(
        n, FSmsSendNumberCountVar, [&](int i) { return entries.at(i - 1); }, QLatin1Char(';'),
        [&](int i) { return plan.Units.at(i - 1); });
    return plan;
}

QVector<QStringList> TDataModule1::ReadSmsVarRows(const QString &TableName, int fieldCount)
{
    QVector<QStringList> rows;
    // A count below 1 returns no rows without querying.
    if (fieldCount < 1)
        return rows;
    QStringList cols;
    for (int k = 1; k <= fieldCount; ++k)
        cols.append(QStringLiteral("field%1").arg(k));
    db::Query q(&UniConnection1);
    // In the order the rows were added: a recipient's position is its place in that order.
    q.setSql(QStringLiteral("select %1 from %2 order by rowid").arg(cols.join(QLatin1Char(',')), TableName));
    // Columns are read by position, field1 being index 0.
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
    // The query's current row fills the placeholders when the engine has no Row.
    engine.UniQuery1 = &query;
    engine.SetSubject(SmsNote);
    return engine.ReplaceAll();
}

QString TDataModule1::MakeVarSmsSendNote(const QString &SmsNote, const QStringList &ListFields) const
{
    // The same search as the filling, so every "{$var}" lines up with one value of the entry.
    TMyPerlRegEx engine;
    prepareEngine(this, engine, ListFields);
    // This replaces the filling handler set just above while keeping its field list. Unknown
    // placeholders keep their own text.
    engine.OnReplace = [](TMyPerlRegEx &, const TMyPerlRegEx::TMatch &Match, QString &Replacement) {
        if (Match.FieldIndex >= 0)
            Replacement = QStringLiteral("{$var}");
    };
    engine.SetSubject(SmsNote);
    return engine.ReplaceAll();
}

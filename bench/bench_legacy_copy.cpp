// The start-up copy of an older plain file into a new encrypted one, against the database's own copy
// of the same rows into an encrypted file: the plain file attached, one INSERT ... SELECT per table
// and the program's indexes on those tables built after them, in one transaction.
#include "BenchRatio.h"

#include "platform/Database.h"
#include "store/uDataModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRecords = 2000;
constexpr int kDetailsPerRecord = 20;
constexpr int kCustomers = 10000;

QString g_template;  // the plain file every run starts from
// The indexes a file the program makes has, as (table, statement): the copy must build them too.
QList<QPair<QString, QString>> g_indexes;

void learnProgramIndexes()
{
    QTemporaryDir dir;
    TDataModule1 dm(dir.path());
    if (!dm.DataModuleCreate())
        qFatal("database: %s", qPrintable(dm.OpenError()));
    db::Query q(&dm.UniConnection1);
    q.setSql("select tbl_name, sql from sqlite_master where type='index' and sql is not null");
    for (q.open(); !q.eof(); q.next())
        g_indexes.append({q.asString(0), q.asString(1)});
    q.close();
}

void makeTemplate(const QString &file)
{
    db::Connection c;
    c.setDatabase(file);
    c.open();
    c.execSql("CREATE TABLE [SmsRecords] ([ID] integer PRIMARY KEY,[UserId] integer,[SendType] varchar(1),"
              "[TimerTime] datetime,[SendTime] datetime,[TotalCount] integer,[SendCount] integer,[SmsNote] ntext,"
              "[InvestReplys] ntext)");
    c.execSql("CREATE TABLE [SmsRecordDetails] ([ID] integer PRIMARY KEY,[RecordId] integer,[SendTime] datetime,"
              "[Success] integer,[SmsCount] integer,[MobileNumber] VARCHAR(24),[SmsNote] ntext)");
    c.execSql("CREATE TABLE [CustomerInfo] ([ID] integer PRIMARY KEY,[TypeId] integer,[Name] NVARCHAR(20),"
              "[MobileNumber] VARCHAR(24),[Birthday] DateTime,[UserId] integer,[Memo] ntext)");
    db::Transaction t(c);
    db::Query rec(&c), det(&c), cus(&c);
    rec.prepare("insert into SmsRecords values(?,1,'1','1899-12-30',?,3,3,'您好，本周末店庆，全场八折。',NULL)");
    det.prepare("insert into SmsRecordDetails values(NULL,?,?,1,1,?,'')");
    cus.prepare("insert into CustomerInfo values(NULL,1,'张三',?,?,1,'老客户')");
    for (int r = 1; r <= kRecords; ++r) {
        const QString when = QStringLiteral("2015-03-%1 08:05:00").arg(1 + r % 28, 2, 10, QLatin1Char('0'));
        rec.bindInt(1, r);
        rec.bindText(2, when);
        rec.exec();
        for (int d = 0; d < kDetailsPerRecord; ++d) {
            det.bindInt(1, r);
            det.bindText(2, when);
            det.bindText(3, QString::number(13800000000LL + r * kDetailsPerRecord + d));
            det.exec();
        }
    }
    for (int i = 0; i < kCustomers; ++i) {
        cus.bindText(1, QString::number(13900000000LL + i));
        cus.bindText(2, i % 3 ? QStringLiteral("1980-05-06") : QStringLiteral("1899-12-30"));
        cus.exec();
    }
    t.commit();
}

void BM_DataModuleLegacyCopy(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        QFile::copy(g_template, QDir(dir.path()).filePath("tavolin.db"));
        state.ResumeTiming();
        TDataModule1 dm(dir.path());
        if (!dm.DataModuleCreate())
            state.SkipWithError(dm.OpenError().toUtf8().constData());
    }
}

// The same rows, copied table by table by the database itself, into an encrypted file with the same
// tables, then the indexes a file of the program has on them.
void BM_ReferenceAttachCopy(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString plainFile = QDir(dir.path()).filePath("old.db");
        QFile::copy(g_template, plainFile);
        state.ResumeTiming();

        db::Connection from, to;
        from.setDatabase(plainFile);
        from.open();
        to.setDatabase(QDir(dir.path()).filePath("tavolin.db"));
        to.setEncryptionKey(QString::fromLatin1(db::kDatabaseKey));
        to.open();
        db::Query schema(&from);
        schema.setSql("select sql from sqlite_master where type='table'");
        schema.open();
        while (!schema.eof()) {
            to.execSql(schema.asString(0));
            schema.next();
        }
        schema.close();
        db::Query attach(&to);
        attach.prepare("ATTACH DATABASE ? AS old KEY ''");
        attach.bindText(1, plainFile);
        attach.exec();
        {
            db::Transaction t(to);
            const QStringList tables = from.tableNames();
            for (const QString &table : tables)
                to.execSql("insert into main." + table + " select * from old." + table);
            // The program's indexes on those tables, each built by one sort after the rows.
            for (const auto &[table, sql] : std::as_const(g_indexes))
                if (tables.contains(table, Qt::CaseInsensitive))
                    to.execSql(sql);
            t.commit();
        }
        to.execSql("DETACH DATABASE old");
    }
}

}  // namespace

BENCHMARK(BM_DataModuleLegacyCopy)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_ReferenceAttachCopy)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_template = QDir(dir.path()).filePath("template.db");
    makeTemplate(g_template);
    learnProgramIndexes();

    return benchratio::runAndReport(argc, argv,
                                    {{"legacy_copy", "BM_DataModuleLegacyCopy", "BM_ReferenceAttachCopy", 2.0}});
}

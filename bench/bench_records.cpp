// The records page on a history of 2,000,000 detail rows over 400 records, one of which holds
// 1,000,000: selecting that record until its first screen of details is shown, the number search,
// deleting that record and exporting its details to .xlsx, each against the bare statements (or
// libxlsxwriter in constant-memory mode writing the rows of one bare query) doing the same work on
// the same file. Also the page's peak memory with that record selected, and that of the export,
// each of which must stay under 100 MB above the idle program.
#include "BenchHistory.h"
#include "BenchRatio.h"
#include "PeakMemory.h"

#include "platform/Clock.h"
#include "platform/Database.h"
#include "store/uDataModule.h"
#include "ui/kit/GridFind.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/kit/UiServices.h"
#include "ui/records/ISmsRecordsHost.h"
#include "ui/records/uFrameSmsRecords.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace {

constexpr qint64 kDetails = 2000000;
constexpr qint64 kBigDetails = 1000000;
constexpr int kRecords = 400;
constexpr qint64 kPerSmallRecord = 2507;  // the other 399 records share the other million
constexpr int kBigId = 1;
const char *const kSearched = "13000000005";  // once in every record
const QDateTime kNow(QDate(2026, 6, 30), QTime(12, 0));

// Built once in bulk and kept beside the program; later runs copy it.
QString historyFile()
{
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("history/records-v3"));
    const QString file = QDir(folder).filePath(QStringLiteral("tavolin.db"));
    if (QFileInfo::exists(file + QStringLiteral(".complete")))
        return file;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    {
        TDataModule1 dm(folder);
        if (!dm.DataModuleCreate())
            qFatal("%s", qPrintable(dm.OpenError()));
        db::Connection &c = dm.UniConnection1;
        db::Transaction t(c);
        benchhistory::dropDetailIndexes(c);
        c.execSql(QStringLiteral("with recursive r(i) as (select 1 union all select i+1 from r where i<%1) "
                                 "insert into SmsRecords (ID,UserId,SendType,TimerTime,SendTime,TotalCount,SendCount,"
                                 "SmsNote,InvestReplys) select i,1,'1','',datetime('2026-06-01 08:00:00','+'||i||' "
                                 "minutes'),case when i=1 then %2 else %3 end,case when i=1 then %2 else %3 end,"
                                 "'您好，本周末店庆，全场八折。','' from r")
                      .arg(kRecords)
                      .arg(kBigDetails)
                      .arg(kPerSmallRecord));
        c.execSql(
            QStringLiteral("with recursive d(i) as (select 0 union all select i+1 from d where i<%1), "
                           "n(i,rec,k) as (select i,case when i<%2 then 1 else 2+(i-%2)/%3 end,"
                           "case when i<%2 then i else (i-%2)%%3 end from d) "
                           "insert into SmsRecordDetails (RecordId,SendTime,Success,SmsCount,MobileNumber,SmsNote) "
                           "select rec,datetime('2026-06-01 08:00:00','+'||rec||' minutes'),1,1,"
                           "cast(13000000000+k as text),'' from n")
                .arg(kDetails - 1)
                .arg(kBigDetails)
                .arg(kPerSmallRecord));
        benchhistory::createDetailIndexes(c);
        t.commit();
    }
    QFile mark(file + QStringLiteral(".complete"));
    mark.open(QIODevice::WriteOnly);
    return file;
}

QString copyHistory(const QString &dir)
{
    const QString file = QDir(dir).filePath(QStringLiteral("tavolin.db"));
    QFile::remove(file);
    if (!QFile::copy(historyFile(), file))
        qFatal("cannot copy the history to %s", qPrintable(file));
    QFile f(file);
    if (f.open(QIODevice::ReadWrite))
        ::fsync(f.handle());
    return file;
}

// A reference's connection is opened as every connection of the program is (db::Connection::open:
// the key, the pinned cipher settings, the 64 MB page cache of db::kPageCacheKiB). The cache is
// checked: a reference reading through SQLite's default 2 MB would re-read and decrypt pages the
// program keeps, and measure a floor the program cannot have.
void openKeyed(db::Connection &c, const QString &file)
{
    c.setDatabase(file);
    c.setEncryptionKey(QString::fromLatin1(db::kDatabaseKey));
    c.open();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(c.handle(), "PRAGMA cache_size", -1, &st, nullptr);
    const int kib = sqlite3_step(st) == SQLITE_ROW ? -sqlite3_column_int(st, 0) : 0;
    sqlite3_finalize(st);
    if (kib != db::kPageCacheKiB)
        qFatal("the reference's page cache is %d KiB, the program's %d KiB", kib, db::kPageCacheKiB);
}

class NoHost : public ISmsRecordsHost {
public:
    void ResendSms(int) override {}
    void SendSms(const QString &) override {}
};

// Answers every box with "确定" and keeps the last text.
class YesSink : public ui::MessageSink {
public:
    int showMessage(const QString &text, const QString &, QMessageBox::Icon, int) override
    {
        last = text;
        return ui::mrOk;
    }
    QString last;
};

class SaveTo : public ui::FileDialogs {
public:
    QString getOpenFileName(QWidget *, const ui::FileDialogRequest &) override { return {}; }
    QString getSaveFileName(QWidget *, const ui::FileDialogRequest &) override { return path; }
    QString getExistingDirectory(QWidget *, const QString &, const QString &) override { return {}; }
    QString path;
};

// The page on a copy of the history, the records of June listed, the detail area shown.
struct Page {
    QTemporaryDir dir;
    std::unique_ptr<TDataModule1> dm;
    NoHost host;
    std::unique_ptr<TFrmSmsRecords> frm;
    QTableView *list = nullptr;

    Page()
    {
        copyHistory(dir.path());
        dm = std::make_unique<TDataModule1>(dir.path());
        DataModule1 = dm.get();
        if (!dm->DataModuleCreate())
            qFatal("%s", qPrintable(dm->OpenError()));
        dm->UserId = 1;
        frm = std::make_unique<TFrmSmsRecords>(&host);
        frm->resize(1000, 600);
        frm->show();
        frm->findChild<QDateEdit *>(QStringLiteral("dtStart"))->setDate(QDate(2026, 6, 1));
        frm->findChild<QPushButton *>(QStringLiteral("suiButton1"))->click();
        frm->lblShowDetailClick();
        list = frm->findChild<QTableView *>(QStringLiteral("DBGridEh1"));
        QCoreApplication::processEvents();
    }
    int rowOf(int id) const
    {
        for (int r = frm->Records()->rowCount() - 1; r >= 0; --r)
            if (frm->Records()->value(r, QStringLiteral("ID")).toInt() == id)
                return r;
        qFatal("record %d not listed", id);
    }
    void select(int id)
    {
        list->setCurrentIndex(list->model()->index(rowOf(id), 0));
        QCoreApplication::processEvents();
    }
};

double g_peakMb = -1;

void BM_SelectRecord_Page(benchmark::State &state)
{
    Page page;
    for (auto _ : state) {
        state.PauseTiming();
        page.select(2);
        peakmem::Measure peak;
        state.ResumeTiming();
        page.select(kBigId);
        state.PauseTiming();
        if (page.frm->Details()->rowCount() != kBigDetails)
            state.SkipWithError("wrong detail count");
        g_peakMb = qMax(g_peakMb, peak.growthMb());
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = g_peakMb;
}

// Runs a select and reads every row whole, as a list needs it.
void readAll(db::Connection &c, const QString &sql)
{
    db::Query q(&c);
    q.setSql(sql);
    for (q.open(); !q.eof(); q.next())
        for (int f = 0; f < q.fieldCount(); ++f)
            benchmark::DoNotOptimize(q.value(f));
}

void BM_SelectRecord_Bare(benchmark::State &state)
{
    QTemporaryDir dir;
    db::Connection c;
    openKeyed(c, copyHistory(dir.path()));
    for (auto _ : state) {
        readAll(c, QStringLiteral("select count(*) from SmsRecordDetails where RecordId=%1").arg(kBigId));
        // One screen of them.
        readAll(c, QStringLiteral("select * from SmsRecordDetails where RecordId=%1 order by ID limit 30").arg(kBigId));
    }
}

void BM_NumberSearch_Page(benchmark::State &state)
{
    Page page;
    page.frm->findChild<QTabBar *>(QStringLiteral("suiTabControl1"))->setCurrentIndex(TFrmSmsRecords::tabNumber);
    page.frm->findChild<QLineEdit *>(QStringLiteral("edtSearchNumber"))->setText(QString::fromLatin1(kSearched));
    QPushButton *button = page.frm->findChild<QPushButton *>(QStringLiteral("btnQueryNumber"));
    for (auto _ : state) {
        // Painting the rows last listed is the view's and no part of the search.
        state.PauseTiming();
        QCoreApplication::processEvents();
        benchratio::coolProcessorCaches();
        state.ResumeTiming();
        button->click();
    }
    if (page.frm->Records()->rowCount() != kRecords)
        state.SkipWithError("wrong number of rows");
}

void BM_NumberSearch_Bare(benchmark::State &state)
{
    QTemporaryDir dir;
    db::Connection c;
    openKeyed(c, copyHistory(dir.path()));
    // The floor of the search: the number looked up in each record's part of the (RecordId,
    // MobileNumber) index, one bare prepared lookup per record of the record table (the cheapest
    // walk of the records, and no more than a lookup each), every column of the rows found read;
    // on the program's page cache, so both read the same pages from memory.
    sqlite3_stmt *records = nullptr, *lookup = nullptr;
    sqlite3_prepare_v2(c.handle(), "select ID from SmsRecords", -1, &records, nullptr);
    sqlite3_prepare_v2(c.handle(), "select * from SmsRecordDetails where RecordId=? and MobileNumber=?", -1, &lookup,
                       nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        benchratio::coolProcessorCaches();
        state.ResumeTiming();
        qint64 found = 0, bytes = 0;
        while (sqlite3_step(records) == SQLITE_ROW) {
            sqlite3_bind_int64(lookup, 1, sqlite3_column_int64(records, 0));
            sqlite3_bind_text(lookup, 2, kSearched, -1, SQLITE_STATIC);
            while (sqlite3_step(lookup) == SQLITE_ROW) {
                ++found;
                for (int i = 0; i < sqlite3_column_count(lookup); ++i)
                    bytes += sqlite3_column_bytes(lookup, i);
            }
            sqlite3_reset(lookup);
        }
        sqlite3_reset(records);
        benchmark::DoNotOptimize(bytes);
        if (found != kRecords) {
            state.SkipWithError("wrong number of rows");
            break;
        }
    }
    sqlite3_finalize(records);
    sqlite3_finalize(lookup);
}

void BM_DeleteRecord_Page(benchmark::State &state)
{
    YesSink sink;
    ui::setMessageSink(&sink);
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<Page>();
        page->select(kBigId);
        state.ResumeTiming();
        page->frm->mnuDeleteRecordClick();
        state.PauseTiming();
        if (page->frm->Records()->rowCount() != kRecords - 1)
            state.SkipWithError(qPrintable(QStringLiteral("delete failed: ") + sink.last));
        page.reset();
        state.ResumeTiming();
    }
    ui::setMessageSink(nullptr);
}

void BM_DeleteRecord_Bare(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        db::Connection c;
        openKeyed(c, copyHistory(dir.path()));
        state.ResumeTiming();
        c.startTransaction();
        c.execSql(QStringLiteral("delete from SmsRecordDetails where RecordId=%1").arg(kBigId));
        c.execSql(QStringLiteral("delete from SmsRecords where ID=%1").arg(kBigId));
        c.commit();
        state.PauseTiming();
        c.close();
        state.ResumeTiming();
    }
}

void BM_ExportDetails_Page(benchmark::State &state)
{
    YesSink sink;
    SaveTo files;
    ui::setMessageSink(&sink);
    ui::setFileDialogs(&files);
    Page page;
    page.select(kBigId);
    files.path = QDir(page.dir.path()).filePath(QStringLiteral("details.xlsx"));
    for (auto _ : state) {
        page.frm->mnuExportDetailsClick();
        if (sink.last != QStringLiteral("导出文件完成！"))
            state.SkipWithError(qPrintable(sink.last));
    }
    ui::setFileDialogs(nullptr);
    ui::setMessageSink(nullptr);
}

// The find dialog's search of the selected record's 1,000,000 details for the number of its
// last one, in every shown column, from the first row: through the grid's paged query on a
// worker, the row then shown (its height fitted to its text). Against one bare statement that
// walks the record's details testing the same columns.
// The number of the big record's last detail, as the history numbers them.
const QString kLastDetail = QString::number(13000000000LL + kBigDetails - 1);

void BM_FindDetail_Page(benchmark::State &state)
{
    YesSink sink;
    ui::setMessageSink(&sink);
    Page page;
    page.select(kBigId);
    QTableView *details = page.frm->findChild<QTableView *>(QStringLiteral("DBGridEhDetail"));
    for (auto _ : state) {
        state.PauseTiming();
        details->setCurrentIndex(details->model()->index(0, 0));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const bool found = ui::findInGrid(details, page.frm->Details(), kLastDetail, QString(), false);
        QCoreApplication::processEvents();
        if (!found || details->currentIndex().row() != kBigDetails - 1) {
            state.SkipWithError(qPrintable(QStringLiteral("not found: ") + sink.last));
            break;
        }
    }
    ui::setMessageSink(nullptr);
}

void BM_FindDetail_Bare(benchmark::State &state)
{
    QTemporaryDir dir;
    db::Connection c;
    openKeyed(c, copyHistory(dir.path()));
    const QByteArray sql =
        QStringLiteral("select d.ID from (select SmsNote from SmsRecords where ID=%1) r CROSS JOIN SmsRecordDetails d "
                       "where d.RecordId=%1 and (CASE d.Success WHEN '2' THEN '状态未知' WHEN '1' THEN '发送成功' ELSE "
                       "'发送失败' END like ?1 or d.SendTime like ?1 or d.SmsCount like ?1 or (select c.Name from "
                       "CustomerInfo c where c.MobileNumber=d.MobileNumber limit 1) like ?1 or d.MobileNumber like ?1 "
                       "or CASE d.SmsNote WHEN '' THEN r.SmsNote ELSE d.SmsNote END like ?1) order by d.ID limit 1")
            .arg(kBigId)
            .toUtf8();
    const QByteArray pattern = (QLatin1Char('%') + kLastDetail + QLatin1Char('%')).toLatin1();
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(c.handle(), sql.constData(), -1, &st, nullptr);
        sqlite3_bind_text(st, 1, pattern.constData(), -1, SQLITE_STATIC);
        const bool found = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
        if (!found) {
            state.SkipWithError("not found");
            break;
        }
    }
}

// The floor of the export: the same cells (the titles, then per detail its status as the list
// words it, time, units, name, number and text) read by one bare statement on the program's page
// cache (the record's text read once, the details through the record index), each cell's
// sqlite3_column_text handed straight to libxlsxwriter in constant-memory mode (no conversion, no
// copy, no paging), its temporary files beside the target as the program's.
void BM_ExportDetails_Libxlsxwriter(benchmark::State &state)
{
    QTemporaryDir dir;
    db::Connection c;
    openKeyed(c, copyHistory(dir.path()));
    const QByteArray path = QFile::encodeName(QDir(dir.path()).filePath(QStringLiteral("bare.xlsx")));
    QByteArray tmpdir = QFile::encodeName(dir.path());
    const char *titles[] = {"发送状态", "发送时间", "拆分条数", "姓名", "手机号码", "短信内容"};
    const QByteArray sql =
        QStringLiteral("select CASE d.Success WHEN '2' THEN '状态未知' WHEN '1' THEN '发送成功' ELSE '发送失败' "
                       "END,d.SendTime,d.SmsCount,(select c.Name from CustomerInfo c where "
                       "c.MobileNumber=d.MobileNumber limit 1),d.MobileNumber,CASE d.SmsNote WHEN '' THEN "
                       "r.SmsNote ELSE d.SmsNote END from (select SmsNote from SmsRecords where ID=%1) r "
                       "CROSS JOIN SmsRecordDetails d where d.RecordId=%1 order by d.ID")
            .arg(kBigId)
            .toUtf8();
    for (auto _ : state) {
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmpdir.data();
        lxw_workbook *book = workbook_new_opt(path.constData(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
        for (int k = 0; k < 6; ++k)
            worksheet_write_string(sheet, 0, lxw_col_t(k), titles[k], nullptr);
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(c.handle(), sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            qFatal("%s", sqlite3_errmsg(c.handle()));
        lxw_row_t row = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++row;
            for (int k = 0; k < 6; ++k) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, k));
                if (text && *text)
                    worksheet_write_string(sheet, row, lxw_col_t(k), text, nullptr);
            }
        }
        sqlite3_finalize(st);
        if (row != kBigDetails || workbook_close(book) != LXW_NO_ERROR)
            state.SkipWithError("libxlsxwriter failed");
    }
}

// The growth of the peak while the page exports the record's details, from the page at rest.
int checkExportMemory()
{
    YesSink sink;
    SaveTo files;
    ui::setMessageSink(&sink);
    ui::setFileDialogs(&files);
    int status = 0;
    {
        Page page;
        page.select(kBigId);
        files.path = QDir(page.dir.path()).filePath(QStringLiteral("details.xlsx"));
        peakmem::Measure measure;
        if (measure.ok()) {
            page.frm->mnuExportDetailsClick();
            const double mb = measure.growthMb();
            std::printf("peak memory of exporting the 1,000,000-detail record: %.1f MB (limit 100 MB)%s\n", mb,
                        mb > 100 ? "  OVER LIMIT" : "");
            if (mb > 100 || sink.last != QStringLiteral("导出文件完成！"))
                status = 1;
        }
    }
    ui::setFileDialogs(nullptr);
    ui::setMessageSink(nullptr);
    return status;
}

BENCHMARK(BM_SelectRecord_Page)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_SelectRecord_Bare)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_NumberSearch_Page)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_NumberSearch_Bare)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_DeleteRecord_Page)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_DeleteRecord_Bare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_FindDetail_Page)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_FindDetail_Bare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_ExportDetails_Page)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2)->UseRealTime();
BENCHMARK(BM_ExportDetails_Libxlsxwriter)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    sysclock::setClock([] { return kNow; });
    historyFile();
    int status = checkExportMemory();
    status |= benchratio::runAndReport(argc, argv,
                                       {{"select_record_1M", "BM_SelectRecord_Page", "BM_SelectRecord_Bare", 2.0},
                                        {"number_search", "BM_NumberSearch_Page", "BM_NumberSearch_Bare", 2.0},
                                        {"delete_record_1M", "BM_DeleteRecord_Page", "BM_DeleteRecord_Bare", 1.5},
                                        {"find_in_1M_details", "BM_FindDetail_Page", "BM_FindDetail_Bare", 2.0},
                                        {"export_details_1M_xlsx", "BM_ExportDetails_Page",
                                         "BM_ExportDetails_Libxlsxwriter", 1.4}});
    if (g_peakMb >= 0) {
        std::printf("peak memory with the 1M record selected: %.1f MB above idle (limit 100)%s\n", g_peakMb,
                    g_peakMb > 100 ? "  OVER LIMIT" : "");
        if (g_peakMb > 100)
            status = 1;
    }
    return status;
}

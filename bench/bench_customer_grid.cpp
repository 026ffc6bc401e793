// A customer type of 1,000,000 customers on the customer page's grid model. Opening it until the
// first screen is filled, against one count query plus one bare query of that screen; jumping to
// its last row, against the same count plus the last screen read backwards from the end of the
// index (order by ... desc limit 30), as a bare query reads it; exporting the grid sorted by name
// to .xlsx (on a worker, as the page does), against libxlsxwriter in constant-memory mode writing
// the rows of one bare sorted query. The peak memory of the open and the jump, and that of the
// export, must each stay under 100 MB above what the program held before.
#include "BenchRatio.h"

#include "../tests/support/PeakMemory.h"
#include "store/CustomerQueries.h"
#include "store/uDataModule.h"
#include "ui/kit/ExportReport.h"
#include "ui/kit/GridFind.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/kit/UiServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <sqlcipher/sqlite3.h>
#include <xlsxwriter.h>

namespace {

constexpr qint64 kCustomers = 1000000;
constexpr int kScreenRows = 30;
constexpr double kMemoryLimitMb = 100;
std::unique_ptr<TDataModule1> g_dm;
int g_type = 0;
QString g_dir;

void fillCustomers()
{
    db::Connection &c = g_dm->UniConnection1;
    c.startTransaction();
    c.execSql(
        QStringLiteral(
            "insert into CustomerInfo (TypeId,UserId,Name,Appellation,MobileNumber,Sex,Birthday,Company,Address,Memo) "
            "with recursive n(x) as (select 1 union all select x+1 from n where x<%1) "
            "select %2,1,'客户'||((x*7919)%1000003),'先生',cast(13000000000+x as text),'1','1990-06-12','某某科技有限公司',"
            "'北京市海淀区某某路'||(x%1000)||'号','备注' from n")
            .arg(kCustomers)
            .arg(g_type));
    c.commit();
}

// What a view asks for a screen: every shown cell of its rows.
qint64 fillScreen(const TQueryTableModel &model, int first)
{
    qint64 chars = 0;
    for (int r = first; r < first + kScreenRows && r < model.rowCount(); ++r)
        for (int col = 0; col < model.columnCount(); ++col)
            chars += model.data(model.index(r, col)).toString().size();
    return chars;
}

QVector<TGridColumn> pageColumns()
{
    QVector<TGridColumn> columns;
    for (const QString &f : TCustomerQueries::CustomerColumns())
        columns.append({f, QString(), 100, !f.startsWith(QLatin1String("CustomField"))});
    return columns;
}

void BM_GridOpen_Ours(benchmark::State &state)
{
    for (auto _ : state) {
        TQueryTableModel model;
        model.setColumns(pageColumns());
        model.open(g_dm->UniConnection1, TCustomerQueries::OfType(1, g_type).spec());
        if (model.rowCount() != kCustomers) {
            state.SkipWithError("wrong count");
            return;
        }
        benchmark::DoNotOptimize(fillScreen(model, 0));
    }
}

void BM_GridLastRow_Ours(benchmark::State &state)
{
    for (auto _ : state) {
        TQueryTableModel model;
        model.setColumns(pageColumns());
        model.open(g_dm->UniConnection1, TCustomerQueries::OfType(1, g_type).spec());
        benchmark::DoNotOptimize(fillScreen(model, int(model.rowCount()) - kScreenRows));
    }
}

// The floor of opening the grid: a grid shows its total and a screen, so nothing less than the
// same count(*) the grid makes (count(ID) would be other work) and one bare query of that screen,
// the first, or the last in descending order.
void countAndScreen(benchmark::State &state, bool last)
{
    db::Query q(&g_dm->UniConnection1);
    for (auto _ : state) {
        q.setSql(QStringLiteral("select count(*) from CustomerInfo where UserId=1 and TypeId=%1").arg(g_type));
        q.open();
        if (q.asInteger(0) != kCustomers) {
            state.SkipWithError("wrong count");
            return;
        }
        q.close();
        q.setSql(QStringLiteral("select * from CustomerInfo where UserId=1 and TypeId=%1 order by ID%2 limit %3")
                     .arg(g_type)
                     .arg(last ? QStringLiteral(" desc") : QString())
                     .arg(kScreenRows));
        qint64 chars = 0;
        for (q.open(); !q.eof(); q.next())
            for (int i = 0; i < q.fieldCount(); ++i)
                chars += q.asString(i).size();
        q.close();
        benchmark::DoNotOptimize(chars);
    }
}

void BM_GridOpen_CountAndFirstScreen(benchmark::State &state)
{
    countAndScreen(state, false);
}

void BM_GridLastRow_CountAndLastScreen(benchmark::State &state)
{
    countAndScreen(state, true);
}

// The page's grid on the type, sorted by a click on the name's header.
std::unique_ptr<TQueryTableModel> sortedGrid()
{
    auto model = std::make_unique<TQueryTableModel>();
    model->setColumns(pageColumns());
    model->open(g_dm->UniConnection1, TCustomerQueries::OfType(1, g_type).spec());
    if (!model->sortByField(QStringLiteral("Name"), Qt::AscendingOrder))
        qFatal("the grid does not sort by name");
    return model;
}

// Answers every box and keeps the last text.
class KeepLast : public ui::MessageSink {
public:
    int showMessage(const QString &text, const QString &, QMessageBox::Icon, int) override
    {
        last = text;
        return ui::mrOk;
    }
    QString last;
};

// Exports the sorted grid as the page's 导出 → 到Excel文件 does; the message it ends with.
QString exportSorted(const TQueryTableModel &model)
{
    KeepLast sink;
    ui::setMessageSink(&sink);
    ui::exportGridOnWorker(nullptr, QStringLiteral("正在导出客户资料，请稍候..."), model, 1,
                           QDir(g_dir).filePath(QStringLiteral("export.xlsx")), false, false);
    ui::setMessageSink(nullptr);
    return sink.last;
}

void BM_ExportSorted_Ours(benchmark::State &state)
{
    const auto model = sortedGrid();
    for (auto _ : state) {
        const QString result = exportSorted(*model);
        if (result != QStringLiteral("导出文件完成！")) {
            state.SkipWithError(qPrintable(result));
            return;
        }
    }
}

// The same cells (the titles, then each customer's shown fields in the order of the name) read by
// one bare query and written by libxlsxwriter in constant-memory mode.
void BM_ExportSorted_Libxlsxwriter(benchmark::State &state)
{
    const TExportGrid shown = sortedGrid()->exportGrid();
    const int fields = int(shown.Fields.size());
    const QByteArray path = QFile::encodeName(QDir(g_dir).filePath(QStringLiteral("bare.xlsx")));
    db::Connection c;
    g_dm->OpenOwnConnection(c);
    for (auto _ : state) {
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *book = workbook_new_opt(path.constData(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
        for (int k = 0; k < fields; ++k)
            worksheet_write_string(sheet, 0, lxw_col_t(k), shown.Titles[k].toUtf8().constData(), nullptr);
        db::Query q(&c);
        q.setSql(QStringLiteral("select %1 from CustomerInfo where UserId=1 and TypeId=%2 order by Name, ID")
                     .arg(shown.Fields.join(u','))
                     .arg(g_type));
        lxw_row_t row = 0;
        for (q.open(); !q.eof(); q.next()) {
            ++row;
            for (int k = 0; k < fields; ++k) {
                const QByteArray text = q.asString(k).toUtf8();
                if (!text.isEmpty())
                    worksheet_write_string(sheet, row, lxw_col_t(k), text.constData(), nullptr);
            }
        }
        q.close();
        if (row != kCustomers || workbook_close(book) != LXW_NO_ERROR) {
            state.SkipWithError("libxlsxwriter failed");
            return;
        }
    }
}

// The find dialog's search on the grid for a text only the last customer holds, in every shown
// column, from the first row: the database walks the million rows (on a worker, on a connection
// of its own) and the grid shows the row found. Against one bare statement that walks them
// testing the same columns.
QString lastNumber()
{
    return QString::number(13000000000LL + kCustomers);
}

void BM_GridFind_Ours(benchmark::State &state)
{
    KeepLast sink;
    ui::setMessageSink(&sink);
    TQueryTableModel model;
    model.setColumns(pageColumns());
    QTableView view;
    bindGrid(&view, &model);
    view.resize(800, 600);
    view.show();
    model.open(g_dm->UniConnection1, TCustomerQueries::OfType(1, g_type).spec());
    for (auto _ : state) {
        state.PauseTiming();
        view.setCurrentIndex(model.index(0, 0));
        state.ResumeTiming();
        if (!ui::findInGrid(&view, &model, lastNumber(), QString(), false) ||
            view.currentIndex().row() != kCustomers - 1) {
            state.SkipWithError(qPrintable(QStringLiteral("not found: ") + sink.last));
            break;
        }
    }
    ui::setMessageSink(nullptr);
}

void BM_GridFind_BareScan(benchmark::State &state)
{
    // Every shown column as the grid shows it (the sex as its word, no 1899-12-30 birthday).
    QStringList tests;
    for (const TGridColumn &c : pageColumns()) {
        if (!c.visible)
            continue;
        QString shown = c.field;
        if (c.field == QLatin1String("Sex"))
            shown = QStringLiteral("case Sex when '1' then '男' when '2' then '女' else '' end");
        else if (c.field == QLatin1String("Birthday"))
            shown = QStringLiteral("case when Birthday like '1899-12-30%' then '' else Birthday end");
        tests << QStringLiteral("(") + shown + QStringLiteral(") like ?1");
    }
    db::Connection c;
    g_dm->OpenOwnConnection(c);
    const QByteArray sql = QStringLiteral("select ID from CustomerInfo where UserId=1 and TypeId=%1 and (%2) order by "
                                          "ID limit 1")
                               .arg(g_type)
                               .arg(tests.join(QStringLiteral(" or ")))
                               .toUtf8();
    const QByteArray pattern = (QLatin1Char('%') + lastNumber() + QLatin1Char('%')).toLatin1();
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

BENCHMARK(BM_GridOpen_Ours)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_GridOpen_CountAndFirstScreen)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_GridLastRow_Ours)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_GridLastRow_CountAndLastScreen)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_ExportSorted_Ours)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_ExportSorted_Libxlsxwriter)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_GridFind_Ours)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_GridFind_BareScan)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

// The growth of the peak while the grid opens the type and jumps to its end.
int checkMemory()
{
    peakmem::Measure measure;
    if (!measure.ok()) {
        std::printf("peak memory: not measurable here\n");
        return 0;
    }
    {
        TQueryTableModel model;
        model.setColumns(pageColumns());
        model.open(g_dm->UniConnection1, TCustomerQueries::OfType(1, g_type).spec());
        fillScreen(model, 0);
        fillScreen(model, int(model.rowCount()) - kScreenRows);
    }
    const double mb = measure.growthMb();
    std::printf("peak memory of the grid's open and jump: %.1f MB (limit %.0f MB)%s\n", mb, kMemoryLimitMb,
                mb > kMemoryLimitMb ? "  OVER LIMIT" : "");
    return mb > kMemoryLimitMb ? 1 : 0;
}

// The growth of the peak while the grid, sorted by name, is exported.
int checkExportMemory()
{
    const auto model = sortedGrid();
    peakmem::Measure measure;
    if (!measure.ok())
        return 0;
    const QString result = exportSorted(*model);
    const double mb = measure.growthMb();
    std::printf("peak memory of exporting 1,000,000 customers sorted by name: %.1f MB (limit %.0f MB)%s\n", mb,
                kMemoryLimitMb, mb > kMemoryLimitMb ? "  OVER LIMIT" : "");
    if (result != QStringLiteral("导出文件完成！")) {
        std::printf("the export failed: %s\n", qPrintable(result));
        return 1;
    }
    return mb > kMemoryLimitMb ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = dir.path();
    g_dm = std::make_unique<TDataModule1>(dir.path());
    DataModule1 = g_dm.get();
    if (!g_dm->DataModuleCreate())
        return 2;
    g_dm->UserId = 1;
    g_dm->CreateCustomFields();
    g_type = 1;
    fillCustomers();
    int status = checkMemory();
    status |= checkExportMemory();
    status |= benchratio::runAndReport(
        argc, argv,
        {{"grid_open_vs_count_and_first_screen", "BM_GridOpen_Ours", "BM_GridOpen_CountAndFirstScreen", 2.0},
         {"grid_last_row_vs_count_and_last_screen", "BM_GridLastRow_Ours", "BM_GridLastRow_CountAndLastScreen", 2.0},
         {"export_1M_customers_sorted_xlsx", "BM_ExportSorted_Ours", "BM_ExportSorted_Libxlsxwriter", 1.3},
         {"find_in_1M_customers", "BM_GridFind_Ours", "BM_GridFind_BareScan", 2.0}});
    g_dm.reset();
    return status;
}

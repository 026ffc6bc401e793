// Importing a 100,000-row workbook in the standard customer layout: reading the file with the
// workbook layer and the whole import (field lookup, conversions, number check, one prepared
// insert per row in one transaction, the repeated-number clean-up), against reading the same file
// and inserting its nine cells per row through one prepared statement in one transaction.
#include "BenchRatio.h"

#include "platform/Workbook.h"
#include "store/CustomerImport.h"
#include "store/uDataModule.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

// The data rows of the workbook. Row 0 holds the titles, and the import has to report exactly this
// many rows or the iteration is skipped.
constexpr int kRows = 100000;
constexpr int kColumns = 9;
QString g_file;
std::unique_ptr<TDataModule1> g_dm;

// Writes the file once, before any benchmark runs. Every mobile number is distinct (row 1 gives
// 13000000001, row 100,000 gives 13000100000). The other cells cycle: row 1's telephone is
// 010-88880001 and its birthday 1951-02-02.
void writeWorkbook()
{
    wb::WorkbookWriter w(g_file);
    const int sheet = w.addWorksheet(QStringLiteral("客户"));
    const char *titles[kColumns] = {"手机号码", "姓名", "称呼", "工作单位", "固定电话", "QQ", "生日", "地址", "备注"};
    for (int c = 0; c < kColumns; ++c)
        w.writeText(sheet, c, 0, QString::fromUtf8(titles[c]));
    for (int r = 1; r <= kRows; ++r) {
        const QString cells[kColumns] = {QString::number(13000000000LL + r),
                                         QStringLiteral("客户%1").arg(r),
                                         QStringLiteral("先生"),
                                         QStringLiteral("某某科技有限公司%1").arg(r % 500),
                                         QStringLiteral("010-8888%1").arg(r % 10000, 4, 10, QLatin1Char('0')),
                                         QString::number(10000 + r),
                                         QStringLiteral("19%1-%2-%3")
                                             .arg(50 + r % 50)
                                             .arg(1 + r % 12, 2, 10, QLatin1Char('0'))
                                             .arg(1 + r % 28, 2, 10, QLatin1Char('0')),
                                         QStringLiteral("北京市海淀区某某路%1号").arg(r % 1000),
                                         QStringLiteral("备注")};
        for (int c = 0; c < kColumns; ++c)
            w.writeText(sheet, c, r, cells[c]);
    }
    // Without the file, neither side would have anything to read.
    if (!w.save())
        std::abort();
}

// Both sides start from an empty customer table.
void clearCustomers()
{
    g_dm->UniConnection1.execSql(QStringLiteral("delete from CustomerInfo"));
}

void BM_CustomerImport_Ours(benchmark::State &state)
{
    for (auto _ : state) {
        wb::Workbook book;
        if (!book.read(g_file)) {
            state.SkipWithError("read failed");
            return;
        }
        // The field lookup sits inside the timed loop, so it counts as part of our import.
        const QVector<TImportField> fields = TCustomerImport::LoadFields(g_dm->UniQuery1, 1, TImportLayout::StdExcel);
        const TImportCounts counts = TCustomerImport::ImportSheet(g_dm->UniConnection1, 1, 1, fields, book.sheet(0), 1);
        // Guards the ratio: a partial import would otherwise look fast.
        if (counts.imported != kRows) {
            state.SkipWithError("wrong count");
            return;
        }
        // The clean-up is untimed. Without it, each iteration would insert into a table already
        // holding the previous 100,000 rows.
        state.PauseTiming();
        clearCustomers();
        state.ResumeTiming();
    }
}

void BM_CustomerImport_ReadAndInsert(benchmark::State &state)
{
    for (auto _ : state) {
        wb::Workbook book;
        if (!book.read(g_file)) {
            state.SkipWithError("read failed");
            return;
        }
        const wb::Worksheet &sheet = book.sheet(0);
        db::Connection &c = g_dm->UniConnection1;
        // One transaction, as our import uses, so both sides pay for a single commit.
        c.startTransaction();
        db::Query insert(&c);
        insert.prepare(QStringLiteral("insert into CustomerInfo (UserId,TypeId,MobileNumber,Name,Appellation,Company,"
                                      "Telephone,QQ,Birthday,Address,Memo) values(1,1,?,?,?,?,?,?,?,?,?)"));
        // Starts at row 1 to skip the titles. lastRow is inclusive.
        for (int r = 1; r <= sheet.lastRow(); ++r) {
            for (int col = 0; col < kColumns; ++col)
                insert.bindText(col + 1, sheet.cellText(col, r));
            insert.exec();
        }
        insert.close();
        c.commit();
        state.PauseTiming();
        clearCustomers();
        state.ResumeTiming();
    }
}

// MinTime runs many iterations, and each one reads the file again and writes into an empty table.
BENCHMARK(BM_CustomerImport_Ours)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_CustomerImport_ReadAndInsert)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The workbook and the database both live in the temporary folder, which is deleted when dir
    // goes out of scope.
    g_file = dir.filePath(QStringLiteral("customers.xlsx"));
    writeWorkbook();
    g_dm = std::make_unique<TDataModule1>(dir.path());
    DataModule1 = g_dm.get();
    if (!g_dm->DataModuleCreate())
        return 2;
    g_dm->UserId = 1;
    g_dm->CreateCustomFields();
    // Returns 1 when our time per iteration is over 1.5 times the reference's, or when either side
    // fails.
    const int status = benchratio::runAndReport(argc, argv,
                                                {{"customer_import_vs_read_and_insert", "BM_CustomerImport_Ours",
                                                  "BM_CustomerImport_ReadAndInsert", 1.5}});
    // Closes the database while the temporary folder still exists; the folder goes when main
    // returns.
    g_dm.reset();
    return status;
}

// Reading a 100,000-row, 9-column .xlsx with shared strings: our reader against liborcus's
// spreadsheet model, on the same file written once by libxlsxwriter.
#include "BenchRatio.h"
#include "Workbook.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <xlsxwriter.h>

#include <cstdlib>
#include <sstream>

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 9;
QString g_file;

// A customer row as the standard layout has it.
void customerRow(int r, std::string *cells)
{
    const std::string n = std::to_string(r);
    cells[0] = std::to_string(13800000000LL + r);
    cells[1] = "客户" + n;
    cells[2] = r % 2 ? "先生" : "女士";
    cells[3] = "某某科技有限公司" + std::to_string(r % 500);
    cells[4] = "010-" + std::to_string(80000000 + r);
    cells[5] = std::to_string(100000 + r);
    cells[6] = "1985-03-" + std::to_string(10 + r % 19);
    cells[7] = "北京市海淀区某某路" + n + "号";
    cells[8] = r % 3 ? "老客户" : "";
}

void writeFile(const char *path)
{
    lxw_workbook *book = workbook_new(path);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "客户");
    std::string cells[kCols];
    for (int r = 0; r <= kRows; ++r) {
        customerRow(r, cells);
        for (int c = 0; c < kCols; ++c)
            if (!cells[c].empty())
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), cells[c].c_str(), nullptr);
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        std::abort();
}

void BM_ReadXlsx_Ours(benchmark::State &state)
{
    for (auto _ : state) {
        wb::Workbook book;
        if (!book.read(g_file) || book.sheet(0).lastRow() != kRows
            || book.sheet(0).cellText(0, kRows) != QString::number(13800000000LL + kRows)) {
            state.SkipWithError("our reader failed");
            return;
        }
        benchmark::DoNotOptimize(book.sheetCount());
    }
}

// Reads the file into liborcus's document; with check, proves once that the last row arrived.
bool readWithOrcus(bool check)
{
    orcus::spreadsheet::document doc{orcus::spreadsheet::range_size_t{1048576, 16384}};
    orcus::spreadsheet::import_factory factory{doc};
    orcus::orcus_xlsx reader{&factory};
    reader.read_file(g_file.toStdString());
    if (doc.get_sheet_count() != 1)
        return false;
    if (!check)
        return true;
    std::ostringstream out;
    doc.dump_check(out);
    return out.str().find(std::to_string(13800000000LL + kRows)) != std::string::npos;
}

void BM_ReadXlsx_Orcus(benchmark::State &state)
{
    for (auto _ : state) {
        if (!readWithOrcus(false)) {
            state.SkipWithError("liborcus read nothing");
            return;
        }
    }
}

BENCHMARK(BM_ReadXlsx_Ours)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ReadXlsx_Orcus)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_file = dir.filePath(QStringLiteral("customers.xlsx"));
    writeFile(g_file.toUtf8().constData());
    if (!readWithOrcus(true)) {
        std::fprintf(stderr, "liborcus does not read the benchmark file\n");
        return 1;
    }
    return benchratio::runAndReport(argc, argv, {{"read_xlsx_vs_orcus", "BM_ReadXlsx_Ours", "BM_ReadXlsx_Orcus", 1.5}});
}

// An .xlsx two ways: an input that starts as a zip file is read as the package it is; any other is
// cut at bytes 0x01 into the first worksheet, the shared strings, the styles, the workbook part and
// two more worksheets, which go uncompressed into a package of the usual layout, so that the
// mutations reach the XML readers instead of breaking the compression. The workbook has four
// sheets, the last naming the first one's part again (a missing worksheet is an empty one). The
// limits are low, so that reads ending at a limit come up often and none takes long.
#include "WalkBook.h"

#include <QList>

#include <cstddef>
#include <cstdint>
#include <zip.h>

namespace {

const char *const kPartNames[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml",     "xl/styles.xml",
                                  "xl/workbook.xml",          "xl/worksheets/sheet2.xml", "xl/worksheets/sheet3.xml"};
constexpr qsizetype kWorkbookPart = 3;

const char kContentTypes[] =
    "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "</Types>";
const char kRootRels[] =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
const char kWorkbookRels[] =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "sharedStrings\" Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "styles\" Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "worksheet\" Target=\"worksheets/sheet2.xml\"/>"
    "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "worksheet\" Target=\"worksheets/sheet3.xml\"/>"
    "<Relationship Id=\"rId6\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "worksheet\" Target=\"/xl/worksheets/sheet1.xml\"/></Relationships>";
const char kEmptySheet[] =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>";
const char kWorkbook[] =
    "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
    "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Sheet2\" sheetId=\"2\" r:id=\"rId4\"/>"
    "<sheet name=\"Sheet3\" sheetId=\"3\" r:id=\"rId5\"/><sheet name=\"Again\" sheetId=\"4\" r:id=\"rId6\"/>"
    "</sheets></workbook>";

bool addEntry(zip_t *zip, const char *name, const QByteArray &bytes)
{
    zip_source_t *src = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    if (!src)
        return false;
    const zip_int64_t index = zip_file_add(zip, name, src, ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(src);
        return false;
    }
    zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    return true;
}

// The package of the parts, or nothing when libzip cannot build it.
QByteArray package(const QList<QByteArray> &parts)
{
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_error_fini(&ze);
    if (!buffer)
        return {};
    zip_source_keep(buffer);
    zip_t *zip = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
    if (!zip) {
        zip_source_free(buffer);
        return {};
    }
    // The texts must live until zip_close writes them.
    const QByteArray fixed[] = {kContentTypes, kRootRels, kWorkbookRels, kWorkbook, kEmptySheet};
    bool ok = addEntry(zip, "[Content_Types].xml", fixed[0]) && addEntry(zip, "_rels/.rels", fixed[1]) &&
              addEntry(zip, "xl/_rels/workbook.xml.rels", fixed[2]);
    for (qsizetype i = 0; ok && i < qsizetype(std::size(kPartNames)); ++i)
        ok = addEntry(zip, kPartNames[i],
                      i < parts.size()     ? parts[i]
                      : i == kWorkbookPart ? fixed[3]
                      : i > kWorkbookPart  ? fixed[4]
                                           : QByteArray());
    if (!ok || zip_close(zip) != 0) {
        zip_discard(zip);
        zip_source_free(buffer);
        return {};
    }
    QByteArray out;
    zip_stat_t st;
    if (zip_source_stat(buffer, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(buffer) == 0) {
        out.resize(qsizetype(st.size));
        if (zip_source_read(buffer, out.data(), st.size) != zip_int64_t(st.size))
            out.clear();
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray bytes;
    bool fixedWorkbook = false;
    if (input.startsWith("PK")) {
        bytes = input;
    } else {
        const QList<QByteArray> parts = input.split('\x01').mid(0, qsizetype(std::size(kPartNames)));
        fixedWorkbook = parts.size() <= kWorkbookPart;
        bytes = package(parts);
        if (bytes.isEmpty())
            return 0;
    }
    wb::Workbook book;
    book.setLimits({qint64(64) << 20, 1 << 20, qint64(64) << 20});
    if (!book.readData(bytes)) {
        if (book.errorText().isEmpty())
            __builtin_trap();  // a failure always says why
        return 0;
    }
    walkBook(book);
    // The sheet that names the first one's part shows the same cells.
    if (fixedWorkbook) {
        if (book.sheetCount() != 4)
            __builtin_trap();
        const wb::Worksheet &first = book.sheet(0);
        const wb::Worksheet &again = book.sheet(3);
        if (again.firstRow() != first.firstRow() || again.lastRow() != first.lastRow() ||
            again.firstCol() != first.firstCol() || again.lastCol() != first.lastCol() ||
            again.cellText(first.lastCol(), first.lastRow()) != first.cellText(first.lastCol(), first.lastRow()))
            __builtin_trap();
    }
    return 0;
}

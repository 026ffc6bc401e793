// An .xlsx two ways: an input that starts as a zip file is read as the package it is; any other is
// cut at bytes 0x01 into the worksheet, the shared strings, the styles and the workbook part, which
// go uncompressed into a package of the usual layout, so that the mutations reach the XML readers
// instead of breaking the compression.
#include "WalkBook.h"

#include <QList>

#include <zip.h>

#include <cstddef>
#include <cstdint>

namespace {

const char *const kPartNames[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml",
                                  "xl/workbook.xml"};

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
    "styles\" Target=\"styles.xml\"/></Relationships>";
const char kWorkbook[] =
    "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
    "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";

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
    const QByteArray fixed[] = {kContentTypes, kRootRels, kWorkbookRels, kWorkbook};
    bool ok = addEntry(zip, "[Content_Types].xml", fixed[0]) && addEntry(zip, "_rels/.rels", fixed[1])
              && addEntry(zip, "xl/_rels/workbook.xml.rels", fixed[2]);
    for (qsizetype i = 0; ok && i < qsizetype(std::size(kPartNames)); ++i)
        ok = addEntry(zip, kPartNames[i], i < parts.size() ? parts[i] : i == 3 ? fixed[3] : QByteArray());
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
    if (input.startsWith("PK")) {
        bytes = input;
    } else {
        bytes = package(input.split('\x01').mid(0, 4));
        if (bytes.isEmpty())
            return 0;
    }
    wb::Workbook book;
    if (book.readData(bytes))
        walkBook(book);
    else if (book.errorText().isEmpty())
        __builtin_trap();  // a failure always says why
    return 0;
}

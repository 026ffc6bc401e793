// .xlsx reading: the package with libzip, its parts with QXmlStreamReader.
#include "platform/WorkbookBuilder.h"

#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <future>
#include <thread>

namespace wb {

namespace {

struct ZipArchive {
    zip_t *zip = nullptr;
    ~ZipArchive()
    {
        if (zip)
            zip_discard(zip);
    }
};

const QString kCorrupt = QStringLiteral("Excel文件已损坏");

// The whole entry, or nothing when the archive lacks it or it cannot be inflated.
std::optional<QByteArray> readEntry(zip_t *zip, const QString &name, QString *error)
{
    const QByteArray path = name.toUtf8();
    zip_int64_t index = zip_name_locate(zip, path.constData(), 0);
    if (index < 0)
        index = zip_name_locate(zip, path.constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    // A part is inflated whole into memory; a claimed size beyond 1 GiB is taken as damage.
    if (zip_stat_index(zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)
        || st.size > zip_uint64_t(1) << 30) {
        *error = kCorrupt;
        return std::nullopt;
    }
    zip_file_t *f = zip_fopen_index(zip, zip_uint64_t(index), 0);
    if (!f) {
        *error = kCorrupt + QStringLiteral("：") + QString::fromUtf8(zip_strerror(zip));
        return std::nullopt;
    }
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    zip_int64_t got = 0;
    while (got < zip_int64_t(st.size)) {
        const zip_int64_t n = zip_fread(f, data.data() + got, st.size - zip_uint64_t(got));
        if (n <= 0)
            break;
        got += n;
    }
    const bool closed = zip_fclose(f) == 0;  // also checks the CRC
    if (got != zip_int64_t(st.size) || !closed) {
        *error = kCorrupt;
        return std::nullopt;
    }
    return data;
}

// A relationship target as a path inside the package: absolute targets start at the root,
// relative ones at the folder of the part that owns the relationships.
QString resolveTarget(const QString &baseDir, const QString &target)
{
    QString path = target.startsWith(u'/') ? target.mid(1) : baseDir + target;
    QStringList out;
    for (const QString &seg : path.split(u'/', Qt::SkipEmptyParts)) {
        if (seg == QLatin1String("."))
            continue;
        if (seg == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out << seg;
    }
    return out.join(u'/');
}

QString dirOf(const QString &part)
{
    const int slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

QString relsOf(const QString &part)
{
    const int slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

struct Relationship {
    QString type;  // last segment of the type URI, e.g. "worksheet"
    QString target;
};

QHash<QString, Relationship> readRelationships(const QByteArray &xmlData, const QString &baseDir)
{
    QHash<QString, Relationship> rels;
    QXmlStreamReader xml(xmlData);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")) {
            const auto a = xml.attributes();
            if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            const QString type = a.value(QLatin1String("Type")).toString();
            rels.insert(a.value(QLatin1String("Id")).toString(),
                        {type.mid(type.lastIndexOf(u'/') + 1),
                         resolveTarget(baseDir, a.value(QLatin1String("Target")).toString())});
        }
    }
    return rels;
}

bool isTrue(QStringView v)
{
    return v == QLatin1String("1") || v == QLatin1String("true");
}

std::vector<uint8_t> readDateStyles(const QByteArray &xmlData)
{
    QHash<int, FormatKind> custom;
    std::vector<uint8_t> xfKind;
    QXmlStreamReader xml(xmlData);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (name == QLatin1String("numFmt")) {
                const auto a = xml.attributes();
                custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                              formatCodeKind(a.value(QLatin1String("formatCode"))));
            } else if (name == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (name == QLatin1String("xf") && inCellXfs) {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                xfKind.push_back(custom.contains(id) ? custom.value(id) : builtinFormatKind(id));
                xml.skipCurrentElement();
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return xfKind;
}

// The text of a string item (<si> or <is>): its <t> runs, without phonetic guides.
void readStringItem(QXmlStreamReader &xml, QString &out)
{
    out.clear();
    int depth = 1;
    int phonetic = 0;
    bool inText = false;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t"))
                inText = phonetic == 0;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            inText = false;
            break;
        case QXmlStreamReader::Characters:
            if (inText)
                out.append(xml.text());
            break;
        default:
            break;
        }
    }
}

bool readSharedStrings(const QByteArray &xmlData, std::vector<QString> &table)
{
    QXmlStreamReader xml(xmlData);
    QString text;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si")) {
            readStringItem(xml, text);
            table.push_back(text);
        }
    }
    return !xml.hasError();
}

// The shared string table, read from its own handle on the archive: libzip handles are not
// shared between threads.
struct SharedStrings {
    std::vector<QString> table;
    QString error;
};

SharedStrings readSharedStringsPart(const QString &fileName, const QString &part)
{
    SharedStrings out;
    int zerr = 0;
    ZipArchive archive;
    archive.zip = zip_open(fileName.toUtf8().constData(), ZIP_RDONLY, &zerr);
    if (!archive.zip) {
        out.error = kCorrupt;
        return out;
    }
    const auto data = readEntry(archive.zip, part, &out.error);
    if (data && !readSharedStrings(*data, out.table))
        out.error = kCorrupt;
    return out;
}

bool parseNumber(QStringView v, double &out)
{
    char buf[64];
    qsizetype n = 0;
    for (QChar ch : v) {
        if (ch.unicode() > 127 || n >= qsizetype(sizeof buf))
            return false;
        if (ch.isSpace())
            continue;
        buf[n++] = char(ch.unicode());
    }
    const auto res = std::from_chars(buf, buf + n, out);
    return res.ec == std::errc() && res.ptr == buf + n && std::isfinite(out);
}

bool parseIndex(QStringView v, uint32_t &out)
{
    uint64_t x = 0;
    bool any = false;
    for (QChar ch : v) {
        if (ch.isSpace())
            continue;
        if (ch < u'0' || ch > u'9' || x > 0xFFFFFFFFull / 10)
            return false;
        x = x * 10 + (ch.unicode() - u'0');
        any = true;
    }
    if (!any || x > 0xFFFFFFFFull)
        return false;
    out = uint32_t(x);
    return true;
}

// "C3" -> column 2, row 2.
bool parseCellRef(QStringView ref, uint32_t &col, uint32_t &row)
{
    qsizetype i = 0;
    uint32_t c = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        c = c * 26 + uint32_t(ref[i].toUpper().unicode() - u'A' + 1);
        if (c > CellSink::kMaxCols)
            return false;
        ++i;
    }
    uint32_t r = 0;
    if (!parseIndex(ref.mid(i), r) || c == 0 || r == 0 || i == 0)
        return false;
    col = c - 1;
    row = r - 1;
    return true;
}

struct SheetContext {
    const std::vector<uint8_t> &xfKind;
    bool date1904;
};

// Reads the cells of <sheetData>. implicitRow is set when a row has no reference: its number
// then depends on the rows before it.
bool readSheet(const QByteArray &xmlData, const SheetContext &ctx, CellSink &out, bool &implicitRow)
{
    QXmlStreamReader xml(xmlData);
    uint32_t row = 0;
    int64_t lastRow = -1;
    int64_t lastCol = -1;
    bool inSheetData = false;
    QString value;
    QString inlineText;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("sheetData"))
            inSheetData = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (!inSheetData) {
            inSheetData = name == QLatin1String("sheetData");
            continue;
        }
        if (name == QLatin1String("row")) {
            const auto r = xml.attributes().value(QLatin1String("r"));
            uint32_t n = 0;
            if (!r.isEmpty() && parseIndex(r, n) && n > 0) {
                row = n - 1;
            } else {
                row = uint32_t(lastRow + 1);
                implicitRow = true;
            }
            lastRow = row;
            lastCol = -1;
            continue;
        }
        if (name != QLatin1String("c")) {
            xml.skipCurrentElement();
            continue;
        }

        const auto attrs = xml.attributes();
        uint32_t col = uint32_t(lastCol + 1);
        uint32_t cellRow = row;
        const auto ref = attrs.value(QLatin1String("r"));
        if (!ref.isEmpty() && !parseCellRef(ref, col, cellRow))
            return false;
        lastCol = col;
        const QStringView type = attrs.value(QLatin1String("t"));
        uint32_t style = 0;
        const auto s = attrs.value(QLatin1String("s"));
        if (!s.isEmpty())
            parseIndex(s, style);

        // The cell's children: its value <v>, an inline string <is>, a formula <f> (skipped: the
        // cached value in <v> is what the cell shows).
        bool hasValue = false;
        bool hasInline = false;
        value.clear();
        while (!xml.atEnd()) {
            const auto t = xml.readNext();
            if (t == QXmlStreamReader::EndElement)
                break;  // </c>
            if (t != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("v")) {
                hasValue = true;
                while (xml.readNext() == QXmlStreamReader::Characters)
                    value.append(xml.text());
            } else if (xml.name() == QLatin1String("is")) {
                hasInline = true;
                readStringItem(xml, inlineText);
            } else {
                xml.skipCurrentElement();
            }
        }

        bool ok = true;
        if (type == QLatin1String("inlineStr")) {
            if (hasInline || hasValue)
                ok = out.addText(cellRow, col, hasInline ? inlineText : value);
        } else if (!hasValue) {
            continue;  // a formatted cell without content
        } else if (type == QLatin1String("s")) {
            uint32_t i = 0;
            ok = parseIndex(value, i) && out.addShared(cellRow, col, i);
        } else if (type == QLatin1String("str")) {
            ok = out.addText(cellRow, col, value);
        } else if (type == QLatin1String("e")) {
            ok = out.addText(cellRow, col, value, CellKind::Error);
        } else if (type == QLatin1String("b")) {
            ok = out.addNumber(cellRow, col, isTrue(value) ? 1 : 0, CellKind::Boolean);
        } else if (type == QLatin1String("d")) {
            const auto serial = dateTextToSerial(value);
            ok = serial ? out.addNumber(cellRow, col, *serial, CellKind::Date) : out.addText(cellRow, col, value);
        } else {
            double v = 0;
            ok = parseNumber(value, v);
            if (ok) {
                uint8_t kind = style < ctx.xfKind.size() ? ctx.xfKind[style] : uint8_t(NotDate);
                if (v < 0 || v > kLastSerial)
                    kind = NotDate;  // no date a workbook can show
                // Serials are kept in the 1900 system; a time of day is the same in both.
                if (kind == DateFormat && ctx.date1904)
                    v += 1462;
                ok = out.addNumber(cellRow, col, v, kind != NotDate ? CellKind::Date : CellKind::Number);
            }
        }
        if (!ok)
            return false;
    }
    return !xml.hasError();
}

// A large worksheet is read in stretches of rows on several threads. Each stretch is parsed as a
// document of its own: the sheet's head (everything up to the <sheetData> start tag, so the
// namespaces stay declared), its rows, and the closing tags.
std::vector<QByteArray> splitRows(const QByteArray &xml, int parts)
{
    constexpr qsizetype kMinPart = 2 * 1024 * 1024;
    parts = int(std::min<qsizetype>(parts, xml.size() / kMinPart));
    if (parts < 2)
        return {};
    const QByteArray open = "<sheetData>";
    const qsizetype begin = xml.indexOf(open);
    const qsizetype end = xml.lastIndexOf("</sheetData>");
    if (begin < 0 || end < begin)
        return {};
    const qsizetype first = begin + open.size();
    // Comments and CDATA sections could hold "<row" as text; such sheets are read in one piece.
    for (const char *hazard : {"<!--", "<![CDATA["}) {
        const qsizetype at = xml.indexOf(hazard, first);
        if (at >= 0 && at < end)
            return {};
    }
    QString root;
    {
        QXmlStreamReader head(xml.left(first));
        while (!head.atEnd() && head.readNext() != QXmlStreamReader::StartElement) {
        }
        root = head.qualifiedName().toString();
    }
    if (root.isEmpty())
        return {};
    const QByteArray head = xml.left(first);
    const QByteArray tail = "</sheetData></" + root.toUtf8() + ">";

    std::vector<qsizetype> cuts{first};
    for (int k = 1; k < parts; ++k) {
        qsizetype at = first + (end - first) * k / parts;
        while ((at = xml.indexOf("<row", at)) >= 0 && at < end) {
            const char next = xml.at(at + 4);
            if (next == ' ' || next == '>' || next == '/' || next == '\t' || next == '\r' || next == '\n')
                break;
            at += 4;
        }
        if (at < 0 || at >= end)
            break;
        if (at > cuts.back())
            cuts.push_back(at);
    }
    cuts.push_back(end);
    std::vector<QByteArray> docs;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        QByteArray doc;
        doc.reserve(head.size() + (cuts[i + 1] - cuts[i]) + tail.size());
        doc.append(head).append(xml.constData() + cuts[i], cuts[i + 1] - cuts[i]).append(tail);
        docs.push_back(std::move(doc));
    }
    return docs;
}

// The cells of a worksheet, as one or more stretches in the order of their rows.
bool readSheetParallel(const QByteArray &xml, const SheetContext &ctx, std::vector<CellSink> &out)
{
    const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    const std::vector<QByteArray> docs = splitRows(xml, threads);
    if (docs.size() > 1) {
        std::vector<CellSink> sinks(docs.size());
        std::vector<std::future<std::pair<bool, bool>>> jobs;
        for (size_t i = 0; i < docs.size(); ++i)
            jobs.push_back(std::async(std::launch::async, [&, i]() {
                bool implicitRow = false;
                const bool ok = readSheet(docs[i], ctx, sinks[i], implicitRow);
                return std::make_pair(ok, implicitRow);
            }));
        bool ok = true;
        bool implicitRow = false;
        for (auto &job : jobs) {
            const auto [partOk, partImplicit] = job.get();
            ok = ok && partOk;
            implicitRow = implicitRow || partImplicit;
        }
        if (!ok)
            return false;
        if (!implicitRow) {  // else row numbers run on across stretches: read it in one piece
            out = std::move(sinks);
            return true;
        }
    }
    out.assign(1, CellSink());
    bool implicitRow = false;
    return readSheet(xml, ctx, out.front(), implicitRow);
}

}  // namespace

bool readXlsx(const QString &fileName, WorkbookBuilder &builder, QString *error)
{
    int zerr = 0;
    ZipArchive archive;
    archive.zip = zip_open(fileName.toUtf8().constData(), ZIP_RDONLY, &zerr);
    if (!archive.zip) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, zerr);
        *error = kCorrupt + QStringLiteral("：") + QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return false;
    }
    zip_t *zip = archive.zip;

    // The package's root relationships name the workbook part.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    if (const auto rootRels = readEntry(zip, QStringLiteral("_rels/.rels"), error)) {
        for (const auto &rel : readRelationships(*rootRels, QString()))
            if (rel.type == QLatin1String("officeDocument"))
                workbookPart = rel.target;
    } else if (!error->isEmpty()) {
        return false;
    }
    const auto workbookXml = readEntry(zip, workbookPart, error);
    if (!workbookXml) {
        if (error->isEmpty())
            *error = QStringLiteral("不是Excel文件");
        return false;
    }
    const QString baseDir = dirOf(workbookPart);
    QHash<QString, Relationship> rels;
    if (const auto relsXml = readEntry(zip, relsOf(workbookPart), error))
        rels = readRelationships(*relsXml, baseDir);
    else if (!error->isEmpty())
        return false;

    // Sheets in workbook order, and the date system.
    struct SheetRef {
        QString name;
        QString part;
    };
    std::vector<SheetRef> sheets;
    bool date1904 = false;
    {
        QXmlStreamReader xml(*workbookXml);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const auto a = xml.attributes();
            if (xml.name() == QLatin1String("workbookPr")) {
                date1904 = isTrue(a.value(QLatin1String("date1904")));
            } else if (xml.name() == QLatin1String("sheet")) {
                QString rid;
                for (const auto &attr : a)
                    if (attr.name() == QLatin1String("id") && !attr.namespaceUri().isEmpty())
                        rid = attr.value().toString();
                const auto rel = rels.value(rid);
                sheets.push_back({a.value(QLatin1String("name")).toString(), rel.target});
            }
        }
        if (xml.hasError()) {
            *error = kCorrupt;
            return false;
        }
    }

    QString sharedPart, stylesPart;
    for (const auto &rel : rels) {
        if (rel.type == QLatin1String("sharedStrings"))
            sharedPart = rel.target;
        else if (rel.type == QLatin1String("styles"))
            stylesPart = rel.target;
    }

    // The shared strings are read on another thread while the worksheets are read here; cells
    // refer to them by index until both are done.
    std::future<SharedStrings> shared;
    if (!sharedPart.isEmpty())
        shared = std::async(std::launch::async, readSharedStringsPart, fileName, sharedPart);
    auto waitShared = [&shared]() {
        if (shared.valid())
            shared.wait();
    };

    std::vector<uint8_t> xfKind;
    if (!stylesPart.isEmpty()) {
        const auto data = readEntry(zip, stylesPart, error);
        if (!data && !error->isEmpty()) {
            waitShared();
            return false;
        }
        if (data)
            xfKind = readDateStyles(*data);
    }

    const SheetContext ctx{xfKind, date1904};
    for (const SheetRef &ref : sheets) {
        const int index = builder.addSheet(ref.name);
        if (ref.part.isEmpty())  // a dangling reference: no cells
            continue;
        const auto data = readEntry(zip, ref.part, error);
        if (!data) {
            if (error->isEmpty())
                *error = kCorrupt + QStringLiteral("：缺少工作表") + ref.name;
            waitShared();
            return false;
        }
        std::vector<CellSink> parts;
        if (!readSheetParallel(*data, ctx, parts)) {
            *error = kCorrupt;
            waitShared();
            return false;
        }
        for (CellSink &part : parts)
            builder.appendCells(index, std::move(part));
    }

    SharedStrings strings;
    if (shared.valid())
        strings = shared.get();
    if (!strings.error.isEmpty()) {
        *error = strings.error;
        return false;
    }
    if (!builder.resolveShared(std::move(strings.table))) {
        *error = kCorrupt;
        return false;
    }
    for (int i = 0; i < int(sheets.size()); ++i)
        builder.finishSheet(i);
    return true;
}

}  // namespace wb

// .xlsx writing with libxlsxwriter: text cells only; rows in order use its constant-memory mode.
#include "platform/FileWrite.h"
#include "platform/Workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

namespace wb {

namespace {

constexpr int kMaxSheetName = 31;
constexpr int kMaxCellText = 32767;

QString cut(const QString &text, int max)
{
    if (text.size() <= max)
        return text;
    // Never split a surrogate pair.
    return text.left(text.at(max - 1).isHighSurrogate() ? max - 1 : max);
}

// Whether the bytes are UTF-8 as QString::fromUtf8 takes them unchanged: no stray or missing
// continuation byte, no overlong form, no surrogate, nothing above U+10FFFF.
bool validUtf8(const unsigned char *p, const unsigned char *end)
{
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        unsigned min = 0, code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1, min = 0x80, code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, min = 0x800, code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, min = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = code << 6 | (p[i] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

// Why writing the workbook out failed: a failed file operation by its errno (a full disk, a
// read-only folder), anything else by the library's own text.
QString saveFailure(lxw_error rc, int err)
{
    switch (rc) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return QStringLiteral("无法写入文件：%1").arg(fileio::errorReason(err ? err : EIO));
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("内存不足");
    default:
        return QStringLiteral("无法写入工作簿（%1）").arg(QString::fromUtf8(lxw_strerror(rc)));
    }
}

// Whether an XML part, of which head and tail are the first and last bytes, ends with its root
// element's end tag.
bool endsWithRoot(const QByteArray &head, const QByteArray &tail)
{
    qsizetype at = 0;
    while ((at = head.indexOf('<', at)) >= 0 && at + 1 < head.size() && (head[at + 1] == '?' || head[at + 1] == '!'))
        ++at;
    if (at < 0)
        return false;
    qsizetype end = at + 1;
    while (end < head.size() && !QByteArrayView(" \t\r\n/>").contains(head[end]))
        ++end;
    return tail.trimmed().endsWith("</" + head.mid(at + 1, end - at - 1) + '>');
}

// The library writes each part of the workbook to a temporary file first and does not check those
// writes: a disk that filled there gives a part cut short in an archive that is otherwise whole,
// and the library calls that a success. Every part is XML ending with its root's end tag: the
// archive is read back to see that each does (the reading checks each part's checksum too).
bool partsWhole(const QString &path)
{
    constexpr qsizetype kEdge = 256;
    int zerr = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &zerr);
    if (!zip)
        return false;
    bool whole = true;
    QByteArray buffer(qsizetype(1) << 16, Qt::Uninitialized);
    const zip_int64_t parts = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < parts && whole; ++i) {
        zip_file_t *part = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (!part)
            break;
        QByteArray head, tail;
        zip_int64_t got = 0;
        while ((got = zip_fread(part, buffer.data(), zip_uint64_t(buffer.size()))) > 0) {
            if (head.size() < kEdge)
                head.append(buffer.constData(), qMin<qsizetype>(got, kEdge - head.size()));
            tail.append(buffer.constData(), got);
            if (tail.size() > kEdge)
                tail.remove(0, tail.size() - kEdge);
        }
        zip_fclose(part);
        whole = got == 0 && endsWithRoot(head, tail);
    }
    zip_discard(zip);
    return whole;
}

// Syncs the file to the disk, for a file system that tells of a failed write only then. 0, or the
// errno of the failure.
int syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

}  // namespace

struct WorkbookWriter::Impl {
    QString target;
    QString temp;
    lxw_workbook *book = nullptr;
    std::vector<lxw_worksheet *> sheets;
    QStringList names;
    QByteArray tempDir;
    QByteArray utf8;  // reused for every cell
};

WorkbookWriter::WorkbookWriter(const QString &fileName, Order order) : d(std::make_unique<Impl>())
{
    d->target = QFileInfo(fileName).absoluteFilePath();
    // The temporary file lies beside the target so that the final rename stays on one file system.
    QByteArray name = QFile::encodeName(QFileInfo(d->target).absolutePath() + QStringLiteral("/.~") +
                                        QFileInfo(d->target).fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        m_error = QStringLiteral("无法创建文件：%1").arg(fileio::errorReason(errno));
        return;
    }
    ::close(fd);
    d->temp = QFile::decodeName(name);
    lxw_workbook_options options = {};
    if (order == Order::RowsInOrder) {
        // The rows' temporary files go beside the target too: the space is needed there anyway,
        // and /tmp may be a small memory file system.
        d->tempDir = QFile::encodeName(QFileInfo(d->target).absolutePath());
        options.constant_memory = LXW_TRUE;
        options.tmpdir = d->tempDir.data();
    }
    d->book = workbook_new_opt(QFile::encodeName(d->temp).constData(), &options);
    if (!d->book) {
        QFile::remove(d->temp);
        m_error = QStringLiteral("无法创建工作簿");
    }
}

WorkbookWriter::~WorkbookWriter()
{
    if (d->book) {
        lxw_workbook_free(d->book);
        QFile::remove(d->temp);
    }
}

int WorkbookWriter::addWorksheet(const QString &name)
{
    if (!d->book)
        return -1;
    auto taken = [this](const QString &n) {
        for (const QString &existing : d->names)
            if (existing.compare(n, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QString chosen = cut(name, kMaxSheetName);
    if (chosen.isEmpty() || taken(chosen) ||
        workbook_validate_sheet_name(d->book, chosen.toUtf8().constData()) != LXW_NO_ERROR) {
        int n = int(d->names.size()) + 1;
        do {
            chosen = QStringLiteral("Sheet%1").arg(n++);
        } while (taken(chosen));
    }
    lxw_worksheet *ws = workbook_add_worksheet(d->book, chosen.toUtf8().constData());
    if (!ws) {
        m_error = QStringLiteral("无法添加工作表");
        return -1;
    }
    d->sheets.push_back(ws);
    d->names << chosen;
    return int(d->sheets.size()) - 1;
}

int WorkbookWriter::sheetCount() const
{
    return int(d->sheets.size());
}

bool WorkbookWriter::writeText(int sheet, int col, int row, const QString &text)
{
    if (sheet < 0 || size_t(sheet) >= d->sheets.size()) {
        m_error = QStringLiteral("工作表不存在");
        return false;
    }
    if (row < 0 || row >= LXW_ROW_MAX || col < 0 || col >= LXW_COL_MAX) {
        m_error = QStringLiteral("超出工作表的行数或列数（最多%1行，%2列）").arg(LXW_ROW_MAX).arg(LXW_COL_MAX);
        return false;
    }
    if (text.isEmpty())
        return true;  // an empty cell stays empty
    if (text.size() > kMaxCellText) {
        m_error = QStringLiteral("单元格内容超过%1个字符").arg(kMaxCellText);
        return false;
    }
    d->utf8 = text.toUtf8();
    const lxw_error rc =
        worksheet_write_string(d->sheets[size_t(sheet)], lxw_row_t(row), lxw_col_t(col), d->utf8.constData(), nullptr);
    if (rc != LXW_NO_ERROR) {
        m_error = saveFailure(rc, errno);
        return false;
    }
    return true;
}

bool WorkbookWriter::writeUtf8(int sheet, int col, int row, const char *utf8, int bytes)
{
    // A text of at most kMaxCellText bytes has at most as many UTF-16 units; a longer one is
    // measured by writeText.
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    if (bytes > kMaxCellText || !validUtf8(p, p + bytes))
        return writeText(sheet, col, row, QString::fromUtf8(utf8, bytes));
    if (sheet < 0 || size_t(sheet) >= d->sheets.size() || row < 0 || row >= LXW_ROW_MAX || col < 0 ||
        col >= LXW_COL_MAX)
        return writeText(sheet, col, row, QString());  // says which
    if (bytes == 0)
        return true;
    const lxw_error rc =
        worksheet_write_string(d->sheets[size_t(sheet)], lxw_row_t(row), lxw_col_t(col), utf8, nullptr);
    if (rc != LXW_NO_ERROR) {
        m_error = saveFailure(rc, errno);
        return false;
    }
    return true;
}

bool WorkbookWriter::save()
{
    if (!d->book) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("工作簿已保存");
        return false;
    }
    if (d->sheets.empty())
        addWorksheet();  // a workbook needs one worksheet
    lxw_workbook *book = d->book;
    d->book = nullptr;
    // The library does not check its writes of the rows' temporary files: a disk that filled
    // there would give a workbook without those rows. Their errors are looked at here.
    for (lxw_worksheet *ws : d->sheets) {
        FILE *rows = ws->optimize_tmpfile;
        errno = 0;
        if (rows && (std::fflush(rows) != 0 || std::ferror(rows))) {
            const int err = errno ? errno : EIO;
            lxw_workbook_free(book);
            QFile::remove(d->temp);
            m_error = saveFailure(LXW_ERROR_CREATING_TMPFILE, err);
            return false;
        }
    }
    errno = 0;
    lxw_error rc = workbook_close(book);  // writes and frees
    int err = errno;
    if (rc == LXW_NO_ERROR && !partsWhole(d->temp)) {
        // Which write fell short is not known: the temporary files are gone.
        rc = LXW_ERROR_CREATING_TMPFILE;
        err = EIO;
    } else if (rc == LXW_NO_ERROR && (err = syncFile(d->temp)) != 0) {
        rc = LXW_ERROR_ZIP_CLOSE;
    }
    if (rc != LXW_NO_ERROR) {
        QFile::remove(d->temp);
        m_error = saveFailure(rc, err);
        return false;
    }
    // The temporary file was created private; the saved file gets the replaced file's permissions,
    // or those of an ordinary new file.
    const QFileInfo old(d->target);
    QFile::setPermissions(d->temp, old.exists() ? old.permissions()
                                                : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                      QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(QFile::encodeName(d->temp).constData(), QFile::encodeName(d->target).constData()) != 0) {
        const int err = errno;
        QFile::remove(d->temp);
        m_error = QStringLiteral("无法写入文件：%1").arg(fileio::errorReason(err));
        return false;
    }
    return true;
}

}  // namespace wb

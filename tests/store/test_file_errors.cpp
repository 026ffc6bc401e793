// Why a file could not be written, in the user's words, and the writers that say it.
#include "FileSizeLimit.h"
#include "TestDir.h"

#include "platform/FileWrite.h"
#include "platform/Workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <gtest/gtest.h>

TEST(FileErrors, EachErrnoHasAChineseReason)
{
    const struct {
        int errnum;
        const char *reason;
    } cases[] = {
        {ENOSPC, "磁盘空间不足"},       {EDQUOT, "磁盘空间不足"},
        {EFBIG, "磁盘空间不足"},        {EROFS, "文件系统只读"},
        {EACCES, "没有权限"},           {EPERM, "没有权限"},
        {ENOENT, "文件或文件夹不存在"}, {ENOTDIR, "路径中有一项不是文件夹"},
        {EISDIR, "目标是一个文件夹"},   {ENAMETOOLONG, "文件名太长"},
        {EIO, "磁盘读写错误"},          {EMFILE, "打开的文件太多"},
        {EBUSY, "文件正被使用"},        {0, "未知错误"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fileio::errorReason(c.errnum), QString::fromUtf8(c.reason)) << c.errnum;
    // Any other code still begins in Chinese and keeps the system's own words for the detail.
    EXPECT_TRUE(fileio::errorReason(EXDEV).startsWith(QStringLiteral("系统错误%1（").arg(EXDEV)))
        << fileio::errorReason(EXDEV).toStdString();
}

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray workbookBytes(int rows)
{
    QByteArray bytes;
    for (int r = 0; r < rows; ++r)
        bytes += QByteArray::number(13800000000LL + r * 7919LL) + "\r\n";
    return bytes;
}

}  // namespace

// A whole-file write (the number list, the lucky-draw list, the autostart entry) says why it failed
// and leaves the target as it was, with nothing beside it.
TEST(FileErrors, SaveWholeNamesTheReasonAndLeavesTheTargetAsItWas)
{
    TestDir dir;
    const QString target = dir.file("numbers.txt");
    ASSERT_TRUE(fileio::saveWhole(target, "old").isEmpty());
    const QByteArray big = workbookBytes(20000);

    const ChildResult full = onDiskFullAt(4096, [&](QString &text) {
        text = fileio::saveWhole(target, big);
        return text.isEmpty();
    });
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.text, "磁盘空间不足");
    EXPECT_EQ(bytesOf(target), "old");

    EXPECT_EQ(fileio::saveWhole(dir.file("no/such/folder/x.txt"), big), "文件或文件夹不存在");
    ASSERT_TRUE(QDir().mkpath(dir.file("folder")));
    EXPECT_EQ(fileio::saveWhole(dir.file("folder"), big), "目标是一个文件夹");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"numbers.txt"});

    ASSERT_TRUE(fileio::saveWhole(target, big).isEmpty());
    EXPECT_EQ(bytesOf(target), big);
}

// A workbook that does not fit on the disk, or whose folder is missing, says so in Chinese.
TEST(FileErrors, WorkbookWriterNamesTheReason)
{
    TestDir dir;
    const QString target = dir.file("out.xlsx");
    const ChildResult full = onDiskFullAt(16384, [&](QString &text) {
        wb::WorkbookWriter w(target, wb::WorkbookWriter::Order::RowsInOrder);
        const int s = w.addWorksheet(QStringLiteral("号码"));
        for (int r = 0; r < 20000 && s >= 0; ++r)
            if (!w.writeText(s, 0, r, QString::number(13800000000LL + r * 7919LL)))
                break;
        const bool ok = w.save();
        text = w.errorText();
        return ok;
    });
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.text, "无法写入文件：磁盘空间不足");
    EXPECT_FALSE(QFile::exists(target));

    // The disk full at the archive's last bytes, written when the library closes it: sheets of
    // text that does not compress make the archive larger than any of its parts.
    const auto book = [&](int sheets, int rows, QString &text) {
        QRandomGenerator random(7);
        wb::WorkbookWriter w(target, wb::WorkbookWriter::Order::RowsInOrder);
        for (int s = 0; s < sheets; ++s) {
            const int sheet = w.addWorksheet(QStringLiteral("表%1").arg(s));
            for (int r = 0; r < rows; ++r) {
                QString cell;
                for (int i = 0; i < 2000; ++i)
                    cell += QChar(u'a' + random.bounded(26));
                w.writeText(sheet, 0, r, cell);
            }
        }
        const bool ok = w.save();
        text = w.errorText();
        return ok;
    };
    QString text;
    ASSERT_TRUE(book(3, 5, text)) << text.toStdString();
    const rlim_t whole = rlim_t(QFileInfo(target).size());
    ASSERT_TRUE(QFile::remove(target));
    for (const rlim_t missing : {rlim_t(30), rlim_t(300)}) {
        SCOPED_TRACE(missing);
        const ChildResult atClose = onDiskFullAt(whole - missing, [&](QString &t) { return book(3, 5, t); });
        EXPECT_FALSE(atClose.ok);
        EXPECT_EQ(atClose.text, "无法写入文件：磁盘空间不足");
        EXPECT_FALSE(QFile::exists(target));
    }
    // Full while the library wrote a part to its temporary file: the part is cut short in an
    // archive that fits, which the library calls a success.
    ASSERT_TRUE(book(1, 0, text)) << text.toStdString();
    const rlim_t small = rlim_t(QFileInfo(target).size());
    ASSERT_TRUE(QFile::remove(target));
    const ChildResult partCut = onDiskFullAt(small + 100, [&](QString &t) { return book(1, 0, t); });
    EXPECT_FALSE(partCut.ok);
    EXPECT_EQ(partCut.text, "无法写入文件：磁盘读写错误");
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    wb::WorkbookWriter missing(dir.file("no/such/x.xlsx"));
    EXPECT_EQ(missing.errorText(), "无法创建文件：文件或文件夹不存在");
}

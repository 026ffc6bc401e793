// Damages an encrypted database as a failing disk does: a few bytes flipped inside pages other than
// the first, so the file still opens (its header and schema are whole) and only the reads of those
// pages fail their check ("database disk image is malformed").
#pragma once

#include "TestDb.h"

#include <QFile>
#include <QStringList>
#include <QVector>

#include <gtest/gtest.h>

namespace damage {

constexpr qint64 kPageSize = 4096;

// The root page of each named table or index of file (numbered from 1, as SQLite numbers them).
inline QVector<qint64> rootPages(const QString &file, const QStringList &names)
{
    db::Connection c;
    openKeyed(c, file);
    db::Query q(&c);
    QVector<qint64> pages;
    for (const QString &name : names) {
        q.setSql(QStringLiteral("select rootpage from sqlite_master where name='%1'").arg(name));
        q.open();
        EXPECT_FALSE(q.eof()) << name.toStdString();
        if (!q.eof())
            pages << q.asInteger(0);
        q.close();
    }
    return pages;
}

// Flips eight bytes of file at offset, as a failing disk does.
inline void flipBytesAt(const QString &file, qint64 offset)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_LE(offset + 8, f.size());
    ASSERT_TRUE(f.seek(offset));
    QByteArray bytes = f.read(8);
    for (char &b : bytes)
        b = char(~b);
    ASSERT_TRUE(f.seek(offset));
    ASSERT_EQ(f.write(bytes), 8);
}

// Flips eight bytes in the middle of each page of file (never page 1, which holds the header).
inline void flipBytesInPages(const QString &file, const QVector<qint64> &pages)
{
    for (qint64 page : pages) {
        ASSERT_GT(page, 1);
        ASSERT_NO_FATAL_FAILURE(flipBytesAt(file, (page - 1) * kPageSize + kPageSize / 2));
    }
}

}  // namespace damage

// A data module on a scratch folder, a fixed clock, and small readers for checking the file.
#pragma once

#include "QtPrinters.h"
#include "TestDb.h"
#include "TestDir.h"

#include "platform/Clock.h"
#include "platform/Database.h"
#include "store/uDataModule.h"

#include <QDateTime>
#include <QFile>

#include <memory>
#include <ostream>

// Sets the clock for the lifetime of the object.
class FixedClock {
public:
    explicit FixedClock(const QDateTime &t)
    {
        sysclock::setClock([t] { return t; });
    }
    ~FixedClock() { sysclock::setClock({}); }
};

struct ModuleInDir {
    TestDir dir;
    std::unique_ptr<TDataModule1> dm;

    // (Re)creates the module on the folder and runs the open sequence.
    bool open(IUpgradeProgress *progress = nullptr)
    {
        dm.reset();
        dm = std::make_unique<TDataModule1>(dir.path(), progress);
        DataModule1 = dm.get();
        return dm->DataModuleCreate();
    }
    QString dbFile() const { return dir.file("tavolin.db"); }
};

// The first column of the first row, "" when there is none.
inline QString scalar(db::Connection &c, const QString &sql)
{
    db::Query q(&c);
    q.setSql(sql);
    q.open();
    return q.eof() ? QString() : q.asString(0);
}

// Every row as its columns joined by "|".
inline QStringList rows(db::Connection &c, const QString &sql)
{
    db::Query q(&c);
    q.setSql(sql);
    q.open();
    QStringList out;
    while (!q.eof()) {
        QStringList cols;
        for (int i = 0; i < q.fieldCount(); ++i)
            cols << (q.isNull(i) ? QStringLiteral("<null>") : q.asString(i));
        out << cols.join('|');
        q.next();
    }
    return out;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

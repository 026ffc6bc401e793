// A scratch folder per test, removed afterwards.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

class TestDir {
public:
    TestDir() { m_dir.setAutoRemove(true); }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

private:
    QTemporaryDir m_dir;
};

// The shared fixtures folder.
inline QString fixturePath(const QString &name)
{
    return QDir(QStringLiteral(FIXTURES_DIR)).filePath(name);
}

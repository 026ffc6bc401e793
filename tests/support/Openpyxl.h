// Runs a Python script with the system's openpyxl, for reading back workbooks we wrote.
#pragma once

#include <QProcess>
#include <QString>

#include <optional>

// The script's standard output, or nothing when /usr/bin/python3 lacks openpyxl. The script
// finds the file in sys.argv[1]; a failing script gives its error output prefixed "ERROR:".
inline std::optional<QString> runOpenpyxl(const QString &script, const QString &file)
{
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return std::nullopt;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral("import sys, openpyxl\n") + script, file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("ERROR:") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

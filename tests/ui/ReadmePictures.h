// The README's pictures (docs/*.png) are drawn by the tests named ReadmePicture*: scripts/screenshots
// runs them under Xvfb with README_PICTURES naming the folder to write in. ctest does not list them,
// and run by hand without that folder they skip, so the test run never writes docs/.
#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

inline QString readmePicturesDir()
{
    return qEnvironmentVariable("README_PICTURES");
}

#define SKIP_UNLESS_DRAWING_README_PICTURES()                                                                          \
    if (readmePicturesDir().isEmpty())                                                                                 \
    GTEST_SKIP() << "drawn by scripts/screenshots"

// Writes what the widget shows to the picture file (a name in docs/).
inline void saveReadmePicture(QWidget *widget, const char *file)
{
    const QString path = QDir(readmePicturesDir()).filePath(QString::fromLatin1(file));
    ASSERT_TRUE(widget->grab().save(path)) << path.toStdString();
}

// The skin: the style sheet from the resources and the CJK font.
#include "Skin.h"

#include <QApplication>
#include <QFontDatabase>

#include <gtest/gtest.h>

TEST(Skin, AppliesTheStyleSheetAndTheCjkFont)
{
    const QString sheetBefore = qApp->styleSheet();
    const QFont fontBefore = QApplication::font();

    const bool fontFound = ApplySkin(*qApp);
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("TNimoImageButton")));
    EXPECT_EQ(qApp->styleSheet(), SkinStyleSheet());
    const bool installed = QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(fontFound, installed);
    if (installed) {
        EXPECT_EQ(QApplication::font().family(), QStringLiteral("Noto Sans CJK SC"));
    }

    qApp->setStyleSheet(sheetBefore);
    QApplication::setFont(fontBefore);
}

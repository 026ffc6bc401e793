/*
 * Loads the style sheet from resources compiled into the library and applies it, with the CJK font
 * where installed, to the whole application.
 */
#include "Skin.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>

static void initSkinResources()
{
    // The resources live in a static library: register them once before the first use.
    static const bool registered = [] {
        Q_INIT_RESOURCE(ui);
        return true;
    }();
    Q_UNUSED(registered);
}

QString SkinStyleSheet()
{
    initSkinResources();
    QFile f(QStringLiteral(":/forms/skin.qss"));
    // An unreadable resource yields an empty sheet, which leaves the default look.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

bool ApplySkin(QApplication &app)
{
    app.setStyleSheet(SkinStyleSheet());
    const QString family = QString::fromLatin1(kSkinFontFamily);
    // The style sheet is applied even when the font is missing; only the font is skipped.
    if (!QFontDatabase::families().contains(family))
        return false;
    QFont font(family);
    font.setPointSize(9);
    app.setFont(font);
    return true;
}

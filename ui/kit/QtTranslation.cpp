/*
 * Keeps one translator per application: a second call for the same app returns true at once, and a
 * failed load deletes the translator and installs nothing.
 */
#include "ui/kit/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

bool InstallQtTranslation(QCoreApplication &app)
{
    static QPointer<QTranslator> installed;
    if (installed && installed->parent() == &app)
        return true;
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    app.installTranslator(translator);
    installed = translator;
    return true;
}

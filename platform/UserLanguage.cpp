/*
 * Sets the default locale to Chinese (China) and installs two translators on the application. One
 * answers the file chooser's kind texts from a fixed table, and the other is Qt's own catalogue.
 * Static QPointers remember each translator, so a repeat call installs nothing twice, while a new
 * application object gets fresh ones.
 */
#include "platform/UserLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace {

// The texts of the file chooser's kind column that Qt's own translation lacks: without them a
// folder reads "Folder" among Chinese texts.
class TFileKindTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    // No catalogue is loaded, so the base class would report this translator empty.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const struct {
            const char *source;
            const char *text;
        } texts[] = {{"Drive", "驱动器"}, {"Folder", "文件夹"}, {"Shortcut", "快捷方式"}, {"Unknown", "未知"}};
        for (const auto &t : texts)
            if (qstrcmp(sourceText, t.source) == 0)
                return QString::fromUtf8(t.text);
        return {};
    }
};

}  // namespace

bool UseChineseLanguage(QCoreApplication &app)
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    static QPointer<QTranslator> kinds;
    if (!kinds || kinds->parent() != &app) {
        kinds = new TFileKindTexts(&app);
        app.installTranslator(kinds);
    }
    static QPointer<QTranslator> installed;
    if (installed && installed->parent() == &app)
        return true;
    auto *translator = new QTranslator(&app);
    // On a failed load, installed stays as it was, so a later call tries the load again.
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    app.installTranslator(translator);
    installed = translator;
    return true;
}

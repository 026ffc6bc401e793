/*
 * Builds the program's look at the application level: it reads the style sheet from the resource,
 * installs one event filter for the whole application that rewrites date and time pickers still
 * using their locale's default format, and sets the CJK font. ApplySkin applies the style sheet
 * first, then the date formats, then the font. When the font family is missing it returns early,
 * so the style sheet and the formats are still in place.
 */
#include "ui/kit/Skin.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QPointer>

QString SkinStyleSheet()
{
    QFile f(QStringLiteral(":/forms/skin.qss"));
    // A missing or unreadable resource gives an empty sheet, which clears any sheet the
    // application had instead of failing.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

bool ApplySkin(QApplication &app)
{
    app.setStyleSheet(SkinStyleSheet());
    SetDateTimeFormats(app);
    const QString family = QString::fromLatin1(kSkinFontFamily);
    // Without the family, the application's font stays untouched and the caller learns it through
    // false.
    if (!QFontDatabase::families().contains(family))
        return false;
    QFont font(family);
    font.setPointSize(9);
    app.setFont(font);
    return true;
}

namespace {

class DateTimeFormats : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Polish comes before a widget is first shown, so a format set while the form was built is
        // already in place when apply checks it.
        if (event->type() == QEvent::Polish)
            if (auto *edit = qobject_cast<QDateTimeEdit *>(watched))
                apply(edit);
        // The event always goes on to the widget and to the other filters.
        return false;
    }

private:
    static void apply(QDateTimeEdit *edit)
    {
        const QLocale loc = edit->locale();
        const QString current = edit->displayFormat();
        // Only a picker still showing one of its locale's short formats is rewritten; any other
        // format was chosen for it and is kept.
        if (current != loc.dateFormat(QLocale::ShortFormat) && current != loc.timeFormat(QLocale::ShortFormat) &&
            current != loc.dateTimeFormat(QLocale::ShortFormat))
            return;
        // The shown sections choose the format: date and time give the full form, one kind alone
        // gives its own, and neither leaves the picker unchanged.
        const auto sections = edit->displayedSections();
        const bool date = sections & QDateTimeEdit::DateSections_Mask;
        const bool time = sections & QDateTimeEdit::TimeSections_Mask;
        if (date && time)
            edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        else if (date)
            edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        else if (time)
            edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    }
};

}  // namespace

void SetDateTimeFormats(QApplication &app)
{
    // The QPointer becomes null once the filter is destroyed with its application, so a later
    // application gets a new filter, while repeated calls for the same application install it only
    // once.
    static QPointer<DateTimeFormats> installed;
    if (!installed || installed->parent() != &app) {
        installed = new DateTimeFormats(&app);
        app.installEventFilter(installed);
    }
}

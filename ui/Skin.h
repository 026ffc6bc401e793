// The program's look: one style sheet, the CJK font, and dates and times written the same way
// whatever the user's regional settings.
#pragma once

#include <QString>

class QApplication;
class QIcon;
class QPixmap;

// The font the program uses where it is installed.
inline constexpr const char *kSkinFontFamily = "Noto Sans CJK SC";

// Applies the style sheet, the program's icon and, where installed, the font (9 points).
// False when the font is missing.
bool ApplySkin(QApplication &app);
// The style sheet's text.
QString SkinStyleSheet();
// A picture of the skin by name: "app32", "app64" (the program's icon), the tool bar's "login",
// "bill", "balance", "subaccount", "smsnotes", "setting", "exit", and "qq" (77 x 22, the
// service-contact buttons). A null pixmap for an unknown name.
QPixmap SkinPixmap(const QString &name);
// The program's icon, for windows and the tray.
QIcon SkinIcon();

// From now on every date and time picker that keeps its locale's default format shows
// "yyyy-MM-dd", "HH:mm:ss" or both; a picker given a format of its own keeps it.
void SetDateTimeFormats(QApplication &app);

// The program's look: one style sheet, the CJK font, and dates and times written the same way
// whatever the user's regional settings.
#pragma once

#include <QString>

class QApplication;

// The font the program uses where it is installed.
inline constexpr const char *kSkinFontFamily = "Noto Sans CJK SC";

// Applies the style sheet, the date and time formats below and, where installed, the font
// (9 points). False when the font is missing.
bool ApplySkin(QApplication &app);
// The style sheet's text.
QString SkinStyleSheet();

// From now on every date and time picker that keeps its locale's default format shows
// "yyyy-MM-dd", "HH:mm:ss" or both; a picker given a format of its own keeps it.
void SetDateTimeFormats(QApplication &app);

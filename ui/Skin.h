// The program's look: one style sheet and the CJK font.
#pragma once

#include <QString>

class QApplication;

// The font the program uses where it is installed.
inline constexpr const char *kSkinFontFamily = "Noto Sans CJK SC";

// Applies the style sheet and, where installed, the font (9 points). False when the font is missing.
bool ApplySkin(QApplication &app);
// The style sheet's text.
QString SkinStyleSheet();

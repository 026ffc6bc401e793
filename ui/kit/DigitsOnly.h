// Number edits that take digits only, without getting in the way of the keyboard.
#pragma once

#include <QString>

#include <functional>

class QLineEdit;

namespace ui {

// From now on only the digits 0 to 9 and the characters of extra get into edit. A typed character
// that would put anything else there is stopped; Tab, the arrows, Home/End, Delete, Backspace, undo
// and the clipboard keys work as in any edit. A paste (or an input method's text) keeps its allowed
// characters only, within the edit's length limit.
void allowDigitsOnly(QLineEdit *edit, const QString &extra = QString());
// The same for any set of characters: allowed answers for one character.
void allowCharacters(QLineEdit *edit, const std::function<bool(QChar)> &allowed);

}  // namespace ui

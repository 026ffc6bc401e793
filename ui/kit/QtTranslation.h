// Qt's own texts (standard buttons, file chooser) in Chinese, like the rest of the program.
#pragma once

class QCoreApplication;

// Installs Qt's Simplified Chinese translation from Qt's translations folder; once is enough.
// False when the translation is not installed (the standard texts then stay English).
bool InstallQtTranslation(QCoreApplication &app);

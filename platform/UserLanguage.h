// The program speaks Chinese (China) whatever the system's locale: Qt's own texts (standard
// buttons, the file chooser), month and day names in the calendars, dates in file lists.
#pragma once

class QCoreApplication;

// Makes Chinese (China) the default locale and installs Qt's Simplified Chinese translation from
// Qt's translations folder; once is enough. False when the translation is not installed (Qt's
// standard texts then stay English; the locale is set all the same).
bool UseChineseLanguage(QCoreApplication &app);

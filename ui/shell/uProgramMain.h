// The program's start: one running instance, the data module, the application title, the main
// window with its login, then the message loop.
#pragma once

#include <QString>

struct TProgramOptions {
    QString exeDir;   // holds tavolin.db, errmsgs.ini and dbbacks/
    QString lockDir;  // empty: the user's runtime folder
};

// Runs the program on an existing QApplication; returns the exit code.
int ProgramMain(const TProgramOptions &options);

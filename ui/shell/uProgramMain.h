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

// A write past a file-size limit (ulimit -f) fails with its error, reported as a full disk, instead of
// ending the program by SIGXFSZ without a word: main calls it first.
void IgnoreFileSizeLimitSignal();

// The program: the files it keeps live beside the executable.
#include "uProgramMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TProgramOptions options;
    options.exeDir = QCoreApplication::applicationDirPath();
    return ProgramMain(options);
}

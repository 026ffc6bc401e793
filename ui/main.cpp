// The program: the files it keeps live beside the executable.
#include "Guard.h"
#include "Skin.h"
#include "uProgramMain.h"

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    ApplySkin(app);
    TProgramOptions options;
    options.exeDir = QCoreApplication::applicationDirPath();
    return ProgramMain(options);
}

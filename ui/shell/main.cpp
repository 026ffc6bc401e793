// The program: the files it keeps live beside the executable.
#include "platform/UserLanguage.h"
#include "ui/kit/Guard.h"
#include "ui/kit/Skin.h"
#include "ui/kit/Work.h"
#include "ui/shell/uProgramMain.h"

int main(int argc, char *argv[])
{
    IgnoreFileSizeLimitSignal();
    ui::limitAllocatorArenas();
    TApplication app(argc, argv);
    ApplySkin(app);
    UseChineseLanguage(app);
    TProgramOptions options;
    options.exeDir = QCoreApplication::applicationDirPath();
    return ProgramMain(options);
}

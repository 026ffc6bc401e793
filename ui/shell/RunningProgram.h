// What the running program shares with its main window: the lock that keeps it the one running
// instance, and the application title.
#pragma once

#include "ui/kit/UiServices.h"

#include <QLockFile>
#include <QString>

#include <memory>

// The lock that keeps a second start of the program from running beside the first: one in the
// user's runtime folder and, as that folder differs between sessions, one beside the database file,
// so two programs never work on one database.
class TSingleInstance {
public:
    static constexpr const char *kName = "NimoKT_CORVALENT";

    // dir: the folder of the lock file; empty for the user's runtime folder. exeDir: the folder of
    // the database, whose lock file is the database's name + ".lock"; empty for none.
    explicit TSingleInstance(const QString &dir = QString(), const QString &exeDir = QString());
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance &) = delete;
    TSingleInstance &operator=(const TSingleInstance &) = delete;

    // False when another running process holds either lock.
    bool Acquire();
    void Release();
    QString FileName() const { return m_fileName; }

private:
    bool lockDatabase();

    QString m_fileName;
    std::unique_ptr<QLockFile> m_lock;
    QString m_databaseLockName;
    int m_databaseLockFd = -1;
    bool m_held = false;
};

// The lock of the running program, set by the start for the length of its run (nullptr after).
void SetRunningInstance(TSingleInstance *instance);
// Releases the lock of the running program (before it starts itself again); no effect in tests
// that run without ProgramMain.
void ReleaseSingleInstance();

// The file dialogs of the database's backups: they start in the backup folder, on fileName.
::ui::FileDialogRequest DatabaseFileDialog(const QString &title, const QString &fileName);

// "恢复数据库": the user chooses a backup (the dialog starts in the backup folder, on proposed when
// given); it is test-opened and confirmed, the current file is kept aside as a backup, then replaced.
// True when the database was replaced: the program must start again, at the login.
bool RestoreDatabaseFromBackup(QWidget *parent, const QString &proposed = QString());

// Where damage stops the start or the sign-in: shows what failed and offers to put a backup back
// there and then (the newest of the backup folder proposed, or one the user chooses), through
// RestoreDatabaseFromBackup. True when it was put back; false when the user declined or it failed.
bool OfferRestoreAfterDamage(QWidget *parent, const QString &failure);

// Lets go of the running program's lock and starts the program again (after a restore).
void StartProgramAgain();

// The application title from the system parameter AppTitle, set at start.
QString AppTitle();
void SetAppTitle(const QString &title);

#pragma once
// What the open file does with its lock file (lockfile.h): taking the lock when a file is opened,
// the read-only state and its banner when another program holds it, the re-check every minute
// whether the lock is gone (then the current version may be opened again), the take-over by the
// user, and the reason shown when a save is refused.
#include "adr_session.h"
#include "lockfile.h"

#include <QString>
#include <QTimer>

// The re-check timer: fires CheckUsage while the file is read-only because of a foreign lock.
class TLocalUsageTimer : public QTimer {
    Q_OBJECT
public:
    explicit TLocalUsageTimer(QObject *Parent = nullptr);
public slots:
    void CheckUsage();
    void TakeOver();
};
// Stops and frees the timer (end of the program).
void FreeUsageTimer();
// The take-over button of the read-only banner: takes the lock over once the re-check timer runs
// (StartUsageTimer), else nothing.
void TakeOverFromBanner();

// What keeps this program from writing FileName: the file's own mode (an existing file this user
// may not write) or that of its folder (no file can be made or replaced there).
TAdrSession::TWriteProtection WriteProtectionOf(const QString &FileName);
// The message that FileName cannot be saved because of that protection.
QString WriteProtectionText(const QString &FileName, TAdrSession::TWriteProtection Protection);

// A lock that protects nothing (IsStaleInuse) at LockFile, the lock of AdrFile, is taken over with
// its log entry: one naming this user on this computer that no program holds (its program
// crashed or was killed, or someone wrote it), telling the user once it is done, since no one can
// be working with the file under it; one that names nobody without a word. True, with the new
// session, when the lock is this program's now. A take-over that failed is said, with its reason,
// by the reason the caller then gives for the read-only file (ShowCannotSaveReason).
bool TakeOverLockLeftBehind(const QString &AdrFile, const QString &LockFile, QString &SessionID);

void AcquireFileLock(const QString &FileName);
// The same for a load that has resolved FileName already (ResolvedFilePath): the lock file and the
// write protection are those of RealFile.
void AcquireFileLockOf(const QString &FileName, const QString &RealFile);
void ReleaseFileLock();
void UpdateReadOnlyState();
void CheckSessionStillValid();
// Says why FileName cannot be saved; LockFile: its lock, where the caller has resolved the file
// already (else the lock of FileName).
void ShowCannotSaveReason(const QString &FileName, const QString &LockFile = QString());
void StartUsageTimer();

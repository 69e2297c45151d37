#pragma once
// The lock file ".inuse" beside an address file and the edit session it stands for.
//
// Only the program whose session is written in the lock file may save the address file; every
// other program opens it read-only, shows the banner and re-checks every minute whether the lock
// is gone. A lock can be taken over by the user; every take-over is appended to "Logfile.dat" in
// the configuration folder.
//
// Lock file: INI text, UTF-8, "[Usage]" with UsedOnPC, UsedByUser, SessionID, UsedSince and an
// empty last line. It is created exclusively (O_EXCL, mode 0644). Linux has no exclusive share
// mode, so the rewrite of a take-over and the compare-and-delete of a release hold an flock on
// the file; readers take a shared one, so they never see a half-written lock.
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTimer>

// The lock's state (LockFileName, LockSessionID, FileReadOnly, the file stamp, the re-check timer)
// is the session's (adr_session.h).

// Remembers size and modification time of the open file as this session read or wrote it; a
// take-over compares them with the file on disk to find saves that the former holder made meanwhile.
void RememberFileStamp(const QString &FileName);
// True when the file on disk differs in size or modification time from the remembered stamp.
bool FileChangedSinceStamp(const QString &FileName);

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

// The lock-file path: the absolute path with its extension replaced by ".inuse".
QString InuseFileName(const QString &FileName);
// Creates the lock file exclusively with a new session; False (SessionID empty) on any failure.
bool CreateInuseFile(const QString &LockFile, QString &SessionID);
// Deletes the lock file when both texts are set and it still carries SessionID; empties both.
void ReleaseInuseFile(QString &LockFile, QString &SessionID);
// True when the lock file of FileName carries this program's session (own or pending lock).
bool IsOwnSession(const QString &FileName);
void AcquireFileLock(const QString &FileName);
void ReleaseFileLock();
void UpdateReadOnlyState();
void CheckSessionStillValid();
void ShowCannotSaveReason(const QString &FileName);
void StartUsageTimer();
// "yyyy-mm-dd hh:nn:ss" -> "dd.mm.yyyy hh:nn"; other text unchanged; empty -> "unbekannt".
QString FormatUsedSince(const QString &Stored);
// Rewrites a foreign lock file with a new own session and appends the log block. On failure the
// log and the lock file are put back and the exception escapes.
bool TakeOverInuseFile(const QString &LockFile, const QString &LogFile, QString &NewSessionID);

// The values of section "Usage" of a lock file (keys in their written case); False when the file
// cannot be read.
bool ReadInuseValues(const QString &LockFile, QHash<QString, QString> &Values);
// The path of the take-over log.
QString TakeOverLogFileName();

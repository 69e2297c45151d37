#pragma once
// Which recovery copies are this user's own. A recovery copy ("<name>-Wiederherstellung-...",
// autobackup.h) holds changes that were never saved; it may lie beside a file in a folder the user
// shares with colleagues, where anyone can put a file of that name. So a copy is offered and read
// only when this user's program made it, and the program proves that by itself rather than by
// the copy's name or place:
//   - before the changes are written into the copy, its name and the file it keeps are recorded in
//     "Wiederherstellung.dat", a file of the user's own in the settings folder (in the program's
//     folder in the user's data folder when the settings folder cannot take it). An end by a kill
//     after that leaves a copy the record names; one before it leaves an empty file nobody offers;
//   - the copy itself is a regular file of this user (never a link), readable by the user alone
//     (0600), not dated after now, not empty, and it reads whole.
// Anything else of that name is passed over without a word: it is not the user's.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

inline const QString RecoveryRecordName = QStringLiteral("Wiederherstellung.dat");

// The folders whose record is read: the settings folder, then the program's folder in the user's
// data folder; each once, without a trailing "/".
QStringList RecoveryRecordFolders();

// Records that Copy keeps the unsaved changes of Source, in the first record folder that takes it
// (the line of a copy that is gone is dropped meanwhile). False when no record could be written.
bool RecordRecoveryCopy(const QString &Copy, const QString &Source);

struct TRecordedRecoveryCopy {
    QString Copy;   // as recorded: absolute
    QString Source; // absolute
};
// Every copy the records of this user name, whether or not it is still there.
QList<TRecordedRecoveryCopy> RecordedRecoveryCopies();
// Whether Copy's record names Source (both compared behind every link).
bool RecoveryCopyRecordedFor(const QString &Copy, const QString &Source);

// The checks on the copy itself that need no reading: a regular file (not a link) of this user,
// mode 0600, not empty, its time not after Now. Modified receives its time.
bool LooksLikeOwnRecoveryCopy(const QString &Copy, const QDateTime &Now, QDateTime *Modified = nullptr);
// The same checks on the file open as Fd (fstat): what is read through Fd afterwards is what
// was checked.
bool LooksLikeOwnRecoveryCopyFd(int Fd, const QDateTime &Now, QDateTime *Modified = nullptr);

// The file with the newest recovery copy of this user that holds changes no file has (the copy
// is newer than the file, which exists), wherever the copy was kept; empty when there is none.
QString FileWithPendingRecoveryCopy();

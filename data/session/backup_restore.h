#pragma once
// Finding the automatic backup copies of an address file for the restore dialog: the copy per
// weekday, the copy per weekday and hour, and the copies recorded in "Autobackup.dat" of the
// backup folder, ordered by their modification time to the minute.
#include <QDateTime>
#include <QList>
#include <QString>

struct TBackupCopy {
    QString SrcFile; // file name
    QString SrcPath; // folder, without a trailing "/"
    QString SrcDate; // "dd.mm.yyyy"
    QString SrcTime; // "hh:nn:ss"
    qint64 srcSize = 0;
    QDateTime srcdt;
    QString SortKey; // "yyyymmddhh:nn,file,folder"
    QString Path() const { return SrcPath + QLatin1Char('/') + SrcFile; }
};

// The message for a name that cannot be restored (empty, without folder, without extension);
// empty when the name is usable.
QString RestoreNameProblem(const QString &Name);

// The copies of Target in BackupDir, in ascending key order (the newest last). Lines of
// "Autobackup.dat" whose copy is gone are removed from it; the recovery copies of Target are listed
// too (the index is rewritten through a work
// file). A recorded copy is listed only when it lies below the backup folder, is not Target itself
// and its path contains Target's file name; a line without "=" names a copy by itself.
QList<TBackupCopy> FindBackupCopies(const QString &Target, const QString &BackupDir);
// Whether FindBackupCopies would list a copy of Target (it writes nothing): a message that sends
// the user to "Datei Wiederherstellen..." does so only then.
bool HasBackupCopies(const QString &Target, const QString &BackupDir);

// The recovery copies of Target in BackupDir ("<name>-Wiederherstellung-....qlmap", see
// autobackup.h), each with the file its index line names (empty without one), oldest first.
struct TRecoveryCopy {
    TBackupCopy Copy;
    QString Source;
};
QList<TRecoveryCopy> FindRecoveryCopies(const QString &Target, const QString &BackupDir);
// The newest recovery copy whose index line names Target and which is newer than Target on disk
// (Target was not saved since): the changes it holds are in no file. False when there is none.
bool FindPendingRecoveryCopy(const QString &Target, const QString &BackupDir, TBackupCopy &Copy);

// The question after a backup copy of the open file was loaded whose password (CopyPassword,
// empty: none) is not the one the file has now (CurrentPassword, empty: none): whether the file
// keeps its current password, or none, at the next save ("Ja", the answer that changes nothing),
// or takes the copy's. TargetName is the file's name without folder. The "Nein" sentence names
// what the copy really has.
QString RestorePasswordQuestion(const QString &TargetName, const QString &CurrentPassword, const QString &CopyPassword);

// Colour mark of a copy by its date: 1 today, 2 yesterday, 3 the day before, 0 older.
int RecentCopyMark(const QDate &CopyDate, const QDate &Today);

#pragma once
// The one list of the copies the program made of an address file. The restore dialog shows it,
// and a new password is carried to every copy in it that is the file's own, so both always agree
// on what a copy of the file is.
#include "backup_restore.h"

#include <QList>
#include <QString>

// Every copy of the address file FileName that the program made and that still exists, in
// ascending key order (the newest last):
// - the ".BAK" beside the file FileName resolves to;
// - in every backup folder the program has written to (BackupFoldersInUse, autobackup.h): the
//   weekday and hourly copies under the file's name (and under the folder-prefixed name the backup
//   gives a second file of that name), the copies named by lines of "Autobackup.dat" whose copy
//   path contains the file's name, and the recovery copies "<name>-Wiederherstellung-...".
// OfFile tells the file's own copies from those of a file of the same name in another folder:
// a copy is the file's own when its line in "Autobackup.dat" names the file (by whatever name it
// was reached then), and also when no line names any file (an index lost or never written). The
// file itself is never listed. Lines of "Autobackup.dat" whose copy is gone are removed from it,
// under the folder's lock.
QList<TBackupCopy> ListCopiesOfFile(const QString &FileName);
// Whether there is an automatic copy of FileName (one other than the ".BAK" beside it) to
// restore: one that reads (AdrCopyReads) and is not byte for byte the file itself. The advice of a
// damaged or empty file sends the user to "Datei Wiederherstellen..." for its automatic copies
// only then.
bool HasBackupCopies(const QString &FileName);

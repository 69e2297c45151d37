#pragma once
// Automatic backups: rolling copies of an address file per weekday (and optionally per weekday
// and hour) in the backup folder, with the index "Autobackup.dat" that records which source file
// each copy belongs to. The weekday folders carry the German day names whatever the machine's
// locale, so that the restore dialog finds them.
#include "tw_stringlist.h"

#include <QDate>
#include <QString>

// "Montag" ... "Sonntag" for a date.
QString GermanWeekdayName(const QDate &Date);
// The folder of the hourly copies of Hour (0 to 23) inside a weekday's folder: "0900-Uhr".
QString HourlyBackupFolderName(int Hour);

// The folder the copies go to: the option's folder, or the settings folder when none is set
// (then written into the option, so that the options dialog and the restore dialog show it).
QString AutoBackupFolder();

// Makes the copies of FileName that the options ask for (nothing in network mode or when the file
// does not exist). A folder that cannot be made or an index that cannot be read or written raises.
void MakeAutoBackup(const QString &FileName);

// Appends one item per file matching Mask (wildcards "*" and "?" in its last part): the folder of
// Mask with "/" and the file name, its object a new TFileInfo owned by the list. With Recursive the
// subfolders (not those beginning with ".") are searched too.
void ListBackupFiles(const QString &Mask, bool Recursive, TStrings &List);

// A path as "Autobackup.dat" holds it: one line of "copy=source" per copy, so line breaks, "=" and
// the backslash of a name are written as "\n", "\r", "\e" and "\\". Reading gives the path back;
// a backslash before any other character stays as it is (lines of older indexes).
QString EscapeBackupIndexPath(const QString &Path);
QString UnescapeBackupIndexPath(const QString &Text);

// Recovery copies: the changes that were not saved when the program was ended by a signal go into
// "<name>-Wiederherstellung-<date>-<time>.qlmap" in the backup folder. The copy's line in
// "Autobackup.dat" of its folder names the file it keeps the changes of, so that the next open of
// that file can offer it (and a file of the same name in another folder is not offered it).
inline const QString RecoveryCopyMark = QStringLiteral("-Wiederherstellung-");
// Records in the index beside Copy that it holds unsaved changes of Source. Failures are ignored:
// the copy is then still listed by the restore dialog, only not offered at the next open.
void NoteRecoveryCopy(const QString &Copy, const QString &Source);

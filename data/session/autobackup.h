#pragma once
// Automatic backups: rolling copies of an address file per weekday (and optionally per weekday
// and hour) in the backup folder, with the index "Autobackup.dat" that records which source file
// each copy belongs to. The weekday folders carry the German day names whatever the machine's
// locale, so that the restore dialog finds them.
#include "tw_fileidentity.h"
#include "tw_stringlist.h"

#include <QDate>
#include <QString>

#include <optional>

// "Montag" ... "Sonntag" for a date.
QString GermanWeekdayName(const QDate &Date);
// The folder of the hourly copies of Hour (0 to 23) inside a weekday's folder: "0900-Uhr".
QString HourlyBackupFolderName(int Hour);

// The folder the copies go to: the option's folder, or the settings folder when none is set
// (then written into the option, so that the options dialog and the restore dialog show it).
QString AutoBackupFolder();

// Makes the copies of FileName that the options ask for (nothing in network mode, when the file
// does not exist, or when neither option asks for a copy: then the backup folder and its index are
// not touched). Whole: the version of FileName (device, inode, size, times) that was read and found
// whole; a copy is then made only of that very version, and nothing when the file has changed
// since. The index is written only when a copy written now changed its line. A folder that cannot
// be made or an index that cannot be read raises.
// Returns the message for the user when a copy or the index could not be written (a full disk, no
// permission), empty when every copy asked for is there: the caller says it once, after its own work.
QString MakeAutoBackup(const QString &FileName, const std::optional<TFileIdentity> &Whole = std::nullopt);
// MakeAutoBackup for the open and the save: whatever fails there is only said, never passed on.
// A backup folder the user may not write (no permission, a read-only disk) is said once for the
// open file: at its open (Opening set), then not again at its saves.
QString MakeAutoBackupSaying(const QString &FileName, const std::optional<TFileIdentity> &Whole = std::nullopt,
                             bool Opening = false);

// Holds an flock on a folder while a small file of the program in it ("Autobackup.dat", the list
// of backup folders) is read, changed and written back, so that two programs ending together lose
// none of each other's lines. It is waited for at most FolderLockWaitMs: past that the change goes
// ahead without it, as a copy not made would be worse than a line lost.
inline constexpr int FolderLockWaitMs = 2000;
class TFolderLock {
public:
    explicit TFolderLock(const QString &Folder);
    ~TFolderLock();
    TFolderLock(const TFolderLock &) = delete;
    TFolderLock &operator=(const TFolderLock &) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Every backup folder the program has written a copy into is remembered in "Sicherungsordner.dat"
// of the settings folder, so that the copies in a folder used before the setting "AutoBackupPath"
// was changed are still found (restored, protected by a new password).
QString BackupFolderListFile();
void RememberBackupFolder(const QString &Folder);
// The backup folder of today's setting first, then every other one remembered that still exists;
// each without a trailing "/", none twice (compared behind every link).
QStringList BackupFoldersInUse();

// Appends one item per file matching Mask (wildcards "*" and "?" in its last part): the folder of
// Mask with "/" and the file name, its object a new TFileInfo owned by the list. With Recursive the
// subfolders (not those beginning with ".") are searched too.
void ListBackupFiles(const QString &Mask, bool Recursive, TStrings &List);

// A path as "Autobackup.dat" holds it: one line of "copy=source" per copy, so line breaks, "=" and
// the backslash of a name are written as "\n", "\r", "\e" and "\\". Reading gives the path back;
// a backslash before any other character stays as it is (lines of older indexes).
QString EscapeBackupIndexPath(const QString &Path);
QString UnescapeBackupIndexPath(const QString &Text);
// The lines of an index file as they stand (UTF-8); none when it cannot be read.
QStringList ReadBackupIndexLines(const QString &IndexFile);

// Recovery copies: the changes that were not saved when the program was ended by a signal go into
// "<name>-Wiederherstellung-<date>-<time>.qlmap" in the backup folder, or, when that cannot take
// it, in the next place of RecoveryCopyFolders that can. The copy's line in
// "Autobackup.dat" of its folder names the file it keeps the changes of, so that the next open of
// that file can offer it (and a file of the same name in another folder is not offered it).
inline const QString RecoveryCopyMark = QStringLiteral("-Wiederherstellung-");
// Records in the index beside Copy that it holds unsaved changes of Source, and in the user's own
// record (RecordRecoveryCopy, recovery_copies.h), without which no copy is offered. Failures are
// ignored: the copy is then still listed by the restore dialog, only not offered at the next open.
void NoteRecoveryCopy(const QString &Copy, const QString &Source);
// Where a recovery copy of FileName goes, the first place that takes it: the backup folder, the
// program's folder in the user's data folder (UserDataDir), then, for a named FileName, its own
// folder (a copy there needs no line in an index: it lies beside the file it keeps). Always these
// two or three, in this order, each without a trailing "/" (a place may come twice); the next open
// looks in all of them.
QStringList RecoveryCopyFolders(const QString &FileName);

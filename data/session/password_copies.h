#pragma once
// The copies the program makes of an address file - its ".BAK" beside it, its automatic backups
// (per weekday, per hour) and its recovery copies in the backup folder - hold every address. When
// the file gets a password, or a new one, none of them may stay readable without it: after the
// first save that protects the file itself, each copy that opens without that password is written
// again with it (keeping its date and mode), or removed where that cannot be done, and the user is
// told which. Copies of other files (a file of the same name in another folder) are left alone.
// When the password is taken away, nothing is rewritten: the copies stay protected by the password
// they were made with.
#include <QString>
#include <QStringList>

// The copies of FileName that the program made: the ".BAK" beside the file FileName resolves to,
// and in BackupDir every copy whose line in "Autobackup.dat" names this file (weekday, hourly and
// recovery copies), plus a weekday or hourly copy under the file's own name that no line names
// (the backup counts such a copy as the file's own). Copies that are gone are not listed.
QStringList ProgramCopiesOf(const QString &FileName, const QString &BackupDir);

// What protecting the copies did, each list of copy paths.
struct TCopyProtection {
    QStringList Rewritten;     // written again with the new password
    QStringList Removed;       // could not be written again, removed instead
    QStringList Left;          // could neither be written again nor removed: still readable
    QStringList OtherPassword; // protected by a password other than the ones known: unchanged
    bool Empty() const { return Rewritten.isEmpty() && Removed.isEmpty() && Left.isEmpty() && OtherPassword.isEmpty(); }
};

// Writes each of Copies again with Password, through a work file and a rename, when it opens
// without a password or with one of FormerPasswords; a copy that already needs Password, or that
// is no readable address file, is left as it is.
TCopyProtection ProtectCopiesWithPassword(const QStringList &Copies, const QString &Password, const QStringList &FormerPasswords);
// The message that says what was done with the copies (empty when nothing was).
QString CopyProtectionText(const TCopyProtection &Result);

// The password dialog's answer: the open file's password changes from OldPassword to NewPassword
// (empty: taken away). A new password makes the file's copies wait for the next save of it.
void NoteFilePasswordChange(const QString &OldPassword, const QString &NewPassword);
// After a successful save of the open file, whose name resolved to RealFile: when a password was
// given to it since, its copies are protected with it now and the user is told what was done.
void ProtectCopiesAfterSave(const QString &RealFile);

#pragma once
// The copies the program makes of an address file - its ".BAK" beside it, its automatic backups
// (per weekday, per hour, in every backup folder it has used) and its recovery copies - hold every
// address. Whenever the file is saved with a password, none of its own copies (ListCopiesOfFile,
// file_copies.h) may stay readable without it: each that opens without a password, or with a
// password this program run knows the file had before, is written again with the file's password
// (keeping its date and mode). The work is recorded durably before it begins ("Kopienschutz.dat"
// in the settings folder: the file and its copies, never a password), so that whatever ends the
// program in the middle, the next open or save of the file with its password finishes it and says
// so. A copy that another program holds (its lock ".inuse" is live) is left alone and named as
// still readable; a copy that cannot be written again is removed. Copies of other files (a file of
// the same name in another folder) are left alone. When the password is taken away, nothing is
// rewritten: the copies keep the password they were made with.
#include <QString>
#include <QStringList>

#include <functional>

// The copies of FileName that are its own, in ListCopiesOfFile's order.
QStringList OwnCopiesOf(const QString &FileName);

// What protecting the copies did, each list of copy paths.
struct TCopyProtection {
    QStringList Rewritten;     // written again with the password
    QStringList Unconfirmed;   // written again with it, but the system did not confirm it is on the disk
    QStringList Held;          // in use by another program: left as it is, still readable
    QStringList Removed;       // could not be written again, removed instead
    QStringList Left;          // could neither be written again nor removed: still readable
    QStringList OtherPassword; // protected by a password other than the ones known: unchanged
    bool Empty() const
    {
        return Rewritten.isEmpty() && Unconfirmed.isEmpty() && Held.isEmpty() && Removed.isEmpty() && Left.isEmpty() &&
               OtherPassword.isEmpty();
    }
    // The copies that still open without the password.
    QStringList StillReadable() const { return Held + Left; }
};

// Called on the calling thread while the copies are written: Done of Total copies are through.
using TCopyProgress = std::function<void(int Done, int Total)>;

// Writes each of Copies again with Password when it opens without a password or with one of
// FormerPasswords; a copy that already needs Password, or that is no readable address file, is
// left as it is. The copies are read and written on several threads, each copy through a work
// file of its own, reserved by its own lock (the ".BAK" by the lock of the file beside it when
// OwnLockCopy names it). Call on the main thread; Progress is called there now and then.
TCopyProtection ProtectCopiesWithPassword(const QStringList &Copies, const QString &Password, const QStringList &FormerPasswords,
                                          const QString &OwnLockCopy = QString(), const TCopyProgress &Progress = {});
// The message that says exactly what was done with the copies and what is still readable (empty
// when nothing was done). Finished: the work was left unfinished by an earlier run of the program
// and is finished now.
QString CopyProtectionText(const TCopyProtection &Result, bool Finished = false);

// The password dialog's answer: the open file's password changes from OldPassword to NewPassword
// (empty: taken away). The former password is kept for this run, so that the copies made with it
// are written again with the new one at the next save.
void NoteFilePasswordChange(const QString &OldPassword, const QString &NewPassword);
// After a successful save of the open file, whose name resolved to RealFile: when the file has a
// password, its copies are protected with it now and the user is told what was done.
void ProtectCopiesAfterSave(const QString &RealFile);
// After the open file was loaded from RealFile: copies that a former run was protecting when it
// ended are swept of the locks and work files it left, and, when the file has its password now,
// protected; the user is told that the work was finished.
void FinishCopyProtectionAtOpen(const QString &RealFile);

// The durable record of the work ("Kopienschutz.dat" in the settings folder): one line per copy
// still to be protected, "file=copy" written as "Autobackup.dat" writes its paths.
QString CopyProtectionNoteFile();
// The copies recorded for File (behind every link), in the order recorded.
QStringList PendingCopyProtection(const QString &File);
// Removes the locks and work files that an ended run left beside the copies recorded in the note
// and that nobody holds (the start of the program calls it).
void SweepCopyProtectionLeftovers();

#pragma once
// Saving an address file: the one writer of address files. A ".qlmap" target is built completely
// in a work file beside it, read back and compared byte for byte with the text that was meant to
// be stored, and only then renamed over the target, while the lock file still proves that this
// program owns the target. Other targets (the old ".qvb" text form, the mobile copy) go through
// a work file and a rename as well.
//
// The address stream of a file with a password is stored enciphered under a random key of its
// own, which is kept only in the stored-file entry inside the AES-enciphered internal table: the
// addresses cannot be read from the file without the password.
#include "tw_fileidentity.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <sys/stat.h>

// Writes the open file's addresses to FileName: Scope "all" (every live address) or "auswahl"
// (the shown addresses in shown order); FormatVersion "100", "90" or "60". True when written. A
// failure is always shown to the user; the target then keeps its old content. A file that took
// the target's place while the system did not confirm that it is on the disk counts as written,
// and the user is told just that. Changes neither CurrentFileName nor AdrFileModified;
// ShowProgress has no effect.
bool SaveAdrFile(const QString &Scope, const QString &FileName, bool ShowProgress, const QString &FormatVersion);
// The same for a command that has resolved FileName already (ResolvedFilePath): RealFile is the
// file every step writes, FileName the name the user knows, which messages show.
bool SaveAdrFileTo(const QString &Scope, const QString &FileName, const QString &RealFile, bool ShowProgress,
                   const QString &FormatVersion);
// The file the last save of this thread put in place (or wrote in place), as its own descriptor
// showed it right after: a copy made from the saved file afterwards (the ".BAK") is made only
// from that very file, never from whatever its name holds by then. None after a failed save.
std::optional<TFileIdentity> LastWrittenFileIdentity();
// Writes every address of the open file into the new container file FileName as SaveAdrFile does,
// with the categories given, but asks, shows and checks nothing of the open file's session:
// callable from a thread other than the main thread while the address lists are held
// (HoldAdrListChanges). False when it could not be written (the target is then left as it was).
// IntoFd >= 0: FileName is a new, empty file the caller made (O_EXCL) and holds open as IntoFd;
// the container is written into that very file through the descriptor in one pass (its table
// kept in memory, written last), with no lock file, no work file, no pending table
// and no rename, so an end in between leaves that file (cut, which a reader sees) and nothing else.
bool SaveAdrFileQuietly(const QString &FileName, const QStringList &Categories, int IntoFd = -1);
// SaveAdrFile ("all", format "100") into the new, empty ".qlmap" file FileName that the caller
// made (O_EXCL) and holds open as Fd: written through that descriptor, read back through it and
// synced, never renamed (see SaveAdrFileQuietly).
bool SaveAdrFileInto(const QString &FileName, int Fd);

// Writes Bytes as the whole new content of the text file FileName the way SaveAdrFile writes a
// text target: reserved through its lock file, built in a work file, read back and renamed. A
// target held by someone else is told to the user (nothing written, Error empty); a failed write
// leaves the old file and returns its reason in Error without showing it. True when written; a
// file in place whose folder the system did not confirm gives true with that said in Error.
bool SaveReservedTextFile(const QString &FileName, const QByteArray &Bytes, QString &Error);

// Writes Stream (an address text stream as a container stores it) as the whole new content of the
// container CopyFile (a copy of an address file, whatever its extension) with Password, through a
// work file, read back and renamed, keeping the copy's mode. The copy is reserved through its own
// lock file for the time of the write, unless OwnLock says that this program holds its lock already
// (the ".BAK" beside the open file). It asks nothing of the open file's session, so it may run on
// any thread. A failure leaves the copy as it was and gives its reason in Error, without showing it;
// Held is set when the copy was not written because another program holds its lock. True when
// written, and also when the new copy took its place while the system did not confirm that it is on
// the disk (Error then says so). CopyWas: the copy as the caller read Stream from it; when another
// file stands at its name by the time of the rename (a colleague swapped it), nothing is replaced.
bool RewriteAdrCopy(const QString &CopyFile, const QByteArray &Stream, const QString &Password, bool OwnLock, QString &Error,
                    bool *Held = nullptr, const struct stat *CopyWas = nullptr);
// What giving a copy its password through EncipherAdrCopy came to.
enum class TCopyWrite {
    Written,     // the copy has the password now
    Nothing,     // nothing to do (it has the password already, or another one): left as it is
    NotRead,     // the copy is in a form that is read only whole (ReadAdrCopyBytes, RewriteAdrCopy)
    Unconfirmed, // written with the password, but the system did not confirm its folder entry
    Held,        // another program holds the copy's lock: left as it is
    Failed,      // it could not be written (Error says why): the copy is as it was
};
class TCopyKeys;
class TInuseBatch;
// Gives the copy CopyFile (a container, whatever its name ends in) the password of Keys without
// building it anew (copy_cipher.h): the new container is made in memory, checked as a reader reads
// it, written into a work file of the copy's mode, read back, compared and renamed over the copy,
// which is reserved through its own lock file of the batch Locks meanwhile, unless OwnLock says
// that this program holds its lock already (the ".BAK" beside the open file). It asks nothing of
// the open file's session, so it may run on any thread.
TCopyWrite EncipherAdrCopy(const QString &CopyFile, const TCopyKeys &Keys, bool OwnLock, TInuseBatch &Locks, QString &Error);
// The command "Kopie speichern unter": saves a copy under a name chosen in the save dialog. True
// when a copy was written (the reload of the lock re-check relies on that); the open file keeps its
// name and its modified state.
bool SaveCopyAs();

// The message of a save refused because its address stream of StreamSize bytes is beyond Limit,
// the most the loader reads back (TBinaryDB::BlobInflateCap).
QString StreamTooLargeText(qint64 StreamSize, qint64 Limit);

// Fault injection for tests: called at the save's steps "reserve" (the save of a named file, right
// before the lock beside its resolved target is looked for), "workfile" (the work file exists),
// "stream" (the address stream is stored), "table" (the internal table is written and the
// container closed), "readback" (before the read-back) and "rename" (before the rename). A hook
// that throws makes the save fail there; one that never returns stands for a process that died.
using TSaveFaultHook = std::function<void(const char *Step)>;
void SetSaveFaultHook(TSaveFaultHook Hook);

// The check value of a container's address stream: the SHA-256 of the stream's bytes in lower-case
// hexadecimal, kept in the option AdrStreamCheckKey of the internal table "FileTable" (enciphered
// with the table when the file has a password), so that any change of the stored stream is
// refused on loading. Files written before it existed carry no such option and load as before.
inline const QString AdrStreamCheckKey = QStringLiteral("StreamSHA256");
// The check value of a stream whose SHA-256 digest (taken while it was written or read) is Digest.
QString AdrStreamCheckText(const QByteArray &Digest);

// The stored-file key of an enciphered address stream: 32 hexadecimal digits of random bytes,
// chosen so that the enciphered stream can never be taken for a plain one.
QString NewStreamKey();

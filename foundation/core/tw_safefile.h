#pragma once
// A file that takes the place of its target only when it is whole and on the disk.
//
// Every byte goes into a temporary file beside the target (beside the file a link names, as a write
// through the link would go there). commit() writes what is still buffered, gives the file its
// final mode, syncs it to the disk and renames it over the target; a write, the sync or the rename
// that fails cancels it all: the temporary file is removed and the target stays byte for byte as
// it was. Unlike QSaveFile it never commits after a failed write, never ignores a
// failed sync, and keeps the error number of the first failure, so the message can name it in German.
//
// The temporary file is its owner's alone (0600) from its creation until it is whole: a descriptor
// opened meanwhile keeps the access it was given, so a file that will be private is never readable
// by others, not even for a moment, and a file that will be readable is read only once it is
// complete. Its name is "<target>.<8 hex digits>.tmp", the target's name cut where the whole would
// pass the system's limit of 255 bytes. While it is written it holds an flock, so the next write of
// the same target (or the next start of the program for its settings folder) removes one that a
// process left behind when it died, and never one that is being written.
#include "tw_folderhandle.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

// What the target of a TSafeFile is. A file the user names (an address file, an export) may be a
// link: the write goes to the file it names. A file the program keeps for itself (a ".BAK", a
// backup copy, a recovery copy, a list or index in its folders) is written only in its own place:
// an existing target there must be a regular file of this user, never a link; anything else is
// left as it is and the open fails with NotOwnFileError. The new file is always made under a name
// of its own (O_EXCL, no link followed) and renamed into place.
enum class TSafeTarget { UserNamed, ProgramOwn };

class TSafeFile : public QIODevice {
public:
    explicit TSafeFile(const QString &FileName, TSafeTarget Kind = TSafeTarget::UserNamed);
    // Writes Name in a folder the caller holds (see TFolderHandle): the temporary file is made in
    // that folder, the existing target is looked at through it, and the commit renames the file
    // it wrote (and only that file) to Name and syncs the folder by its descriptor. A name that
    // holds another file at the rename fails the commit with NameSwappedError. Name is one part,
    // never a path; a link there is never followed (for either Kind).
    TSafeFile(const TFolderHandle &Folder, const QString &Name, TSafeTarget Kind);
    ~TSafeFile() override; // cancels a write that was not committed
    TSafeFile(const TSafeFile &) = delete;
    TSafeFile &operator=(const TSafeFile &) = delete;

    // Creates the temporary file (Mode must be WriteOnly). An existing target that its user may not
    // write is refused, as the program never replaces a file it could not write in place. The new
    // file gets the target's permission bits and group, or those of a new file (0666 less the
    // creation mask), unless SetFinalPermissions says otherwise.
    bool open(OpenMode Mode = WriteOnly) override;
    // The temporary file's descriptor while it is open, else -1.
    int handle() const { return m_fd; }
    // The permission bits the file gets when it is put in place, and its group (-1: the writer's
    // own), in place of those of the file it replaces or of a new file: a copy as private as its
    // source, a file that holds addresses in clear text. Where the system refuses the group, the
    // file keeps only the owner's bits of Mode.
    void SetFinalPermissions(unsigned Mode, qint64 Group = -1);
    // Puts the file in place (see above). True once the new file has taken the target's place; then
    // Unconfirmed() tells whether the system failed to confirm that the new folder entry is on the
    // disk (the file's content is). False with ErrorCode()/ErrorText() when anything before the
    // rename failed: the target is then as it was.
    bool commit();
    // After a commit() that put the new file in place: the sync of its folder failed, so after a
    // power cut the folder might still show the old file. ErrorCode() says why.
    bool Unconfirmed() const { return m_unconfirmed; }
    // Drops the temporary file; the target stays as it was.
    void cancelWriting();
    // Same as cancelWriting: a write is only ever ended by commit().
    void close() override;

    // The error number of the first failure (0 when none), and its German text.
    int ErrorCode() const { return m_errorCode; }
    QString ErrorText() const;
    // The name given, and the file that is replaced (the target of a link).
    QString fileName() const { return m_fileName; }
    QString FinalFileName() const { return m_finalName; }

protected:
    qint64 readData(char *Data, qint64 MaxSize) override;
    qint64 writeData(const char *Data, qint64 Size) override;

private:
    bool fail(int Code);
    bool flushBuffer();
    bool applyFinalPermissions();
    void dropTemporary();

    TSafeTarget m_kind;
    QString m_fileName, m_finalName, m_tempName;
    // The folder the file is written in, held from open() to the end; the target's and the
    // temporary file's names in it.
    TFolderHandle m_folder;
    bool m_folderGiven = false;
    int m_folderError = 0;
    QString m_targetPart, m_tempPart;
    QByteArray m_buffer;
    int m_fd = -1;
    int m_errorCode = 0;
    bool m_unconfirmed = false;
    qint64 m_unsynced = 0; // bytes written since the last write-back was started
    // What the file becomes when it is put in place.
    bool m_finalSet = false;
    unsigned m_finalMode = 0600;
    qint64 m_finalGroup = -1;
};

// The message of a file FileName that was written and put in place while the system did not
// confirm that it is on the disk (the sync of its folder failed with Error): what is true, in German.
QString UnconfirmedWriteText(const QString &FileName, int Error);

// Removes what TSafeFile writes of Target left behind when their process died: the temporary files
// "<target>.<8 hex digits>.tmp" of this user that no live writer holds. Returns how many went.
int RemoveStaleSafeFileTemporaries(const QString &Target);
// The same for every target in Folder (the settings and backup folders at the program's start).
int RemoveStaleSafeFileTemporariesIn(const QString &Folder);

// ---------------------------------------------------------------- the program's own files
// What stands at Path, looked at without following a link: nothing, a regular file of this user,
// or anything else (a link, a named pipe, a folder, a file of another user).
enum class TOwnFileState { Missing, Own, NotOwn };
TOwnFileState OwnFileStateOf(const QString &Path);

// Reads a file the program keeps beside a file or in its folders (an index, a list, a note)
// without ever blocking: opened without following a link and without waiting for a writer, read
// only when it is a regular file of at most MaxBytes. Returns 0 with Bytes filled; ENOENT when
// nothing is there; NotOwnFileError for a link or anything that is no regular file; EFBIG when it
// is larger; another error number when it could not be read.
// FollowLink: a link there is followed (a file the user may have linked in a folder of his own, the
// settings file), and only what it leads to must be a regular file.
int ReadSideFile(const QString &Path, qint64 MaxBytes, QByteArray &Bytes, bool FollowLink = false);
// Opens a file the user names (a link there is meant and followed) for Flags (O_RDONLY or O_RDWR)
// without waiting: a named pipe or a device put at its name is refused, never waited on. The
// descriptor, blocking again for what follows, or -1 with Error set (NotOwnFileError: no regular
// file; else the system's error number).
int OpenNamedRegularFile(const QString &Path, int Flags, int &Error);
// The first Count bytes of the regular file Path, opened as OpenNamedRegularFile does; empty when
// it is none or cannot be read.
QByteArray FirstBytesOfFile(const QString &Path, qint64 Count);
// The largest index, list or note the program reads back: far more than it ever writes.
constexpr qint64 SideFileMaxBytes = qint64(16) << 20;
// The German sentence that a file of the program's was passed over (Error as ReadSideFile gave it).
QString SideFileSkippedText(const QString &Path, int Error);
// Says SideFileSkippedText once per file and run when Error is NotOwnFileError or EFBIG (a missing
// file is no news), on the main thread only (elsewhere nothing is said); true when it was said now.
bool SaySideFileSkippedOnce(const QString &Path, int Error);

// Fault injection for tests: called before the steps "create" (the temporary file), "rename" (the
// whole temporary file is put in place) and "dirsync" (the sync of the folder after the rename)
// with the file's name; a result other than 0 is taken as the error number with which the step
// failed.
using TSafeFileFaultHook = int (*)(const char *Step, const QString &Name);
void SetSafeFileFaultHook(TSafeFileFaultHook Hook);

#pragma once
// Safe saving: every file the storage layer writes is first written completely into a new work
// file beside its target, forced to the disk and then renamed over the target, so the target is
// always either the old or the new version.
#include "tw_filepath.h"

#include <QFile>
#include <QString>
#include <functional>
#include <memory>

// A file stream that creates a new file and refuses an existing one (O_CREAT | O_EXCL, mode 0666
// before the umask). It owns its handle; destroying it closes the file. While it is open it holds
// an advisory flock, so a later save can tell a work file of a live writer from one left behind by
// a process that died (RemoveStaleWorkFiles).
class TExclusiveDBFileStream : public QFile {
public:
    // Raises EOSError with "Erstellen: " + FileName when the file exists or cannot be created.
    // Mode is the creation mode before the umask.
    static std::unique_ptr<TExclusiveDBFileStream> CreateNew(const QString &FileName, unsigned Mode = 0666);
    ~TExclusiveDBFileStream() override;
    int Handle() const { return m_fd; }

private:
    TExclusiveDBFileStream(const QString &FileName, int fd);
    int m_fd = -1;
};

// The work file name for Target: its full name without the last extension, ".", a new braced
// upper-case GUID, ".work", then Target's extension with its dot.
QString WorkFileNameFor(const QString &Target);

// Creates the work file for Target; WorkName receives its name only after the creation succeeded.
// The work file of an existing Target is never more open than Target itself (its owner may still
// write it): what it holds is the user's data before the rename gives it Target's mode.
// Raises Exception("Arbeitsdateiname konnte nicht erzeugt werden.") without a GUID and EOSError
// ("Erstellen: ...") when the file cannot be created.
std::unique_ptr<TExclusiveDBFileStream> CreateWorkFile(const QString &Target, QString &WorkName);

// Forces the stream's data to the disk (Qt's buffer first, then fsync). Raises EOSError with
// "Flush: " + Name.
void FlushHandle(QFileDevice &Stream, const QString &Name);

// Gives WorkFile the group and the permission bits of Target (when Target exists), renames it over
// Target and forces the folder entry to the disk. A file shared through its group keeps that
// group: when the system refuses it (the saver is no member), nothing is replaced and Exception
// says so (GroupRefusedText). Raises EOSError with "Dateirechte lesen: ",
// "Dateirechte uebernehmen: " or "Ersetzen: " + WorkFile + " -> " + Target.
void ReplaceFileKeepMode(const QString &WorkFile, const QString &Target);

// False when Target exists and belongs to a group that this process cannot give a file it makes
// (it is not root and not a member); Gid is then that group. Lets a save refuse before any work.
bool CanKeepGroupOf(const QString &Target, unsigned &Gid);
// The message of a save refused because the new file could not keep Target's group Gid.
QString GroupRefusedText(const QString &Target, unsigned Gid);

// Deletes the work files of Target (and the files nested in them, such as the pending table file of
// a container being built) that a process left behind when it died mid-save: every group of files
// named <Target without extension>.<GUID>.work... none of whose members is still held open by a
// live writer. Returns the number of files deleted. Only the sole writer of Target (the holder of
// its lock file) calls this, before it creates its own work file.
int RemoveStaleWorkFiles(const QString &Target);

// Fault injection for tests: called with the name of each step of the work-file path
// ("create", "flush", "chmod", "rename", "dirsync") before the step runs; a hook that throws (or
// that never returns, in a child process killed by a test) stops the save at that step.
using TWorkFileFaultHook = std::function<void(const char *Step, const QString &Name)>;
void SetWorkFileFaultHook(TWorkFileFaultHook Hook);
void WorkFileFaultPoint(const char *Step, const QString &Name);

#pragma once
// The one check before the program writes a file the user named for an export, a printout, a
// letter or a list of its own (vCards, delimited text, tables, the phone book, marks, schemas,
// field lists, ...), and the free names it proposes for them.
//
// Such a file never takes the place of the address file open now (whatever name or link leads to
// it), of an address file another program holds by its lock, of a lock file, or of any address file
// (known by its content, whatever its name or extension): those are refused with a message. Any
// other existing file is replaced only when the user answers "Ja" to "Die Datei ... existiert
// bereits! Überschreiben?", whose frame starts on "Nein", so Enter, Escape and the close button all
// keep the file. A name the program proposes is one that is free.
#include <QString>

#include <functional>

struct TSaveDialogRequest;

enum class TExportTarget {
    Free,        // no file of that name: it may be written
    Existing,    // another existing file: replaced only when the user says so
    Folder,      // a folder of that name
    OpenFile,    // the address file open now
    HeldByOther, // an address file whose lock another program holds
    LockFile,    // the lock file of an address file
    AddressFile, // an address file by its content (also a ".BAK" or a backup copy)
};

// What Target is for a writer, resolved as the kernel resolves it (links, "..", hard links).
TExportTarget ExportTargetOf(const QString &Target);
// Whether File starts as an address file of the program does: the container's mark, or the
// version record of an address text (the old ".qvb"), in any of the encodings it is read in.
bool IsAddressFileContent(const QString &File);
// Why Target of Kind is never replaced; empty for Free and Existing.
QString ExportTargetRefusalText(const QString &Target, TExportTarget Kind);
// The question before an existing file is replaced.
QString ExportReplaceQuestion(const QString &Target);
// The check every such writer makes just before it writes Target: True when it may write. A file
// that is never replaced is refused with its message; another existing file is asked about
// (ReplaceConfirmed: the user already answered that question in the dialog that chose the file,
// so it is not asked twice).
bool MayWriteExportFile(const QString &Target, bool ReplaceConfirmed = false);
// Proposal (a path with its folder) when it is free, else the first free "Name-2.ext",
// "Name-3.ext", ... beside it.
QString FreeExportName(const QString &Proposal);
// "Name-N.ext" beside the file Path ("Name.ext"; a name without extension gets "-N" at its end).
QString NumberedFileName(const QString &Path, int N);
// Runs Dialog until the user names a file the check lets the command write, or cancels (False).
// Target turns the chosen name into the file written (an extension of its own); none: as chosen.
// A refusal or "Nein" shows the dialog again with the name chosen. On True Request.FileName is the
// file to write.
bool ChooseExportFile(TSaveDialogRequest &Request, const std::function<bool(TSaveDialogRequest &)> &Dialog,
                      const std::function<QString(const QString &)> &Target = {});

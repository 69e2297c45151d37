#pragma once
// The acts on a file or folder by its name that the program's built code makes, read from its
// object files, and the reasons written at their call sites. How it reads them and what counts is
// said at the head of acts_scan.cpp.
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace acts {

// What an act by name does: "open", "change", "list", "look" or "run" (a program started by its
// path); empty for a function that is none. Symbol as an object file names it (mangled).
QString KindOf(const QByteArray &Symbol);
// The readable form of a mangled name (the name itself when it is none).
QString Demangled(const QByteArray &Symbol);

// The words a reason may start with (see acts_scan.cpp); "helper" passes the act on to each call.
const QStringList &ReasonWords();

// A comment "// by name (<word>): <why>" and the lines of code it speaks for: its own line when it
// stands behind code, else the statement right below it, to the end of that statement.
struct TReasonComment {
    int Line = 0; // of the comment (1-based)
    int From = 0, To = 0;
    QString Word, Text;
};

// The program's source texts, as the scan reads them; a test may put a text in place of a file.
class TSources {
public:
    explicit TSources(const QString &Root);
    const QString &Root() const { return m_root; }
    void Put(const QString &File, const QString &Text); // File relative to Root
    const QStringList &Lines(const QString &File);
    const std::vector<TReasonComment> &Reasons(const QString &File);
    // The reason comment that speaks for Line of File, or nullptr.
    const TReasonComment *ReasonAt(const QString &File, int Line);

private:
    QString m_root;
    QHash<QString, QString> m_put;
    QHash<QString, QStringList> m_lines;
    QHash<QString, std::vector<TReasonComment>> m_reasons;
};

// An object file of the build: the target it belongs to and, when known, the source it is built
// from (relative to the source tree).
struct TObjectFile {
    QString Target, Path, Source;
};

// One act by name: where it is written, what it calls, and its reason.
struct TAct {
    QString File; // relative to the source tree
    int Line = 0;
    QString Function; // the function the line belongs to
    QString Symbol;   // what it calls: a function of the system or a helper of the program
    QString Kind;     // open, change, list, look, run
    QString Object;   // an object file that holds it
    QString Word;     // the reason's word; empty: no reason at the call
    QString Reason;   // the reason's words after the colon
    int ReasonLine = 0;
};

struct TScanInput {
    QString SourceDir, BinaryDir;
    std::vector<TObjectFile> Objects;
    // Helpers already known (from the scan of other objects): their calls are acts here too.
    QSet<QString> Helpers;
    int Threads = 0; // 0: one per processor
};

struct TScan {
    std::vector<TAct> Acts;
    QStringList Errors;    // what could not be read or cannot be held to a reason
    QSet<QString> Helpers; // the functions that pass their caller's name on (keys of the scan)
    QStringList HelperNames; // the same, readable
};

// Reads every act by name of the objects: the references to the file-system functions, then,
// round by round, the calls of each function whose act is marked "helper".
TScan Scan(const TScanInput &Input, TSources &Sources);

// What fails: an act without a reason, a reason of no known word, and a reason comment in one of
// Files (relative to the source tree) that speaks for no act of Scan.
QStringList Problems(const TScan &Scan, TSources &Sources, const QStringList &Files);

// One line per act, for the one who brings the reasons up to date: file:line, function, symbol,
// kind, the reason's word or MISSING.
QString Listing(const std::vector<TAct> &Acts);

// The object files of the build as the build tree's list names them ("target<TAB>source
// folder<TAB>object<TAB>object..." per line).
std::vector<TObjectFile> ReadObjectList(const QString &ListFile, const QString &SourceDir, QString &Error);

} // namespace acts

#pragma once
// The developer tool's commands, callable without a process (the tests call them directly):
//   gen N FILE [--password PW]    writes N generated addresses through the program's save path
//   dump FILE [--password PW]     prints the addresses of a .qlmap or .qvb file as text
//   check FILE [--password PW]    loads the file as the program does and prints what the loader
//                                 reports and the number of addresses
// The tool never touches the user's settings or backups: its settings file and backup folder live
// in a temporary folder for the time of the run.
#include <QStringList>
#include <QTextStream>

#include <functional>

//   import FILE --into ADRFILE [--format csv|vcf] [--separator ','|';'|tab] [--encoding NAME]
//          [--assign FILE.ipf] [--password PW]
//                                 reads a delimited file or vCards into ADRFILE (made new when it
//                                 does not exist) as the import commands do
//   export ADRFILE --to FILE [--format csv|vcf|html|rtf|doc|xls|xml] [--separator ...]
//          [--fields ID,ID,...] [--password PW]
//                                 writes the shown addresses as the export commands do; --fields
//                                 writes only those fields (ids of the field-name list) to a CSV
// Returns the exit code: 0 success, 1 failure, 2 wrong usage.
// Ctrl+C (SIGINT), SIGTERM or SIGHUP end the tool at once with the exit code 128 + the signal's
// number: a save or export under way gives up (its target stays byte for byte as it was, no work
// file is left) and the locks the tool holds are released. Its locks are recorded among this
// user's live sessions as the program records its own, so a lock left by a tool that was killed
// is taken over by the next start (the program's or the tool's).
// ProcessEnds: the process ends after the command (the tool's `main`); the addresses it read are
// then left to the end of the process instead of being freed one by one.
int QlmToolMain(const QStringList &Args, QTextStream &Out, QTextStream &Err, bool ProcessEnds = false);

// Reads the quit signals on a thread of their own and ends the tool as above. Called once by
// `main`, before any other thread is started.
void InstallQlmToolSignalEnd();

// What the import and export commands need of the tool's file handling.
struct TQlmToolFiles {
    std::function<bool(const QString &FileName, QString &Loaded)> Load;
    std::function<void()> New;
    std::function<bool(const QString &FileName, bool Existing)> Save;
};
// 0 done, 1 failed (Error holds the German message), 2 wrong usage. After 0, Error may hold a
// remark for the error output (a file written that the system did not confirm on the disk).
int QlmToolImport(const QStringList &Args, TQlmToolFiles &Files, QTextStream &Out, QString &Error);
int QlmToolExport(const QStringList &Args, TQlmToolFiles &Files, QTextStream &Out, QString &Error);

// Fills the address list with N generated addresses (German names, streets, towns, phone
// numbers, e-mail addresses, categories, umlauts); the same Seed gives the same addresses.
void GenerateAddresses(int N, quint32 Seed = 4711);

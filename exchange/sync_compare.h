#pragma once
// Synchronising the open address file with another address file: reading the other file (a
// ".qlmap" container or an older ".qvb" text file), checking its header and password, the three
// comparisons (new addresses of the other file, addresses of the open file the other one lacks,
// addresses whose versions differ), filling an address from the other file's data lines and
// rewriting the other file. No windows here: the wizard shows what these functions return.
//
// Lines of both files are compared as "compare lines": the decimal ID, then the values of the
// other file's fields in the other file's order, joined by U+0001. Every column number used on a
// data line comes from the other file's own field-name line, so a file with another field order
// is compared field by field all the same.
#include "adr_lists.h"
#include "adr_record.h"
#include "tw_stringlist.h"
#include "tw_version.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// 1-based field numbers in a data line of the other file (field 1 is the ID); 0: the other file
// has no such field.
struct TSyncColumns {
    int CreateTime = 0;
    int LastTime = 0;
    int NextRemind = 0;
    int Name = 0;
    int Vorname = 0;
};

// How a ".qvb" file's text was stored, so that its rewrite keeps it.
enum class TExtTextEncoding { Utf16LE, Utf8Bom, Utf8, Ansi };

// The other file as read and checked.
struct TExtFile {
    QString FileName;
    bool Container = false;           // ".qlmap" (else ".qvb")
    QStringList ExtLines;             // its address text stream, one entry per line
    TFileVersionInfo ExtVersionInfo;  // its version record
    QString Password;                 // the decoded password as the value-scramble key; empty: none
    QStringList ExtFieldNames;        // line 2 split at U+0001, upper case ("ID" first)
    QStringList ExtDataFields;        // the same without "ID"
    std::vector<int> DataMembers; // the record field of each of ExtDataFields (NoAdrField: none)
    QStringList ExtTableDefs;         // the table definitions of a ".qlmap" file
    int ExtDataStart = 0;             // index of the first data line
    bool ExtIsUTF16File = false;      // a ".qvb" read as UTF-16 LE with byte-order mark
    TExtTextEncoding Encoding = TExtTextEncoding::Utf8Bom;
    QString LineBreak = QStringLiteral("\r\n"); // of a ".qvb" not in UTF-16
    TSyncColumns Cols;
};

// ---------------------------------------------------------------- reading and checking
// Reads the other file into Ext.ExtLines. False with the German message in Message (which may be
// empty: nothing to tell) when the step ends. OpenTableDefs are the open file's table definitions:
// a ".qlmap" file with other ones cannot be synchronised.
bool ReadExtFile(const QString &FileName, const QStringList &OpenTableDefs, TExtFile &Ext, QString &Message);

// The table definitions of a text stream: the lines after the first "-@Mode:Tabellen" (searched
// from the third line on) up to the next "-@Mode:" line.
QStringList ExtractTableDefs(const QStringList &Lines);

enum class TExtHeader { Ok, NoAddressFile, OldVersion };
// Parses the version record, the field names, the data start and the column numbers. Message
// holds the German text of a failure.
TExtHeader CheckExtHeader(TExtFile &Ext, QString &Message);
// True when the other file's version record holds a password.
bool ExtHasPassword(const TExtFile &Ext);
// True when Entry is the other file's password (exactly); then Ext.Password is set.
bool AcceptExtPassword(TExtFile &Ext, const QString &Entry);
// Turns every scrambled data line into its plain compare line (files with a password).
void UnscrambleExtLines(TExtFile &Ext);

// ---------------------------------------------------------------- lines and entries
TSyncColumns SyncColumnsOf(const QStringList &ExtFieldNames);
// Field Col (1-based) of a data line; empty when absent.
QString ExtLineField(QStringView Line, int Col);
// The number in field 1 of a data line; none when it is no integer.
std::optional<int> ExtLineID(QStringView Line);
// Field 1 replaced by "0", the creation and change times emptied, trailing empty fields dropped.
QString NeutralisedLine(QStringView Line, const TSyncColumns &Cols);
// The compare line of an address in the other file's field order.
QString ExtCompareLine(const TAdresse *Adr, const TExtFile &Ext);
// The compare line of an address, with field 1 kept as the Original line has it (also when it
// is no number).
QString ExtLineFromAdr(const TAdresse *Adr, const TExtFile &Ext, QStringView Original);
// Equal lines when trailing empty fields are not counted.
bool SameSyncLine(QStringView A, QStringView B);
// "Name, Vorname" or "Name".
QString SyncEntryText(const QString &Name, const QString &Vorname);
QString ExtLineEntryText(const TExtFile &Ext, int LineIndex);
QString AdrEntryText(const TAdresse *Adr);
// The indexes of the data lines in ExtLines (empty lines are no addresses).
QList<int> ExtDataLineIndexes(const TExtFile &Ext);

// ---------------------------------------------------------------- the comparisons
// Data lines of the other file without identity (ID and creation time of a live address) and
// without equal content (any address, deleted ones included): their indexes in ExtLines, in file
// order. Step is called before every line with the number of lines done; when it returns False
// the comparison stops and the result is empty (nullopt).
std::optional<QList<int>> FindNewExtLines(const TExtFile &Ext, const TAdrList &List,
                                          const std::function<bool(int Done)> &Step = {});
// Live addresses of the open file without identity and without equal content among the data
// lines: their indexes in List, in list order.
QList<int> FindAdrsWithoutCounterpart(const TExtFile &Ext, const TAdrList &List);

struct TChangedPair {
    int Line = -1;     // index in ExtLines
    int AdrIndex = -1; // index in the address list
    bool ExtValid = false; // the other file's version is pre-selected
};
// Addresses in both files whose versions differ (a different follow-up date alone is no change),
// with the newer version pre-selected.
QList<TChangedPair> FindChangedPairs(const TExtFile &Ext, const TAdrList &List);

// ---------------------------------------------------------------- records and rewrite
// Fills Adr from a data line by the other file's field names; values are unscrambled with
// Password when it is not empty. False when the line's ID is no integer (the ID stays as it was,
// the other fields are still read).
bool ParseExtLine(TAdresse *Adr, const QString &Line, const QString &Password, const TExtFile &Ext);
// The address's line for a ".qvb" with password: the ID, then the other file's fields scrambled.
QString ScrambledAdrLine(const TAdresse *Adr, const QString &Password, const TExtFile &Ext);
// The complete new content of a ".qvb" other file: its header lines as read (the record count in
// the version record set to the number of lines written), then one line per live address of
// List in list order, in the encoding the file was read in.
QByteArray ExtQvbBytes(const TExtFile &Ext, const TAdrList &List);

// Rewrites the other file from the open file's live addresses: a ".qvb" through a reserved work
// file, a ".qlmap" by saving the open file under its name (with the open file's password).
// False when it was not written; every failure has been shown to the user.
bool RewriteExtFile(const TExtFile &Ext);

// The message of a failed ".qvb" rewrite.
QString ExtRewriteFailedText(const QString &Reason);

#pragma once
// Record lines: an address as one line of text, the decimal ID followed by the 59 field values in
// record order, separated by U+0001. The same line form is stored in the address text stream
// (each value scrambled with the file password when the file has one), sent to and received from
// the server, kept in the temporary address box and used to compare two addresses.
//
// Values are written as they are held: a line break inside a value is U+0002 and stays so. A
// U+0001 inside a value would split the record on the next read, so the writers put a blank in
// its place.
#include "adr_lists.h"
#include "adr_record.h"
#include "tw_stringlist.h"
#include "tw_version.h"

#include <QString>
#include <QStringView>

#include <vector>

// Numbers for Count new addresses of the open file: one above Session().HighestAdrID each (which
// is raised) while the range of record numbers lasts; past 2147483647 the smallest positive
// numbers that no address of Session().AdrList carries. Never overflows; an entry is 0 only when
// every number is taken.
std::vector<int> TakeNewAdrIDs(qsizetype Count);
// The same for one address.
int TakeNextAdrID();

// The record line for the server: ID and the 59 values, each followed by U+0001.
QString AdrToText(const TAdresse *Adr);
// The record line for the temporary address box: the same fields, no separator after the last.
QString AdrToFieldLines(const TAdresse *Adr);
// The decimal ID, then for each field id of Fields U+0001 and its value; no separator at the end.
QString AdrFieldsToLine(const TAdresse *Adr, const TStrings &Fields);

// Fills Adr from a record line by the columns of FileFieldList; values are unscrambled with the
// file password when FileInfo has one. Version 20: "##" in Info becomes U+0002. False when the
// line's record number is no integer: the number stays as it was, the other columns are still
// read, and the caller reports the line (InvalidDataLineText). The parser itself never asks or
// tells the user anything.
bool ParseDataLine(TAdresse *Adr, const QString &Line, int Version);

// The message about a record line whose number is no integer.
QString InvalidDataLineText(QStringView Line);

// Applies a record line received from the server to every live record with that ID (the line
// carries plain values: the file password is set aside meanwhile). Raises EConvertError when IDText
// is no integer. Records that are not found are not created. False when the line's record number
// is no integer (see ParseDataLine).
bool UpdateAdrFromServer(const QString &IDText, const QString &Line);

// The keyed value scramble of the address text stream and its inverse (see the .cpp for the rule).
QString ScrambleWithKey(const QString &Text, const QString &Key);
QString UnscrambleWithKey(const QString &Text, const QString &Key);
// ScrambleWithKey writing its Text.size() characters to Dest (an empty key copies Text).
void ScrambleWithKeyInto(QStringView Text, QStringView Key, QChar *Dest);
// UnscrambleWithKey writing its Text.size() characters to Dest (an empty key copies Text).
void UnscrambleWithKeyInto(QStringView Text, QStringView Key, QChar *Dest);

// Clears List, adds the Unicode upper-case form of every Sep-separated field of Text; true when the
// list is not empty afterwards.
bool SplitTextToList(TStrings &List, const QString &Text, QChar Sep);
// The 1-based position of the N-th occurrence of SubStr in Text (overlapping ones count), or -1.
int PosOfNthOccurrence(const QString &SubStr, const QString &Text, int N);

// ---------------------------------------------------------------- bulk reading
// The columns of a record line resolved once, for reading many lines with the same columns.
class TAdrColumnMap {
public:
    TAdrColumnMap() = default;
    explicit TAdrColumnMap(const TStrings &Columns);
    explicit TAdrColumnMap(const QStringList &Columns);
    int Count() const { return int(m_columns.size()); }

    // What column i holds.
    enum Kind { IdColumn, FieldColumn, IgnoredColumn };
    Kind KindOf(int i) const { return m_columns[size_t(i)].kind; }
    int FieldOf(int i) const { return m_columns[size_t(i)].field; }

private:
    struct Column {
        Kind kind = IgnoredColumn;
        int field = NoAdrField;
    };
    void add(const QString &name);
    std::vector<Column> m_columns;
};

// ParseDataLine with resolved columns and the key (the file password as text; empty: values as
// they are). With Unnumbered given, a line without an ID sets it to true and leaves the ID as it
// is instead of taking the next free number, which lets lines be read on several threads.
bool ParseDataLine(TAdresse *Adr, QStringView Line, int Version, const TAdrColumnMap &Columns,
                   const QString &Key, bool *Unnumbered = nullptr);

// A value as record-line writers put it: every U+0001 replaced by a blank.
QString RecordLineValue(const QString &Value);

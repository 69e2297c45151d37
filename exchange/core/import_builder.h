#pragma once
// The import record builder: one line of a delimited file into a new address record, by the
// wizard's field assignment; the automatic assignment; the assignment file ".ipf".
#include "adr_record.h"
#include "delimited_reader.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>

// The special formats of the wizard's third step.
enum class TImportSpecial { None, PlzOrt, NameVorname, VornameName };
// The format of a cbFormat entry's text.
TImportSpecial ImportSpecialOf(const QString &Text);

// An import-field item: the column's header text + " {F" + column (from 1) + "}".
QString ImportItem(const QString &Label, int Column);
// The column of an item (the number between "{F" and its last character); 0 when none.
int ImportItemColumn(const QString &Item);
// The label of an item (the text in front of " {F").
QString ImportItemLabel(const QString &Item);

// One row of the assignment: field id and the "+"-joined items.
using TAssignmentRow = QPair<QString, QString>;

// The assignment read once for a whole file.
class TImportAssignment {
public:
    TImportAssignment(const QList<TAssignmentRow> &Rows, TImportSpecial Special, bool RemoveQuotes,
                      const QString &Category);
    // A new record of the values of one line, marked, with ID 0. Now is the stamp
    // "yyyymmddhhnnss" of the read.
    TAdresse *Build(const TDelimitedRecord &Values, const QString &Now) const;
    // The same for one line of text, read as the file reader reads a line.
    TAdresse *Build(const QString &Line, QChar Sep, const QString &Now) const;

private:
    enum class Kind { Plain, Name, Plz, Info, Reason, Table, Links, Stamp };
    struct Target {
        int Member = NoAdrField;
        Kind FieldKind = Kind::Plain;
        bool Pictures = false; // PicturePath rather than DocFiles
        QList<int> Columns;
    };
    using TValues = std::array<QString, AdrFieldCount>;
    void store(TValues &Values, const Target &T, QString Value, bool Quoted) const;
    void storeInto(TValues &Values, int Member, Kind FieldKind, bool Pictures, QString Value, bool Quoted) const;
    QList<Target> m_targets;
    TImportSpecial m_special;
    bool m_removeQuotes;
    QString m_category;
};

// The data-protection storage reasons of up to six code-2 lines, as "+"-joined texts.
QString ConvertStorageReasons(const QString &Value);
// Linked-file entries with path, date and more reduced to path and date (documents) or path.
QString ConvertLinkedFiles(const QString &Value, bool Pictures);

// The automatic assignment (">>"): Items leave the list for the rows they match, first by equal
// name or caption, else by containment, pass after pass. Assignments holds one entry per field
// id (FieldIds), empty when unassigned; Captions the display names without id.
void AutoAssign(QStringList &Items, QStringList &Assignments, const QStringList &FieldIds, const QStringList &Captions);

// An assignment file applied (the wizard's "Öffnen"): every item goes back to Items, then each
// row takes, in file order, the items of the file's lines for its field id that Items holds.
void RestoreAssignment(const QList<TAssignmentRow> &FileRows, const QStringList &FieldIds, QStringList &Items,
                       QStringList &Assignments);

// The assignment file: "Quillmap IPF-File" and one line per row, id + code 1 + assignment.
QStringList IpfLines(const QList<TAssignmentRow> &Rows);
// The rows of an assignment file's lines; False (and nothing) when the first line is not the
// header.
bool ReadIpfLines(const QStringList &Lines, QList<TAssignmentRow> &Rows);

#pragma once
// Reading a delimited file into new address records, as the import wizard and the command line
// do it: the preview of its first lines, the items of its header, and all lines through the
// record builder, with progress and cancelling.
#include "delimited_reader.h"
#include "import_builder.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct TDelimitedImportSettings {
    TDelimitedOptions Read;
    bool SkipFirst = true; // the first line holds the column names
    QList<TAssignmentRow> Rows;
    TImportSpecial Special = TImportSpecial::None;
    bool RemoveQuotes = true;
    QString Category; // imposed on every record when not empty
    QString Now;      // "yyyymmddhhnnss" of the import
};

// Told how far the reading is (bytes of the file); False cancels it.
using TImportProgress = std::function<bool(qint64 Done, qint64 Total)>;

enum class TImportOutcome { Done, Failed, Cancelled };

// What a read left out: the values that stood beyond the last column of the header line, and the
// lines that had such values; and which columns of the header any line gave a value (the first
// column at 0), so that a column left out is named only when it held something.
struct TValuesWithoutColumn {
    qint64 Values = 0;
    qint64 Lines = 0;
    std::vector<bool> Filled;
};

// Reads every line of FileName into new records appended to Records. Only a complete read
// appends anything: a failure (Error receives the German message) or a cancel leaves Records as
// it was. Left receives what no column of the header took.
TImportOutcome ReadDelimitedAddresses(const QString &FileName, const TDelimitedImportSettings &Settings,
                                      QList<TAdresse *> &Records, QString &Error, const TImportProgress &Progress = {},
                                      TValuesWithoutColumn *Left = nullptr);

// "3 Werte in 2 Zeilen standen in keiner Spalte der Kopfzeile ..."; empty when there were none.
QString ValuesWithoutColumnText(const TValuesWithoutColumn &Left);
// The message for a file whose header line is followed by no address.
QString NoAddressLinesText(const QString &FileName);

// The first line of FileName and up to MaxLines lines after it. False with Error when the file
// cannot be read. Found receives the encoding the file was read in.
bool ReadDelimitedPreview(const QString &FileName, const TDelimitedOptions &Options, int MaxLines, TDelimitedRecord &Header,
                          QList<TDelimitedRecord> &Lines, QString &Error, TFoundEncoding *Found = nullptr);

// The import-field items of a header line; the empty cells that end it (a separator that ends
// the line, a spreadsheet's empty columns) are none. EmptyLabel tells whether a column before
// them has no name.
QStringList HeaderItems(const TDelimitedRecord &Header, bool *EmptyLabel = nullptr);

// Bytes enough from the start of a file to tell its separator and encoding.
inline constexpr qint64 ImportHeadBytes = qint64(1) << 16;

// The German message for a name that is there but names no regular file (a named pipe, a device,
// a folder): reading it could wait for ever or never end. Empty for a regular file, also behind a
// link, and for a name that is not there.
QString NoRegularImportFileText(const QString &FileName);
// The German message for a file that has nothing to import: no regular file, empty, or not a text
// file; empty when the file may be read.
QString ImportFileProblem(const QString &FileName);
// Whether the file holds vCards, whatever its name ends in: its first line that is not blank is
// "BEGIN:VCARD".
bool FileHoldsVCards(const QString &FileName);
// The message for a file whose header gives only one column.
QString OneColumnText(const QString &FileName);
// The separator of the file's first lines (DetectSeparator); ";" when it cannot be read.
QChar DetectFileSeparator(const QString &FileName);

// The encodings a user may choose for a delimited file (the wizard's list; "qlmtool import
// --encoding" takes the same names): the name the reader takes and what the user reads.
struct TEncodingChoice {
    QByteArray Name;
    QString Caption;
};
QList<TEncodingChoice> ImportEncodingChoices();
// What the user reads for an encoding's name ("Westeuropäisch (Windows-1252)"); a name the list
// lacks as it stands.
QString EncodingCaption(const QByteArray &Name);

// The field ids of the assignment rows, in the wizard's order.
QStringList ImportFieldIds();

// The automatic assignment (">>") of Items to every field row; Items keeps what was left over.
QList<TAssignmentRow> AutoAssignmentRows(QStringList &Items);

// The labels of a header's columns (column 1 first), for TImportAssignment::SetHeaders.
QStringList HeaderLabels(const TDelimitedRecord &Header);

#pragma once
// The delimited-text export: the lines written for the shown addresses, and the export schema
// file ".epf".
#include "adr_record.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One row of the export wizard's field grid.
struct TExportRow {
    QString FieldId;
    bool Export = false;  // "ja"
    QString ExportName;   // the column's name in the header line
};

struct TCsvExportOptions {
    QChar Sep = QLatin1Char(';');
    bool UseQuotes = false;
    bool RemoveInvalidChars = true; // telephone numbers as "+" and digits (see PhoneCanonical)
    bool NameFusion = false;
    QString LineBreak = QStringLiteral(" "); // replaces the line breaks of Info
    QList<TExportRow> Rows;
};

// The rows of the three export modes ("Datenbank", "Serienbrief", "Individuell").
QList<TExportRow> ExportModeRows(const QString &ModeText);

// The header line and one line per live address, in the given order. Count receives the
// number of address lines. Values are written as RFC 4180 has it: a value that holds the
// separator, a quotation mark, a line end or blanks at its ends is enclosed in quotation marks
// (every value with UseQuotes), inner quotation marks doubled, so any reader gets it back whole.
// Progress (addresses done, total) may cancel: the result is then empty.
QStringList CsvExportLines(const TCsvExportOptions &Options, const QList<const TAdresse *> &Adrs, int *Count = nullptr,
                           const std::function<bool(qint64, qint64)> &Progress = {});
// The bytes of the file of those lines, each ended by a line feed: in code page 1252 when every
// line fits it and the program's reader takes the bytes for 1252, else all in UTF-8 with
// byte-order mark (as AnsiOrUtf8Lines of CsvExportLines).
// The lines are made in parts on the list threads; Progress is asked on the calling thread and
// may cancel: the result is then empty.
QByteArray CsvExportBytes(const TCsvExportOptions &Options, const QList<const TAdresse *> &Adrs, int *Count = nullptr,
                          const std::function<bool(qint64, qint64)> &Progress = {});
// Appends Value to Line, quoted when it needs it or AlwaysQuote asks.
void AppendCsvValue(QString &Line, const QString &Value, QChar Sep, bool AlwaysQuote);

// An export schema.
struct TExportSchema {
    QString TargetFile;
    QChar Sep;                // null when the file names no known separator
    bool AnsiToAscii = false;
    bool UseQuotes = false;
    QList<TExportRow> Fields; // in row order; Export is set for a row with a name
};
QStringList EpfLines(const TExportSchema &Schema);
// Reads a schema; version 3.0 and old schemas without version line carry no quoting choice
// (UseQuotes false).
TExportSchema ReadEpfLines(const QStringList &Lines);

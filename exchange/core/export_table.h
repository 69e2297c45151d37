#pragma once
// The table files of the shown addresses: RTF (also saved as ".doc"), the record format of old
// spreadsheet programs (".xls"), an HTML table, the router phone book (XML), the field selection
// file ".sel" and the tab-separated table of one address.
#include "adr_record.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

// The spreadsheet rows are 16-bit numbers.
inline constexpr int XlsMaxRows = 65536;

// Each writer takes the addresses in row order and the field ids of the columns.
QByteArray RtfTableBytes(const QList<const TAdresse *> &Adrs, const QStringList &Fields, bool Header);
// Empty when the rows do not fit into the format (see XlsMaxRows).
QByteArray XlsTableBytes(const QList<const TAdresse *> &Adrs, const QStringList &Fields, bool Header);
QString HtmlTableText(const QList<const TAdresse *> &Adrs, const QStringList &Fields, bool Header);
QByteArray HtmlTableBytes(const QList<const TAdresse *> &Adrs, const QStringList &Fields, bool Header);
// The same bytes written into Out about a megabyte at a time; false when a write failed.
bool WriteHtmlTable(QIODevice &Out, const QList<const TAdresse *> &Adrs, const QStringList &Fields, bool Header);
// The router's phone book; numbers as "+" and digits where they are numbers (PhoneCanonical).
QByteArray PhoneBookXmlBytes(const QList<const TAdresse *> &Adrs);

// A spreadsheet cell: code page 1252 (UTF-8 in a file that declares it), control characters but
// the tab as blanks, trimmed, at most 255 bytes.
QByteArray SanitizeCellText(const QString &Text, bool Utf8 = false);
// The message when a table has more rows than the spreadsheet format can hold.
QString XlsTooManyRowsText(int Rows);

// The field selection file: the ids joined by "," in one line.
QByteArray SelFileBytes(const QStringList &CheckedIds);
// The ids a selection file names (split at commas, blanks and control characters).
QStringList ReadSelFile(const QByteArray &Bytes);

// The table of one address (rows code 2, cells code 3) with its column names (code 2) as
// tab-separated lines; a tab or line break inside a cell becomes a blank.
QStringList AddressTableLines(const QString &ColumnNames, const QString &TableValue);

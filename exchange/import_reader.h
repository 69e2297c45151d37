#pragma once
// Reading a delimited text file for the import: bytes to lines, one address a line.
#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

// The line-break character inside a field value.
inline constexpr QChar ImportLineBreak{0x0002};

// The lines of an import file:
// - decoded first (a byte-order mark decides, else UTF-8 when valid, else code page 1252);
// - a line feed that does not follow a carriage return stays inside its value as code 2; a text
//   without any carriage return ends its lines at line feeds;
// - split at CR LF, CR and line feeds; "/sb" removed; lines empty after trimming blanks and
//   control characters dropped;
// - with MultiLineCheck, a value in quotes that a line end split is joined again, the line end
//   becoming code 2.
// With OemText, a file without byte-order mark is read in the DOS code page 850.
QStringList ReadImportLines(const QByteArray &Bytes, bool MultiLineCheck, QChar Sep, bool OemText = false);

// Trims blanks and control characters at both ends.
QString TrimControls(const QString &S);

#pragma once
// The quoted-printable codec of the vCard files (German letters and line ends only).
#include <QString>

// Only when Encoding is exactly "QUOTED-PRINTABLE" is Text escaped (ö ä ü Ö Ä Ü ß LF CR as
// Latin-1 escapes) and wrapped by soft line breaks "=\r\n"; any other Encoding returns Text.
QString EncodeQuotedPrintable(const QString &Text, const QString &Encoding);

// Only when Params (upper-cased, ASCII) contains "QUOTED-PRINTABLE" and not "8-BIT" are the
// UTF-8 and Latin-1 escapes of the German letters and =0A / =0D decoded; nothing else.
QString DecodeQuotedPrintable(const QString &Params, const QString &Text);

// The one-argument form: decodes as if Params named "QUOTED-PRINTABLE".
QString DecodeQuotedPrintable(const QString &Text);

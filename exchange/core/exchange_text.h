#pragma once
// The text files the import and export commands write, without windows: their bytes in code
// page 1252 or UTF-8, the safe replacement of the target file, and the addresses they cover.
#include "tw_codepage.h"
#include "adr_record.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

class QIODevice;

// The bytes of a text file as UTF-8 with byte-order mark, each line ended by a line feed.
QByteArray Utf8BomLines(const QStringList &Lines);
// The same without the byte-order mark.
QByteArray Utf8Lines(const QStringList &Lines);
// The bytes of lines in code page 1252 ("?" for what it lacks), each ended by a line feed.
QByteArray AnsiLines(const QStringList &Lines);
// Code page 1252 when every line fits it, else the whole file as UTF-8 with byte-order mark:
// no character is ever written as "?". So also when the program's reader would take the 1252
// bytes for another encoding (they happen to be valid UTF-8, as "MÃ¼ller" is, or read better in
// another code page): the mark then says what they are, and the file reads back as it was.
QByteArray AnsiOrUtf8Lines(const QStringList &Lines);
// Whether the program's reader reads Bytes, lines in code page 1252, in that code page.
bool ReadsBackAsAnsi(QByteArrayView Bytes);
// Bytes of code page 1252 as UTF-8 with byte-order mark.
QByteArray AnsiToUtf8Bom(const QByteArray &Bytes);

// Writes Bytes as the whole new content of FileName through a temporary file that replaces it
// only when every byte is written and synced to the disk. False with the reason in German when
// anything failed; the old file stays. True when the new file is in place; Reason is then empty,
// or says (UnconfirmedWriteText) that the system did not confirm it on the disk.
bool WriteFileSafely(const QString &FileName, const QByteArray &Bytes, QString &Reason);
// The same for a writer that puts the content into the work file in parts (a large export then
// never holds the whole file in memory); Write returns false when a write failed.
bool WriteFileSafelyWith(const QString &FileName, const std::function<bool(QIODevice &)> &Write, QString &Reason);

// The addresses of the shown list in its order (ViewList), deleted ones included.
QList<const TAdresse *> ShownAdrs();
// The same in the order of the name list's rows (SortedIndex).
QList<const TAdresse *> ShownAdrsInRowOrder();

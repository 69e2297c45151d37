#pragma once
// The one text decoder: every reader of text that another program may have written (delimited
// files, vCards, assignment, schema and selection files) learns the text's encoding here.
//
// In this order: a byte-order mark (UTF-8, UTF-16 LE/BE); UTF-16 without a mark, which the zero
// bytes of its Latin characters give away; UTF-8 when the bytes are valid UTF-8; else a code page
// judged by the letters the text makes in it, with a detector's (uchardet) help. Only the last is
// a guess: the import wizard shows it and lets the user choose another.
//
// Judging by letters: Western European text in code page 1252 is the program's own and wins
// every tie. A detector's non-Latin 8-bit answer (Greek, Cyrillic, Arabic ...) is taken only when
// its letters make words of that script (runs of four and more letters above 127 carry at least
// a third of them; "ÑÑ" or "Øæå" are no Greek or Arabic words) and read no worse than in 1252. Central
// European text (code page 1250, ISO-8859-2) is taken when it reads better than 1252 (a "£" or
// "³" inside a word, a capital after a small letter), or as well when the detector names it.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Bytes from a text's start that decide its encoding; a reader reads the rest in what they gave.
inline constexpr qsizetype TextHeadBytes = qsizetype(1) << 20;

struct TFoundEncoding {
    // "UTF-8", "UTF-16LE", "UTF-16BE", or the iconv name of a code page ("CP1252", "CP1250",
    // "ISO-8859-2", "WINDOWS-1251", "SHIFT_JIS" ...).
    QByteArray Name = "UTF-8";
    int BomLength = 0;    // the byte-order mark in front of the text
    bool Guessed = false; // read from the letters, not stated by the bytes: another may be right
};

// Head: the first TextHeadBytes of the text (or all of it); Utf8: whether the whole text is
// valid UTF-8.
TFoundEncoding FindTextEncoding(QByteArrayView Head, bool Utf8);
// The same for a whole text in memory.
TFoundEncoding FindTextEncoding(QByteArrayView Bytes);

// "UTF-16LE" or "UTF-16BE" when Head is UTF-16 text without a byte-order mark; empty otherwise.
QByteArray UnmarkedUtf16(QByteArrayView Head);

// The code page of bytes that are neither marked nor UTF (see above); "CP1252" when nothing
// speaks for another.
QByteArray GuessCodePage(QByteArrayView Bytes);

// Bytes decoded in the named encoding (a name as TFoundEncoding has them, or any iconv name);
// an unknown name raises Exception("Unbekannte Codepage: ...").
QString DecodeTextAs(QByteArrayView Bytes, const QByteArray &Name);
// Bytes decoded in the encoding found for them, without the byte-order mark.
QString DecodeText(QByteArrayView Bytes, TFoundEncoding *Found = nullptr);

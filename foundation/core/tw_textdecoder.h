#pragma once
// The one text decoder: every reader of text that another program may have written (delimited
// files, vCards, assignment, schema and selection files) learns the text's encoding here.
//
// In this order: a byte-order mark (UTF-8, UTF-16 LE/BE); UTF-16 without a mark, which the zero
// bytes of its Latin characters give away; UTF-8 when the bytes are valid UTF-8; UTF-8 with the
// lines that are not valid UTF-8 read in a code page, when other lines are UTF-8 text; else a code
// page judged by the letters the text makes in it, with a detector's (uchardet) help. The last two
// are guesses: the import wizard and "qlmtool import" say so and let the user choose another.
//
// Judging by letters: each candidate reading counts what no text holds (a symbol or quotation mark
// inside a word, "¤", accented letters of no one language in one word, a capital after a small
// letter ...), and the reading with the fewest wins. Western European text in code page 1252 is
// the program's own and wins every tie, then ISO-8859-15 (its "€" and "Œ" read as "¤" and "¼" in
// 1252). A detector's non-Latin 8-bit answer (Greek, Cyrillic, Arabic ...) is taken only when its
// letters make words of that script (runs of four and more letters above 127 carry at least a third
// of them; "ÑÑ" or "Øæå" are no Greek or Arabic words) and read no worse than in 1252. Central
// European text (code page 1250, ISO-8859-2) is taken when it reads better than 1252, or as well
// when the detector names it and more than one letter reads differently. Baltic text (code page
// 1257: Lithuanian, Latvian, Estonian) is taken when it reads better than all these, or as well
// when the detector names it, its words judged by the letters of those languages alone. Turkish
// text (code page 1254) is taken when it reads better than all these, when the detector names it
// and more than one letter reads differently from 1252, or where it reads as well as a Central
// European page and more of its words belong to one language. Chinese (GB18030) and Japanese
// (Shift_JIS) text too short for the detector is judged by its characters. A reading as good as the one taken that
// gives other text makes the guess doubtful. The guess looks at up to 64 KiB of the lines with
// bytes above 127 (a longer line is cut), and its time grows with their length alone.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Bytes from a text's start that decide its encoding; a reader reads the rest in what they gave.
inline constexpr qsizetype TextHeadBytes = qsizetype(1) << 20;

struct TFoundEncoding {
    // "UTF-8", "UTF-16LE", "UTF-16BE", the iconv name of a code page ("CP1252", "CP1250",
    // "ISO-8859-2", "WINDOWS-1251", "SHIFT_JIS" ...), or "UTF-8+" and a code page's name for UTF-8
    // text whose other lines are in that code page ("UTF-8+CP1252").
    QByteArray Name = "UTF-8";
    int BomLength = 0;    // the byte-order mark in front of the text
    bool Guessed = false; // read from the letters, not stated by the bytes: another may be right
    // Of a guess: another encoding read the text as well and gives other text, or only some
    // lines were read in a code page (UTF-8 with lines of another): the user should look.
    bool Doubtful = false;
};

// Head: the first TextHeadBytes of the text (or all of it); Utf8: whether the whole text is
// valid UTF-8.
TFoundEncoding FindTextEncoding(QByteArrayView Head, bool Utf8);
// The same for a whole text in memory.
TFoundEncoding FindTextEncoding(QByteArrayView Bytes);

// "UTF-16LE" or "UTF-16BE" when Head is UTF-16 text without a byte-order mark; empty otherwise.
QByteArray UnmarkedUtf16(QByteArrayView Head);

// The code page of bytes that are neither marked nor UTF (see above); "CP1252" when nothing
// speaks for another. GuessEncoding also says whether the guess is doubtful.
QByteArray GuessCodePage(QByteArrayView Bytes);
TFoundEncoding GuessEncoding(QByteArrayView Bytes);

// "UTF-8+" and the code page of the lines that are not UTF-8 when Head is UTF-8 text with some
// such lines (lines of UTF-8 text outside the plain ASCII ones make it UTF-8); empty otherwise.
QByteArray MixedUtf8Encoding(QByteArrayView Head);
// The code page of a name "UTF-8+<code page>"; empty for any other name.
QByteArray MixedUtf8Fallback(const QByteArray &Name);

// Decodes UTF-8 text whose lines that are not valid UTF-8 are in Fallback, block by block: a line
// cut by the end of a block waits for the next one (Last: the end of the text).
class TMixedUtf8Stream {
public:
    explicit TMixedUtf8Stream(const QByteArray &Fallback);
    QString Decode(QByteArrayView Block, bool Last);

private:
    QByteArray m_fallback, m_carry;
};

// Bytes decoded in the named encoding (a name as TFoundEncoding has them, or any iconv name);
// an unknown name raises Exception("Unbekannte Codepage: ...").
QString DecodeTextAs(QByteArrayView Bytes, const QByteArray &Name);
// Bytes decoded in the encoding found for them, without the byte-order mark.
QString DecodeText(QByteArrayView Bytes, TFoundEncoding *Found = nullptr);

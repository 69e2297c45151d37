#pragma once
// The project's one codec for 8-bit code pages (glibc iconv), and the text-encoding value that
// the text-file functions and the string list take ("text encoding").
//
// The default ("ANSI") encoding of the program is Windows code page 1252.
// Every place where a Part says "8-bit text", "the system's default 8-bit code page" or
// "Windows code page" converts through AnsiToUnicode / UnicodeToAnsi.
//
// Conversion rules (Windows-like, never failing):
// - decoding: a byte the code page does not define (1252: 81 8D 8F 90 9D) becomes the character
//   with the same code (U+0081 …), so that every byte string of code page 1252 survives a round
//   trip AnsiToUnicode -> UnicodeToAnsi unchanged;
// - encoding: a character the code page cannot hold becomes "?" (a surrogate pair counts as one
//   character); for 1252 the characters U+0081, U+008D, U+008F, U+0090, U+009D go back to their byte.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QIODevice;

// Code-page conversion by Windows code-page number (1252, 850, 437, 1250, 28591 = ISO-8859-1,
// 28605 = ISO-8859-15, 20127 = US-ASCII, 65001 = UTF-8, ...) or by iconv name ("CP850", "ISO-8859-1").
// An unknown code page raises Exception("Unbekannte Codepage: <name>").
QString CodePageToUnicode(const QByteArray &Bytes, int CodePage);
QByteArray UnicodeToCodePage(const QString &Text, int CodePage);
QString CodePageToUnicode(const QByteArray &Bytes, const char *IconvName);
QByteArray UnicodeToCodePage(const QString &Text, const char *IconvName);
// The iconv name of a Windows code-page number ("CP1252" for 1252, "UTF-8" for 65001, ...).
QByteArray CodePageIconvName(int CodePage);
// True when iconv knows the code page.
bool IsCodePageSupported(int CodePage);

// The default 8-bit code page (1252).
constexpr int DefaultAnsiCodePage = 1252;
QString AnsiToUnicode(const QByteArray &Bytes);
// The same into Out, which keeps its room from one call to the next (a reader's block buffer).
void AnsiToUnicodeInto(QString &Out, QByteArrayView Bytes);
QByteArray UnicodeToAnsi(const QString &Text);
// Whether UnicodeToAnsi keeps every character of Text (none becomes "?"): writers of 8-bit files
// use it to choose UTF-8 where the data needs it.
bool FitsCodePage1252(QStringView Text);

// A text encoding (TEncoding): UTF-8, UTF-16 LE/BE, or an 8-bit code page.
class TTextEncoding {
public:
    enum class Kind { CodePage, UTF8, UTF16LE, UTF16BE };

    TTextEncoding() = default; // the default (ANSI) encoding, code page 1252
    static TTextEncoding Default() { return TTextEncoding(); }            // code page 1252
    static TTextEncoding ANSI() { return TTextEncoding(); }               // same
    static TTextEncoding UTF8() { return TTextEncoding(Kind::UTF8, 65001); }
    static TTextEncoding Unicode() { return TTextEncoding(Kind::UTF16LE, 1200); }          // UTF-16 LE
    static TTextEncoding BigEndianUnicode() { return TTextEncoding(Kind::UTF16BE, 1201); } // UTF-16 BE
    static TTextEncoding GetEncoding(int CodePage); // 65001 -> UTF8, 1200/1201 -> UTF-16, else code page

    Kind kind() const { return m_kind; }
    int CodePage() const { return m_codePage; }
    bool IsDefault() const { return m_kind == Kind::CodePage && m_codePage == DefaultAnsiCodePage; }

    // The byte-order mark of this encoding (empty for 8-bit code pages).
    QByteArray GetPreamble() const;
    QString GetString(const QByteArray &Bytes) const; // decodes (no preamble handling)
    QByteArray GetBytes(const QString &Text) const;   // encodes (no preamble)

    friend bool operator==(const TTextEncoding &a, const TTextEncoding &b) {
        return a.m_kind == b.m_kind && a.m_codePage == b.m_codePage;
    }

    // The encoding named by a byte-order mark at the start of Bytes (UTF-8, UTF-16 LE/BE);
    // PreambleLength receives the mark's length. False when there is none.
    static bool DetectBOM(const QByteArray &Bytes, TTextEncoding &Encoding, int &PreambleLength);

private:
    TTextEncoding(Kind k, int cp) : m_kind(k), m_codePage(cp) {}
    Kind m_kind = Kind::CodePage;
    int m_codePage = DefaultAnsiCodePage;
};

#pragma once
// Letters from word-processor templates: the address block, the cutting of bookmarks out of the
// document text, the filling of the bookmarks, and the copy of a template package (".ott":
// OpenDocument text, ".dotx": Word) with its document text filled.
#include <QDate>
#include <QString>

struct TAdresse;

// The address as text, lines joined by Sep. Mode -1: the name only; 0: with salutation line,
// second and third name, title and addition; 1: also street, country code, postal code and town,
// and (PrintState) the state. OmitCountryCode leaves out the "Land-" before the postal code.
QString AddressBlockText(const TAdresse *Adr, int Mode, const QString &Sep, bool OmitCountryCode, bool PrintState);

// Cuts the next bookmark out of Text, searching from From (0-based). Returns false when there is
// none; else Span receives the cut text and Pos the position where it stood.
bool ExtractOdfBookmark(const QString &Text, qsizetype From, qsizetype &Pos, qsizetype &End);
bool ExtractWordBookmark(const QString &Text, qsizetype From, qsizetype &Pos, qsizetype &End);

// Text with XML's five special characters escaped.
QString XmlEscaped(const QString &S);

// What goes into the bookmarks.
struct TLetterValues {
    const TAdresse *Adr = nullptr; // nullptr: address bookmarks stay empty
    QString Subject;
    QString Reference;
    QDate Today;
    bool OmitCountryCode = true;
    bool PrintState = false;
};

// The document text with every bookmark replaced by what its name asks for ("Adr_Alles" the
// address block, "Betreff", "Bezug", "Datum", then the first field name it contains). Values are
// XML-escaped, so they neither break the document nor are read as bookmarks again.
QString FillLetterText(const QString &Text, bool Word, const TLetterValues &Values);

// The entry that holds the document text: "word/document.xml" or "content.xml".
QString LetterTextEntry(bool Word);
// The largest document text that is filled (unpacked): 64 MB.
inline constexpr qint64 MaxLetterTextSize = 64LL * 1024 * 1024;

// Copies the template package TemplatePath into the folder Target (created private, 0700), with
// its document text filled, through a work file; returns the path of the copy. The "mimetype"
// entry comes first and is stored, everything else is deflated. On failure returns an empty
// string, Error receives the German reason and no copy is left.
QString FillLetterTemplate(const QString &TemplatePath, const QString &TargetFolder, const TLetterValues &Values, QString &Error);

// The private folder for filled letters below the user's cache folder.
QString LetterFolder();

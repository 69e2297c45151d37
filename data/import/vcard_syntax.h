#pragma once
// vCard syntax: lines, folding, groups, parameters, encodings and escapes of versions 2.1, 3.0
// and 4.0, apart from what the properties mean (adr_vcard.h maps them onto address fields).
//
// Reading never fails: lines that are no property are skipped, a card without its end ends at
// the end of the text, and text outside "BEGIN:VCARD" ... "END:VCARD" is ignored. A card inside a
// card (also one that begins on its agent's line, "AGENT:BEGIN:VCARD") is a card of its own, given
// before the outer card, which goes on after its end until its own end, however many inner cards
// come one after the other. Cards nest 16 deep; a card deeper than that is given when the next
// card inside it begins, and what follows that inner card's end is read as a card of its own, so
// that no nesting holds more than 16 cards in memory and no property is dropped.
#include "tw_codepage.h"
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

#include <functional>
#include <QStringList>

struct TVCardProperty {
    QString Group; // "item1" of "item1.TEL"; empty without group
    QString Name;  // upper case: "TEL", "N", "X-ABLABEL"
    // Parameters in the order written, names upper case; a bare 2.1 parameter ("HOME",
    // "QUOTED-PRINTABLE") is given its name (TYPE, ENCODING or CHARSET). Values without quotes.
    QList<QPair<QString, QString>> Params;
    // The value as text: quoted-printable decoded in the property's charset; base64 data and
    // escapes are left as written.
    QString Value;
    // A property of a version 2.1 card: its values know no backslash escapes but "\;".
    bool Version21 = false;
    // The value was written quoted-printable (and is decoded).
    bool QuotedPrintable = false;

    // The first value of a parameter; empty when absent.
    QString Param(const QString &Name) const;
    // All TYPE values, upper case, split at commas ("TYPE=work,voice" and "WORK;VOICE" alike).
    QStringList Types() const;
    bool HasType(const QString &Type) const;
    bool IsBinary() const; // ENCODING=BASE64 or B
    // The value with the text escapes undone ("\n" "\N" line feed, "\," "\;" "\\"); in a 2.1
    // card only "\;" (which phones write), every other backslash being text.
    QString Text() const;
    // The value split at the ";" that are not escaped, each part unescaped as Text() does.
    QStringList Components() const;
    // The value split as Components(), the several values of a component ("N:Stevenson;John;
    // Philip,Paul;Dr.;Jr.,M.D.,A.C.P.": "Philip" and "Paul") joined by a blank, an escaped "," a
    // comma of its value. In a 2.1 card a comma is text, as Components() gives it.
    QStringList ComponentsJoiningValues() const;
    // The value split at the "," that are not escaped, each part unescaped.
    QStringList ListItems() const;
};

struct TVCard {
    QList<TVCardProperty> Properties;
    // The first property of that name; nullptr when the card has none.
    const TVCardProperty *Find(const QString &Name) const;
    QList<const TVCardProperty *> All(const QString &Name) const;
};

// Decodes the bytes of a text file as the program's text decoder finds them (DecodeText).
QString DecodeTextBytes(const QByteArray &Bytes);

// The cards of a vCard file. Lines are unfolded as bytes, then each value is decoded by its own
// CHARSET (UTF-8 when none is given); a byte that is no part of well-formed UTF-8 is read as code
// page 1252 on its own, so one stray byte never changes how the rest of the file reads. A file
// with a UTF-16 byte-order mark is read as that throughout.
QList<TVCard> ParseVCards(const QByteArray &Bytes);
// The same cards one at a time, as they are read: Take gets each card (and may move it away)
// before the next is read, so a large file never holds all its cards at once; reading stops when
// Take returns false.
void ForEachVCard(const QByteArray &Bytes, const std::function<bool(TVCard &Card)> &Take);
// Whether the bytes hold at least one card (read up to its end only).
bool HasVCard(const QByteArray &Bytes);

// The bytes of one value in a charset as ParseVCards decodes them.
QString DecodeVCardValueBytes(const QByteArray &Bytes, const QString &Charset);
// Appends Text in code page 1252; a character the code page lacks becomes "?" (check with
// FitsCodePage1252 first where that matters).
void AppendCodePage1252(QByteArray &Out, QStringView Text);

// Text escapes of a vCard value: "\" "\;" "\," and line feeds. WithComma escapes "," too.
QString EscapeVCardText(const QString &Text, bool WithComma = false);
QString UnescapeVCardText(const QString &Text);
// The only escape of version 2.1: "\;" for a ";" inside a part of a compound value; and back.
// BeforeSeparator: a part that ends in a backslash gets a blank after it, so that the separator
// after it is not taken for an escaped ";" (the reader trims the blank).
QString EscapeVCard21Part(const QString &Text, bool BeforeSeparator = false);
QString UnescapeVCard21Text(const QString &Text);

// Quoted-printable of 8-bit bytes: every byte outside the printable ASCII range, "=" and a blank
// at either end of a line or of the text as =XX (so no reader takes it for trailing space, the
// blank of a folded line or one after the colon); soft breaks "=" CR LF keep the lines within 76
// characters. FirstLineUsed: the characters in front of the value on its first line (the
// property's name and parameters).
QByteArray EncodeQuotedPrintableBytes(const QByteArray &Bytes, int FirstLineUsed = 0);
// Undoes =XX escapes and soft breaks; a "=" not followed by two hex digits stays.
QByteArray DecodeQuotedPrintableBytes(const QByteArray &Bytes);

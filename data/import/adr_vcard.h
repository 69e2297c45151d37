#pragma once
// vCard and address: the card written for an address, the fields read from a card, and the
// vCard file import into the open file. The syntax is vcard_syntax.h's.
#include "adr_record.h"
#include "vcard_syntax.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Appends the lines of one vCard 2.1 of the address (no line ends): the properties the address
// has values for, none empty (but the empty N of a company's card). A value with a character
// outside ISO 8859-1 is marked CHARSET=UTF-8. Telephone numbers go out in their international
// form, read in the address's country; a value that is no number goes out as written.
void AdrToVCard(QStringList &Lines, const TAdresse *Adr);
// The bytes of a vCard file of the lines, each ended by CR LF: a line whose head names
// CHARSET=UTF-8 in UTF-8, every other line in code page 1252.
QByteArray VCardFileBytes(const QStringList &Lines);
// Writes the vCard file of the addresses, in their order, to Out: the same bytes as AdrToVCard
// for each and VCardFileBytes of all lines, made in parts on the list threads (a card does not
// depend on another, and reading a telephone number is the costly part of a card) and written
// part by part. False when a write failed.
bool WriteVCardExport(QIODevice &Out, const QList<const TAdresse *> &Adrs);
// Those bytes in memory.
QByteArray VCardExportBytes(const QList<const TAdresse *> &Adrs);

// Where a card goes: a record of the file import, or the fields of the address window.
enum class TVCardTarget { FileImport, NewAddress };

// The address fields of one card. The name is N's surname, else the formatted name (FN), else
// the organisation; what the address has no field for (a second address, URL or e-mail, a
// displaced telephone number, nicknames, messaging addresses, the region of the address as
// "Bundesland") is added to the note as "NAME: value" lines. With NewAddress the note keeps line
// feeds and the photo reference comes before it on its own line; with FileImport line breaks are
// code 2, a card without categories takes DefaultCategory, and CreateTime/LastTime are set to Now
// when empty. Fills Adr (which the caller made empty). False when the card filled no field (the
// defaults aside): a card without properties, or with only its bookkeeping (VERSION, PRODID,
// UID, REV ...) or empty values, is no address.
bool VCardToAdr(const TVCard &Card, TVCardTarget Target, TAdresse *Adr, const QString &DefaultCategory = QString(),
                const QString &Now = QString());

// The records of the cards of a vCard file as the file import makes them (VCardToAdr with
// FileImport), appended to Into in the file's order; they are made on the list threads while
// the file is read. A card that fills no field makes no record; Empty (when given) receives how
// many such cards were passed over. Progress (cards read so far) is asked on the calling thread
// now and then; when it answers false the reading stops and false is returned (Into then holds
// what was made).
bool VCardFileToAdrs(const QByteArray &Bytes, const QString &DefaultCategory, const QString &Now, QList<TAdresse *> &Into,
                     const std::function<bool(qint64)> &Progress = {}, qint64 *Empty = nullptr);

// The note of an import that passed over cards without any address data; empty for none.
QString EmptyVCardsText(qint64 Empty);
// The message of a file whose cards all were empty: nothing is imported.
QString NoAddressInVCardsText(const QString &FileName);

// Whether the text of a file looks like a web page rather than a vCard (script or remote image).
bool LooksLikeWebPage(const QByteArray &Bytes);

// The message shown when a file named as vCard looks like a web page.
QString NoValidVCardText(const QString &FileName);

#pragma once
// Telephone numbers as numbers: every place that cleans, formats or compares a number (the vCard
// and delimited exports, the dialer, the router phone book, the duplicate search) reads it here
// with libphonenumber, so a number that leaves the program dials the same digits as the one the
// user typed. A number is rewritten only when its country is certain: written internationally
// ("+", "00"), or as a national number of the address's known country (with its trunk prefix, or
// in full where the country has none). Anything else - a local number without its area code, a
// national number in an address whose country is not known, a word or a note beside the number -
// is never cut down to its digits: it stays as written. A trunk "(0)" after the country code is no
// digit of the number, and an extension stays an extension.
#include <QString>
#include <QStringView>

struct TAdresse;

// The region (ISO 3166 code such as "DE") of the country an address names: Land as a code ("D",
// "P", "PT", "USA") or a name, else Staat as a name ("Portugal", "Ungarn", "Hungary"); empty when
// neither names a country.
QString PhoneRegionOfCountry(QStringView Land, QStringView Staat);
// The region in which the address's national numbers are read: its country; the home region
// ("DE") when Land and Staat are both empty; empty when they name no country the program knows
// (then only numbers written internationally are numbers).
QString PhoneRegionOf(const TAdresse *Adr);
QString PhoneHomeRegion();

struct TPhoneNumber {
    bool IsNumber = false;  // the whole value is one valid number of a certain country (with an optional extension)
    QString International;  // "+49 30 9876540", "+1 418-656-9254 ext. 102"
    QString Canonical;      // "+49309876540", "+14186569254;ext=102"
};

// Reads Value as a number of its own country code, or as a national number of Region when that
// country is certain (see above; an empty Region knows no national numbers). Without
// WithInternational the International form stays empty (making it is the costly part of the
// library's formatting, and most callers need only the canonical form).
TPhoneNumber ParsePhoneNumber(QStringView Value, const QString &Region, bool WithInternational = true);

// The value for a vCard: the international form when it is a number, else as written (trimmed).
QString PhoneForVCard(QStringView Value, const QString &Region);
// The number with everything else taken out: "+", the digits and ";ext=" before an extension
// ("+14186569254;ext=102"); a value that is no number stays as written (trimmed). Two values with equal
// results are the same number, which is how numbers are compared.
QString PhoneCanonical(QStringView Value, const QString &Region);

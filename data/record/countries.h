#pragma once
// The one table of countries that every reader of an address's country asks: the telephone
// numbers (which country a national number belongs to), the labels and envelopes (which country
// line a letter abroad needs). An address names its country in "Land" as a code (the
// distinguishing sign on cars "D", "A", "CH", "P", or an ISO code "DE", "PT", "PRT") and in
// "Staat" as a name ("Deutschland", "Portugal", "Hungary"); the codes and names are ICU's, so
// every country of the world is known in German and English, not just those someone listed.
//
// The table is built once, on first use, and only read afterwards: it is safe on any thread.
#include <QString>
#include <QStringView>

// The region (ISO 3166 two-letter code, "DE") of a country code: an ISO code of two or three
// letters or a distinguishing sign on cars, in any case. Empty when it names no country.
QString CountryOfCode(QStringView Code);
// The region of a country's name: its German or English name, its name in its own language or
// in French (the language of international mail), or a name in everyday use ("Holland", "USA",
// "Oesterreich"), in any case. Empty when it names no country (a federal state, a typo).
QString CountryOfName(QStringView Name);
// Text read as a code, else as a name; empty when it is neither.
QString CountryOf(QStringView Text);
// The country's German name ("Österreich" for "AT"); empty for a region ICU does not know.
QString CountryGermanName(const QString &Region);

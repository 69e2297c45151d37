#pragma once
// The country line of an address on labels and envelopes. A letter abroad needs its country's
// name as the last line, in capitals ("ÖSTERREICH"), as the postal rules ask; a letter at home
// needs none. The home country is the country of the user's regional settings.
#include <QString>

struct TAdresse;

// The ISO code ("AT", "PL") of the country an address names: its field Land read as a country
// code (the distinguishing signs on cars, "A", "D", "CH", "PL", or an ISO code of two or three
// letters), else its field Staat read as a country's name (German or English). Empty when
// neither names a country (Staat may hold a federal state such as "Bayern").
QString AdrCountryIso(const TAdresse *Adr);

// The home country's ISO code: the country of the user's regional settings, "DE" where they name
// none (the "C" locale, as the German formats stand in for it).
QString HomeCountryIso();
// Test seam: a home country in place of the regional settings' (empty: the settings').
QString &HomeCountryOverride();

// The line under the place for an address whose country is not Home: the country's name in
// capitals, as Staat gives it when Staat names that country, else the German name of the code,
// else the code itself. Empty for an address at home or without a country.
QString ForeignCountryLine(const TAdresse *Adr, const QString &Home);

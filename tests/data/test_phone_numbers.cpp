// Telephone numbers go out changed only when their country is certain, and the one country table
// knows every country the program's lists and readers name.
#include "test_adr_support.h"
#include "countries.h"
#include "fieldlists.h"
#include "phone_numbers.h"

namespace {

struct PhoneCase {
    const char *what;
    const char *written, *land, *staat;
    const char *vcard;     // the vCard's TEL value; as written when the number is not certain
    const char *canonical; // the cleaned CSV, the dialer, the phone book, the duplicate search
};

} // namespace

TEST(PhoneNumbers, ChangedOnlyWhenTheCountryIsCertain)
{
    const std::vector<PhoneCase> cases = {
        // National numbers of a known country, with its trunk prefix or where it has none.
        {"Portugal by name", "21 123 4567", "", "Portugal", "+351 21 123 4567", "+351211234567"},
        {"Portugal by code", "21 123 4567", "PT", "", "+351 21 123 4567", "+351211234567"},
        {"Portugal by vehicle sign", "21 123 4567", "P", "", "+351 21 123 4567", "+351211234567"},
        {"Finland", "040 123 4567", "", "Finnland", "+358 40 1234567", "+358401234567"},
        {"Hungary by German name", "06 1 234 5678", "", "Ungarn", "+36 1 234 5678", "+3612345678"},
        {"Hungary by English name", "06 1 234 5678", "", "Hungary", "+36 1 234 5678", "+3612345678"},
        {"Australia", "02 9876 5432", "", "Australien", "+61 2 9876 5432", "+61298765432"},
        {"North America leaves its trunk prefix out", "(212) 555-0100", "USA", "", "+1 212-555-0100", "+12125550100"},
        {"Germany", "030 9876540", "D", "", "+49 30 9876540", "+49309876540"},
        {"no country named is Germany", "030 9876540", "", "", "+49 30 9876540", "+49309876540"},
        // Written internationally: certain wherever the address is.
        {"an extension", "+1 418 656 9254 ext. 102", "", "", "+1 418-656-9254 ext. 102", "+14186569254;ext=102"},
        {"00 before the country code", "0043 1 234567", "", "", "+43 1 234567", "+431234567"},
        {"00 in an unknown country", "0043 1 234567", "", "Atlantis", "+43 1 234567", "+431234567"},
        {"(0) after the country code", "+49 (0)30 987654-0", "", "", "+49 30 9876540", "+49309876540"},
        // Not certain: as written.
        {"a US number in a German address", "(212) 555-0100", "D", "", "(212) 555-0100", "(212) 555-0100"},
        {"a number without trunk prefix", "555-555-1114", "", "", "555-555-1114", "555-555-1114"},
        {"a Portuguese number in a German address", "21 123 4567", "", "Deutschland", "21 123 4567", "21 123 4567"},
        {"a Hungarian local number", "1 234 5678", "H", "", "1 234 5678", "1 234 5678"},
        {"an unknown country", "030 9876540", "", "Atlantis", "030 9876540", "030 9876540"},
        {"a federal state names no country", "089 123456", "", "Bayern", "089 123456", "089 123456"},
        {"a note beside the number", "0171 2345678 (nur abends)", "", "", "0171 2345678 (nur abends)", "0171 2345678 (nur abends)"},
    };
    for (const PhoneCase &c : cases) {
        SCOPED_TRACE(c.what);
        TAdresse a;
        a.Land = QString::fromUtf8(c.land);
        a.Staat = QString::fromUtf8(c.staat);
        const QString written = QString::fromUtf8(c.written);
        const QString region = PhoneRegionOf(&a);
        EXPECT_EQ(PhoneForVCard(written, region).toStdString(), c.vcard);
        EXPECT_EQ(PhoneCanonical(written, region).toStdString(), c.canonical);
    }
}

TEST(Countries, EveryCountryTheProgramNamesIsKnown)
{
    // The address window's list of countries.
    for (const QString &name : FieldListDefaults(QStringLiteral("Staat_Liste")))
        EXPECT_FALSE(CountryOfName(name).isEmpty()) << name.toStdString();
    // The codes of the address parser and the postcode lists, and the signs on cars.
    const std::vector<std::pair<const char *, const char *>> codes = {
        {"D", "DE"},  {"DE", "DE"}, {"A", "AT"}, {"AT", "AT"}, {"CH", "CH"}, {"B", "BE"},  {"BE", "BE"},
        {"NL", "NL"}, {"L", "LU"},  {"LU", "LU"}, {"FR", "FR"}, {"F", "FR"},  {"IT", "IT"}, {"I", "IT"},
        {"ES", "ES"}, {"UK", "GB"}, {"GB", "GB"}, {"P", "PT"},  {"prt", "PT"}, {"H", "HU"}, {"USA", "US"},
        {"FIN", "FI"}, {"XY", ""},  {"", ""},
    };
    for (const auto &[code, region] : codes)
        EXPECT_EQ(CountryOfCode(QString::fromLatin1(code)).toStdString(), region) << code;
    const std::vector<std::pair<const char *, const char *>> names = {
        {"Finnland", "FI"},     {"Ungarn", "HU"},       {"Hungary", "HU"},  {"ÖSTERREICH", "AT"},
        {"Oesterreich", "AT"},  {"  portugal ", "PT"},  {"España", "ES"},   {"Suisse", "CH"},
        {"Vereinigtes Königreich", "GB"}, {"Holland", "NL"}, {"Atlantis", ""}, {"Bayern", ""},
    };
    for (const auto &[name, region] : names)
        EXPECT_EQ(CountryOfName(QString::fromUtf8(name)).toStdString(), region) << name;
    EXPECT_EQ(CountryGermanName(QStringLiteral("HU")), QStringLiteral("Ungarn"));
}

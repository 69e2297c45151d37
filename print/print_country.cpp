#include "print_country.h"

#include "adr_record.h"

#include <QHash>
#include <QLocale>

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/uloc.h>

namespace {

QString fromIcu(const icu::UnicodeString &S)
{
    return QString(reinterpret_cast<const QChar *>(S.getBuffer()), S.length());
}

// The distinguishing signs on cars that are no ISO code of the same country; the others ("CH",
// "PL", "NL", "CZ", ...) are ISO codes already.
const QHash<QString, QString> &vehicleSigns()
{
    static const QHash<QString, QString> signs = {
        {QStringLiteral("A"), QStringLiteral("AT")},     {QStringLiteral("B"), QStringLiteral("BE")},
        {QStringLiteral("D"), QStringLiteral("DE")},     {QStringLiteral("E"), QStringLiteral("ES")},
        {QStringLiteral("F"), QStringLiteral("FR")},     {QStringLiteral("H"), QStringLiteral("HU")},
        {QStringLiteral("I"), QStringLiteral("IT")},     {QStringLiteral("J"), QStringLiteral("JP")},
        {QStringLiteral("L"), QStringLiteral("LU")},     {QStringLiteral("M"), QStringLiteral("MT")},
        {QStringLiteral("N"), QStringLiteral("NO")},     {QStringLiteral("P"), QStringLiteral("PT")},
        {QStringLiteral("S"), QStringLiteral("SE")},     {QStringLiteral("V"), QStringLiteral("VA")},
        {QStringLiteral("UK"), QStringLiteral("GB")},    {QStringLiteral("FL"), QStringLiteral("LI")},
        {QStringLiteral("SLO"), QStringLiteral("SI")},   {QStringLiteral("NMK"), QStringLiteral("MK")},
        {QStringLiteral("RSM"), QStringLiteral("SM")},   {QStringLiteral("CDN"), QStringLiteral("CA")},
        {QStringLiteral("RA"), QStringLiteral("AR")},    {QStringLiteral("BRD"), QStringLiteral("DE")},
    };
    return signs;
}

// The ISO codes of ICU: two-letter codes, three-letter codes and the German and English names
// (lower-cased), each to its two-letter code.
struct TCountryTable {
    QHash<QString, QString> Codes;
    QHash<QString, QString> Names;
};

const TCountryTable &countryTable()
{
    static const TCountryTable table = [] {
        TCountryTable t;
        const icu::Locale german("de"), english("en");
        for (const char *const *c = uloc_getISOCountries(); *c; ++c) {
            const QString iso = QString::fromLatin1(*c);
            const icu::Locale l("", *c);
            t.Codes.insert(iso, iso);
            t.Codes.insert(QString::fromLatin1(l.getISO3Country()), iso);
            icu::UnicodeString name;
            t.Names.insert(fromIcu(l.getDisplayCountry(german, name)).toLower(), iso);
            t.Names.insert(fromIcu(l.getDisplayCountry(english, name)).toLower(), iso);
        }
        // Names in everyday use that are not ICU's.
        const std::pair<const char *, const char *> more[] = {
            {"bundesrepublik deutschland", "DE"}, {"brd", "DE"},         {"großbritannien", "GB"},
            {"england", "GB"},                    {"holland", "NL"},     {"usa", "US"},
            {"vereinigte staaten von amerika", "US"}, {"tschechische republik", "CZ"}, {"weißrussland", "BY"},
        };
        for (const auto &[n, iso] : more)
            t.Names.insert(QString::fromUtf8(n), QString::fromLatin1(iso));
        return t;
    }();
    return table;
}

QString isoOfCode(const QString &Code)
{
    const QString c = Code.trimmed().toUpper();
    if (c.isEmpty())
        return QString();
    const QString sign = vehicleSigns().value(c);
    return sign.isEmpty() ? countryTable().Codes.value(c) : sign;
}

QString isoOfName(const QString &Name)
{
    const QString n = Name.trimmed().toLower();
    return n.isEmpty() ? QString() : countryTable().Names.value(n);
}

QString germanName(const QString &Iso)
{
    icu::UnicodeString name;
    icu::Locale("", Iso.toLatin1().constData()).getDisplayCountry(icu::Locale("de"), name);
    return fromIcu(name);
}

} // namespace

QString AdrCountryIso(const TAdresse *Adr)
{
    const QString land = Adr->Land;
    if (!land.trimmed().isEmpty()) {
        const QString iso = isoOfCode(land);
        return iso.isEmpty() ? isoOfName(land) : iso;
    }
    return isoOfName(Adr->Staat);
}

QString &HomeCountryOverride()
{
    static QString home;
    return home;
}

QString HomeCountryIso()
{
    if (!HomeCountryOverride().isEmpty())
        return HomeCountryOverride();
    const QLocale loc = QLocale::system();
    if (loc.language() == QLocale::C || loc.territory() == QLocale::AnyTerritory)
        return QStringLiteral("DE");
    return QLocale::territoryToCode(loc.territory());
}

QString ForeignCountryLine(const TAdresse *Adr, const QString &Home)
{
    const QString iso = AdrCountryIso(Adr);
    if (iso.isEmpty() || iso == Home)
        return QString();
    const QString staat = Adr->Staat;
    const QString name = isoOfName(staat) == iso ? staat.trimmed() : germanName(iso);
    return name.toUpper();
}

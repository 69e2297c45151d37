#include "print_country.h"

#include "adr_record.h"
#include "countries.h"

#include <QLocale>

#include <initializer_list>

QString AdrCountryIso(const TAdresse *Adr)
{
    // Land holds a code, or a name where someone wrote "Polen" there; Staat holds a name.
    const QString land = Adr->Land;
    if (!land.trimmed().isEmpty())
        return CountryOf(land);
    return CountryOfName(Adr->Staat.view());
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
    const QString name = CountryOfName(staat) == iso ? staat.trimmed() : CountryGermanName(iso);
    return name.toUpper();
}

namespace {

// The state, province or territory of such an address: its Staat, unless that names the country.
QString regionOf(const TAdresse *Adr)
{
    const QString staat = Adr->Staat.trimmed();
    return staat.isEmpty() || !CountryOfName(staat).isEmpty() ? QString() : staat;
}

// The non-empty parts joined by Between.
QString joined(std::initializer_list<QString> Parts, const QString &Between)
{
    QStringList kept;
    for (const QString &p : Parts)
        if (!p.isEmpty())
            kept << p;
    return kept.join(Between);
}

} // namespace

QString PlaceRegion(const TAdresse *Adr)
{
    return CountryWritesStateInPlaceLine(AdrCountryIso(Adr)) ? regionOf(Adr) : QString();
}

QStringList CountryPlaceLines(const QString &Iso, const QString &Plz, const QString &Ort, const QString &Region)
{
    const QString plz = Plz.trimmed(), ort = Ort.trimmed(), region = Region.trimmed();
    if (Iso == QLatin1String("US")) {
        // "Washington, DC 20500": the town, a comma, the state and the ZIP code.
        const QString stateZip = joined({region, plz}, QStringLiteral(" "));
        if (ort.isEmpty() || stateZip.isEmpty())
            return {ort + stateZip};
        return {ort + (region.isEmpty() ? QStringLiteral(" ") : QStringLiteral(", ")) + stateZip};
    }
    if (Iso == QLatin1String("CA")) {
        // "Toronto ON  M5H 2S6": the town, the province, two blanks and the postal code, as the
        // Canadian post writes it.
        return {joined({joined({ort, region}, QStringLiteral(" ")), plz}, QStringLiteral("  "))};
    }
    if (Iso == QLatin1String("AU")) {
        // "Sydney NSW 2000": the town, the state and the postcode.
        return {joined({ort, region, plz}, QStringLiteral(" "))};
    }
    if (Iso == QLatin1String("GB")) {
        QStringList lines;
        if (!ort.isEmpty())
            lines << ort;
        if (!plz.isEmpty())
            lines << plz;
        return lines.isEmpty() ? QStringList{QString()} : lines;
    }
    return {};
}

QStringList CountryPlaceLines(const TAdresse *Adr)
{
    return CountryPlaceLines(AdrCountryIso(Adr), Adr->Plz, Adr->Ort, PlaceRegion(Adr));
}

bool StateInPlaceLine(const TAdresse *Adr)
{
    return !PlaceRegion(Adr).isEmpty();
}

#include "print_country.h"

#include "adr_record.h"
#include "countries.h"

#include <QLocale>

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

// The state of an address in the USA: its Staat, unless that names the country.
QString usState(const TAdresse *Adr)
{
    const QString staat = Adr->Staat.trimmed();
    return staat.isEmpty() || !CountryOfName(staat).isEmpty() ? QString() : staat;
}

} // namespace

QStringList CountryPlaceLines(const TAdresse *Adr)
{
    const QString iso = AdrCountryIso(Adr);
    const QString plz = Adr->Plz.trimmed(), ort = Adr->Ort.trimmed();
    if (iso == QLatin1String("US")) {
        // "Washington, DC 20500": the town, a comma, the state and the ZIP code.
        const QString state = usState(Adr);
        const QString stateZip = state.isEmpty() || plz.isEmpty() ? state + plz : state + QLatin1Char(' ') + plz;
        if (ort.isEmpty() || stateZip.isEmpty())
            return {ort + stateZip};
        return {ort + (state.isEmpty() ? QStringLiteral(" ") : QStringLiteral(", ")) + stateZip};
    }
    if (iso == QLatin1String("GB")) {
        QStringList lines;
        if (!ort.isEmpty())
            lines << ort;
        if (!plz.isEmpty())
            lines << plz;
        return lines.isEmpty() ? QStringList{QString()} : lines;
    }
    return {};
}

bool StateInPlaceLine(const TAdresse *Adr)
{
    return AdrCountryIso(Adr) == QLatin1String("US") && !usState(Adr).isEmpty();
}

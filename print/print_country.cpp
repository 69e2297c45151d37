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

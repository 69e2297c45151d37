#include "phone_numbers.h"

#include "adr_record.h"

#include <phonenumbers/phonenumberutil.h>

#include <QHash>

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

namespace {

// The library's instance, taken once (it builds its metadata on first use).
PhoneNumberUtil &util()
{
    static PhoneNumberUtil *const u = PhoneNumberUtil::GetInstance();
    return *u;
}

// International vehicle codes and the common names of countries, lower case, to regions.
const QHash<QString, QString> &countryTable()
{
    static const QHash<QString, QString> table = [] {
        static const struct {
            const char *Region;
            std::initializer_list<const char *> Names;
        } rows[] = {
            {"DE", {"d", "de", "deu", "brd", "deutschland", "germany", "bundesrepublik deutschland", "allemagne"}},
            {"AT", {"a", "at", "aut", "österreich", "oesterreich", "austria", "autriche"}},
            {"CH", {"ch", "che", "schweiz", "switzerland", "suisse", "svizzera"}},
            {"LI", {"fl", "li", "liechtenstein"}},
            {"LU", {"l", "lu", "lux", "luxemburg", "luxembourg"}},
            {"BE", {"b", "be", "bel", "belgien", "belgium", "belgique"}},
            {"NL", {"nl", "nld", "niederlande", "netherlands", "holland", "nederland"}},
            {"FR", {"f", "fr", "fra", "frankreich", "france"}},
            {"IT", {"i", "it", "ita", "italien", "italy", "italia"}},
            {"ES", {"e", "es", "esp", "spanien", "spain", "españa"}},
            {"PL", {"pl", "pol", "polen", "poland", "polska"}},
            {"CZ", {"cz", "cze", "tschechien", "czechia", "czech republic"}},
            {"DK", {"dk", "dnk", "dänemark", "daenemark", "denmark", "danmark"}},
            {"SE", {"s", "se", "swe", "schweden", "sweden", "sverige"}},
            {"NO", {"n", "no", "nor", "norwegen", "norway", "norge"}},
            {"GB", {"gb", "uk", "gbr", "großbritannien", "grossbritannien", "united kingdom", "england"}},
            {"IE", {"irl", "ie", "irland", "ireland"}},
            {"GR", {"gr", "grc", "griechenland", "greece"}},
            {"TR", {"tr", "tur", "türkei", "tuerkei", "turkey", "türkiye"}},
            {"US", {"usa", "us", "vereinigte staaten", "united states", "united states of america"}},
            {"CA", {"ca", "can", "kanada", "canada"}},
        };
        QHash<QString, QString> h;
        for (const auto &r : rows)
            for (const char *n : r.Names)
                h.insert(QString::fromUtf8(n), QString::fromLatin1(r.Region));
        return h;
    }();
    return table;
}

QString regionOf(QStringView Text)
{
    const QString key = Text.trimmed().toString().toLower();
    if (key.isEmpty())
        return {};
    if (const auto it = countryTable().constFind(key); it != countryTable().constEnd())
        return it.value();
    // Any other two-letter code the library knows.
    if (key.size() == 2) {
        const std::string code = key.toUpper().toStdString();
        if (util().GetCountryCodeForRegion(code) != 0)
            return QString::fromStdString(code);
    }
    return {};
}

// Whether the characters of Value beside the number are only its punctuation, and words that
// announce its extension.
bool onlyNumberText(QStringView Value, bool HasExtension)
{
    QString letters;
    for (QChar c : Value) {
        if (c.isDigit() || c.isSpace())
            continue;
        if (QStringView(u"+-/().[]").contains(c))
            continue;
        if (HasExtension && QStringView(u";=#,:").contains(c))
            continue;
        if (!c.isLetter())
            return false;
        letters += c.toLower();
    }
    if (letters.isEmpty())
        return true;
    if (!HasExtension)
        return false;
    return letters == u"ext" || letters == u"extn" || letters == u"x" || letters == u"extension";
}

QString fromStd(const std::string &S)
{
    return QString::fromUtf8(S.data(), qsizetype(S.size()));
}

} // namespace

QString PhoneRegionOfCountry(QStringView Land, QStringView Staat)
{
    QString r = regionOf(Land);
    if (r.isEmpty())
        r = regionOf(Staat);
    return r;
}

QString PhoneHomeRegion()
{
    return QStringLiteral("DE");
}

QString PhoneRegionOf(const TAdresse *Adr)
{
    const QString r = Adr ? PhoneRegionOfCountry(Adr->Land.view(), Adr->Staat.view()) : QString();
    return r.isEmpty() ? PhoneHomeRegion() : r;
}

TPhoneNumber ParsePhoneNumber(QStringView Value, const QString &Region, bool WithInternational)
{
    TPhoneNumber r;
    const QStringView v = Value.trimmed();
    // A number has a digit; anything without one is text (this also keeps the library off most
    // values that are not numbers at all).
    bool digit = false;
    for (QChar c : v)
        digit = digit || c.isDigit();
    if (!digit || v.size() > 250)
        return r;
    // Text beside the number that not even an extension allows: no need to ask the library.
    if (!onlyNumberText(v, true))
        return r;
    PhoneNumber n;
    PhoneNumberUtil &u = util();
    if (u.Parse(v.toString().toStdString(), Region.toStdString(), &n) != PhoneNumberUtil::NO_PARSING_ERROR ||
        !u.IsValidNumber(n) || !onlyNumberText(v, n.has_extension()))
        return r;
    std::string s;
    if (WithInternational) {
        u.Format(n, PhoneNumberUtil::INTERNATIONAL, &s);
        r.International = fromStd(s);
    }
    u.Format(n, PhoneNumberUtil::E164, &s);
    r.Canonical = fromStd(s);
    if (n.has_extension())
        r.Canonical += QStringLiteral(";ext=") + fromStd(n.extension());
    r.IsNumber = true;
    return r;
}

QString PhoneForVCard(QStringView Value, const QString &Region)
{
    const TPhoneNumber n = ParsePhoneNumber(Value, Region);
    return n.IsNumber ? n.International : Value.trimmed().toString();
}

QString PhoneCanonical(QStringView Value, const QString &Region)
{
    const TPhoneNumber n = ParsePhoneNumber(Value, Region, false);
    return n.IsNumber ? n.Canonical : Value.trimmed().toString();
}

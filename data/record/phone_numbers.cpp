#include "phone_numbers.h"

#include "adr_record.h"
#include "countries.h"

#include <phonenumbers/phonenumberutil.h>


using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

namespace {

// The library's instance, taken once (it builds its metadata on first use).
PhoneNumberUtil &util()
{
    static PhoneNumberUtil *const u = PhoneNumberUtil::GetInstance();
    return *u;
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

// The digits 0-9 of Value, whatever digits it was written in.
std::string digitsOf(QStringView Value)
{
    std::string d;
    for (QChar c : Value)
        if (c.isDigit())
            d += char('0' + c.digitValue());
    return d;
}

// Whether the country of a number N the library read from Value in Region is certain, so that
// writing it in another form still dials what the user typed. A number written internationally
// ("+", "00" or the region's own prefix for calls abroad) carries its country. A national number
// is certain only when it stands as it is dialled within that country: with the region's trunk
// prefix ("030 9876540" in Germany, "06 1 234 5678" in Hungary), or in full without one where the
// library writes the region's numbers so (Portugal and Italy have no trunk prefix, North America
// leaves it out). "555-555-1114" in a German address is a local number without its area code, or
// a foreign one: the library would make it "+49 5555 551114", so it goes out as written.
bool certainCountry(PhoneNumberUtil &U, const PhoneNumber &N, QStringView Value, const std::string &Region)
{
    switch (N.country_code_source()) {
    case PhoneNumber::FROM_NUMBER_WITH_PLUS_SIGN:
    case PhoneNumber::FROM_NUMBER_WITH_IDD:
        return true;
    case PhoneNumber::FROM_DEFAULT_COUNTRY:
        break;
    default: // a country code the library guessed in front of the digits
        return false;
    }
    std::string written = digitsOf(Value);
    if (N.has_extension()) {
        const std::string &ext = N.extension();
        if (written.size() < ext.size() || written.compare(written.size() - ext.size(), ext.size(), ext) != 0)
            return false;
        written.resize(written.size() - ext.size());
    }
    std::string national, trunk;
    U.GetNationalSignificantNumber(N, &national);
    U.GetNddPrefixForRegion(Region, true, &trunk);
    if (!trunk.empty() && written == trunk + national)
        return true;
    if (written != national)
        return false;
    if (trunk.empty())
        return true;
    std::string formatted;
    U.Format(N, PhoneNumberUtil::NATIONAL, &formatted);
    return digitsOf(QString::fromStdString(formatted)) == national;
}

} // namespace

QString PhoneRegionOfCountry(QStringView Land, QStringView Staat)
{
    // Land holds a code (or a name); Staat a country's name or a federal state's, which is no
    // country ("Bayern", "NY" would be misread as codes of other countries).
    QString r = CountryOf(Land);
    if (r.isEmpty())
        r = CountryOfName(Staat);
    return r;
}

QString PhoneHomeRegion()
{
    return QStringLiteral("DE");
}

QString PhoneRegionOf(const TAdresse *Adr)
{
    if (!Adr || (Adr->Land.view().trimmed().isEmpty() && Adr->Staat.view().trimmed().isEmpty()))
        return PhoneHomeRegion();
    return PhoneRegionOfCountry(Adr->Land.view(), Adr->Staat.view());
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
    // "00" before the country code is the international call prefix of nearly every country,
    // and people write it so whatever country the address is in.
    QString text = v.toString();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'+' || c.isDigit()) {
            if (c == u'0' && i + 1 < text.size() && text.at(i + 1) == u'0')
                text.replace(i, 2, QStringLiteral("+"));
            break;
        }
    }
    PhoneNumber n;
    PhoneNumberUtil &u = util();
    // Without a known country only a number written internationally is read ("ZZ" is the
    // library's unknown region).
    const std::string region = Region.isEmpty() ? std::string("ZZ") : Region.toStdString();
    if (u.ParseAndKeepRawInput(text.toStdString(), region, &n) != PhoneNumberUtil::NO_PARSING_ERROR ||
        !u.IsValidNumber(n) || !onlyNumberText(v, n.has_extension()) || !certainCountry(u, n, v, region))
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

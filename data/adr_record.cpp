/*
 * Translates between field names given as text and the text members of TAdresse, and between field
 * ids and the captions shown to the user. One table of accepted upper-case names leads to member
 * pointers; reading, writing and the record-order arrays all resolve through it. Filter conditions
 * add four bracketed names in front of that lookup. The caption functions read the extra-field
 * captions from the current session, so their results depend on the open file, while the name
 * lookup does not.
 */
#include "adr_record.h"

#include "adr_session.h"
#include "tw_tools.h"

#include <QHash>

// FieldIdFromDisplayName relies on this list being filled: while it is empty, no text counts as a
// standard name, and an extra field captioned "Name" would win over the real one.
TStringList FieldList;

namespace {

struct AcceptedName {
    const char16_t *name;
    TAdrFieldMember member;
};

// Every accepted name, upper case as the ASCII conversion leaves it.
const AcceptedName acceptedNames[] = {
    {u"NAME", &TAdresse::Name},
    {u"NAME2", &TAdresse::Name2},
    {u"NAME3", &TAdresse::Name3},
    {u"VORNAME", &TAdresse::Vorname},
    {u"TITEL", &TAdresse::Titel},
    {u"GEBOREN", &TAdresse::Geboren},
    {u"KATEGORIE", &TAdresse::Kategorie},
    {u"ZUSATZ", &TAdresse::Zusatz},
    {u"STRASSE", &TAdresse::Strasse},
    {u"STRAßE", &TAdresse::Strasse},
    {u"LAND", &TAdresse::Land},
    {u"PLZ", &TAdresse::Plz},
    {u"ORT", &TAdresse::Ort},
    {u"STAAT", &TAdresse::Staat},
    {u"ANREDEKOPF", &TAdresse::AnredeKopf},
    {u"ANREDETEXT", &TAdresse::AnredeText},
    {u"ANREDE", &TAdresse::AnredeText},
    {u"ANMERKUNG1", &TAdresse::Anmerkung1},
    {u"ANMERKUNG2", &TAdresse::Anmerkung2},
    {u"FELD1", &TAdresse::Feld1},
    {u"FELD2", &TAdresse::Feld2},
    {u"FELD3", &TAdresse::Feld3},
    {u"FELD4", &TAdresse::Feld4},
    {u"FELD5", &TAdresse::Feld5},
    {u"FELD6", &TAdresse::Feld6},
    {u"FELD7", &TAdresse::Feld7},
    {u"FELD8", &TAdresse::Feld8},
    {u"FELD9", &TAdresse::Feld9},
    {u"FELD10", &TAdresse::Feld10},
    {u"FELD11", &TAdresse::Feld11},
    {u"FELD12", &TAdresse::Feld12},
    {u"FELD13", &TAdresse::Feld13},
    {u"FELD14", &TAdresse::Feld14},
    {u"FELD15", &TAdresse::Feld15},
    {u"FELD16", &TAdresse::Feld16},
    {u"TELEFON1", &TAdresse::Telefon1},
    {u"TELEFON2", &TAdresse::Telefon2},
    {u"HANDY", &TAdresse::Handy},
    {u"HANDY2", &TAdresse::Handy2},
    {u"FAX", &TAdresse::Fax},
    {u"FAX2", &TAdresse::Fax2},
    {u"EMAIL", &TAdresse::eMail},
    {u"EMAIL2", &TAdresse::eMail2},
    {u"INTERNET", &TAdresse::Internet},
    {u"LINK", &TAdresse::Link},
    {u"STICHWORT", &TAdresse::Stichwort},
    {u"INFO", &TAdresse::Info},
    {u"CREATETIME", &TAdresse::CreateTime},
    {u"LASTTIME", &TAdresse::LastTime},
    {u"NEXTREMIND", &TAdresse::NextRemind},
    {u"PICTUREPATH", &TAdresse::PicturePath},
    {u"DOCFILES", &TAdresse::DocFiles},
    {u"DSGVORELEVANT", &TAdresse::DSGVORelevant},
    {u"DSGVOAUSSCHLUSSGRUND", &TAdresse::DSGVOAusschlussgrund},
    {u"DSGVOSPEICHERGRUND", &TAdresse::DSGVOSpeichergrund},
    {u"DSGVOANMERKUNG", &TAdresse::DSGVOAnmerkung},
    {u"DSGVOLOESCHDATUM", &TAdresse::DSGVOLoeschdatum},
    {u"DSGVOANONYMISIERT", &TAdresse::DSGVOAnonymisiert},
    {u"TABELLE1", &TAdresse::Tabelle1},
    {u"TABELLE2", &TAdresse::Tabelle2},
    {u"TABELLE3", &TAdresse::Tabelle3},
};

// Built on the first call and kept for the whole run. The key is the exact upper-case name, so the
// order of acceptedNames does not matter, but each spelling that should work needs its own entry.
const QHash<QString, TAdrFieldMember> &acceptedNameTable()
{
    static const QHash<QString, TAdrFieldMember> table = [] {
        QHash<QString, TAdrFieldMember> t;
        for (const AcceptedName &a : acceptedNames)
            t.insert(QString::fromUtf16(a.name), a.member);
        return t;
    }();
    return table;
}

// Only "a" to "z" change; umlauts, "ß" and everything else stay.
QString asciiUpper(const QString &S)
{
    // A text without small ASCII letters is returned as it is, which spares the conversion for ids
    // that are already upper case. "Straße" becomes "STRAßE", the reason the name table carries
    // that spelling beside "STRASSE".
    for (QChar c : S)
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            return UpperCaseASCII(S);
    return S;
}

} // namespace

const std::array<QString, AdrFieldCount> &AdrFieldIds()
{
    static const std::array<QString, AdrFieldCount> ids = [] {
        std::array<QString, AdrFieldCount> r;
        const QStringList names = AdrFieldNamesText.split(QLatin1Char(';'));
        // The loop below indexes names up to AdrFieldCount - 1, so the text list and the constant
        // must change together. The position in that list is the position of the value in a record
        // line.
        Q_ASSERT(names.size() == AdrFieldCount);
        for (int i = 0; i < AdrFieldCount; ++i)
            r[size_t(i)] = names[i].toUpper();
        return r;
    }();
    return ids;
}

const std::array<TAdrFieldMember, AdrFieldCount> &AdrFieldMembers()
{
    static const std::array<TAdrFieldMember, AdrFieldCount> members = [] {
        std::array<TAdrFieldMember, AdrFieldCount> r{};
        const auto &ids = AdrFieldIds();
        // Each id is looked up in the name table, so "ANREDE" at index 14 yields AnredeText. An id
        // missing from the table would leave nullptr here, and the record writer dereferences
        // these pointers without a check. A new field therefore needs the struct member, the name
        // in AdrFieldNamesText, the raised count and a table entry.
        for (int i = 0; i < AdrFieldCount; ++i)
            r[size_t(i)] = acceptedNameTable().value(ids[size_t(i)], nullptr);
        return r;
    }();
    return members;
}

TAdrFieldMember AdrFieldMemberOf(const QString &FieldName)
{
    return acceptedNameTable().value(asciiUpper(FieldName), nullptr);
}

// A null address, an unknown name and an empty field all give the same empty text; use
// AdrFieldMemberOf where the difference matters.
QString GetAdrFieldValue(const QString &FieldName, const TAdresse *Adr)
{
    if (!Adr)
        return QString();
    TAdrFieldMember m = AdrFieldMemberOf(FieldName);
    return m ? Adr->*m : QString();
}

void SetAdrFieldValue(const QString &FieldName, const QString &Value, TAdresse *Adr)
{
    if (!Adr)
        return;
    if (TAdrFieldMember m = AdrFieldMemberOf(FieldName))
        Adr->*m = Value;
}

QString GetConditionFieldValue(const TAdresse *Adr, const QString &FieldName)
{
    if (!Adr)
        return QString();
    const QString U = asciiUpper(FieldName);
    if (U == u"[ERFAßT]")
        return Adr->CreateTime;
    // The ASCII conversion leaves a small "ä" as it is, so the filter dialogs' own spelling is
    // compared as it stands.
    if (U == u"[GEÄNDERT]" || FieldName == u"[Geändert]")
        return Adr->LastTime;
    if (U == u"[BILD]")
        return Adr->PicturePath;
    if (U == u"[DOKUMENT]")
        return Adr->DocFiles;
    return GetAdrFieldValue(U, Adr);
}

QString GetFieldDisplayName(const QString &FieldName, bool WithFieldName)
{
    const QString U = asciiUpper(FieldName);
    if (U == u"CREATETIME")
        return QStringLiteral("ERFASST");
    if (U == u"LASTTIME")
        return QStringLiteral("GEÄNDERT");
    if (U == u"PICTUREPATH")
        return QStringLiteral("BILDER");
    if (U == u"DOCFILES")
        return QStringLiteral("DOKUMENTE");

    const QString lower = FieldName.toLower();
    for (int n = 1; n <= 16; ++n) {
        if (lower != QLatin1String("feld") + QString::number(n))
            continue;
        // The captions are one "#"-separated text with Feld1 first. With "Kunde#Feld2", "FELD1"
        // gives "Kunde", or "FELD1 (Kunde )" with the field name, while "FELD2" comes back
        // unchanged because its caption only repeats the id.
        const QString caption = GetSepField(QLatin1Char('#'), Session().FieldCaptions, n);
        if (caption.isEmpty() || caption.toLower() == lower)
            return FieldName;
        if (WithFieldName)
            return FieldName + QStringLiteral(" (") + caption + QStringLiteral(" )");
        return caption;
    }
    return FieldName;
}

QString FieldIdFromDisplayName(const QString &Text)
{
    if (Text == u"ERFASST")
        return QStringLiteral("CREATETIME");
    if (Text == u"GEÄNDERT")
        return QStringLiteral("LASTTIME");
    if (Text == u"BILDER")
        return QStringLiteral("PICTUREPATH");
    if (Text == u"DOKUMENTE")
        return QStringLiteral("DOCFILES");

    // Standard names are checked before captions, so an extra field captioned "Ort" cannot take
    // the place of the real Ort field; that text falls through and is returned as typed.
    bool isStandardName = false;
    for (int i = 0; i < FieldList.Count() && !isStandardName; ++i)
        isStandardName = FieldList[i].compare(Text, Qt::CaseInsensitive) == 0;
    if (!isStandardName) {
        const QString upperText = Text.toUpper();
        const QStringList captions = SplitSepFields(QLatin1Char('#'), Session().FieldCaptions.toUpper());
        // The position is counted from 0 and field numbers from 1: with captions
        // "Feld1#Kunde#Kunde" the text "kunde" matches at n = 1 and gives "FELD2". Of equal
        // captions the first one wins.
        for (int n = 0; n < captions.size(); ++n) {
            if (captions[n] == upperText)
                return QStringLiteral("FELD") + QString::number(n + 1);
        }
    }
    return Text;
}

// The same 16 stands in the loop of GetFieldDisplayName, in the Feld members of TAdresse and in
// the default captions; all of them have to agree.
int MaxExtraFields()
{
    return 16;
}

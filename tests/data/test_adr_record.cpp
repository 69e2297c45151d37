// The address record: field access by name, condition fields, captions of the extra fields.
#include "adr_session.h"
#include "test_adr_support.h"

#include <QSet>

using namespace adrtest;

namespace {

class AdrRecordTest : public DataTest {};

// A record whose every field holds its own id, so that a wrong mapping shows.
TAdresse filledRecord()
{
    TAdresse a;
    for (const QString &id : AdrFieldIds())
        SetAdrFieldValue(id, QStringLiteral("v-") + id, &a);
    return a;
}

} // namespace

TEST_F(AdrRecordTest, EveryFieldIdReachesItsOwnMemberInRecordOrder)
{
    ASSERT_EQ(AdrFieldIds().size(), 59u);
    EXPECT_EQ(AdrFieldIds().front(), QStringLiteral("NAME"));
    EXPECT_EQ(AdrFieldIds()[14], QStringLiteral("ANREDE"));
    EXPECT_EQ(AdrFieldIds().back(), QStringLiteral("TABELLE3"));

    const TAdresse a = filledRecord();
    QSet<QString> seen;
    for (size_t i = 0; i < AdrFieldIds().size(); ++i) {
        const QString &id = AdrFieldIds()[i];
        EXPECT_EQ(GetAdrFieldValue(id, &a), QStringLiteral("v-") + id);
        EXPECT_EQ(a.*AdrFieldMembers()[i], QStringLiteral("v-") + id) << id.toStdString();
        seen.insert(a.*AdrFieldMembers()[i]);
    }
    EXPECT_EQ(seen.size(), 59);
    // Spot checks of members whose names differ from their ids.
    EXPECT_EQ(a.Plz, QStringLiteral("v-PLZ"));
    EXPECT_EQ(a.AnredeText, QStringLiteral("v-ANREDE"));
    EXPECT_EQ(a.eMail2, QStringLiteral("v-EMAIL2"));
    EXPECT_EQ(a.DSGVOLoeschdatum, QStringLiteral("v-DSGVOLOESCHDATUM"));
    EXPECT_EQ(a.Deleted, 0);
    EXPECT_EQ(a.ID, 0);
}

TEST_F(AdrRecordTest, AliasesAndLetterCase)
{
    struct Case {
        const char16_t *name;
        QString TAdresse::*member;
    } cases[] = {
        {u"straße", &TAdresse::Strasse},    {u"STRASSE", &TAdresse::Strasse}, {u"Strasse", &TAdresse::Strasse},
        {u"Anrede", &TAdresse::AnredeText}, {u"anredetext", &TAdresse::AnredeText},
        {u"eMail", &TAdresse::eMail},       {u"plz", &TAdresse::Plz},         {u"Feld16", &TAdresse::Feld16},
        {u"dsgvoausschlussgrund", &TAdresse::DSGVOAusschlussgrund},
    };
    for (const Case &c : cases) {
        TAdresse a;
        const QString name = QString::fromUtf16(c.name);
        SetAdrFieldValue(name, QStringLiteral(" Wert "), &a);
        EXPECT_EQ(a.*c.member, QStringLiteral(" Wert ")) << name.toStdString();
        EXPECT_EQ(GetAdrFieldValue(name, &a), QStringLiteral(" Wert ")) << name.toStdString();
    }
}

TEST_F(AdrRecordTest, NamesThatAreNotAcceptedChangeNothing)
{
    const TAdresse before = filledRecord();
    for (const char16_t *n : {u"ID", u"Deleted", u"Markiert", u"InFilter", u" Name", u"Name ", u"", u"STRAẞE",
                              u"Feld17", u"Feld0", u"STRAßE "}) {
        TAdresse a = filledRecord();
        a.ID = 3;
        const QString name = QString::fromUtf16(n);
        EXPECT_EQ(GetAdrFieldValue(name, &a), QString()) << name.toStdString();
        SetAdrFieldValue(name, QStringLiteral("x"), &a);
        EXPECT_EQ(a.ID, 3);
        for (size_t i = 0; i < AdrFieldMembers().size(); ++i)
            EXPECT_EQ(a.*AdrFieldMembers()[i], before.*AdrFieldMembers()[i]) << name.toStdString();
    }
    EXPECT_EQ(GetAdrFieldValue(QStringLiteral("Name"), nullptr), QString());
}

TEST_F(AdrRecordTest, ConditionFields)
{
    TAdresse a;
    a.CreateTime = QStringLiteral("20240101120000");
    a.LastTime = QStringLiteral("20240202130000");
    a.PicturePath = QStringLiteral("/b/p.jpg");
    a.DocFiles = QStringLiteral("/d/x.pdf");
    a.Ort = QStringLiteral("Bonn");
    const struct {
        const char16_t *field;
        QString expected;
    } cases[] = {
        {u"[Erfaßt]", a.CreateTime},  {u"[erfaßt]", a.CreateTime},  {u"[Geändert]", a.LastTime},
        {u"[GEÄNDERT]", a.LastTime},  {u"[geÄndert]", a.LastTime},  {u"[GEäNDERT]", QString()},
        {u"[bild]", a.PicturePath},   {u"[Dokument]", a.DocFiles},  {u"ort", a.Ort},
        {u"[Ort]", QString()},        {u"CreateTime", a.CreateTime},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetConditionFieldValue(&a, QString::fromUtf16(c.field)), c.expected)
            << QString::fromUtf16(c.field).toStdString();
    EXPECT_EQ(IsSpecialFieldToken(&a, QStringLiteral("[BILD]")), a.PicturePath);
}

TEST_F(AdrRecordTest, DisplayNamesOfFields)
{
    Session().FieldCaptions = QStringLiteral("Kunde#feld2");
    EXPECT_EQ(GetFieldDisplayName(QStringLiteral("FELD1"), false), QStringLiteral("Kunde"));
    EXPECT_EQ(GetFieldDisplayName(QStringLiteral("FELD1"), true), QStringLiteral("FELD1 (Kunde )"));
    EXPECT_EQ(GetFieldDisplayName(QStringLiteral("Feld1"), true), QStringLiteral("Feld1 (Kunde )"));
    // A caption that only repeats the field name, and a field without caption, show the name.
    EXPECT_EQ(GetFieldDisplayName(QStringLiteral("FELD2"), true), QStringLiteral("FELD2"));
    EXPECT_EQ(GetFieldDisplayName(QStringLiteral("FELD3"), false), QStringLiteral("FELD3"));
    EXPECT_EQ(GetFieldDisplayName(QStringLiteral("FELD3"), true), QStringLiteral("FELD3"));
    EXPECT_EQ(GetFieldDisplayName(QStringLiteral("FELD17"), true), QStringLiteral("FELD17"));
    EXPECT_EQ(GetFieldDisplayName(QStringLiteral("createtime"), true), QStringLiteral("ERFASST"));
    EXPECT_EQ(GetFieldDisplayName(QStringLiteral("LastTime"), false), QStringLiteral("GEÄNDERT"));
    EXPECT_EQ(GetFieldDisplayName(QStringLiteral("PICTUREPATH"), false), QStringLiteral("BILDER"));
    EXPECT_EQ(GetFieldDisplayName(QStringLiteral("DocFiles"), false), QStringLiteral("DOKUMENTE"));
    EXPECT_EQ(GetFieldDisplayName(QStringLiteral("Ort"), true), QStringLiteral("Ort"));
}

TEST_F(AdrRecordTest, FieldIdsFromDisplayNames)
{
    Session().FieldCaptions = QStringLiteral("Kunde#Ort#Größe");
    EXPECT_EQ(FieldIdFromDisplayName(QStringLiteral("kunde")), QStringLiteral("FELD1"));
    EXPECT_EQ(FieldIdFromDisplayName(QStringLiteral("GRÖSSE")), QStringLiteral("FELD3"));
    // A standard field name wins over an extra-field caption of the same spelling.
    EXPECT_EQ(FieldIdFromDisplayName(QStringLiteral("Ort")), QStringLiteral("Ort"));
    EXPECT_EQ(FieldIdFromDisplayName(QStringLiteral("ort")), QStringLiteral("ort"));
    // The four fixed captions compare exactly.
    EXPECT_EQ(FieldIdFromDisplayName(QStringLiteral("ERFASST")), QStringLiteral("CREATETIME"));
    EXPECT_EQ(FieldIdFromDisplayName(QStringLiteral("Erfasst")), QStringLiteral("Erfasst"));
    EXPECT_EQ(FieldIdFromDisplayName(QStringLiteral("GEÄNDERT")), QStringLiteral("LASTTIME"));
    EXPECT_EQ(FieldIdFromDisplayName(QStringLiteral("BILDER")), QStringLiteral("PICTUREPATH"));
    EXPECT_EQ(FieldIdFromDisplayName(QStringLiteral("DOKUMENTE")), QStringLiteral("DOCFILES"));
    EXPECT_EQ(FieldIdFromDisplayName(QStringLiteral("Unbekannt")), QStringLiteral("Unbekannt"));
    // Round trip of a caption.
    EXPECT_EQ(FieldIdFromDisplayName(GetFieldDisplayName(QStringLiteral("FELD1"), false)), QStringLiteral("FELD1"));
    EXPECT_EQ(MaxExtraFields(), 16);
}

TEST_F(AdrRecordTest, EnumerationOrdinalsAreStable)
{
    // Print kinds and scopes are stored as plain integers.
    EXPECT_EQ(int(TelefonListeA4), 0);
    EXPECT_EQ(int(BirthdayList), 9);
    EXPECT_EQ(int(EttikettenUser), 13);
    EXPECT_EQ(int(PrintPic), 18);
    EXPECT_EQ(int(Alle), 2);
    EXPECT_EQ(int(Tabellen), 6);
    const TAdrpart parts{adTitel, adVorname, adName};
    EXPECT_EQ(parts.Word(), quint16((1u << 3) | (1u << 4) | (1u << 5)));
    EXPECT_TRUE(TAdrpart::FromWord(parts.Word()).Contains(adVorname));
    EXPECT_FALSE(parts.Contains(adName2));
}

// The address record: field access by name, condition fields, captions of the extra fields.
#include "adr_session.h"
#include "test_adr_support.h"

#include <QSet>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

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
        EXPECT_EQ(a.Value(int(i)), QStringLiteral("v-") + id) << id.toStdString();
        seen.insert(a.Value(int(i)));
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

// All values live in one buffer of the record: setting, copying and moving must keep every other
// field as it was, also across the size where the field starts no longer fit 16 bits.
TEST_F(AdrRecordTest, ValuesInOneBufferStayApartThroughChangesCopiesAndMoves)
{
    TAdresse a = filledRecord();
    const TAdresse original = a;
    struct Change {
        int field;
        QString value;
    } changes[] = {
        {0, QString()},                                   // first field emptied
        {AdrFieldCount - 1, QStringLiteral("ende")},      // last field
        {20, QString(70000, QLatin1Char('w'))},          // the whole text passes 65535 characters
        {21, QStringLiteral("ä\u0000b")},                // a null character inside a value
        {20, QStringLiteral("kurz")},                     // and back below
        {AdrFieldIndex(&TAdresse::Info), QString(1, QChar(0x0002))},
    };
    std::array<QString, AdrFieldCount> want;
    for (int i = 0; i < AdrFieldCount; ++i)
        want[size_t(i)] = original.Value(i);
    for (const Change &c : changes) {
        const TAdresse before = a;
        a.SetValue(c.field, c.value);
        want[size_t(c.field)] = c.value;
        for (int i = 0; i < AdrFieldCount; ++i)
            ASSERT_EQ(a.Value(i), want[size_t(i)]) << "field " << i << " after setting " << c.field;
        EXPECT_FALSE(before.SameValues(a)); // the copy made before is untouched
    }
    EXPECT_TRUE(original.SameValues(filledRecord()));

    // A value handed out stays when the record changes or goes away.
    auto *b = new TAdresse(a);
    const QString name2 = b->Name2;
    b->Name2 = QStringLiteral("neu");
    delete b;
    EXPECT_EQ(name2, want[1]);

    // Assigning one field of the record to another, and a field's own text to itself.
    a.Name3 = a.Name2;
    a.Vorname = a.Feld1.view();
    a.Ort = a.Ort.view().mid(1);
    EXPECT_EQ(a.Name3, want[1]);
    EXPECT_EQ(a.Vorname, QStringLiteral("v-FELD1"));
    EXPECT_EQ(a.Ort, QStringLiteral("-ORT"));

    TAdresse moved(std::move(a));
    EXPECT_EQ(moved.Value(20), QStringLiteral("kurz"));
    EXPECT_TRUE(a.SameValues(TAdresse())); // NOLINT(bugprone-use-after-move): moved-from is empty
}

TEST_F(AdrRecordTest, AliasesAndLetterCase)
{
    struct Case {
        const char16_t *name;
        int field;
    } cases[] = {
        {u"straße", AdrFieldIndex(&TAdresse::Strasse)},
        {u"STRASSE", AdrFieldIndex(&TAdresse::Strasse)},
        {u"Strasse", AdrFieldIndex(&TAdresse::Strasse)},
        {u"Anrede", AdrFieldIndex(&TAdresse::AnredeText)},
        {u"anredetext", AdrFieldIndex(&TAdresse::AnredeText)},
        {u"eMail", AdrFieldIndex(&TAdresse::eMail)},
        {u"plz", AdrFieldIndex(&TAdresse::Plz)},
        {u"Feld16", AdrFieldIndex(&TAdresse::Feld16)},
        {u"dsgvoausschlussgrund", AdrFieldIndex(&TAdresse::DSGVOAusschlussgrund)},
    };
    for (const Case &c : cases) {
        TAdresse a;
        const QString name = QString::fromUtf16(c.name);
        SetAdrFieldValue(name, QStringLiteral(" Wert "), &a);
        EXPECT_EQ(a.Value(c.field), QStringLiteral(" Wert ")) << name.toStdString();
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
        EXPECT_TRUE(a.SameValues(before)) << name.toStdString();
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

// A reader on another thread holds the data still: a change of a record's values, of a record
// given up and of the list waits until the hold is released, and the hold waits for a change
// that is under way.
TEST_F(AdrRecordTest, AHoldKeepsValuesAndTheListStillUntilReleased)
{
    TAdrList list;
    auto *a = new TAdresse;
    a->Name = QStringLiteral("Vorher");
    list.Add(a);

    std::atomic<int> step{0};
    ASSERT_TRUE(HoldAdrListChanges(1000));
    std::thread writer([&] {
        a->Name = QStringLiteral("Nachher"); // waits while held
        step = 1;
        list.Add(new TAdresse);
        step = 2;
    });
    // A short injected interval: the writer has had its turn and waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(step.load(), 0);
    EXPECT_EQ(a->Name, QStringLiteral("Vorher"));
    EXPECT_EQ(list.Count(), 1);
    // The holding thread makes and frees records of its own meanwhile without waiting on itself.
    { TAdresse own(*a); own.Name = QStringLiteral("Eigene"); }
    ReleaseAdrListHold();
    writer.join();
    EXPECT_EQ(step.load(), 2);
    EXPECT_EQ(a->Name, QStringLiteral("Nachher"));
    EXPECT_EQ(list.Count(), 2);

    // A change under way: the hold waits for its end, or tells that it did not end in time.
    std::atomic<bool> inside{false}, leave{false};
    std::thread slow([&] {
        const TAdrDataChange change;
        inside = true;
        while (!leave)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!inside)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(HoldAdrListChanges(30));
    leave = true;
    EXPECT_TRUE(HoldAdrListChanges(10000));
    ReleaseAdrListHold();
    slow.join();
}

// vCards: the card written for an address (golden file), cards of phones and address books of
// versions 2.1, 3.0 and 4.0 read into address fields, the own export read back, and the syntax
// rules (folding, quoted-printable, escapes, damaged files).
#include "test_adr_support.h"
#include "adr_vcard.h"
#include "test_support.h"
#include "tw_codepage.h"

#include <QFile>

namespace {

const QChar Br(0x0002);

QByteArray readFixture(const QString &Name)
{
    QFile f(qlmtest::dataFile(QStringLiteral("vcard/") + Name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Name.toStdString();
    return f.readAll();
}

TAdresse fullAddress()
{
    TAdresse a;
    a.Name = QStringLiteral("Müller; Söhne");
    a.Vorname = QStringLiteral("Jürgen");
    a.AnredeKopf = QStringLiteral("Herr");
    a.Titel = QStringLiteral("Dr.");
    a.Internet = QStringLiteral("https://mueller.example");
    a.eMail = QStringLiteral("j@mueller.example");
    a.eMail2 = QStringLiteral("info@mueller.example");
    a.Telefon1 = QStringLiteral(" +49 (221) 12-34/5 Büro ");
    a.Telefon2 = QStringLiteral("0221 999");
    a.Fax = QStringLiteral("0221 998");
    a.Fax2 = QStringLiteral("0221 997");
    a.Handy = QStringLiteral("0171 1");
    a.Handy2 = QStringLiteral("0171 2");
    a.Kategorie = QStringLiteral("Kunden + Privat");
    a.Strasse = QStringLiteral("Hauptstraße 1; Hof");
    a.Ort = QStringLiteral("Köln");
    a.Plz = QStringLiteral("50667");
    a.Staat = QStringLiteral("Deutschland");
    a.Info = QStringLiteral("Erste Zeile") + Br + QStringLiteral("a=b, café € 100%");
    a.Geboren = QStringLiteral("15.03.1985");
    return a;
}

QStringList cardLines(const TAdresse &A)
{
    QStringList lines;
    AdrToVCard(lines, &A);
    return lines;
}

TAdresse readOne(const QByteArray &Bytes, TVCardTarget Target = TVCardTarget::FileImport)
{
    const QList<TVCard> cards = ParseVCards(Bytes);
    EXPECT_EQ(cards.size(), 1);
    TAdresse a;
    if (!cards.isEmpty())
        VCardToAdr(cards.first(), Target, &a, QStringLiteral("Import"), QStringLiteral("20260101120000"));
    return a;
}

} // namespace

class VCardTest : public adrtest::DataTest {};

TEST_F(VCardTest, ExportMatchesGoldenFile)
{
    TAdresse empty;
    empty.Name = QStringLiteral("Leer");
    QStringList lines = cardLines(fullAddress());
    AdrToVCard(lines, &empty);
    const QByteArray bytes = VCardFileBytes(lines);
    if (qEnvironmentVariableIsSet("QLM_WRITE_GOLDEN")) {
        QFile f(qlmtest::dataFile(QStringLiteral("vcard/export_golden.vcf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QByteArray golden = readFixture(QStringLiteral("export_golden.vcf"));
    const QStringList got = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    const QStringList want = QString::fromLatin1(golden).split(QStringLiteral("\r\n"));
    for (int i = 0; i < std::max(got.size(), want.size()); ++i)
        EXPECT_EQ(got.value(i), want.value(i)) << "line " << i + 1;
    EXPECT_EQ(bytes, golden);
}

TEST_F(VCardTest, CleanPhoneNumber)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral(" +49 (221) 12-34/5 Büro "), QStringLiteral("0049 221 12345")},
        {QStringLiteral("0221 / 99 88 - 7"), QStringLiteral("0221  99 88  7")},
        {QStringLiteral("Tel. 123ÄÖÜß"), QStringLiteral(". 123")},
        {QString(), QString()},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(CleanPhoneNumber(in), out) << in.toStdString();
}

TEST_F(VCardTest, OwnExportReadsBackWithItsValues)
{
    const TAdresse a = fullAddress();
    const TAdresse b = readOne(VCardFileBytes(cardLines(a)));
    EXPECT_EQ(b.Name, a.Name);
    EXPECT_EQ(b.Vorname, a.Vorname);
    EXPECT_EQ(b.AnredeKopf, a.AnredeKopf);
    EXPECT_EQ(b.Strasse, a.Strasse);
    EXPECT_EQ(b.Ort, a.Ort);
    EXPECT_EQ(b.Plz, a.Plz);
    EXPECT_EQ(b.Staat, a.Staat);
    EXPECT_EQ(b.Land, QStringLiteral("D"));
    EXPECT_EQ(b.Internet, a.Internet);
    EXPECT_EQ(b.eMail, a.eMail);
    EXPECT_EQ(b.eMail2, a.eMail2);
    EXPECT_EQ(b.Telefon1, CleanPhoneNumber(a.Telefon1));
    EXPECT_EQ(b.Telefon2, a.Telefon2);
    EXPECT_EQ(b.Fax, a.Fax);
    EXPECT_EQ(b.Fax2, a.Fax2);
    EXPECT_EQ(b.Handy, a.Handy);
    EXPECT_EQ(b.Handy2, a.Handy2);
    EXPECT_EQ(b.Kategorie, a.Kategorie);
    EXPECT_EQ(b.Geboren, a.Geboren);
    // "€" has a form in code page 1252, so the whole text comes back.
    EXPECT_EQ(b.Info, a.Info);
    EXPECT_TRUE(b.Markiert);
    EXPECT_EQ(b.CreateTime, QStringLiteral("20260101120000"));
    EXPECT_EQ(b.LastTime, b.CreateTime);
}

TEST_F(VCardTest, CardsOfPhonesAndAddressBooks)
{
    struct Expect {
        const char *field;
        QString value;
    };
    struct Case {
        const char *file;
        std::vector<Expect> fields;
    };
    const std::vector<Case> cases = {
        {"phone21.vcf",
         {{"Name", QStringLiteral("Müller")},
          {"Vorname", QStringLiteral("Jérôme")},
          {"Titel", QStringLiteral("Dr.")},
          {"AnredeKopf", QString()},
          {"Telefon1", QStringLiteral("+49 (221) 12-34")},
          {"Telefon2", QStringLiteral("0221 999")},
          {"Handy", QStringLiteral("0171 555")},
          {"Fax2", QStringLiteral("0221 998")},
          {"eMail", QStringLiteral("jm@example.org")},
          {"eMail2", QStringLiteral("j.m@example.net")},
          {"Strasse", QStringLiteral("Hauptstraße 1")},
          {"Ort", QStringLiteral("Köln")},
          {"PLZ", QStringLiteral("50667")},
          {"Land", QStringLiteral("D")},
          {"Geboren", QStringLiteral("15.03.1985")},
          {"Kategorie", QStringLiteral("Import")},
          {"Info", QStringLiteral("Erste Zeile") + Br + QStringLiteral("Zweite Zeile mit sanftem Umbruch")}}},
        {"apple30.vcf",
         {{"Name", QStringLiteral("Hansen")},
          {"Vorname", QStringLiteral("Lotte")},
          {"AnredeKopf", QStringLiteral("Frau")},
          {"Name2", QStringLiteral("Werft Nord GmbH Einkauf")},
          {"Name3", QStringLiteral("Einkauf")},
          {"Zusatz", QStringLiteral("Leiterin")},
          {"Telefon1", QStringLiteral("040 456")},
          {"Telefon2", QStringLiteral("040 123")},
          {"Handy", QStringLiteral("0160 789")},
          {"eMail", QStringLiteral("lotte@werft.example")},
          {"Strasse", QStringLiteral("Hafenweg 2, Hinterhaus")},
          {"PLZ", QStringLiteral("20459")},
          {"Kategorie", QStringLiteral("Kunden+Werften")},
          {"Internet", QStringLiteral("https://werft.example")},
          {"Geboren", QStringLiteral("15.03.1985")},
          {"Info", QStringLiteral("http://bilder.example/lotte.jpg") + Br + QStringLiteral("Zeile eins") + Br +
                       QStringLiteral("Zeile zwei, mit Komma; und Semikolon")}}},
        {"v40.vcf",
         {{"Name", QStringLiteral("Berg")},
          {"Titel", QStringLiteral("Prof. Dr.")},
          {"Telefon2", QStringLiteral("+49-30-1234")},
          {"Handy", QStringLiteral("+49-170-1")},
          {"Fax2", QStringLiteral("+49-30-9")},
          {"Geboren", QString()},
          {"Info", QString()},
          {"Staat", QStringLiteral("Schweiz")},
          {"Land", QStringLiteral("CH")}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.file);
        const TAdresse a = readOne(readFixture(QString::fromLatin1(k.file)));
        for (const Expect &e : k.fields)
            EXPECT_EQ(GetAdrFieldValue(QString::fromLatin1(e.field), &a), e.value) << e.field;
    }
}

TEST_F(VCardTest, NewAddressPathKeepsLineFeedsAndOwnCategories)
{
    const TAdresse a = readOne(readFixture(QStringLiteral("apple30.vcf")), TVCardTarget::NewAddress);
    EXPECT_EQ(a.Info, QStringLiteral("http://bilder.example/lotte.jpg\nZeile eins\nZeile zwei, mit Komma; und Semikolon"));
    EXPECT_FALSE(a.Markiert);
    EXPECT_TRUE(a.CreateTime.isEmpty());
    const TAdresse b = readOne(readFixture(QStringLiteral("v40.vcf")), TVCardTarget::NewAddress);
    EXPECT_TRUE(b.Kategorie.isEmpty()); // the import's category is for file imports only
}

TEST_F(VCardTest, DamagedAndForeignFiles)
{
    // No card at all.
    EXPECT_TRUE(ParseVCards("Name;Vorname\r\nMeier;Ute\r\n").isEmpty());
    EXPECT_TRUE(ParseVCards(QByteArray("\x00\xff\xfe garbage", 12)).isEmpty());
    // A card without its end stops at the end of the file; two cards in a row both count.
    const QList<TVCard> open = ParseVCards("BEGIN:VCARD\nN:Eins\nBEGIN:VCARD\nN:Zwei\nEND:VCARD\nBEGIN:VCARD\nN:Drei");
    ASSERT_EQ(open.size(), 3);
    EXPECT_EQ(open.at(2).Find(QStringLiteral("N"))->Components().first(), QStringLiteral("Drei"));
    // Lines that are no property are skipped; a 1252 file with umlauts is read as 1252.
    const TAdresse a = readOne(UnicodeToAnsi(QStringLiteral("begin:vcard\r\nkein Doppelpunkt\r\nN:Größe;Jörg\r\nend:vcard\r\n")));
    EXPECT_EQ(a.Name, QStringLiteral("Größe"));
    EXPECT_EQ(a.Vorname, QStringLiteral("Jörg"));
    // Control characters in one-line values become blanks.
    const TAdresse b = readOne("BEGIN:VCARD\nN:A\x01" "B;C\nEND:VCARD\n");
    EXPECT_EQ(b.Name, QStringLiteral("A B"));
}

TEST_F(VCardTest, WebPageWarning)
{
    EXPECT_TRUE(LooksLikeWebPage("<html><script LANGUAGE=\"JavaScript\">"));
    EXPECT_TRUE(LooksLikeWebPage("<img SRC=\"http://x/y.png\">"));
    EXPECT_FALSE(LooksLikeWebPage(readFixture(QStringLiteral("apple30.vcf"))));
}

TEST_F(VCardTest, QuotedPrintableBytesRoundTrip)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    all += "   ";
    const QByteArray enc = EncodeQuotedPrintableBytes(all);
    for (const QByteArray &line : enc.split('\n'))
        EXPECT_LE(line.size(), 77);
    EXPECT_EQ(DecodeQuotedPrintableBytes(enc), all);
    EXPECT_EQ(DecodeQuotedPrintableBytes("a=3Db=\r\nc=ZZ"), QByteArray("a=bc=ZZ"));
}

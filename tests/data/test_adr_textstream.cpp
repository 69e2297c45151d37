// The address text stream: its exact layout (golden files), round trips in every format and
// encoding, and the reader's section rules.
#include "test_adr_support.h"

#include "adr_session.h"
#include "adr_textstream.h"
#include "test_support.h"
#include "tw_msgdlg.h"
#include "tw_tools.h"
#include "tw_version.h"
#include "tw_collate.h"

#include <QFile>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace adrtest;

namespace {

const QChar S(0x0001);

class TextStreamTest : public DataTest {};

const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600, outside the basic plane

// The open file of the golden files: three addresses (one deleted), all six sections.
void fillSmallFile()
{
    auto *a = NewAdr(1, QStringLiteral("Müller"), QStringLiteral("Jörg"), QStringLiteral("Köln"), QStringLiteral("50667"));
    a->Strasse = QStringLiteral("Domstraße 1");
    a->Kategorie = QStringLiteral("Privat+Kunden");
    a->Info = QStringLiteral("Zeile 1\x02Zeile 2");
    a->CreateTime = QStringLiteral("20240115103000");
    a->DSGVORelevant = QStringLiteral("Ja");
    a->Tabelle1 = QStringLiteral("a\x03" "b\x02" "c\x03" "d");
    Session().AdrList.Add(a);
    auto *gone = NewAdr(2, QStringLiteral("Gelöscht"));
    gone->Deleted = 2;
    Session().AdrList.Add(gone);
    auto *b = NewAdr(7, QStringLiteral(" Schmidt "), QString(), QStringLiteral("Berlin"), QStringLiteral("10115"));
    b->eMail = QStringLiteral("a=b;c#d@example.org");
    Session().AdrList.Add(b);
    Session().VerwList.Add(QStringLiteral("counter=12"));
    Session().FieldCaptions = QStringLiteral("Kunde#Branche");
    Session().FilterList.Add(QStringLiteral("Kölner|Ort|=|Köln"));
    Session().TableDefList.Add(QStringLiteral("Tabelle1") + S + QStringLiteral("Feld1\x02" "Feld2"));
    Session().TableDefList.Add(QStringLiteral("Tabelle2") + S);
    Session().TableDefList.Add(QStringLiteral("Tabelle3") + S);
    BuildViewListOf();
}

TAdrTextWriteParams params(const QString &format, const QByteArray &password = QByteArray(),
                           const QString &scope = QStringLiteral("all"))
{
    TAdrTextWriteParams p;
    p.Scope = scope;
    p.FormatVersion = format;
    p.Password = password;
    p.Categories = {QStringLiteral("Privat"), QStringLiteral("Kunden"), QStringLiteral("*.* Alle")};
    return p;
}

// Compares bytes line by line and names the first difference readably.
void expectSameLines(const QByteArray &actual, const QByteArray &expected)
{
    const QList<QByteArray> a = actual.split('\n');
    const QList<QByteArray> e = expected.split('\n');
    for (qsizetype i = 0; i < std::min(a.size(), e.size()); ++i)
        ASSERT_EQ(a[i].toHex(' ').toStdString(), e[i].toHex(' ').toStdString())
            << "line " << i + 1 << ": \"" << QString::fromUtf8(a[i]).replace(S, QLatin1Char('|')).toStdString()
            << "\" expected \"" << QString::fromUtf8(e[i]).replace(S, QLatin1Char('|')).toStdString() << "\"";
    EXPECT_EQ(a.size(), e.size());
}

QByteArray fixture(const QString &name)
{
    QFile f(qlmtest::dataFile(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

// A record that holds everything values may hold.
void fillRichRecord(TAdresse *a)
{
    const QString big = QString(65536, QLatin1Char('x'));
    for (int i = 0; i < AdrFieldCount; ++i)
        a->SetValue(i, QStringLiteral("Ä%1ß#=;+\x02 ").arg(i) + emoji + QStringLiteral(" ~ö€"));
    a->Name = QStringLiteral("  führende und folgende Blanks  ");
    a->Info = big;
    a->Kategorie = QStringLiteral("Privat + Kunden");
    a->Vorname = QString();
}

} // namespace

TEST_F(TextStreamTest, GoldenFileWithoutPassword)
{
    fillSmallFile();
    int count = -1;
    const QString text = MakeAdrText(params(QStringLiteral("100")), &count);
    EXPECT_EQ(count, 2);
    expectSameLines(EncodeAdrText(text), fixture(QStringLiteral("adrtext_100.txt")));
}

TEST_F(TextStreamTest, GoldenFileOfOldFormatWithPassword)
{
    fillSmallFile();
    const QString text = MakeAdrText(params(QStringLiteral("60"), QByteArray("Geheim")));
    expectSameLines(EncodeAdrText(text), fixture(QStringLiteral("adrtext_60_password.txt")));
}

TEST_F(TextStreamTest, LayoutOfEveryFormat)
{
    fillSmallFile();
    const struct {
        const char *format;
        int fields;
    } formats[] = {{"100", 60}, {"90", 57}, {"60", 51}};
    for (const auto &f : formats) {
        const QString text = MakeAdrText(params(QString::fromLatin1(f.format)));
        const QList<QStringView> lines = SplitAdrTextLines(text);
        ASSERT_GE(lines.size(), 12);
        EXPECT_TRUE(text.endsWith(QLatin1Char('\n')));
        EXPECT_EQ(lines[0].toString(), QStringLiteral("@tw-VER@") + S + QStringLiteral("QLM21") + S + QStringLiteral("100") +
                                           S + QString::fromLatin1(f.format) + S + QStringLiteral("Win32") + S +
                                           QStringLiteral("2") + S);
        EXPECT_EQ(CountSepFields(S, lines[1]), f.fields);
        const QStringList headers = {QStringLiteral("-@Mode:Kategorien"), QStringLiteral("-@Mode:Verwaltung"),
                                     QStringLiteral("-@Mode:Feldnamen"), QStringLiteral("-@Mode:Filterliste"),
                                     QStringLiteral("-@Mode:Tabellen"), QStringLiteral("-@Mode:Datensatz")};
        qsizetype at = 1;
        for (const QString &h : headers) {
            const qsizetype found = std::find(lines.begin() + at, lines.end(), QStringView(h)) - lines.begin();
            ASSERT_LT(found, lines.size()) << h.toStdString();
            at = found;
        }
        ASSERT_EQ(lines.size(), at + 3);
        // Every record line has as many fields as the name line, empty trailing values included.
        EXPECT_EQ(lines[at + 1].count(S) + 1, f.fields);
        EXPECT_EQ(lines[at + 2].count(S) + 1, f.fields);
        EXPECT_TRUE(lines[at + 2].startsWith(QStringLiteral("7") + S + QStringLiteral(" Schmidt ") + S));
    }
}

TEST_F(TextStreamTest, EmptySectionsAndEmptySelection)
{
    Session().FieldCaptions.clear();
    Session().ViewList.Clear();
    Session().AdrList.Add(NewAdr(1, QStringLiteral("nicht gezeigt")));
    int count = -1;
    TAdrTextWriteParams p = params(QStringLiteral("100"), QByteArray(), QStringLiteral("auswahl"));
    p.Categories.clear();
    const QString text = MakeAdrText(p, &count);
    EXPECT_EQ(count, 0);
    const QStringList lines = text.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.mid(2), (QStringList{QStringLiteral("-@Mode:Kategorien"), QStringLiteral("-@Mode:Verwaltung"),
                                         QStringLiteral("-@Mode:Feldnamen"), QString(),
                                         QStringLiteral("-@Mode:Filterliste"), QStringLiteral("-@Mode:Tabellen"),
                                         QStringLiteral("-@Mode:Datensatz"), QString()}));
    EXPECT_EQ(GetSepField(S, lines[0], 6), QStringLiteral("0"));
}

TEST_F(TextStreamTest, SelectionIsWrittenInShownOrderAndCountedAsWritten)
{
    fillSmallFile();
    Session().ViewList.AddObject(QStringLiteral("Gelöscht##"), 1); // a deleted address that is still shown
    Session().ViewList.AddObject(QStringLiteral("Leer##"), -1);     // a row that points at no address
    ASSERT_EQ(Session().ViewList.Count(), 4);
    int count = -1;
    const QString text = MakeAdrText(params(QStringLiteral("100"), QByteArray(), QStringLiteral("auswahl")), &count);
    EXPECT_EQ(count, 2);
    const QList<QStringView> lines = SplitAdrTextLines(text);
    EXPECT_EQ(GetSepField(S, lines[0], 6), QStringLiteral("2"));
    EXPECT_EQ(lines.size(), 19);
    // The records follow the rows of ViewList.
    for (int row = 0, line = 17; row < Session().ViewList.Count(); ++row) {
        if (Session().ViewList.Objects(row) < 0)
            continue;
        const TAdresse *a = Session().AdrList[Session().ViewList.Objects(row)];
        if (a->Deleted)
            continue;
        EXPECT_TRUE(lines[line++].startsWith(QString::number(a->ID) + S));
    }
}

TEST_F(TextStreamTest, RoundTripKeepsEveryFieldInEveryFormat)
{
    const struct {
        const char *format;
        int values;
    } formats[] = {{"100", 59}, {"90", 56}, {"60", 50}};
    for (const auto &f : formats) {
        for (const QByteArray &password : {QByteArray(), QByteArray("Geheim"), QByteArray("\xe4\xf6\xfc\x80 xyz", 8)}) {
            for (bool utf16 : {false, true}) {
                SCOPED_TRACE(std::string(f.format) + " password=" + password.toHex().toStdString() +
                             (utf16 ? " UTF-16" : " UTF-8"));
                ResetOpenFile();
                auto *a = new TAdresse;
                a->ID = 3;
                fillRichRecord(a);
                Session().AdrList.Add(a);
                auto *b = NewAdr(0, QString()); // an empty record with ID 0
                Session().AdrList.Add(b);
                Session().VerwList.Add(QStringLiteral("Feldlistenvorgaben=a;b"));
                Session().FieldCaptions = QStringLiteral("Kundennummer#Größe");
                Session().FilterList.Add(QStringLiteral("F|Name|=|<heute>"));
                Session().TableDefList.Add(QStringLiteral("Positionen") + S + QStringLiteral("Menge\x02Preis"));

                QString expected[2][AdrFieldCount];
                for (int r = 0; r < 2; ++r)
                    for (int i = 0; i < AdrFieldCount; ++i)
                        expected[r][i] = i < f.values ? Session().AdrList[r]->Value(i) : QString();

                const QByteArray bytes =
                    EncodeAdrText(MakeAdrText(params(QString::fromLatin1(f.format), password)), utf16);
                EXPECT_EQ(bytes.left(2), utf16 ? QByteArray("\xff\xfe") : QByteArray("\xef\xbb"));

                ResetOpenFile();
                Session().FieldCaptions.clear();
                TAdrTextBody body;
                ASSERT_TRUE(ReadAdrText(DecodeAdrText(bytes), body));
                EXPECT_EQ(Session().FileInfo.Password, password);
                EXPECT_EQ(Session().VerRecordCount, 2);
                EXPECT_EQ(body.RecordCount, 2);
                EXPECT_TRUE(body.CategoriesSeen);
                EXPECT_EQ(body.Categories, params(QStringLiteral("100")).Categories);
                EXPECT_EQ(Session().VerwList.ToStringList(), QStringList{QStringLiteral("Feldlistenvorgaben=a;b")});
                EXPECT_EQ(Session().FieldCaptions, QStringLiteral("Kundennummer#Größe"));
                EXPECT_EQ(Session().FilterList.ToStringList(), QStringList{QStringLiteral("F|Name|=|<heute>")});
                EXPECT_EQ(Session().TableDefList.ToStringList(),
                          QStringList{QStringLiteral("Positionen") + S + QStringLiteral("Menge\x02Preis")});
                ASSERT_EQ(Session().AdrList.Count(), 2);
                EXPECT_EQ(Session().AdrList[0]->ID, 3);
                EXPECT_EQ(Session().AdrList[1]->ID, 0);
                EXPECT_EQ(Session().HighestAdrID, 3);
                for (int r = 0; r < 2; ++r)
                    for (int i = 0; i < AdrFieldCount; ++i)
                        ASSERT_EQ(Session().AdrList[r]->Value(i), expected[r][i])
                            << "record " << r << " field " << AdrFieldIds()[size_t(i)].toStdString();
                EXPECT_EQ(Session().ViewList.Count(), 2);
                EXPECT_TRUE(Session().ViewList.Sorted());
            }
        }
    }
}

TEST_F(TextStreamTest, SeparatorsAndLineEndsInsideValuesNeverSplitARecord)
{
    auto *a = NewAdr(1, QStringLiteral("A") + S + QStringLiteral("B"));
    a->Info = QStringLiteral("eins\r\nzwei\ndrei\rvier");
    Session().AdrList.Add(a);
    Session().AdrList.Add(NewAdr(2, QStringLiteral("Zweite")));
    for (const QByteArray &password : {QByteArray(), QByteArray("pw")}) {
        const QByteArray bytes = EncodeAdrText(MakeAdrText(params(QStringLiteral("100"), password)));
        ResetOpenFile();
        TAdrTextBody body;
        ASSERT_TRUE(ReadAdrText(DecodeAdrText(bytes), body));
        ASSERT_EQ(Session().AdrList.Count(), 2);
        EXPECT_EQ(Session().AdrList[0]->Name, QStringLiteral("A B"));
        EXPECT_EQ(Session().AdrList[0]->Info, QStringLiteral("eins\x02zwei\x02" "drei\x02vier"));
        EXPECT_EQ(Session().AdrList[1]->Name, QStringLiteral("Zweite"));
        // Put the originals back for the second pass.
        Session().AdrList[0]->Name = QStringLiteral("A") + S + QStringLiteral("B");
        Session().AdrList[0]->Info = QStringLiteral("eins\r\nzwei\ndrei\rvier");
    }
}

TEST_F(TextStreamTest, ReaderSectionRules)
{
    const QString head = QStringLiteral("@tw-VER@") + S + QStringLiteral("QLM21") + S + QStringLiteral("100") + S;
    // Two caption headers in a row are both headers; a header after the records is a record.
    const QString text = head + QStringLiteral("100") + S + QStringLiteral("Win32") + S + QStringLiteral("2") + S +
                         QStringLiteral("\nID") + S + QStringLiteral("Name\n-@Mode:Feldnamen\n-@Mode:Feldnamen\n") +
                         QStringLiteral("Eins#Zwei\n-@Mode:Datensatz\n5") + S + QStringLiteral("Erste\n-@Mode:Kategorien\r\n");
    ScopedMsgResponder responder;
    TAdrTextBody body;
    ASSERT_TRUE(ReadAdrText(text, body));
    EXPECT_EQ(Session().FieldCaptions, QStringLiteral("Eins#Zwei"));
    EXPECT_FALSE(body.CategoriesSeen);
    ASSERT_EQ(Session().AdrList.Count(), 2);
    EXPECT_EQ(Session().AdrList[0]->Name, QStringLiteral("Erste"));
    EXPECT_EQ(Session().AdrList[1]->ID, 0); // "-@Mode:Kategorien" is no record number: returned
    ASSERT_EQ(body.InvalidLines.size(), 1);
    EXPECT_TRUE(body.InvalidLines[0].startsWith(QStringLiteral("-@Mode:Kategorien")));
    EXPECT_TRUE(responder.Calls().empty());
    EXPECT_EQ(Session().FileInfo.NetUse, QByteArray());

    // Format 44 and older have no section headers: record lines from the third line on; 44 itself
    // is no format whose records are read.
    ResetOpenFile();
    const QString old = head + QStringLiteral("44") + S + QStringLiteral("Win32") + S + QStringLiteral("1\nID") + S +
                        QStringLiteral("Name\n9") + S + QStringLiteral("Alt\n");
    ASSERT_TRUE(ReadAdrText(old, body));
    EXPECT_EQ(Session().AdrList.Count(), 0);
    // Format 45 has headers: a line before any header belongs to no section.
    ResetOpenFile();
    ASSERT_TRUE(ReadAdrText(QString(old).replace(QStringLiteral("44"), QStringLiteral("45")), body));
    EXPECT_EQ(Session().AdrList.Count(), 0);
    ResetOpenFile();
    const QString v2 = head + QStringLiteral("2") + S + QStringLiteral("Win32") + S + QStringLiteral("1\nID") + S +
                       QStringLiteral("Info\n9") + S + QStringLiteral("a##b\n");
    ASSERT_TRUE(ReadAdrText(v2, body));
    ASSERT_EQ(Session().AdrList.Count(), 1);
    EXPECT_EQ(Session().AdrList[0]->ID, 9);
    EXPECT_EQ(Session().AdrList[0]->Info, QStringLiteral("a##b"));

    // Lines without a number get numbers above every number of the stream, never a later one's.
    ResetOpenFile();
    const QString unnumbered = head + QStringLiteral("100") + S + QStringLiteral("Win32") + S + QStringLiteral("4\nID") + S +
                               QStringLiteral("Name\n-@Mode:Datensatz\n5") + S + QStringLiteral("A\n") + S +
                               QStringLiteral("B\n6") + S + QStringLiteral("C\n") + S + QStringLiteral("D\n");
    ASSERT_TRUE(ReadAdrText(unnumbered, body));
    ASSERT_EQ(Session().AdrList.Count(), 4);
    EXPECT_EQ(Session().AdrList[0]->ID, 5);
    EXPECT_EQ(Session().AdrList[1]->ID, 7);
    EXPECT_EQ(Session().AdrList[2]->ID, 6);
    EXPECT_EQ(Session().AdrList[3]->ID, 8);
    EXPECT_EQ(Session().HighestAdrID, 8);
    EXPECT_EQ(Session().AdrList.IndexOfID(7), 1);

    // No version record: nothing is changed.
    ResetOpenFile();
    Session().AdrList.Add(NewAdr(1, QStringLiteral("bleibt")));
    EXPECT_FALSE(ReadAdrText(QStringLiteral("ID") + S + QStringLiteral("Name\n1") + S + QStringLiteral("x\n"), body));
    EXPECT_EQ(Session().AdrList.Count(), 1);
}

// Record numbers at the top of the range: a line without a number after 2147483647 takes the
// lowest free number instead of running past the range (UBSan would stop on the overflow).
TEST_F(TextStreamTest, UnnumberedLinesAfterTheHighestNumberTakeFreeNumbers)
{
    const QString head = QStringLiteral("@tw-VER@") + S + QStringLiteral("QLM21") + S + QStringLiteral("100") + S +
                         QStringLiteral("100") + S + QStringLiteral("Win32") + S + QStringLiteral("4\nID") + S +
                         QStringLiteral("Name\n-@Mode:Datensatz\n");
    const QString text = head + QStringLiteral("1") + S + QStringLiteral("A\n2147483647") + S + QStringLiteral("B\n") + S +
                         QStringLiteral("C\n3") + S + QStringLiteral("D\n") + S + QStringLiteral("E\n");
    TAdrTextBody body;
    ASSERT_TRUE(ReadAdrText(text, body));
    ASSERT_EQ(Session().AdrList.Count(), 5);
    EXPECT_EQ(Session().AdrList[1]->ID, 2147483647);
    EXPECT_EQ(Session().AdrList[2]->ID, 2); // the lowest numbers no line carries, in line order
    EXPECT_EQ(Session().AdrList[4]->ID, 4);
    EXPECT_EQ(Session().HighestAdrID, 2147483647);
    // A new address of the open file is numbered the same way.
    EXPECT_EQ(TakeNextAdrID(), 5);
    EXPECT_EQ(Session().HighestAdrID, 2147483647);
}

TEST_F(TextStreamTest, DecodingByByteOrderMark)
{
    const QString text = QStringLiteral("Zeile ö ") + emoji;
    EXPECT_EQ(DecodeAdrText(EncodeAdrText(text)), text);
    EXPECT_EQ(DecodeAdrText(EncodeAdrText(text, true)), text);
    EXPECT_EQ(DecodeAdrText(text.toUtf8()), text);
    QByteArray be("\xfe\xff", 2);
    for (QChar c : text)
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    EXPECT_EQ(DecodeAdrText(be), text);
    const QByteArray le = EncodeAdrText(QStringLiteral("A\n"), true);
    EXPECT_EQ(le, QByteArray("\xff\xfe" "A\0\n\0", 6));
    EXPECT_EQ(SplitAdrTextLines(u"a\r\nb\rc\n\nd"), (QList<QStringView>{u"a", u"b", u"c", u"", u"d"}));
    EXPECT_EQ(SplitAdrTextLines(u"a\n").size(), 1);
    EXPECT_EQ(AdrRecordVersionOf(2), 40);
    EXPECT_EQ(AdrRecordVersionOf(1), 30);
    EXPECT_EQ(AdrRecordVersionOf(95), 0);
}

// A stored stream is read line by line straight from its bytes when that gives exactly the text
// that decoding it as a whole gives; any doubtful stream is left to the whole decoding.
TEST_F(TextStreamTest, LinesFromBytesAreTheLinesOfTheDecodedText)
{
    const QByteArray bom("\xEF\xBB\xBF");
    const struct {
        QByteArray bytes;
        bool usable;
    } cases[] = {
        {bom + "a\r\nb\rc\n\nd", true},
        {"ohne Kennung\n", true},
        {bom + QByteArray("Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80\x01x\x02y\n2\r\n"), true},
        {bom + "\n\n", true},
        {bom, true},
        {bom + "a\xEF\xBB\xBF" "b\n", true},        // a mark inside the text is a character
        {bom + "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xB7\x90\xF4\x8F\xBF\xBF\n", true}, // noncharacters
        {bom + QByteArray("\x00\x01\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80", 20), true},
        {bom + bom + "a\n", false},                   // a second mark at the start
        {bom + "a\xC3\n", false},                     // cut-off character before the line end
        {bom + "a\xC0\x80", false},                   // overlong form
        {bom + "\xED\xA0\x80", false},                // surrogate
        {bom + "\xF4\x90\x80\x80", false},            // beyond U+10FFFF
        {bom + "\xFF", false},
        {QByteArray("\xFF\xFE" "a\0", 4), false},    // UTF-16
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        qsizetype start = -1;
        ASSERT_EQ(TAdrTextLines::Utf8Usable(c.bytes, start), c.usable);
        if (!c.usable)
            continue;
        const QString text = DecodeAdrText(c.bytes);
        QStringList expected;
        for (QStringView l : SplitAdrTextLines(text))
            expected << l.toString();
        TAdrTextLines fromBytes(QByteArrayView(c.bytes).sliced(start));
        TAdrTextLines fromText{QStringView(text)};
        QStringList got, gotText;
        QStringView line;
        while (fromBytes.Next(line))
            got << line.toString();
        while (fromText.Next(line))
            gotText << line.toString();
        TAdrTextLines undecoded(QByteArrayView(c.bytes).sliced(start));
        QStringList gotUndecoded;
        QByteArrayView bytes;
        while (undecoded.NextUtf8(bytes))
            gotUndecoded << QString::fromUtf8(bytes);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(gotText, expected);
        EXPECT_EQ(gotUndecoded, expected);
        EXPECT_GE(TAdrTextLines(QByteArrayView(c.bytes).sliced(start)).LinesLeftBound(), expected.size());
    }
}

// A large stream is checked in parts on the list threads; the answer is that of checking it in
// one go, also where a character or a damage lies on the border of two parts (1 MiB each).
TEST_F(TextStreamTest, ALargeStreamIsCheckedAsAWhole)
{
    const QByteArray bom("\xEF\xBB\xBF");
    constexpr qsizetype mib = qsizetype(1) << 20;
    // Text of Size bytes with Insert written so that it ends At bytes after the mark.
    auto text = [&](qsizetype Size, const QByteArray &Insert, qsizetype At) {
        QByteArray t = bom + QByteArray(Size, 'a');
        for (qsizetype i = 100; i < t.size(); i += 100)
            t[i] = '\n';
        t.replace(3 + At - Insert.size(), Insert.size(), Insert);
        return t;
    };
    const QByteArray euro("\xE2\x82\xAC"), smile("\xF0\x9F\x98\x80");
    const struct {
        QByteArray bytes;
        bool usable;
    } cases[] = {
        {text(6 * mib, euro, mib + 1), true},            // split after its second byte
        {text(6 * mib, euro, mib + 2), true},            // split after its first byte
        {text(6 * mib, smile, 2 * mib + 3), true},       // three continuation bytes in the next part
        {text(6 * mib, smile, 6 * mib), true},           // at the very end
        {text(6 * mib, "\xE2\x82", mib + 1), false},     // cut off where the next part begins
        {text(6 * mib, "\x82\x82\x82\x82", mib + 2), false}, // four continuation bytes on the border
        {text(6 * mib, "\xC0\x80", 5 * mib + 7), false}, // overlong form deep in a late part
        {text(6 * mib, "\xFF", 3 * mib + 1), false},     // first byte of a part
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.size());
        qsizetype start = -1;
        EXPECT_EQ(TAdrTextLines::Utf8Usable(c.bytes, start), c.usable);
        const QByteArray text = c.bytes.mid(3);
        EXPECT_EQ(QString::fromUtf8(text).toUtf8() == text, c.usable); // the case is what it says
    }
}

// The stream handed on in parts is the very stream made whole: for many addresses (several rounds
// of parts on the list threads), deleted ones left out, in every format, with a password and for
// the shown selection; every part ends with a line.
TEST_F(TextStreamTest, TheStreamInPartsIsTheStreamMadeWhole)
{
    fillSmallFile();
    for (int i = 0; i < 30000; ++i) {
        auto *a = NewAdr(100 + i, QStringLiteral("Öztürk %1").arg(i) + emoji, QStringLiteral("Jörg"), QStringLiteral("Köln"));
        a->Info = QStringLiteral("Zeile\x02zweite");
        a->Deleted = i % 13 == 0 ? 1 : 0;
        Session().AdrList.Add(a);
    }
    BuildViewListOf();
    const struct {
        const char *format;
        QByteArray password;
        const char *scope;
    } cases[] = {{"100", {}, "all"}, {"60", "Geheim", "all"}, {"90", {}, "auswahl"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.scope);
        const TAdrTextWriteParams p = params(QString::fromLatin1(c.format), c.password, QString::fromLatin1(c.scope));
        int wholeCount = 0, partsCount = 0;
        const QByteArray whole = EncodeAdrText(MakeAdrText(p, &wholeCount));
        QByteArray joined;
        int parts = 0;
        WriteAdrTextUtf8(
            p,
            [&](QByteArray &&Part) {
                EXPECT_TRUE(Part.endsWith('\n'));
                joined += Part;
                ++parts;
            },
            &partsCount);
        EXPECT_GT(parts, 2);
        EXPECT_EQ(partsCount, wholeCount);
        expectSameLines(joined, whole);
    }
}

// A file of many addresses is read on the list threads: the addresses keep the order of their
// lines, lines without a number are numbered above every number in line order, lines with a bad
// number are reported in line order, the callback sees every record in line order, and the shown
// list is in collation order (equal keys: the later line first). Both line sources read alike:
// the decoded text and the undecoded UTF-8 bytes of a file.
TEST_F(TextStreamTest, ManyRecordLinesKeepTheirOrderNumbersAndKeys)
{
    const int count = 10000; // several batches and every list thread
    QString text;
    QStringList names, invalid;
    std::vector<int> ids;
    int nextFree = 20001;
    for (int i = 0; i < count; ++i) {
        QString id;
        if (i % 7 == 3) {
            ids.push_back(nextFree++);
        } else if (i % 101 == 5) {
            id = QStringLiteral("x%1").arg(i);
            ids.push_back(-1); // read all the same, reported below
        } else {
            id = QString::number(20000 - i);
            ids.push_back(20000 - i);
        }
        const QString name = QStringList{QStringLiteral("Müller"), QStringLiteral("Mueller"), QStringLiteral("maier"),
                                         QStringLiteral("Öztürk") + emoji}[i % 4] + QString::number(i % 50);
        names << name;
        const QString line = id + S + name + S + (i % 2 ? QStringLiteral("Jörg") : QString());
        if (ids.back() < 0)
            invalid << line;
        text += line + (i % 5 == 0 ? QStringLiteral("\r\n") : i % 9 == 0 ? QStringLiteral("\r") : QStringLiteral("\n"));
    }
    const QByteArray utf8 = text.toUtf8();

    for (const bool fromBytes : {false, true}) {
        SCOPED_TRACE(fromBytes ? "UTF-8 bytes" : "decoded text");
        ResetOpenFile();
        Session().SortKeyField1 = QStringLiteral("NAME");
        SplitTextToList(Session().FileFieldList, QStringLiteral("ID") + S + QStringLiteral("Name") + S + QStringLiteral("Vorname"),
                        SepFields);
        QStringList seen;
        const auto onRecord = [&](const TAdresse *a) { seen << a->Name.value(); };
        TAdrTextBody body;
        if (fromBytes) {
            TAdrTextLines lines{QByteArrayView(utf8)};
            body = ReadAdrTextBody(lines, Datensatz, 100, onRecord);
        } else {
            const QList<QStringView> lines = SplitAdrTextLines(text);
            body = ReadAdrTextBody(lines, 0, Datensatz, 100, onRecord);
        }
        ASSERT_EQ(body.RecordCount, count);
        ASSERT_EQ(Session().AdrList.Count(), count);
        EXPECT_EQ(seen, names);
        EXPECT_EQ(body.InvalidLines, invalid);
        for (int i = 0; i < count; ++i) {
            const TAdresse *a = Session().AdrList[i];
            ASSERT_EQ(a->Name.value(), names[i]) << i;
            ASSERT_EQ(a->Vorname.value(), i % 2 ? QStringLiteral("Jörg") : QString()) << i;
            if (ids[size_t(i)] >= 0) {
                ASSERT_EQ(a->ID, ids[size_t(i)]) << i;
            }
        }
        EXPECT_EQ(Session().HighestAdrID, nextFree - 1);
        EXPECT_EQ(Session().AdrList.IndexOfID(20001), 3);

        std::vector<int> order(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        QStringList keys;
        for (int i = 0; i < count; ++i)
            keys << GetAdrSortKey(Session().AdrList[i], Session().SortKeyField1);
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = QLMCompareText(keys[a], keys[b]);
            return c != 0 ? c < 0 : a > b;
        });
        ASSERT_EQ(Session().ViewList.Count(), count);
        for (int r = 0; r < count; ++r) {
            ASSERT_EQ(Session().ViewList.Objects(r), order[size_t(r)]) << r;
            ASSERT_EQ(Session().ViewList.Strings(r), keys[order[size_t(r)]]) << r;
        }
    }
}

// Record lines, their reader, the keyed value scramble and the two text helpers.
#include "test_adr_support.h"

#include "adr_session.h"
#include "tw_msgdlg.h"
#include "tw_tools.h"

using namespace adrtest;

namespace {

// Checks how an address record becomes one line of text and back, and how its values are scrambled
// with a key. AdrToText and AdrToFieldLines write a TAdresse as fields parted by S, and
// ParseDataLine reads such a line by the column names in Session().FileFieldList. The fixture
// resets the session before and after a test and lists the full set of columns, so a test with
// another layout replaces that list before it parses. Parsing also depends on
// Session().HighestAdrID for lines without a number and on Session().FileInfo.Password for
// scrambled values.
class RecordLineTest : public DataTest {};

const QChar S(0x0001);

// The scramble exactly as the address-file format defines it, one UTF-16 unit at a time: the
// reference against which the compatibility of our scrambler is checked.
QString referenceScramble(const QString &text, const QString &key)
{
    // Without this return, the modulo below would divide by a key size of zero.
    if (key.isEmpty())
        return text;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        // Only the parity of the key unit counts. The key position follows the position in the
        // text, so it also advances past characters that are left unchanged.
        const bool even = (key[i % key.size()].unicode() % 2) == 0;
        // Control characters such as \x02 and anything above 254 keep their code. Moved codes land
        // in 31..255.
        if (c >= 32 && c <= 254)
            c = even ? char16_t(c + 1) : char16_t(c - 1);
        // Prepending reverses the text unit by unit, which also swaps the two halves of a
        // surrogate pair.
        out.prepend(QChar(c));
    }
    return out;
}

} // namespace

TEST_F(RecordLineTest, EmptyRecordLines)
{
    TAdresse a;
    a.ID = 7;
    // Both lines hold 60 fields, the number and 59 values. AdrToText closes the last field with a
    // separator as well, hence 60 separators here and 59 below.
    EXPECT_EQ(AdrToText(&a), QStringLiteral("7") + QString(60, S));
    EXPECT_EQ(AdrToFieldLines(&a), QStringLiteral("7") + QString(59, S));
}

TEST_F(RecordLineTest, WritersKeepValuesButNeverTheRecordSeparator)
{
    TAdresse a;
    a.ID = 12;
    a.Name = QStringLiteral(" Müller ");
    a.Info = QStringLiteral("Zeile 1\x02Zeile 2");
    // S inside a value would shift the fields after it, so the writers must put a blank in its
    // place.
    a.Tabelle3 = QStringLiteral("a") + S + QStringLiteral("b");
    const QString text = AdrToText(&a);
    const QStringList fields = SplitSepFields(S, text);
    // The closing separator opens no 61st field.
    ASSERT_EQ(fields.size(), 60);
    EXPECT_EQ(fields[0], QStringLiteral("12"));
    EXPECT_EQ(fields[1], QStringLiteral(" Müller "));
    EXPECT_EQ(fields[45], a.Info);
    EXPECT_EQ(fields[59], QStringLiteral("a b"));
    EXPECT_FALSE(AdrToFieldLines(&a).contains(QStringLiteral("a") + S + QStringLiteral("b")));

    TStringList columns;
    // The number heads the line wherever ID stands in the list, and the ID column itself stays as
    // an empty field. The expected line is therefore 12, "a b" for Tabelle3, nothing for ID, then
    // the text for anrede, which is found in spite of its lower case.
    columns.Add(QStringLiteral("Tabelle3"));
    columns.Add(QStringLiteral("ID"));
    columns.Add(QStringLiteral("anrede"));
    a.AnredeText = QStringLiteral("Hallo");
    EXPECT_EQ(AdrFieldsToLine(&a, columns), QStringLiteral("12") + S + QStringLiteral("a b") + S + S +
                                                QStringLiteral("Hallo"));
}

TEST_F(RecordLineTest, ParsingMapsColumnsByName)
{
    TAdresse orig;
    orig.ID = 5;
    // Each field gets a different value, so two swapped columns would show up in the comparison.
    for (int i = 0; i < AdrFieldCount; ++i)
        orig.SetValue(i, QStringLiteral("w%1").arg(i));
    TAdresse copy;
    EXPECT_TRUE(ParseDataLine(&copy, AdrToText(&orig), 100));
    EXPECT_EQ(AdrToText(&copy), AdrToText(&orig));

    // Any order, any case, unknown columns ignored, missing fields empty, extra fields ignored.
    SplitTextToList(Session().FileFieldList, QStringLiteral("ort;Unbekannt;id;Name;Vorname"), QLatin1Char(';'));
    TAdresse b;
    // A leftover value shows that a column missing from the line is emptied, not skipped.
    b.Vorname = QStringLiteral("alt");
    // Four fields meet five columns: "x" falls to the unknown column and nothing is left for
    // Vorname.
    ParseDataLine(&b, QStringLiteral("Bonn") + S + QStringLiteral("x") + S + QStringLiteral("9") + S +
                          QStringLiteral("Meier"),
                  100);
    EXPECT_EQ(b.Ort, QStringLiteral("Bonn"));
    EXPECT_EQ(b.ID, 9);
    EXPECT_EQ(b.Name, QStringLiteral("Meier"));
    EXPECT_EQ(b.Vorname, QString());
    // The sixth field has no column. The record is reused, so the empty fourth field must also
    // remove the earlier "Meier".
    ParseDataLine(&b, QStringLiteral("Köln") + S + S + QStringLiteral("9") + S + S + S + QStringLiteral("zu viel"), 100);
    EXPECT_EQ(b.Ort, QStringLiteral("Köln"));
    EXPECT_EQ(b.Name, QString());
}

// The values of one line share memory; changing, growing or keeping one of them must never touch
// another, also once a value is the last one left of its line or its record is gone.
TEST_F(RecordLineTest, ValuesReadFromOneLineStayIndependent)
{
    SplitTextToList(Session().FileFieldList, QStringLiteral("ID;Name;Ort;Vorname"), QLatin1Char(';'));
    const QString line = QStringLiteral("3") + S + QStringLiteral("Müller") + S + QStringLiteral("Köln") + S + QStringLiteral("Eva");
    auto *a = new TAdresse;
    ASSERT_TRUE(ParseDataLine(a, line, 100));
    QString kept = a->Ort;
    // Name lies directly before Ort in the line, so growing it in place would overwrite "Köln".
    a->Name.append(QStringLiteral("-Lüdenscheid"));
    a->Vorname.replace(0, 1, QLatin1Char('A'));
    EXPECT_EQ(a->Ort, QStringLiteral("Köln"));
    EXPECT_EQ(a->Name, QStringLiteral("Müller-Lüdenscheid"));
    EXPECT_EQ(a->Vorname, QStringLiteral("Ava"));
    // The copy in kept must hold its text after the record it came from is gone.
    delete a;
    EXPECT_EQ(kept, QStringLiteral("Köln"));

    // One value left of its line: changed in place, it may reuse the line's memory, never spill.
    TAdresse b;
    ParseDataLine(&b, line, 100);
    // Replacing Ort and clearing Vorname leaves Name as the last value read from the line, the
    // case in which its memory might be reused.
    b.Ort = QStringLiteral("Bonn");
    b.Vorname.clear();
    b.Name.append(QString(40, QLatin1Char('x')));
    b.Name.prepend(QStringLiteral("Dr. "));
    EXPECT_EQ(b.Name, QStringLiteral("Dr. Müller") + QString(40, QLatin1Char('x')));
    const QString name = b.Name;
    // Inside the line a value is followed by a separator, not by a zero, yet utf16() has to return
    // zero-terminated text.
    EXPECT_EQ(name.utf16()[name.size()], 0);
    // The copy is taken before the resize and must keep all 50 characters: 4 for "Dr. ", 6 for
    // "Müller" and 40 times x.
    const TAdresse c = b;
    b.Name.resize(3);
    EXPECT_EQ(c.Name.size(), 50);
    EXPECT_EQ(b.Name, QStringLiteral("Dr."));
    EXPECT_EQ(b.Ort, QStringLiteral("Bonn"));
}

TEST_F(RecordLineTest, RecordNumbers)
{
    Session().HighestAdrID = 41;
    TAdresse a;
    // An empty number field takes the next number, 41 + 1 = 42, and raises HighestAdrID with it.
    ParseDataLine(&a, S + QStringLiteral("Neu"), 100);
    EXPECT_EQ(a.ID, 42);
    EXPECT_EQ(Session().HighestAdrID, 42);
    EXPECT_EQ(Session().HighestAdrID, 42);

    // A number that is no integer makes the line invalid; the other values are still stored, and
    // the parser tells nobody (the loader shows the line).
    ScopedMsgResponder responder;
    TAdresse b;
    // The preset number shows that a rejected one leaves the ID as it was.
    b.ID = 3;
    const QString line = QStringLiteral("x7") + S + QStringLiteral("Name");
    EXPECT_FALSE(ParseDataLine(&b, line, 100));
    EXPECT_TRUE(responder.Calls().empty());
    EXPECT_EQ(b.ID, 3);
    EXPECT_EQ(b.Name, QStringLiteral("Name"));
    EXPECT_EQ(Session().HighestAdrID, 42);
}

TEST_F(RecordLineTest, LineBreaksOfVersion20)
{
    SplitTextToList(Session().FileFieldList, QStringLiteral("ID;Info"), QLatin1Char(';'));
    const QString line = QStringLiteral("1") + S + QStringLiteral("a##b");
    TAdresse a;
    ParseDataLine(&a, line, 20);
    // The literal is split because "b" is a hex digit: "\x02b" would be read as one character.
    EXPECT_EQ(a.Info, QStringLiteral("a\x02" "b"));
    TAdresse b;
    ParseDataLine(&b, line, 100);
    EXPECT_EQ(b.Info, QStringLiteral("a##b"));
}

TEST_F(RecordLineTest, ValuesOfAFileWithPasswordAreUnscrambled)
{
    // The last byte is not ASCII, so the key has to come from AnsiToUnicode. Reading the bytes as
    // UTF-8 would give a different key.
    Session().FileInfo.Password = QByteArray("Geheim\xe4", 7);
    const QString key = AnsiToUnicode(Session().FileInfo.Password);
    SplitTextToList(Session().FileFieldList, QStringLiteral("ID;Name;Ort"), QLatin1Char(';'));
    TAdresse a;
    // Only the values are scrambled; the record number stays plain.
    ParseDataLine(&a, QStringLiteral("4") + S + ScrambleWithKey(QStringLiteral("Müller"), key) + S +
                          ScrambleWithKey(QStringLiteral("Köln am Rhein"), key),
                  100);
    EXPECT_EQ(a.ID, 4);
    EXPECT_EQ(a.Name, QStringLiteral("Müller"));
    EXPECT_EQ(a.Ort, QStringLiteral("Köln am Rhein"));
}

TEST_F(RecordLineTest, ServerLinesUpdateLiveRecordsWithPlainValues)
{
    // A deleted record with the same number stands first, so a search that stops at the first 5
    // would update the wrong one.
    Session().AdrList.Add(NewAdr(5, QStringLiteral("gelöscht")));
    Session().AdrList[0]->Deleted = 2;
    Session().AdrList.Add(NewAdr(5, QStringLiteral("alt")));
    Session().AdrList.Add(NewAdr(6, QStringLiteral("anders")));
    // Server lines are plain although the open file has a password. Unscrambling them would garble
    // the values, and the password must still be set afterwards.
    Session().FileInfo.Password = "Geheim";

    TAdresse incoming;
    incoming.ID = 5;
    incoming.Name = QStringLiteral("Neu");
    incoming.Ort = QStringLiteral("Bonn");
    UpdateAdrFromServer(QStringLiteral("5"), AdrToText(&incoming));
    EXPECT_EQ(Session().AdrList[1]->Name, QStringLiteral("Neu"));
    EXPECT_EQ(Session().AdrList[1]->Ort, QStringLiteral("Bonn"));
    EXPECT_EQ(Session().AdrList[0]->Name, QStringLiteral("gelöscht"));
    EXPECT_EQ(Session().AdrList[2]->Name, QStringLiteral("anders"));
    EXPECT_EQ(Session().FileInfo.Password, QByteArray("Geheim"));

    // An unknown number adds no record. The number passed in decides, not the 5 inside the line.
    UpdateAdrFromServer(QStringLiteral("77"), AdrToText(&incoming));
    EXPECT_EQ(Session().AdrList.Count(), 3);
    EXPECT_THROW(UpdateAdrFromServer(QStringLiteral("fünf"), AdrToText(&incoming)), EConvertError);
    // The password has to survive the exception too.
    EXPECT_EQ(Session().FileInfo.Password, QByteArray("Geheim"));
}

TEST_F(RecordLineTest, ScrambleMatchesTheFileFormat)
{
    EXPECT_EQ(ScrambleWithKey(QString(), QStringLiteral("k")), QString());
    // With an empty key the text is not even reversed.
    EXPECT_EQ(ScrambleWithKey(QStringLiteral("Text"), QString()), QStringLiteral("Text"));
    EXPECT_EQ(UnscrambleWithKey(QStringLiteral("Text"), QString()), QStringLiteral("Text"));
    // "B" (66) is even: one code up; "C" (67) is odd: one code down; the result is reversed.
    EXPECT_EQ(ScrambleWithKey(QStringLiteral("ab"), QStringLiteral("B")), QStringLiteral("cb"));
    EXPECT_EQ(ScrambleWithKey(QStringLiteral("ab"), QStringLiteral("C")), QStringLiteral("a`"));
    // Keys B and C alternate: a (97) goes up to b, b (98) down to a, \x02 stays, and the blank
    // (32) goes down to 31. Reversed, that is \x1f, \x02, a, b.
    EXPECT_EQ(ScrambleWithKey(QStringLiteral("ab\x02 "), QStringLiteral("BC")),
              QStringLiteral("\x1f\x02" "ab"));

    const QStringList keys = {QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("Geheim"),
                              QStringLiteral("äöü€"), QStringLiteral("x1")};
    // These texts hold no surrogate pairs, because there the scrambler deliberately differs from
    // the reference, which swaps the halves.
    const QStringList texts = {QStringLiteral("Müller-Lüdenscheidt"), QStringLiteral(" führend und folgend "),
                               QStringLiteral("#=;+\x02|~"), QStringLiteral("þÿ\x1f"), QStringLiteral("€ Straße ǅ")};
    for (const QString &key : keys) {
        for (const QString &text : texts)
            EXPECT_EQ(ScrambleWithKey(text, key), referenceScramble(text, key)) << text.toStdString();
    }
}

TEST_F(RecordLineTest, UnscrambleRestoresTheText)
{
    const QStringList keys = {QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("Geheim"),
                              QStringLiteral("äöü€x")};
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");   // U+1F600
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");    // U+1D11E
    // Two neighbouring pairs are the hard case. Reversed by units, D83D DE00 D83D DE00 becomes
    // DE00 D83D DE00 D83D, whose middle two units look like a proper pair. U+001F and U+00FF are
    // absent because they do not survive the round trip.
    const QStringList texts = {QStringLiteral("Müller ß # = ; + \x02 Ende "), QStringLiteral("\x02\x03"),
                               emoji, emoji + clef, QStringLiteral("a") + emoji + emoji + QStringLiteral("b"),
                               QString(70000, QLatin1Char('x'))};
    for (const QString &key : keys) {
        for (const QString &text : texts) {
            const QString scrambled = ScrambleWithKey(text, key);
            EXPECT_EQ(UnscrambleWithKey(scrambled, key), text) << key.toStdString();
            // What is stored must be valid text, which UTF-8 can carry.
            EXPECT_EQ(QString::fromUtf8(scrambled.toUtf8()), scrambled);
            // A value scrambled the old way, with its surrogate halves reversed, reads back too.
            EXPECT_EQ(UnscrambleWithKey(referenceScramble(text, key), key), text);
        }
    }
}

// Reading needs the wider range because writing turns 32 into 31 under an odd key and 254 into 255
// under an even one. With key B, 31 is written unchanged but read back as 30.
TEST_F(RecordLineTest, CharactersAtTheEdgesOfTheRangeDoNotSurvive)
{
    // The file format moves 32..254 when writing and 31..255 when reading: U+001F and U+00FF come
    // back changed from a file with a password.
    EXPECT_EQ(UnscrambleWithKey(ScrambleWithKey(QStringLiteral("\x1f"), QStringLiteral("B")), QStringLiteral("B")),
              QString(QChar(0x1e)));
    // 255 is written unchanged, and reading with the odd key C adds one, giving 256.
    EXPECT_EQ(UnscrambleWithKey(ScrambleWithKey(QStringLiteral("ÿ"), QStringLiteral("C")), QStringLiteral("C")),
              QString(QChar(0x100)));
}

TEST_F(RecordLineTest, SplitTextToListAndNthOccurrence)
{
    TStringList list;
    // The old entry must vanish, since the list is replaced and not extended.
    list.Add(QStringLiteral("alt"));
    EXPECT_TRUE(SplitTextToList(list, QStringLiteral("Name;Ort;straße"), QLatin1Char(';')));
    // Entries are stored in upper case, where ß becomes SS, so the list can grow longer than its
    // source text.
    EXPECT_EQ(list.ToStringList(), (QStringList{QStringLiteral("NAME"), QStringLiteral("ORT"), QStringLiteral("STRASSE")}));
    EXPECT_FALSE(SplitTextToList(list, QString(), QLatin1Char(';')));
    EXPECT_EQ(list.Count(), 0);
    // A closing separator adds no empty entry.
    EXPECT_TRUE(SplitTextToList(list, QStringLiteral("a;"), QLatin1Char(';')));
    EXPECT_EQ(list.Count(), 1);

    // Positions count from 1 and matches may overlap: "aa" occurs in "aaaa" at 1, 2 and 3. The
    // search respects case, and -1 stands for too few matches, for n = 0 and for an empty text.
    const struct {
        const char *sub;
        const char *text;
        int n;
        int pos;
    } cases[] = {{"aa", "aaaa", 1, 1}, {"aa", "aaaa", 2, 2}, {"aa", "aaaa", 3, 3}, {"aa", "aaaa", 4, -1},
                 {"b", "abcb", 2, 4},  {"B", "abcb", 1, -1}, {"a", "abc", 0, -1},   {"x", "", 1, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(PosOfNthOccurrence(QString::fromLatin1(c.sub), QString::fromLatin1(c.text), c.n), c.pos)
            << c.sub << " in " << c.text << " #" << c.n;
}

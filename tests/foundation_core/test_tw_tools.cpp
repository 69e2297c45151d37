// Separated-field strings and text helpers: table-driven edge cases.
#include <gtest/gtest.h>

#include "test_support.h"
#include "tw_textfit.h"
#include "tw_tools.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The tables spell this separator as a literal ';' in their strings, so changing D alone would
// break most rows.
const QChar D = QLatin1Char(';');

// Decodes as UTF-8 because the tables hold umlauts as multi-byte literals; a Latin-1 conversion
// would turn each into two characters. An empty literal gives an empty string, which compares
// equal to QString().
QString S(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace

// Fields are numbered from 1, and a separator closes the field before it instead of opening a new
// one at the end. So "x;" has one field, ";" has one empty field, and "a;;" has two, the second
// empty.
TEST(SepFields, CountAndGet)
{
    struct Case {
        const char *line;
        int count;
        const char *f1, *f2, *f3;
    } cases[] = {
        {"", 0, "", "", ""},          {"x", 1, "x", "", ""},       {";", 1, "", "", ""},
        {"x;", 1, "x", "", ""},       {"x;y", 2, "x", "y", ""},    {"x;y;", 2, "x", "y", ""},
        {";a", 2, "", "a", ""},       {"a;;", 2, "a", "", ""},     {"a;;c", 3, "a", "", "c"},
        {"a;b;c;", 3, "a", "b", "c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(CountSepFields(D, S(c.line)), c.count);
        // Index 0 and negative indexes yield an empty string instead of failing.
        EXPECT_EQ(GetSepField(D, S(c.line), 0), QString());
        EXPECT_EQ(GetSepField(D, S(c.line), -1), QString());
        EXPECT_EQ(GetSepField(D, S(c.line), 1), S(c.f1));
        EXPECT_EQ(GetSepField(D, S(c.line), 2), S(c.f2));
        EXPECT_EQ(GetSepField(D, S(c.line), 3), S(c.f3));
        // No row has more than three fields, so 4 is past the end in each of them.
        EXPECT_EQ(GetSepField(D, S(c.line), 4), QString());
        // The split-once form agrees with the field functions.
        const QStringList all = SplitSepFields(D, S(c.line));
        // Must be an ASSERT: the loop below indexes the list up to count, and a shorter list would
        // be read out of range.
        ASSERT_EQ(all.size(), c.count);
        for (int k = 1; k <= c.count; ++k)
            EXPECT_EQ(all[k - 1], GetSepField(D, S(c.line), k));
    }
}

// Set and replace both pad missing fields with separators ("a;b" at 4 becomes "a;b;;X") but treat
// a trailing separator differently. Set drops it, even at index 0 where no field changes: "a;b;"
// becomes "a;b". Replace keeps it: "a;b;" at 2 becomes "a;X;". Delete takes one separator away
// with the field, so "a;b;c;" at 3 leaves "a;b;", and an index outside the fields leaves the line
// alone.
TEST(SepFields, SetReplaceDelete)
{
    struct Case {
        const char *op;
        const char *line;
        int index;
        const char *result;
    } cases[] = {
        {"set", "", 1, "X"},          {"set", "", 3, ";;X"},        {"set", "a", 2, "a;X"},
        {"set", "a;b", 4, "a;b;;X"},  {"set", "a;b;", 3, "a;b;X"},  {"set", "a;b;", 2, "a;X"},
        {"set", "a;b;", 1, "X;b"},    {"set", "a;b;", 0, "a;b"},    {"set", "a;;c", 2, "a;X;c"},
        {"set", "", 0, ""},           {"set", "a;b", 3, "a;b;X"},
        {"replace", "a;b;", 2, "a;X;"}, {"replace", "a;b;", 1, "X;b;"}, {"replace", "a;b", 4, "a;b;;X"},
        {"replace", "a;b;", 3, "a;b;X"}, {"replace", "a;b", 0, "a;b"}, {"replace", "", 2, ";X"},
        {"delete", "a", 1, ""},       {"delete", "a;", 1, ""},      {"delete", "a;b", 2, "a"},
        {"delete", "a;b", 5, "a;b"},  {"delete", "a;b;c", 2, "a;c"}, {"delete", "a;b;c;", 3, "a;b;"},
        {"delete", "a;b", 1, "b"},    {"delete", "a;b", 0, "a;b"},  {"delete", ";;", 2, ";"},
        {"delete", "", 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 «%2» %3").arg(c.op, c.line).arg(c.index).toStdString());
        QString s = S(c.line);
        // Wrapped in QByteArray to compare contents; == on two const char pointers would compare
        // addresses. An op that is neither "set" nor "replace" runs as delete.
        if (QByteArray(c.op) == "set")
            SetSepField(D, s, QStringLiteral("X"), c.index);
        else if (QByteArray(c.op) == "replace")
            ReplaceSepField(D, s, QStringLiteral("X"), c.index);
        else
            DeleteSepField(D, s, c.index);
        EXPECT_EQ(s, S(c.result));
    }
}

TEST(SepFields, IndexSplitJoinAppend)
{
    // The result is a field number counted from 1, usable with GetSepField, and -1 when no field
    // matches.
    EXPECT_EQ(IndexOfSepField(D, u"a;b", u"b"), 2);
    EXPECT_EQ(IndexOfSepField(D, u"a;b", u"B"), -1); // case-sensitive
    EXPECT_EQ(IndexOfSepField(D, u"a;;b", u""), 2);
    EXPECT_EQ(IndexOfSepField(D, u"a;b;", u""), -1); // the trailing separator opens no field
    EXPECT_EQ(IndexOfSepField(D, u"", u""), -1);

    TStringList l;
    l.Add(QStringLiteral("first"));
    SplitSepToList(D, u"a;;c;", l); // added, not cleared; empty fields included
    EXPECT_EQ(l.ToStringList(), (QStringList{"first", "a", "", "c"}));

    // Join puts separators only between fields, so the result has no trailing one.
    EXPECT_EQ(JoinSepFields({QStringLiteral("a")}, D), QStringLiteral("a"));
    EXPECT_EQ(JoinSepFields({QStringLiteral("a"), QString(), QStringLiteral("c")}, D), QStringLiteral("a;;c"));

    // Both functions add a separator before the value only if the line is non-empty and does not
    // already end in one, which is why "a;" and "a" give the same result. The Term form also
    // closes the new value with a separator.
    struct Case {
        const char *line, *plain, *term;
    } cases[] = {{"", "X", "X;"}, {"a;", "a;X", "a;X;"}, {"a", "a;X", "a;X;"}};
    for (const Case &c : cases) {
        // Two copies, because each append changes its argument in place.
        QString s1 = S(c.line), s2 = S(c.line);
        AppendSepValue(D, s1, QStringLiteral("X"));
        AppendSepValueTerm(D, s2, QStringLiteral("X"));
        EXPECT_EQ(s1, S(c.plain)) << c.line;
        EXPECT_EQ(s2, S(c.term)) << c.line;
    }
}

// A field is quoted when it contains the separator or begins with a quote; quotes inside it are
// then doubled. A quote further inside an otherwise plain field stays as it is, as in: in "the"
// middle.
TEST(SepFields, QuotedFieldsHoldTheSeparator)
{
    const QChar semi(QLatin1Char(';'));
    const struct {
        QStringList fields;
        const char *line;
    } cases[] = {
        // Plain fields are written as the plain functions write them.
        {{QStringLiteral("LibreOffice"), QStringLiteral("/usr/bin/soffice"), QStringLiteral("/v")}, "LibreOffice;/usr/bin/soffice;/v"},
        {{QString(), QStringLiteral("/opt/ws"), QString()}, ";/opt/ws;"},
        {{QStringLiteral("LO"), QStringLiteral("/a;b/soffice"), QStringLiteral("/c")}, "LO;\"/a;b/soffice\";/c"},
        {{QStringLiteral("\"quoted\" start"), QStringLiteral("in \"the\" middle")}, "\"\"\"quoted\"\" start\";in \"the\" middle"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const QString line = QString::fromUtf8(c.line);
        EXPECT_EQ(JoinQuotedSepFields(semi, c.fields), line);
        QStringList back = SplitQuotedSepFields(semi, line);
        // A trailing empty field is not counted, as for the plain functions.
        QStringList wanted = c.fields;
        // Joining {"", "/opt/ws", ""} gives ";/opt/ws;", which splits back into two fields, so the
        // expected list loses its last empty entry. The isEmpty test comes first because last()
        // needs a non-empty list.
        while (!wanted.isEmpty() && wanted.last().isEmpty() && line.endsWith(semi))
            wanted.removeLast();
        EXPECT_EQ(back, wanted);
        // Runs over the original fields, not the shortened list: field 3 of ";/opt/ws;" is past
        // the counted ones and must still read as empty.
        for (int i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(GetQuotedSepField(semi, line, i + 1), c.fields[i]);
    }
    // Unquoted lines read as GetSepField reads them.
    for (const QString &line : {QStringLiteral("a;;c"), QStringLiteral(";"), QString(), QStringLiteral("x;y;")})
        EXPECT_EQ(SplitQuotedSepFields(semi, line), SplitSepFields(semi, line)) << qPrintable(line);
    EXPECT_EQ(GetQuotedSepField(semi, QStringLiteral("a;b"), 5), QString());
}

TEST(KeyedValues, GetSetReplace)
{
    const QString line = QStringLiteral("UserName=Eva") + SepKeyValue + QStringLiteral("Name=Kurz");
    // The key is looked up as plain text, so a key that is the tail of an earlier key gets that
    // earlier key's value.
    EXPECT_EQ(GetKeyedValue(QStringLiteral("Name"), line), QStringLiteral("Eva")); // found inside UserName
    EXPECT_EQ(GetKeyedValue(QStringLiteral("name"), line), QString());              // case-sensitive
    // With the flag set, the key and its equals sign are returned together with the value.
    EXPECT_EQ(GetKeyedValue(QStringLiteral("UserName"), line, true), QStringLiteral("UserName=Eva"));
    // Only the first '=' after the key divides key and value; the value then runs to the next
    // separator, so "x=y" comes back whole.
    EXPECT_EQ(GetKeyedValue(QStringLiteral("a"), QStringLiteral("a=x=y;b=1"), false, D, QLatin1Char('=')),
              QStringLiteral("x=y"));
    // A key with an empty value gives the same result as a missing key; callers cannot tell the
    // two apart from the return value.
    EXPECT_EQ(GetKeyedValue(QStringLiteral("b"), QStringLiteral("a=x;b="), false, D, QLatin1Char('=')), QString());

    QString s;
    SetKeyedValue(QStringLiteral("Key"), QStringLiteral("Value"), s);
    // The separator is written before the new pair, even when the string was empty, so a string
    // built this way starts with SepKeyValue.
    EXPECT_EQ(s, SepKeyValue + QStringLiteral("Key=Value"));
    SetKeyedValue(QStringLiteral("Other"), QStringLiteral("1"), s);
    SetKeyedValue(QStringLiteral("Key"), QStringLiteral("V2"), s); // in place
    EXPECT_EQ(s, SepKeyValue + QStringLiteral("Key=V2") + SepKeyValue + QStringLiteral("Other=1"));

    QString r = QStringLiteral("a=1;b=2;c=3");
    ReplaceKeyedValue(QStringLiteral("b"), QStringLiteral("XX"), r, D, QLatin1Char('='));
    EXPECT_EQ(r, QStringLiteral("a=1;b=XX;c=3"));
    // An unknown key leaves the string unchanged, whereas SetKeyedValue would add it.
    ReplaceKeyedValue(QStringLiteral("z"), QStringLiteral("9"), r, D, QLatin1Char('='));
    EXPECT_EQ(r, QStringLiteral("a=1;b=XX;c=3"));
}

// Reading and writing match keys by different rules: reading ignores case for ASCII letters only,
// writing ignores it for umlauts too. A key can therefore be replaced by ListSetKeyValue although
// ListGetKeyValue does not find it.
TEST(KeyedValues, ListCaseRules)
{
    TStringList l;
    l.Add(QStringLiteral("ohne"));
    l.Add(QStringLiteral("NAME=1"));
    l.Add(S("ÄRA=1"));
    l.Add(QStringLiteral("name=2"));
    // Both "NAME=1" and "name=2" match; the first in the list wins.
    EXPECT_EQ(ListGetKeyValue(l, QStringLiteral("name")), QStringLiteral("1"));
    EXPECT_EQ(ListGetKeyValue(l, S("ära"), QStringLiteral("def")), QStringLiteral("def")); // ASCII rule
    // A line without '=' is no entry, so the default is returned although the text equals the key.
    EXPECT_EQ(ListGetKeyValue(l, QStringLiteral("ohne"), QStringLiteral("d")), QStringLiteral("d"));

    ListSetKeyValue(l, S("ära"), QStringLiteral("5")); // locale rule: replaces ÄRA=1
    // The whole line is rewritten, so the key takes on the caller's spelling as well.
    EXPECT_EQ(l[2], S("ära=5"));
    // An empty value does not remove or skip the key: it is appended as "neu=".
    ListSetKeyValue(l, QStringLiteral("neu"), QString());
    EXPECT_EQ(l.Count(), 5);
    EXPECT_EQ(l[4], QStringLiteral("neu="));
}

// The two directions differ on a trailing separator. Forward, "a;b;" gives "a", "b"; backward it
// first gives an empty field, then "b", "a". A lone ";" gives one empty field both ways, and empty
// text gives none.
TEST(SequentialReader, ForwardAndBackward)
{
    struct Case {
        const char *text;
        QStringList forward;
        QStringList backward;
    } cases[] = {
        {"ab;c", {"ab", "c"}, {"c", "ab"}},
        {"a;b;", {"a", "b"}, {"", "b", "a"}},
        {"x", {"x"}, {"x"}},
        {";", {""}, {""}},
        {"", {}, {}},
        {"a;;b", {"a", "", "b"}, {"b", "", "a"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TSequntialStrSearch r(S(c.text), D);
        QStringList got;
        while (r.Findnext())
            got << r.strfound;
        EXPECT_EQ(got, c.forward);
        // Running off the end clears strfound but leaves Index at the number of fields found, and
        // a further call keeps returning false.
        EXPECT_TRUE(r.strfound.isEmpty());
        EXPECT_EQ(r.Index, c.forward.size());
        EXPECT_FALSE(r.Findnext());

        // Init brings the exhausted reader back to its starting state; the first FindPrev after it
        // begins at the end of the text.
        r.Init(S(c.text), D);
        EXPECT_FALSE(r.FirstFound);
        got.clear();
        while (r.FindPrev())
            got << r.strfound;
        EXPECT_EQ(got, c.backward);
        // Index ends at 0 even where the backward walk returned one field more than the forward
        // one.
        EXPECT_EQ(r.Index, 0);
    }
}

TEST(TextHelpers, ReplaceAndPositions)
{
    // An empty search text matches nothing, so the input comes back unchanged.
    EXPECT_EQ(ReplaceText(QStringLiteral("abc"), QString(), QStringLiteral("x"), false), QStringLiteral("abc"));
    // The last argument turns on case-sensitive matching. Without it, umlauts are folded as well,
    // so both words are replaced.
    EXPECT_EQ(ReplaceText(S("Äpfel äpfel"), S("äpfel"), QStringLiteral("B"), false), QStringLiteral("B B"));
    EXPECT_EQ(ReplaceText(S("Äpfel äpfel"), S("äpfel"), QStringLiteral("B"), true), S("Äpfel B"));
    EXPECT_EQ(ReplaceText(QStringLiteral("aXa"), QStringLiteral("x"), QString(), false), QStringLiteral("aa"));

    // Positions count from 1, with 0 for no hit, and case is ignored. The digits flag makes digits
    // word characters: in "a1 a" the "a" is found at 1 without it and at 4 with it. A hit inside a
    // word does not end the search: "über" is passed over in "Drüber" and found at 8.
    struct Pw {
        const char *sub, *s;
        bool digits;
        int pos;
    } pw[] = {
        {"rot", "Brot rot", false, 6}, {"rot", "Brot", false, 0},   {"a", "a1 a", false, 1},
        {"a", "a1 a", true, 4},        {"ROT", "rot.", false, 1},   {"über", "Drüber über", false, 8},
        {"e", "eÉ", false, 1},         {"e", "eé", false, 0},        {"", "abc", false, 0},       {"ab", "xab", false, 0},
    };
    for (const Pw &c : pw)
        EXPECT_EQ(PosWholeWord(S(c.sub), S(c.s), c.digits), c.pos) << c.sub << " in " << c.s;
    // PosWholeWord finds 6 for the same input; this one stops when the hit inside "Brot" fails the
    // word test.
    EXPECT_EQ(PosWholeWordCI(QStringLiteral("rot"), QStringLiteral("Brot rot")), 0); // first hit only
    EXPECT_EQ(PosWholeWordCI(QStringLiteral("ROT"), QStringLiteral("ein Rot")), 5);
    EXPECT_EQ(PosWholeWordCI(QStringLiteral("a"), QStringLiteral("a1")), 0); // digits are word characters

    // The start position is included in the search, and the result is counted from the beginning
    // of the string, not from the start position. A start past the end gives 0.
    EXPECT_EQ(PosFrom(3, QStringLiteral("abcabc"), QStringLiteral("a")), 4);
    EXPECT_EQ(PosFrom(1, QStringLiteral("abcabc"), QStringLiteral("a")), 1);
    EXPECT_EQ(PosFrom(7, QStringLiteral("abcabc"), QStringLiteral("a")), 0);
    EXPECT_EQ(LastPos(QStringLiteral("ab"), QStringLiteral("abcabc")), 4);
    EXPECT_EQ(LastPos(QStringLiteral("x"), QStringLiteral("abc")), 0);
    EXPECT_EQ(LastPosBefore(QStringLiteral("ab"), QStringLiteral("abcabc"), 4), 1); // 4..5 is not within 4
    EXPECT_EQ(LastPosBefore(QStringLiteral("ab"), QStringLiteral("abcabc"), 5), 4);
    EXPECT_EQ(LastPosBefore(QStringLiteral("ab"), QStringLiteral("abcabc"), 0), 0);
}

TEST(TextHelpers, SmallFormatters)
{
    EXPECT_EQ(LineBreaks(3), QStringLiteral("\n\n\n"));
    EXPECT_EQ(LineBreaks(0), QString());
    EXPECT_EQ(LineBreaks(-2), QString());
    // The last argument is the total width: 6 less the three characters of both texts leaves three
    // dots. A width too small for the texts throws instead of cutting them.
    EXPECT_EQ(PadWithDots(QStringLiteral("ab"), QStringLiteral("c"), 6), QStringLiteral("ab...c"));
    EXPECT_EQ(PadWithDots(QStringLiteral("ab"), QStringLiteral("c"), 3), QStringLiteral("abc"));
    EXPECT_THROW(PadWithDots(QStringLiteral("ab"), QStringLiteral("c"), 2), Exception);
    EXPECT_EQ(IntToStr2(5), QStringLiteral("05"));
    EXPECT_EQ(IntToStr2(10), QStringLiteral("10"));
    // The zero is put before the text of any value below 10, a minus sign included.
    EXPECT_EQ(IntToStr2(-3), QStringLiteral("0-3"));
    EXPECT_EQ(MakeValidFileName(QStringLiteral("a:b/c?.txt")), QStringLiteral("a_b_c_.txt"));
    // Double quotes are kept, while the other seven characters after them, the tab among them,
    // each become one underscore.
    EXPECT_EQ(MakeValidFileName(QStringLiteral("\"x\"'*<>|\\\t")), QStringLiteral("\"x\"_______"));
    EXPECT_EQ(NewStrBuffer().size(), 1024);
    EXPECT_EQ(FormatStampStr(QStringLiteral("20261214050807")), QStringLiteral("14.12.2026 05:08:07"));

    EXPECT_EQ(ExpandMsgPlaceholders(QString(), {QStringLiteral("a")}), QString());
    // A placeholder without a matching argument stays in the text as it stands.
    EXPECT_EQ(ExpandMsgPlaceholders(QStringLiteral("<tx1>-<tx2><cr><lf>"), {QStringLiteral("A")}),
              QStringLiteral("A-<tx2>\r\n"));
    // Inserted text is itself expanded: the first argument brings in <tx2> and <cr>, which are
    // then replaced too. Arguments that contain placeholder text do not come through literally.
    EXPECT_EQ(ExpandMsgPlaceholders(QStringLiteral("<tx1>|<tx2>"), {QStringLiteral("<tx2><cr>"), QStringLiteral("B")}),
              QStringLiteral("B\r|B"));
}

// A unit applies until its limit is exceeded: 1048576 bytes are still "1024 kb", one more gives
// "1,00 MB". TB starts above 1000 GB, not 1024, hence 1001/1024 = "0,98 TB". Below 1 kb, sizes
// other than zero show at least 0,01. Whole kb round halves to even: 1.5 and 2.5 both give 2.
TEST(TextHelpers, FileSizeToStr)
{
    struct Case {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {0, "0,00 kb"},           {1, "0,01 kb"},           {5, "0,01 kb"},          {1023, "1,00 kb"},
        {1024, "1 kb"},           {1536, "2 kb"},           {2560, "2 kb"},          {1048576, "1024 kb"},
        {1048577, "1,00 MB"},     {1073741824, "1024,00 MB"}, {1073741825, "1,00 GB"},
        {1001LL * 1073741824, "0,98 TB"}, {1000LL * 1073741824, "1000,00 GB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileSizeToStr(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

// The count that fits is found from any estimate: below, at or beyond it, at either end of the
// range, and when nothing but the least count fits.
TEST(TextHelpers, LargestFittingCountFromAnyGuess)
{
    // limit starts at lo because the least count is taken to fit; it runs past hi to cover the
    // case where everything fits. Guesses reach two beyond either end, so estimates outside the
    // range are covered too.
    for (qsizetype lo : {0, 1})
        for (qsizetype hi = lo; hi <= lo + 40; ++hi)
            for (qsizetype limit = lo; limit <= hi + 2; ++limit)
                for (qsizetype guess = lo - 2; guess <= hi + 2; ++guess) {
                    const qsizetype got = LargestFittingCount(lo, hi, guess, [&](qsizetype n) { return n <= limit; });
                    // When limit exceeds hi the answer stays at hi. ASSERT ends the test at the
                    // first mismatch instead of reporting thousands.
                    ASSERT_EQ(got, std::min(limit, hi)) << lo << ".." << hi << " guess " << guess << " limit " << limit;
                }
    // A million characters of which 70 fit, guessed at 16 and at a million: a few dozen
    // measurements, none of them beyond twice the length found or the guess.
    for (qsizetype guess : {qsizetype(16), qsizetype(1000000)}) {
        int measured = 0;
        const qsizetype got = LargestFittingCount(0, 1000000, guess, [&](qsizetype n) {
            ++measured;
            return n <= 70;
        });
        EXPECT_EQ(got, 70);
        // The bound catches a fallback to stepping one by one, which from a guess of a million
        // would take almost a million calls.
        EXPECT_LE(measured, 60) << guess;
    }
}

// A text cut with "...", measured in characters: the start that fits with its dots, never half a
// surrogate pair, the whole text when it fits, and the dots alone when nothing else does.
TEST(TextHelpers, CutWithEllipsis)
{
    // Counts UTF-16 units, so the smiley is 2 wide and the dots are 3.
    const auto chars = [](const QString &T) { return qreal(T.size()); };
    const QString smile = QString::fromUcs4(U"\U0001F600");
    // max decides whether the whole text fits; once it does not, the cut text with its dots must
    // fit dotted instead. "Musterstraße" at 8 and 6 gives "Mus...", six wide. With the smiley and
    // dotted 6, three units remain for text, which would split the pair, so the cut falls back to
    // "ab..."; dotted 7 leaves room for it. The dots appear even where they are too wide
    // themselves, as for "Breit" with dotted 2.
    struct Case {
        QString text;
        qreal max, dotted;
        QString cut;
    } cases[] = {
        {QStringLiteral("Kurz"), 4, 4, QStringLiteral("Kurz")},
        {QStringLiteral("Musterstraße"), 8, 8, QStringLiteral("Muste...")},
        {QStringLiteral("Musterstraße"), 8, 6, QStringLiteral("Mus...")},
        {QStringLiteral("ab") + smile + QStringLiteral("cd"), 5, 6, QStringLiteral("ab...")},
        {QStringLiteral("ab") + smile + QStringLiteral("cd"), 5, 7, QStringLiteral("ab") + smile + QStringLiteral("...")},
        {QStringLiteral("Breit"), 4, 2, QStringLiteral("...")},
        {QString(), 0, 0, QString()},
        {QString(), -1, -3, QStringLiteral("...")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CutWithEllipsis(c.text, c.max, c.dotted, chars), c.cut) << qPrintable(c.text) << " in " << c.max;

    // A million characters are measured only in starts of about the length that fits.
    const QString run = QStringLiteral("Zeichenkette0123456789").repeated(50000).left(1000000);
    // Records the longest text handed to the measuring function, to show that the full million is
    // not measured even to find out that it does not fit.
    qsizetype longest = 0;
    const QString cut = CutWithEllipsis(run, 100, 100, [&](const QString &T) {
        longest = std::max(longest, T.size());
        return qreal(T.size());
    });
    EXPECT_EQ(cut, run.left(97) + QStringLiteral("..."));
    EXPECT_LE(longest, 256);
}

TEST(TextHelpers, DatesAndIntegers)
{
    // Day, month and year are separated by dots and checked against the calendar, leap years
    // included. Surrounding blanks, two-digit years and a missing year are accepted.
    struct Case {
        const char *text;
        bool ok;
    } dates[] = {
        {"14.12.2026", true}, {"1.2.2020", true}, {" 01.02.20 ", true}, {"29.02.2024", true},
        {"29.02.2023", false}, {"31.04.2026", false}, {"2026-12-14", false}, {"", false},
        {"14.13.2026", false}, {"a.b.c", false}, {"14.12", true}, {"1.1.1.1", false},
    };
    for (const Case &c : dates)
        EXPECT_EQ(CheckDateStr(S(c.text)), c.ok) << c.text;
    EXPECT_EQ(StrToDateDef(QStringLiteral("01.02.2020")), QDate(2020, 2, 1));

    EXPECT_EQ(StrToInt(QStringLiteral("42")), 42);
    EXPECT_EQ(StrToInt(QStringLiteral(" -7")), -7);
    // A leading '$' marks a hexadecimal number: 1F is 31.
    EXPECT_EQ(StrToInt(QStringLiteral("$1F")), 31);
    // Written as a subtraction because 2147483648 does not fit an int, so -2147483648 would not be
    // an int constant.
    EXPECT_EQ(StrToInt(QStringLiteral("-2147483648")), -2147483647 - 1);
    EXPECT_THROW(StrToInt(QStringLiteral("abc")), EConvertError);
    EXPECT_THROW(StrToInt(QStringLiteral("2147483648")), EConvertError);
    // Blanks are tolerated before the number, as in " -7", but not after it.
    EXPECT_THROW(StrToInt(QStringLiteral("1 ")), EConvertError);
    EXPECT_THROW(StrToInt(QString()), EConvertError);
    EXPECT_EQ(StrToIntDef(QStringLiteral("x"), 100), 100);
    EXPECT_EQ(StrToInt64(QStringLiteral("9223372036854775807")), Q_INT64_C(9223372036854775807));
}

// The check covers the lead byte and whether enough following bytes come after it, not which code
// point results. Empty input counts as valid.
TEST(TextFiles, IsValidUTF8)
{
    struct Case {
        QByteArray bytes;
        bool ok;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xBC", true},
        {"\xC3", false},                 // missing following byte
        {"\xC3\x41", false},             // wrong following byte
        {"\xE2\x82\xAC", true},          // €
        {"\xE2\x82", false},
        {"\xF0\x9F\x98\x80", true},
        {"\xF8\x80\x80\x80\x80", false}, // no 5-byte forms
        {"\x80", false},                 // a following byte as lead
        {"\xC0\xAF", true},              // overlong forms are not rejected
        {"\xED\xA0\x80", true},          // nor surrogate code points
        {"\xFC", false},
    };
    // The bytes are shown as hex since most rows are not printable text.
    for (const Case &c : cases)
        EXPECT_EQ(IsValidUTF8(c.bytes), c.ok) << c.bytes.toHex().constData();
}

TEST(TextFiles, DetectFileEncoding)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Rows with zero bytes pass their length, because QByteArray built from a bare literal stops
    // at the first zero. FF FE 00 00 also begins with the two-byte mark FF FE, so the longer mark
    // has to be recognised first or kind would be 2 instead of 4. Both four-byte marks report the
    // same encoding as their two-byte forms.
    struct Case {
        QByteArray bytes;
        TTextEncoding enc;
        int kind;
        bool crlf;
    } cases[] = {
        {QByteArray("\xEF\xBB\xBF" "abc\r\n", 8), TTextEncoding::UTF8(), 4, true},
        {QByteArray("\xEF\xBB", 2), TTextEncoding::UTF8(), 0, false}, // no mark; not valid UTF-8 either
        {QByteArray("\xFF\xFE" "a\0", 4), TTextEncoding::Unicode(), 2, false},
        {QByteArray("\xFE\xFF\0a", 4), TTextEncoding::BigEndianUnicode(), 2, false},
        {QByteArray("\0\0\xFE\xFF", 4), TTextEncoding::BigEndianUnicode(), 4, false},
        {QByteArray("\xFF\xFE\0\0", 4), TTextEncoding::Unicode(), 4, false},
        {QByteArray("Gr\xC3\xBC\xC3\x9F" "e"), TTextEncoding::UTF8(), 0, false},
        {QByteArray("Gr\xFC\xDF" "e"), TTextEncoding::Default(), 0, false},
        {QByteArray("\r\nabc"), TTextEncoding::UTF8(), 0, false}, // CR LF before the fifth byte
        {QByteArray("abcd\r\n"), TTextEncoding::UTF8(), 0, true},
        {QByteArray(), TTextEncoding::UTF8(), 0, false},
    };
    // Must run before the loop, as it replaces the encoding that the table gives for this row.
    cases[1].enc = TTextEncoding::Default(); // EF BB is not valid UTF-8 (lead needs two following bytes)
    int n = 0;
    for (const Case &c : cases) {
        // n is raised here, so the failure messages below count rows from 1 while the file names
        // count from 0.
        const QString name = dir.filePath(QStringLiteral("f%1.txt").arg(n++));
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closing flushes the data to disk before the function opens the file by name.
        f.close();
        // No row expects -1, and most expect crlf to be false, so these start values reveal an
        // output that was not written.
        int kind = -1;
        bool crlf = true;
        const TTextEncoding e = DetectFileEncoding(name, kind, crlf);
        EXPECT_TRUE(e == c.enc) << n;
        EXPECT_EQ(kind, c.kind) << n;
        EXPECT_EQ(crlf, c.crlf) << n;
    }
    // A file that cannot be opened does not throw: the default encoding is returned and both
    // outputs are still reset.
    int kind = 9;
    bool crlf = true;
    EXPECT_TRUE(DetectFileEncoding(dir.filePath(QStringLiteral("missing")), kind, crlf) == TTextEncoding::Default());
    EXPECT_EQ(kind, 0);
    EXPECT_FALSE(crlf);
}

TEST(TextFiles, LinesToAndFromStreams)
{
    TStringList l;
    l.Add(QStringLiteral("Zeile 1"));
    l.Add(S("Grüße"));
    l.Add(QString());
    for (const TTextEncoding &e : {TTextEncoding::UTF8(), TTextEncoding::Default(), TTextEncoding::Unicode(),
                                   TTextEncoding::BigEndianUnicode()}) {
        QBuffer buf;
        buf.open(QIODevice::ReadWrite);
        SaveLinesToStream(l, buf, e);
        // Every line is ended by a line feed, the last one too, so the empty third line shows up
        // as a second "\n" at the end.
        EXPECT_EQ(e.GetString(buf.data()), S("Zeile 1\nGrüße\n\n"));
        // Writing left the position at the end; without the seek there would be nothing to load.
        buf.seek(0);
        TStringList back;
        // Loading appends to the list, so this entry has to survive.
        back.Add(QStringLiteral("kept"));
        LoadLinesFromStream(back, buf, e);
        // The final line feed ends the third line and does not start a fourth, so saving and
        // loading keep the number of lines.
        EXPECT_EQ(back.ToStringList(), (QStringList{"kept", "Zeile 1", S("Grüße"), ""}));
    }
    QBuffer mixed;
    // The data is set before opening, since QBuffer ignores setData while it is open. CR LF counts
    // as one break, a lone CR or LF as one each, and the last line needs none.
    mixed.setData("a\r\nb\rc\nd");
    mixed.open(QIODevice::ReadOnly);
    TStringList m;
    LoadLinesFromStream(m, mixed, TTextEncoding::UTF8());
    EXPECT_EQ(m.ToStringList(), (QStringList{"a", "b", "c", "d"}));
}

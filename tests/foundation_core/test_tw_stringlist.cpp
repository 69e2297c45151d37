// The project string list (the TStringList semantics the program relies on).
#include <gtest/gtest.h>

#include "tw_stringlist.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>

namespace {

QString S(const char *s)
{
    return QString::fromUtf8(s);
}

// Copies the items out, so that one comparison covers count, order and letter case together.
QStringList items(const TStringList &l)
{
    return l.ToStringList();
}

// Counts its own destructions, to prove who frees objects.
struct Counted : TObject {
    // The counter is not owned and must outlive the object, so the tests declare it before the
    // lists that may free objects.
    explicit Counted(int *c) : count(c) {}
    ~Counted() override { ++*count; }
    int *count;
};

} // namespace

// The same three texts go into each kind of list: the strict one drops the second "b", the sorted
// one keeps it next to the first, the plain one keeps the order of adding.
TEST(MRStringLists, DuplicateRules)
{
    TMRStrictSortedStringList strict;
    TMRSortedStringList sorted;
    TMRStringList plain;
    for (const char *s : {"b", "a", "b"}) {
        strict.List->Add(QString::fromLatin1(s));
        sorted->Add(QString::fromLatin1(s));
        plain->Add(QString::fromLatin1(s));
    }
    EXPECT_EQ(items(*strict), (QStringList{"a", "b"}));
    EXPECT_EQ(items(*sorted), (QStringList{"a", "b", "b"}));
    EXPECT_EQ(items(*plain), (QStringList{"b", "a", "b"}));
    EXPECT_TRUE(strict->Sorted());
    EXPECT_EQ(strict->Duplicates(), dupIgnore);
    EXPECT_EQ(sorted->Duplicates(), dupAccept);
    EXPECT_FALSE(plain->Sorted());
    EXPECT_EQ(strict->Add(QStringLiteral("B")), 1); // case-insensitive by default: already there
    EXPECT_EQ(strict->Count(), 2);

    // Here the duplicate is refused with an exception instead of being dropped, and "X" counts as
    // a duplicate of "x".
    TStringList err(true, dupError);
    err.Add(QStringLiteral("x"));
    EXPECT_THROW(err.Add(QStringLiteral("X")), EStringListError);
}

TEST(MRStringLists, IObjectAndFreeListObjects)
{
    TIObject *o = TIObject::create(-1);
    EXPECT_EQ(o->I, -1);
    delete o;

    int freed = 0;
    {
        TStringList l;
        l.AddObject(QStringLiteral("a"), new Counted(&freed));
        l.AddObject(QStringLiteral("b"), nullptr);
        l.AddObject(QStringLiteral("c"), new Counted(&freed));
        // Frees the objects of "a" and "c", passes over the null one of "b" and sets the freed
        // entries to null, so no dangling pointer stays in the list.
        FreeListObjects(l);
        EXPECT_EQ(freed, 2);
        EXPECT_EQ(l.Count(), 3); // the items stay
        EXPECT_EQ(l.Objects(0), nullptr);
    }
    EXPECT_EQ(freed, 2); // a list that does not own its objects frees none

    {
        TStringList owning;
        owning.SetOwnsObjects(true);
        owning.AddObject(QStringLiteral("a"), new Counted(&freed));
        owning.AddObject(QStringLiteral("b"), new Counted(&freed));
        owning.AddObject(QStringLiteral("c"), new Counted(&freed));
        // The counter goes on from 2: Delete frees one object (3), Clear the remaining two (5),
        // and the list's destructor the one added last (6).
        owning.Delete(0);
        EXPECT_EQ(freed, 3);
        owning.Clear();
        EXPECT_EQ(freed, 5);
        owning.AddObject(QStringLiteral("d"), new Counted(&freed));
    }
    EXPECT_EQ(freed, 6);
}

TEST(StringList, SortedFindAndComparison)
{
    // Default: locale-aware, ignoring case; umlauts sort with their base letters.
    TStringList l(true, dupAccept);
    // "apfel" and "Apfel" are equal when case is ignored, and the one added later stands first.
    // "äpfel" is not equal to them: its accent places it behind both, but still before "Bär".
    for (const char *s : {"Zebra", "äpfel", "Apfel", "ober", "Öl", "apfel", "Bär"})
        l.Add(S(s));
    EXPECT_EQ(items(l), (QStringList{"apfel", "Apfel", S("äpfel"), S("Bär"), "ober", S("Öl"), "Zebra"}))
        << items(l).join(u',').toStdString();
    int i = -1;
    EXPECT_TRUE(l.Find(QStringLiteral("APFEL"), i));
    EXPECT_EQ(i, 0); // the first of equal items
    EXPECT_FALSE(l.Find(QStringLiteral("Birne"), i));
    // "Birne" belongs between "Bär" at 3 and "ober" at 4. On a miss Find still sets the index, to
    // the place where the text would have to go.
    EXPECT_EQ(i, 4); // insertion position
    EXPECT_EQ(l.IndexOf(QStringLiteral("zebra")), 6);
    EXPECT_EQ(l.IndexOf(QStringLiteral("Kiwi")), -1);

    // Ordinal comparison (UseLocale false): code units, case-insensitive for A-Z only.
    TStringList o(true, dupAccept);
    o.SetUseLocale(false);
    for (const QString &s : {QStringLiteral("b"), QStringLiteral("_"), QStringLiteral("A"), S("Ä"), QStringLiteral("a")})
        o.Add(s);
    EXPECT_EQ(items(o), (QStringList{"a", "A", "b", "_", S("Ä")})); // a new equal item goes first
    EXPECT_EQ(o.CompareStrings(QStringLiteral("a"), QStringLiteral("A")), 0);
    EXPECT_LT(o.CompareStrings(QStringLiteral("A"), QStringLiteral("_")), 0); // A-Z fold up: 'A' < '_'
    // "z" is compared as "Z" (90), while "Ä" (196) lies outside A-Z and keeps its own code unit.
    EXPECT_GT(o.CompareStrings(S("Ä"), QStringLiteral("z")), 0);
    // Changing the case rule sorts the filled list anew: "a" stood first before, now "A" (65)
    // comes before "a" (97).
    o.SetCaseSensitive(true);
    EXPECT_LT(o.CompareStrings(QStringLiteral("B"), QStringLiteral("a")), 0);
    EXPECT_EQ(items(o).first(), QStringLiteral("A"));

    // Case-sensitive locale comparison keeps a and A apart.
    TStringList cs(true, dupIgnore);
    cs.SetCaseSensitive(true);
    cs.Add(QStringLiteral("a"));
    cs.Add(QStringLiteral("A"));
    EXPECT_EQ(cs.Count(), 2);

    // Unsorted IndexOf also ignores case by default.
    TStringList u;
    u.Add(QStringLiteral("Eins"));
    u.Add(QStringLiteral("Zwei"));
    EXPECT_EQ(u.IndexOf(QStringLiteral("ZWEI")), 1);
    u.SetCaseSensitive(true);
    EXPECT_EQ(u.IndexOf(QStringLiteral("ZWEI")), -1);
}

TEST(StringList, EditingRules)
{
    TStringList l;
    l.Add(QStringLiteral("b"));
    l.Insert(0, QStringLiteral("a"));
    // An index equal to the count is allowed and appends; only a larger one is refused, as with 5
    // in a list of three below.
    l.Insert(2, QStringLiteral("c"));
    EXPECT_EQ(items(l), (QStringList{"a", "b", "c"}));
    // The target is the item's index after the move: "a" leaves place 0, the others close up, and
    // it ends at 2.
    l.Move(0, 2);
    EXPECT_EQ(items(l), (QStringList{"b", "c", "a"}));
    l.Exchange(0, 2);
    EXPECT_EQ(items(l), (QStringList{"a", "c", "b"}));
    l.SetString(1, QStringLiteral("x"));
    EXPECT_EQ(l[1], QStringLiteral("x"));
    EXPECT_THROW(l.Delete(3), EStringListError);
    EXPECT_THROW(l.Strings(-1), EStringListError);
    EXPECT_THROW(l.Insert(5, QStringLiteral("y")), EStringListError);

    l.SetSorted(true); // fill, then sort once
    EXPECT_EQ(items(l), (QStringList{"a", "b", "x"}));
    // In a sorted list the order decides the place, so inserting at an index or overwriting an
    // item is refused. Add remains allowed and returns the place it found, here 2 between "b" and
    // "x".
    EXPECT_THROW(l.Insert(0, QStringLiteral("z")), EStringListError);
    EXPECT_THROW(l.SetString(0, QStringLiteral("z")), EStringListError);
    EXPECT_EQ(l.Add(QStringLiteral("c")), 2);

    l.SetSorted(false);
    // The comparison gets two positions in the list, not two texts. Comparing b with a instead of
    // a with b gives the descending order.
    l.CustomSort([](const TStringList &list, int a, int b) { return QString::compare(list[b], list[a]); });
    EXPECT_EQ(items(l), (QStringList{"x", "c", "b", "a"}));

    TStringList copy;
    copy.Assign(l);
    EXPECT_TRUE(copy.Equals(l));
    // Adding a list to itself must take the four items it had at the start and not follow its own
    // growth.
    copy.AddStrings(copy);
    EXPECT_EQ(copy.Count(), 8);
}

TEST(StringList, NamesAndValues)
{
    TStringList l;
    l.Add(QStringLiteral("Name=Eva"));
    l.Add(QStringLiteral("ohne"));
    l.Add(QStringLiteral("=leer"));
    l.Add(QStringLiteral("Ort=a=b"));
    EXPECT_EQ(l.Names(0), QStringLiteral("Name"));
    EXPECT_EQ(l.Names(1), QString());
    // Only the first "=" separates name and value, later ones belong to the value.
    EXPECT_EQ(l.ValueFromIndex(3), QStringLiteral("a=b"));
    EXPECT_EQ(l.Values(QStringLiteral("name")), QStringLiteral("Eva")); // case-insensitive by default
    // Finds "=leer" and not the earlier "ohne", although Names gives an empty name for both: a
    // search by name passes over items without "=".
    EXPECT_EQ(l.Values(QString()), QStringLiteral("leer"));
    EXPECT_EQ(l.IndexOfName(QStringLiteral("ohne")), -1);
    // An existing name keeps its place, here 3; an unknown one is appended as a new item.
    l.SetValue(QStringLiteral("Ort"), QStringLiteral("Köln"));
    EXPECT_EQ(l[3], S("Ort=Köln"));
    l.SetValue(QStringLiteral("Neu"), QStringLiteral("1"));
    EXPECT_EQ(l[4], QStringLiteral("Neu=1"));
    l.SetValue(QStringLiteral("Name"), QString()); // an empty value deletes the item
    EXPECT_EQ(l.IndexOfName(QStringLiteral("Name")), -1);
    EXPECT_EQ(l.Count(), 4);
    // The list is now "ohne", "=leer", "Ort=Köln", "Neu=1". Setting a value on "ohne" replaces its
    // whole text, as there is no name to keep.
    l.SetValueFromIndex(0, QStringLiteral("x")); // an item without "=" has an empty name
    EXPECT_EQ(l[0], QStringLiteral("=x"));
    l.SetValueFromIndex(2, QStringLiteral("y"));
    EXPECT_EQ(l[2], QStringLiteral("Ort=y"));
}

TEST(StringList, TextForms)
{
    // A line break ends a line and does not open another, so "a" and "a\n" both give one item. CR
    // LF counts as one break, but LF CR as two, which is why "a\n\r" has an empty second item.
    struct Case {
        const char *text;
        QStringList items;
    } cases[] = {
        {"", {}}, {"a", {"a"}}, {"a\n", {"a"}}, {"\n", {""}}, {"a\r\nb\rc\nd\n", {"a", "b", "c", "d"}},
        {"a\n\nb", {"a", "", "b"}}, {"a\n\r", {"a", ""}},
    };
    for (const Case &c : cases) {
        TStringList l;
        // An item already there shows that SetText replaces the contents and does not add to them.
        l.Add(QStringLiteral("old"));
        l.SetText(S(c.text));
        EXPECT_EQ(items(l), c.items) << c.text;
    }
    TStringList l;
    l.Add(QStringLiteral("a"));
    l.Add(QString());
    EXPECT_EQ(l.Text(), QStringLiteral("a\n\n"));
    l.SetTrailingLineBreak(false);
    // Without the last break the empty second item is lost on reading back: "a\n" gives just "a",
    // as in the table above.
    EXPECT_EQ(l.Text(), QStringLiteral("a\n"));

    // Each pair is checked in both directions. Spaces, commas and quotes in an item make it
    // quoted, with inner quotes doubled. An empty item is written as nothing between commas, but a
    // single empty item needs the quotes, since an empty text stands for a list without items.
    struct Comma {
        QStringList items;
        const char *text;
    } commas[] = {
        {{"a", "b c", "d\"e", ""}, "a,\"b c\",\"d\"\"e\","},
        {{""}, "\"\""},
        {{}, ""},
        {{"x,y", "z"}, "\"x,y\",z"},
    };
    for (const Comma &c : commas) {
        TStringList w;
        w.Assign(c.items);
        EXPECT_EQ(w.CommaText(), QString::fromLatin1(c.text));
        TStringList r;
        r.SetCommaText(QString::fromLatin1(c.text));
        EXPECT_EQ(items(r), c.items) << c.text;
    }
    TStringList r;
    // Outside quotes a space separates items just as a comma does, and spaces around a comma add
    // no empty items. The comma at the end does add one.
    r.SetCommaText(QStringLiteral(" a b , c,"));
    EXPECT_EQ(items(r), (QStringList{"a", "b", "c", ""}));
    TStringList st;
    st.SetDelimiter(QLatin1Char(';'));
    // With the strict delimiter only ";" separates, and spaces belong to the items.
    st.SetStrictDelimiter(true);
    st.SetDelimitedText(QStringLiteral(" a b ;c"));
    EXPECT_EQ(items(st), (QStringList{" a b ", "c"}));
}

TEST(StringList, SortedListReadFromTextKeepsItsRules)
{
    // Lines already in order are taken as they stand, but equal neighbours (here in other letter
    // case) still fall under the duplicates rule, and lines out of order are still sorted.
    struct Case {
        const char *text;
        TDuplicates dups;
        QStringList items;
    } cases[] = {
        {"Anna\nBernd\nJörg\n", dupIgnore, {"Anna", "Bernd", S("Jörg")}},
        {"Anna\nANNA\nBernd\n", dupIgnore, {"Anna", "Bernd"}},
        {"Anna\nANNA\nBernd\n", dupAccept, {"Anna", "ANNA", "Bernd"}},
        {"Jörg\nanna\nBernd\nAnna\n", dupIgnore, {"anna", "Bernd", S("Jörg")}},
    };
    // Among equal lines the one read first wins: "anna" stays and the later "Anna" is dropped.
    // Where duplicates are accepted, equal lines keep the order of the text, unlike Add, which
    // puts a new equal item first.
    for (const Case &c : cases) {
        TStringList l(true, c.dups);
        l.SetText(S(c.text));
        EXPECT_EQ(items(l), c.items) << c.text;
        EXPECT_TRUE(l.Sorted());
        // Searching in capitals shows that the list can be searched by its own case-insensitive
        // order after the read.
        EXPECT_GE(l.IndexOf(c.items.last().toUpper()), 0) << c.text;
    }
    // An in-order text with equal neighbours is refused by a list that allows no duplicates.
    TStringList strict(true, dupError);
    EXPECT_THROW(strict.SetText(QStringLiteral("a\nA\nb")), EStringListError);
    // The refused read leaves no partial contents behind.
    EXPECT_EQ(strict.Count(), 0);
}

TEST(StringList, FilesAndEncodings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("liste.txt"));
    TStringList l;
    l.Add(S("Grüße"));
    l.Add(QStringLiteral("zwei"));
    l.SaveToFile(name);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The literal is split before "e" because a hex escape takes in every hex digit that follows,
    // and "e" is one.
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e\nzwei\n")); // BOM, LF after every line
    f.close();

    TStringList back;
    back.LoadFromFile(name);
    // Equality also shows that the mark was taken off and did not end up in the first item.
    EXPECT_TRUE(back.Equals(l));
    EXPECT_TRUE(back.Encoding() == TTextEncoding::UTF8());

    struct Case {
        // The UTF-16 entries pass their length of 6 explicitly, because the constructor would
        // otherwise stop at the first zero byte.
        QByteArray bytes;
        QStringList items;
        TTextEncoding enc;
    } cases[] = {
        {QByteArray("a\r\nb"), {"a", "b"}, TTextEncoding::UTF8()},                       // no BOM: UTF-8
        {QByteArray("\xFF\xFE" "a\0\n\0", 6), {"a"}, TTextEncoding::Unicode()},          // BOM names UTF-16 LE
        {QByteArray("\xFE\xFF\0a\0\n", 6), {"a"}, TTextEncoding::BigEndianUnicode()},
        {QByteArray("\xFC"), {S("\xEF\xBF\xBD")}, TTextEncoding::UTF8()},                // invalid UTF-8
    };
    for (const Case &c : cases) {
        TStringList x;
        x.LoadFromBytes(c.bytes);
        EXPECT_EQ(items(x), c.items);
        EXPECT_TRUE(x.Encoding() == c.enc);
    }
    // A named encoding: its own mark is skipped, no detection.
    TStringList ansi;
    // Read without a named encoding, the byte FC would become a replacement character, as in the
    // last case above.
    ansi.LoadFromBytes(QByteArray("Gr\xFC\xDF" "e\n"), TTextEncoding::Default());
    EXPECT_EQ(ansi[0], S("Grüße"));
    ansi.SaveToFile(name, TTextEncoding::Default());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file held a longer UTF-8 text before, so this also shows that saving replaces the old
    // contents, and that this encoding writes no mark.
    EXPECT_EQ(f.readAll(), QByteArray("Gr\xFC\xDF" "e\n"));
    f.close();

    EXPECT_THROW(back.LoadFromFile(dir.filePath(QStringLiteral("fehlt.txt"))), EOSError);
    // Saving does not create missing folders; it fails with the same error class as reading a
    // missing file.
    EXPECT_THROW(l.SaveToFile(dir.filePath(QStringLiteral("kein/ordner/x.txt"))), EOSError);
}

TEST(StringList, LargeSortIsNotQuadratic)
{
    // 100000 random keys: fill unsorted, sort once with collation keys; then binary searches.
    TStringList l;
    // The fixed seed gives the same keys in every run. The running number at the end of each key
    // keeps them all different, even where the random part repeats.
    QRandomGenerator rng(42);
    for (int i = 0; i < 100000; ++i)
        l.Add(QStringLiteral("Name%1 %2").arg(rng.bounded(1000000)).arg(i));
    // The measured time covers the one sort and the 1000 searches, not the filling before or the
    // order check after.
    const auto t0 = std::chrono::steady_clock::now();
    l.SetSorted(true);
    for (int i = 0; i < 1000; ++i) {
        int at;
        l.Find(l[i * 100], at);
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    // Comparing neighbours is enough to prove the whole order. ASSERT stops at the first wrong
    // pair instead of reporting thousands.
    for (int i = 1; i < l.Count(); ++i)
        ASSERT_LE(l.CompareStrings(l[i - 1], l[i]), 0) << i;
    EXPECT_LT(ms.count(), 20000); // generous even under sanitizers; quadratic would take far longer
}

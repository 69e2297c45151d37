// The functions on the picture and document link fields.
#include "linkfields.h"

#include <gtest/gtest.h>

namespace {

// Pins down how link fields, single strings that hold several picture or document links, are
// split, edited, sorted and re-pointed. S stands between items; in a document item D separates the
// path from its date. The helper field() builds such strings from readable literals, so a test can
// compare the whole field after an edit, separators included. The removing and renaming functions
// work on the string passed in and return false when nothing matched.
const QChar S = LinkItemSep;
const QChar D = LinkDateSep;

// In the literals '|' stands for D, so a path used here cannot contain a bar itself.
QString field(std::initializer_list<const char *> items, bool trailing = false)
{
    QStringList l;
    for (const char *i : items)
        l << QString::fromUtf8(i).replace(QLatin1Char('|'), D);
    // The trailing separator is added only behind an item; an empty list stays an empty field.
    return JoinLinkItems(l) + (trailing && !l.isEmpty() ? QString(S) : QString());
}

TEST(LinkFields, SplitWithAndWithoutTrailingSeparator)
{
    // A separator at the end closes the last item and does not open an empty one, so "/a" gives
    // one item with or without it. An empty field has no items at all.
    struct Case {
        QString Field;
        QStringList Items;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("/a"), {QStringLiteral("/a")}},
        {QStringLiteral("/a") + S, {QStringLiteral("/a")}},
        {QStringLiteral("/a") + S + QStringLiteral("/b") + S, {QStringLiteral("/a"), QStringLiteral("/b")}},
        // An empty item inside stays an item (the check counts it as missing).
        {QStringLiteral("/a") + S + S + QStringLiteral("/b"), {QStringLiteral("/a"), QString(), QStringLiteral("/b")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitLinkItems(c.Field), c.Items) << qPrintable(c.Field);
}

TEST(LinkFields, RemoveAndRenameByPathMatchWholePathsOnly)
{
    // "/a/b.doc" must not match "/a/b.docx"; the date part stays; a trailing separator stays.
    QString f = field({"/a/b.docx|01.02.2020", "/a/b.doc|03.04.2021", "/a/b.doc|05.06.2022"}, true);
    // Two items have this path, and only the first of them goes: the one dated 03.04.2021 is
    // removed, the one dated 05.06.2022 stays.
    EXPECT_TRUE(RemoveDocByPath(f, QStringLiteral("/a/b.doc")));
    EXPECT_EQ(f, field({"/a/b.docx|01.02.2020", "/a/b.doc|05.06.2022"}, true));
    EXPECT_FALSE(RemoveDocByPath(f, QStringLiteral("/A/B.DOC"))) << "removal compares exactly";
    EXPECT_FALSE(RemoveDocByPath(f, QStringLiteral("/a/b")));

    // Only the path is exchanged; the item keeps its date and its place in the field.
    EXPECT_TRUE(RenameDocByPath(f, QStringLiteral("/a/b.doc"), QStringLiteral("/c/neu.doc")));
    EXPECT_EQ(f, field({"/a/b.docx|01.02.2020", "/c/neu.doc|05.06.2022"}, true));
    EXPECT_FALSE(RenameDocByPath(f, QStringLiteral("/x"), QStringLiteral("/y")));

    // Unlike removal, this lookup ignores letter case. It still compares whole paths: "/a/b.doc"
    // is not found although "/a/b.docx" begins with it.
    EXPECT_TRUE(FieldHasLinkPath(f, QStringLiteral("/A/B.DOCX")));
    EXPECT_FALSE(FieldHasLinkPath(f, QStringLiteral("/a/b.doc")));
    EXPECT_FALSE(FieldHasLinkPath(f, QStringLiteral("/a/b")));
}

TEST(LinkFields, PictureItemsByNumberAndAppend)
{
    QString f = field({"/p/1.png", "/p/2.png"}, true);
    AppendLinkItem(f, QStringLiteral("/p/3.png"));
    EXPECT_EQ(f, field({"/p/1.png", "/p/2.png", "/p/3.png"})) << "no doubled separator after a reorder";
    AppendLinkItem(f, QStringLiteral("/p/3.png"));
    EXPECT_EQ(SplitLinkItems(f).size(), 4) << "the same picture may be linked twice";
    // Items are numbered from 1, so 2 takes out "/p/2.png" and leaves three items.
    EXPECT_TRUE(RemoveLinkItem(f, 2));
    EXPECT_TRUE(ReplaceLinkItem(f, 1, QStringLiteral("/q/1.png")));
    EXPECT_EQ(f, field({"/q/1.png", "/p/3.png", "/p/3.png"}));
    // 0 and 4 lie just outside the valid range 1 to 3; such numbers are refused.
    EXPECT_FALSE(RemoveLinkItem(f, 0));
    EXPECT_FALSE(RemoveLinkItem(f, 4));
    QString empty;
    // The first item of an empty field gets no separator in front.
    AppendLinkItem(empty, QStringLiteral("/p/x.png"));
    EXPECT_EQ(empty, QStringLiteral("/p/x.png"));
}

TEST(LinkFields, SortedListIgnoresEqualItemsIgnoringCase)
{
    QStringList l;
    EXPECT_TRUE(AddSortedDocItem(l, QStringLiteral("/b") + D + QStringLiteral("01.01.2020")));
    EXPECT_TRUE(AddSortedDocItem(l, QStringLiteral("/A") + D + QStringLiteral("01.01.2020")));
    // The whole item is compared, date included: "/B" with the same date equals the "/b" already
    // in the list and is not added.
    EXPECT_FALSE(AddSortedDocItem(l, QStringLiteral("/B") + D + QStringLiteral("01.01.2020")));
    EXPECT_TRUE(AddSortedDocItem(l, QStringLiteral("/b") + D + QStringLiteral("02.01.2020"))) << "a later date is a second link";
    EXPECT_EQ(l, (QStringList{QStringLiteral("/A") + D + QStringLiteral("01.01.2020"), QStringLiteral("/b") + D + QStringLiteral("01.01.2020"),
                              QStringLiteral("/b") + D + QStringLiteral("02.01.2020")}));
}

TEST(LinkFields, DateOrderIsStableAndPutsMissingDatesFirst)
{
    // Empty and invalid dates sort as the oldest instead of stopping the sort half-way.
    const QStringList items = SplitLinkItems(field({"/d|03.01.2020", "/e|", "/a|01.01.2020 10:00:00", "/b|01.01.2020",
                                                    "/c|kein Datum", "/f", "/g|01.01.2020"}));
    QStringList paths;
    for (const QString &i : DocItemsByDate(items))
        paths << LinkItemPath(i);
    // "/e", "/c" and "/f" have no usable date and tie as the oldest, so they keep their input
    // order, as do "/b" and "/g". A date without a time comes before 10:00 on the same day, which
    // puts "/a" behind them.
    EXPECT_EQ(paths, (QStringList{"/e", "/c", "/f", "/b", "/g", "/a", "/d"}));
}

TEST(LinkFields, RelinkChangesOnlyPathsInTheSourceFolder)
{
    QString docs = field({"/home/a/Docs/x.odt|01.02.2020", "/home/a/Docs2/y.odt|01.02.2020", "/home/a/docs/z.odt|01.02.2020",
                          "/other/home/a/Docs/w.odt|01.02.2020", "/home/a/Docs/sub/v.odt|/home/a/Docs/"},
                         true);
    // The source comes without a closing slash and the target with one; the new paths still get
    // exactly one. "Docs2" only begins like the folder, "docs" differs in case and
    // "/other/home/a/Docs" has it in the middle, so none of them match. The folder name in the
    // date part of the last item stays too.
    const QList<TRelinkedPath> changed = RelinkField(docs, QStringLiteral("/home/a/Docs"), QStringLiteral("/mnt/neu/"));
    EXPECT_EQ(docs, field({"/mnt/neu/x.odt|01.02.2020", "/home/a/Docs2/y.odt|01.02.2020", "/home/a/docs/z.odt|01.02.2020",
                           "/other/home/a/Docs/w.odt|01.02.2020", "/mnt/neu/sub/v.odt|/home/a/Docs/"},
                          true));
    // ASSERT leaves the test here if the size is wrong, before the list is indexed below.
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0].OldPath, QStringLiteral("/home/a/Docs/x.odt"));
    EXPECT_EQ(changed[0].NewPath, QStringLiteral("/mnt/neu/x.odt"));

    QString pics = QStringLiteral("/p/1.png");
    EXPECT_TRUE(RelinkField(pics, QString(), QStringLiteral("/q/")).isEmpty()) << "an empty source changes nothing";
    // With or without the closing slash it is the same folder, so nothing is reported as changed.
    EXPECT_TRUE(RelinkField(pics, QStringLiteral("/p/"), QStringLiteral("/p")).isEmpty());
    EXPECT_EQ(pics, QStringLiteral("/p/1.png"));
}

TEST(LinkFields, DuplicateCleanUpKeepsDifferentTimes)
{
    QString f = field({"/a.txt|01.01.2020 10:00:00", "/A.TXT|01.01.2020 10:00:00", "/a.txt|02.01.2020 10:00:00"}, true);
    // "/A.TXT" counts as a repeat of "/a.txt" because case is ignored and the times are equal; the
    // first spelling is kept. The rebuilt field has no trailing separator.
    EXPECT_TRUE(RemoveDuplicateDocEntries(f));
    EXPECT_EQ(f, field({"/a.txt|01.01.2020 10:00:00", "/a.txt|02.01.2020 10:00:00"}));
    EXPECT_FALSE(RemoveDuplicateDocEntries(f));
}

TEST(LinkFields, BadPathsAreRefused)
{
    // Refused are an empty path, a relative one and paths with control characters, the line break
    // among them.
    for (const QString &p : {QString(), QStringLiteral("rel/x"), QStringLiteral("/a") + QChar(2) + QStringLiteral("b"),
                             QStringLiteral("/a") + QChar(3), QStringLiteral("/a\nb")})
        EXPECT_TRUE(IsBadLinkPath(p)) << qPrintable(p);
    EXPECT_FALSE(IsBadLinkPath(QStringLiteral("/home/ä ö/x.pdf")));
    // The folder keeps its closing slash, so folder and file name put together give the path
    // again.
    EXPECT_EQ(LinkFolderOf(QStringLiteral("/a/b/c.txt")), QStringLiteral("/a/b/"));
    EXPECT_EQ(LinkFileNameOf(QStringLiteral("/a/b/c.txt")), QStringLiteral("c.txt"));
}

} // namespace

// Links between addresses, customer numbers and the other small rules of the address window.
#include "adr_links.h"
#include "adr_smalldialogs.h"
#include "test_adr_support.h"
#include "tw_tools.h"

#include <QDir>
#include <QTemporaryDir>

using namespace adrtest;

namespace {

class LinksAndCounters : public DataTest {};

TEST_F(LinksAndCounters, LinkFieldText)
{
    const QString a = MakeLinkItem("Meier, B", 7, "Bonn");
    EXPECT_EQ(a, QStringLiteral("Meier, B\x03") + "7" + QChar(3) + "Bonn");
    // A pasted title cannot split the field.
    EXPECT_EQ(MakeLinkItem(QStringLiteral("x\x03y\x04z"), 1, ""), QStringLiteral("x y z\x03") + "1" + QChar(3));
    const QString field = LinkFieldFromLines({a, MakeLinkItem("Maier, A", 8, "")});
    EXPECT_EQ(field.count(SepRecord), 2);
    EXPECT_TRUE(field.endsWith(SepRecord));
    EXPECT_EQ(LinkLines(field).size(), 2);
    EXPECT_EQ(LinkLines(field.chopped(1)).size(), 2); // without the final separator
    EXPECT_EQ(LinkFieldFromLines({a}), a + SepRecord);
    EXPECT_EQ(LinkTargetID(a), 7);
    EXPECT_EQ(LinkTargetID(QStringLiteral("t\x03") + "x7" + QChar(3)), -1);
    EXPECT_EQ(LinkTargetID("kein Link"), -1);
}

TEST_F(LinksAndCounters, LinkNamesAndSearch)
{
    Session().AdrList.Add(NewAdr(1, "Meier", "B"));
    auto *gone = NewAdr(2, "Aaron");
    gone->Deleted = 2;
    Session().AdrList.Add(gone);
    Session().AdrList.Add(NewAdr(3, "Maier", "A"));
    Session().AdrList.Add(NewAdr(4, "Zahn"));
    const QVector<TLinkName> names = LinkNames(Session().AdrList);
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names[0].Name, "Maier, A");
    EXPECT_EQ(names[0].AdrIndex, 2);
    const struct {
        const char *search;
        int row;
    } cases[] = {{"mei", 1}, {"MX", 0}, {"z", 2}, {"zahnarzt", 2}, {"x", -1}, {"", -1}, {"maier, a", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(LinkSearchRow(names, c.search), c.row) << c.search;
}

TEST_F(LinksAndCounters, CounterPaddingAndDuplicates)
{
    EXPECT_EQ(PadCounter(7, 4), "0007");
    EXPECT_EQ(PadCounter(12345, 3), "12345");
    EXPECT_EQ(CounterFromText("42"), 42);
    EXPECT_EQ(CounterFromText("abc"), 1);
    EXPECT_EQ(CounterFromText(""), 1);
    EXPECT_EQ(NextCounterOfFile(), 1);
    ListSetKeyValue(Session().VerwList, "counter", "x");
    EXPECT_EQ(NextCounterOfFile(), 1);
    auto *a = NewAdr(1, "A");
    a->Feld16 = "0007";
    auto *deleted = NewAdr(2, "B");
    deleted->Feld16 = "9";
    deleted->Deleted = 2;
    auto *text = NewAdr(3, "C");
    text->Feld16 = "K-0008";
    for (TAdresse *r : {a, deleted, text})
        Session().AdrList.Add(r);
    EXPECT_TRUE(CounterNumberUsed(Session().AdrList, "Feld16", 7));
    EXPECT_FALSE(CounterNumberUsed(Session().AdrList, "Feld16", 9)); // deleted addresses do not count
    EXPECT_FALSE(CounterNumberUsed(Session().AdrList, "Feld16", 8));
    EXPECT_FALSE(CounterNumberUsed(Session().AdrList, "Feld15", 7));
}

TEST_F(LinksAndCounters, NumberingAllAddresses)
{
    auto *deleted = NewAdr(2, "B");
    deleted->Feld3 = "alt";
    deleted->Deleted = 3;
    for (TAdresse *r : {NewAdr(1, "A"), deleted, NewAdr(3, "C"), NewAdr(4, "D")})
        Session().AdrList.Add(r);
    Session().AdrList[2]->Feld3 = "wird überschrieben";
    qint64 next = 0;
    EXPECT_EQ(NumberAllAddresses(Session().AdrList, "FELD3", 7, 3, next), 3);
    EXPECT_EQ(next, 10);
    EXPECT_EQ(Session().AdrList[0]->Feld3, "007");
    EXPECT_EQ(Session().AdrList[1]->Feld3, "alt");
    EXPECT_EQ(Session().AdrList[2]->Feld3, "008");
    EXPECT_EQ(Session().AdrList[3]->Feld3, "009");
    TAdrList none;
    EXPECT_EQ(NumberAllAddresses(none, "Feld3", 5, 1, next), 0);
    EXPECT_EQ(next, 5);
}

TEST_F(LinksAndCounters, SpecialCharactersOldAddressAndFolders)
{
    EXPECT_EQ(SpecialCharCode(2, 0), 64);
    EXPECT_EQ(SpecialCharCode(13, 15), 255);
    for (int code : {32, 64, 126, 160, 255})
        EXPECT_TRUE(SpecialCharInsertable(code)) << code;
    for (int code : {127, 128, 150, 159})
        EXPECT_FALSE(SpecialCharInsertable(code)) << code;

    EXPECT_EQ(InfoWithOldAddress("", "Ring 1", "53111 Bonn", onStart), "Alte Anschrift:\n---------------\nRing 1\n53111 Bonn\n ");
    EXPECT_EQ(InfoWithOldAddress("Kunde", "Ring 1", "53111 Bonn", onEnd), "Kunde\n \nAlte Anschrift:\n---------------\nRing 1\n53111 Bonn");
    EXPECT_EQ(InfoWithOldAddress("Kunde", "Ring 1", "53111 Bonn", onNone), "Kunde");

    EXPECT_EQ(AbsoluteFolderOf("/tmp/a/../b"), "/tmp/b");
    EXPECT_EQ(AbsoluteFolderOf("kunden/meier"), QString()); // relative: nothing
    EXPECT_EQ(AbsoluteFolderOf("C:\\Kunden"), QString());
    EXPECT_EQ(AbsoluteFolderOf("Meier GmbH"), QString());
}

} // namespace

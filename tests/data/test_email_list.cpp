// The e-mail distribution list built from the shown addresses.
#include "email_list.h"

#include "test_adr_support.h"

namespace {

using adrtest::NewAdr;

// Addresses are put into the session's address list and view list, and the distribution list built
// from them is compared as one string together with its entry count. The view list decides which
// addresses take part and in what order; the address list only supplies the records. The choice
// sets the delimiter, whether names are written and which mail fields are read. Quoting of names
// is checked directly on single entries.
class EmailListTest : public adrtest::DataTest {
protected:
    void add(const QString &Name, const QString &Vorname, const QString &Mail, const QString &Mail2)
    {
        TAdresse *a = NewAdr(Session().AdrList.Count() + 1, Name, Vorname);
        a->eMail = Mail;
        a->eMail2 = Mail2;
        const int i = Session().AdrList.Add(a);
        // The view entry carries the record's index as its object and is sorted by the name key,
        // so the order of the add calls does not decide the output order.
        Session().ViewList.AddObject(GetAdrSortKey(a, QStringLiteral("NAME")), i);
    }
};

TEST_F(EmailListTest, EntriesFollowTheChoices)
{
    add(QStringLiteral("Alt"), QStringLiteral("Anna"), QStringLiteral("a1@x.de a2@x.de"), QStringLiteral("a3@x.de"));
    add(QStringLiteral("Berg"), QString(), QStringLiteral("b@x.de "), QString());
    struct Case {
        const char *what;
        TMailListChoice choice;
        QString expected;
        int count;
    };
    // The last member of the choice selects the fields: 0 both, 1 the first, 2 the second. One
    // field can hold several addresses separated by blanks, so Alt gives three entries and Berg
    // one, four in all.
    const QList<Case> cases = {
        {"both fields, comma", {QStringLiteral(", "), false, 0}, QStringLiteral("a1@x.de, a2@x.de, a3@x.de, b@x.de"), 4},
        {"second field only", {QStringLiteral("; "), false, 2}, QStringLiteral("a3@x.de"), 1},
        {"first field only", {QStringLiteral("; "), false, 1}, QStringLiteral("a1@x.de; a2@x.de; b@x.de"), 3},
        {"with names",
         {QStringLiteral("; "), true, 1},
         QStringLiteral("Anna Alt <a1@x.de>; Anna Alt <a2@x.de>; Berg <b@x.de>"),
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starting at -1 shows that the call really sets the count.
        int count = -1;
        EXPECT_EQ(BuildEmailList(Session().AdrList, Session().ViewList, c.choice, count), c.expected);
        EXPECT_EQ(count, c.count);
    }
}

TEST_F(EmailListTest, BlanksBetweenAddressesGiveNoEmptyEntry)
{
    add(QStringLiteral("Alt"), QString(), QStringLiteral("  a@x.de  b@x.de "), QString());
    int count = 0;
    EXPECT_EQ(BuildEmailList(Session().AdrList, Session().ViewList, {QStringLiteral(", "), false, 0}, count), QStringLiteral("a@x.de, b@x.de"));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(BuildEmailList(Session().AdrList, Session().ViewList, {QStringLiteral(", "), true, 0}, count), QStringLiteral("Alt <a@x.de>, Alt <b@x.de>"));
}

TEST_F(EmailListTest, NamesWithDelimitersAreQuoted)
{
    EXPECT_EQ(MailListEntry(true, QStringLiteral("Müller, Hans"), QStringLiteral("h@x.de")), QStringLiteral("\"Müller, Hans\" <h@x.de>"));
    EXPECT_EQ(MailListEntry(true, QStringLiteral("A; B"), QStringLiteral("h@x.de")), QStringLiteral("\"A; B\" <h@x.de>"));
    // Quotes inside a name get a backslash, and the whole name is then put in quotes.
    EXPECT_EQ(MailListEntry(true, QStringLiteral("Der \"Chef\""), QStringLiteral("h@x.de")),
              QStringLiteral("\"Der \\\"Chef\\\"\" <h@x.de>"));
    EXPECT_EQ(MailListEntry(true, QStringLiteral("Hans Berg"), QStringLiteral("h@x.de")), QStringLiteral("Hans Berg <h@x.de>"));
    EXPECT_EQ(MailListEntry(false, QStringLiteral("A, B"), QStringLiteral("h@x.de")), QStringLiteral("h@x.de"));
}

TEST_F(EmailListTest, OnlyTheShownAddressesInShownOrder)
{
    add(QStringLiteral("Zorn"), QString(), QStringLiteral("z@x.de"), QString());
    add(QStringLiteral("Adam"), QString(), QStringLiteral("a@x.de"), QString());
    TAdresse *hidden = NewAdr(99, QStringLiteral("Verborgen"));
    hidden->eMail = QStringLiteral("v@x.de");
    // This record is added to the address list only. Without a view entry it must not appear in
    // the result.
    Session().AdrList.Add(hidden);
    int count = 0;
    EXPECT_EQ(BuildEmailList(Session().AdrList, Session().ViewList, {QStringLiteral(", "), false, 0}, count), QStringLiteral("a@x.de, z@x.de"));
    Session().ViewList.Clear();
    EXPECT_EQ(BuildEmailList(Session().AdrList, Session().ViewList, {QStringLiteral(", "), false, 0}, count), QString());
    // The count was 2 after the call before, so an empty view has to reset it to 0.
    EXPECT_EQ(count, 0);
}

} // namespace

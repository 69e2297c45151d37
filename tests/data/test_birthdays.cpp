// The birthday scan: which addresses are listed, with which lead time, in which order, for an
// injected today.
#include "birthdays.h"

#include "test_adr_support.h"

namespace {

using adrtest::NewAdr;

struct Person {
    int id;
    QString born;
    QString nextRemind;
};

TAdresse *person(const Person &p)
{
    auto *a = NewAdr(p.id, QStringLiteral("N%1").arg(p.id), QStringLiteral("V%1").arg(p.id));
    a->Geboren = p.born;
    a->NextRemind = p.nextRemind;
    return a;
}

QString field(const QString &Line, int N)
{
    return Line.section(QLatin1Char('\t'), N - 1, N - 1);
}

class BirthdayScanTest : public adrtest::DataTest {};

TEST_F(BirthdayScanTest, ListsTheAddressesDueWithTheirLeadTime)
{
    struct Case {
        const char *what;
        QDate today;
        Person p;
        bool fromMenu;
        bool listed;
        QString lead;     // field 1
        bool exclamation; // "(!) " before the name
    };
    const QDate d(2025, 6, 10);
    const QList<Case> cases = {
        {"exactly the look-ahead away", d, {1, "20.06.1970", ""}, true, true, "5", false},
        {"one day beyond the look-ahead", d, {1, "21.06.1970", ""}, true, false, "", false},
        {"nearer than half the look-ahead", d, {1, "13.06.1970", ""}, false, true, "0", false},
        {"at start: lead 6, birthday in 4 days", d, {1, "14.06.1970", "6"}, false, true, "3", false},
        {"at start: lead 2, birthday in 4 days", d, {1, "14.06.1970", "2"}, false, false, "", false},
        {"from the menu the stored lead is shown", d, {1, "14.06.1970", "2"}, true, true, "2", false},
        {"passed 3 days ago with a lead", d, {1, "07.06.1970", "4"}, true, true, "4", true},
        {"passed 3 days ago without a lead", d, {1, "07.06.1970", ""}, true, false, "", false},
        {"29 February in a year without it is 28 February", QDate(2025, 2, 27), {1, "29.02.1980", ""}, true, true, "0", false},
        {"29 February in a leap year", QDate(2024, 2, 20), {1, "29.02.1980", ""}, true, true, "5", false},
        {"an early-January birthday in late December", QDate(2025, 12, 28), {1, "03.01.1990", ""}, false, true, "5", false},
        {"a birthday without a year", d, {1, "12.06.", ""}, true, true, "0", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Session().AdrList.Clear();
        Session().AdrList.Add(person(c.p));
        const TBirthdayScan scan = ScanBirthdays(Session().AdrList, c.today, 10, c.fromMenu);
        EXPECT_TRUE(scan.Unreadable.isEmpty());
        ASSERT_EQ(scan.Lines.size(), c.listed ? 1 : 0);
        if (!c.listed)
            continue;
        const QString line = scan.Lines.first();
        EXPECT_EQ(field(line, 1), c.lead);
        EXPECT_EQ(field(line, 2), QStringLiteral("1"));
        EXPECT_EQ(field(line, 3), c.p.born);
        EXPECT_EQ(field(line, 4), (c.exclamation ? QStringLiteral("(!) ") : QString()) + QStringLiteral("N1 V1"));
    }
}

TEST_F(BirthdayScanTest, LineCarriesPhonesMobilesAndMails)
{
    TAdresse *a = person({7, "12.06.1980", ""});
    a->Telefon1 = QStringLiteral("0301");
    a->Handy2 = QStringLiteral("0170");
    a->eMail = QStringLiteral("a@b.de");
    Session().AdrList.Add(a);
    const QString line = ScanBirthdays(Session().AdrList, QDate(2025, 6, 10), 10, true).Lines.value(0);
    const QChar br(u'\x02');
    EXPECT_EQ(line, QStringLiteral("0\t7\t12.06.1980\tN7 V7\t\tT1: 0301") + br + QStringLiteral("T2: \tH1: ") + br +
                        QStringLiteral("H2: 0170\tE1: a@b.de") + br + QStringLiteral("E2: "));
}

TEST_F(BirthdayScanTest, OrderIsByBirthdayAndStableForEqualDays)
{
    for (const Person &p : {Person{1, "15.06.1990", ""}, Person{2, "11.06.1950", ""}, Person{3, "15.06.1970", ""},
                            Person{4, "02.01.1960", ""}, Person{5, "31.12.1960", ""}})
        Session().AdrList.Add(person(p));
    // 26 December: 31 December and 2 January (next year) are due as well.
    const TBirthdayScan late = ScanBirthdays(Session().AdrList, QDate(2025, 12, 26), 10, true);
    ASSERT_EQ(late.Lines.size(), 2);
    EXPECT_EQ(field(late.Lines[0], 2), QStringLiteral("5"));
    EXPECT_EQ(field(late.Lines[1], 2), QStringLiteral("4"));

    const TBirthdayScan june = ScanBirthdays(Session().AdrList, QDate(2025, 6, 10), 10, true);
    QStringList ids;
    for (const QString &l : june.Lines)
        ids << field(l, 2);
    EXPECT_EQ(ids, (QStringList{"2", "1", "3"}));
}

TEST_F(BirthdayScanTest, UnreadableDatesAreReportedAndTheScanGoesOn)
{
    Session().AdrList.Add(person({1, "1.6.1980", ""}));
    Session().AdrList.Add(person({2, "12.06.1980", "bald"}));
    Session().AdrList.Add(person({3, "12.06.1980", ""}));
    TAdresse *gone = person({4, "12.06.1980", ""});
    gone->Deleted = 2;
    Session().AdrList.Add(gone);
    const TBirthdayScan scan = ScanBirthdays(Session().AdrList, QDate(2025, 6, 10), 10, true);
    ASSERT_EQ(scan.Unreadable.size(), 2);
    EXPECT_EQ(scan.Unreadable[0]->ID, 1);
    EXPECT_EQ(scan.Unreadable[1]->ID, 2);
    ASSERT_EQ(scan.Lines.size(), 1);
    EXPECT_EQ(field(scan.Lines[0], 2), QStringLiteral("3"));

    // One message names both, with the value that cannot be read, and points to the field of the
    // address, not to settings of another system.
    const QString m = BirthdayUnreadableMessage(scan.Unreadable);
    EXPECT_TRUE(m.contains(QStringLiteral("- N1 V1: \"1.6.1980\"\n")));
    EXPECT_TRUE(m.contains(QStringLiteral("- N2 V2: \"12.06.1980\" (Erinnerung \"bald\" Tage vorher)")));
    EXPECT_TRUE(m.contains(QStringLiteral("im Feld \"Geboren\"")));
    EXPECT_FALSE(m.contains(QStringLiteral("Windows")));
    EXPECT_FALSE(m.contains(QStringLiteral("Systemsteuerung")));
}

TEST_F(BirthdayScanTest, AMessageOfManyUnreadableAddressesNamesTwentyAndCountsTheRest)
{
    for (int i = 1; i <= 23; ++i)
        Session().AdrList.Add(person({i, "Mai 1970", ""}));
    const TBirthdayScan scan = ScanBirthdays(Session().AdrList, QDate(2025, 6, 10), 10, true);
    ASSERT_EQ(scan.Unreadable.size(), 23);
    const QString m = BirthdayUnreadableMessage(scan.Unreadable);
    EXPECT_TRUE(m.contains(QStringLiteral("- N20 V20:")));
    EXPECT_FALSE(m.contains(QStringLiteral("- N21 V21:")));
    EXPECT_TRUE(m.contains(QStringLiteral("... und 3 weitere")));
}

} // namespace

// Applying server notifications to the open file (the main-thread step), without a network.
#include "test_adr_support.h"

#include "adr_session.h"
#include "net_notify.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_tools.h"

namespace {

const QChar S = SepKeyValue;

// Joins the parts with SepKeyValue, so a test can spell a notification as separate key=value
// fields. A single part comes back unchanged, without a separator, which is why commands without
// fields can also be passed as plain strings.
QString note(std::initializer_list<QString> parts)
{
    return QStringList(parts).join(S);
}

// Fills the session with three addresses, installs a refresh hook and listens to the session's
// notices, so that a test only has to call ProcessServerMessage with a line and, where needed, a
// data block. What the call did is then read from two places: the session's lists, and the m_
// members in which the hook and the connected lambdas record each signal. The three category texts
// differ on purpose, because the rename test depends on them.
class NetNotifyTest : public adrtest::DataTest {
protected:
    void SetUp() override
    {
        adrtest::DataTest::SetUp();
        auto *a = adrtest::NewAdr(7, QStringLiteral("Adler"));
        // The blanks around the middle part are intended: renaming Privat must still find it, and
        // the expected result, Kunden+Familie+Verein, no longer contains them.
        a->Kategorie = QStringLiteral("Kunden+ Privat +Verein");
        Session().AdrList.Add(a);
        auto *b = adrtest::NewAdr(8, QStringLiteral("Biber"));
        b->Kategorie = QStringLiteral("Privat");
        Session().AdrList.Add(b);
        auto *c = adrtest::NewAdr(9, QStringLiteral("Privatier"));
        // Begins with Privat but is a different category, so a rename that compared only the
        // beginning or searched for a substring would wrongly change it.
        c->Kategorie = QStringLiteral("Privatkunden");
        Session().AdrList.Add(c);
        // Set before m_scoped is built from m_hooks, so the hooks are complete when they are
        // installed. The recorded ID shows which address the view was asked to keep.
        m_hooks.RefreshViewKeepCurrent = [this](int id) { m_refreshed << id; };
        m_scoped = std::make_unique<TScopedNetNotifyHooks>(m_hooks);
        TNetNotices *s = &NetNotices();
        QObject::connect(s, &TNetNotices::CategoryViewChanged, &m_receiver, [this] { ++m_viewChanged; });
        // Old and new name go into one string, Privat>Familie for instance, so a single comparison
        // checks both names and their order.
        QObject::connect(s, &TNetNotices::CategoryRenamed, &m_receiver,
                         [this](const QString &o, const QString &n) { m_renamed << o + QLatin1Char('>') + n; });
        // Only the flag is recorded; the text argument of the signal plays no part in these tests.
        QObject::connect(s, &TNetNotices::FieldListsChanged, &m_receiver, [this](const QString &, bool admin) { m_adminLists << admin; });
        QObject::connect(s, &TNetNotices::AddressGridRepaintRequested, &m_receiver, [this] { ++m_repaints; });
    }
    void TearDown() override
    {
        // Released before the base class tears down, so the hook, whose lambda captures this
        // fixture, is not left installed while the data is being taken down.
        m_scoped.reset();
        adrtest::DataTest::TearDown();
    }

    TNetNotifyHooks m_hooks;
    std::unique_ptr<TScopedNetNotifyHooks> m_scoped;
    QObject m_receiver; // holds the connections to the session's notices for the test's time
    QList<int> m_refreshed;
    int m_viewChanged = 0;
    int m_repaints = 0;
    QStringList m_renamed;
    QList<bool> m_adminLists;
};

// The messages name addresses 7 and 70 while address 8 is the current one. The refresh must
// therefore be given the ID of the current address, not the one in the message.
TEST_F(NetNotifyTest, RecordNotificationsKeepTheCurrentAddress)
{
    // Index 1 is the second address added in SetUp, ID 8; this is where the three 8s expected
    // below come from.
    Session().CurrentAdrIndex = 1;
    EXPECT_TRUE(ProcessServerMessage(note({QStringLiteral("cmd=do_DeleteAdr"), QStringLiteral("AdrID=7")})));
    EXPECT_EQ(Session().AdrList[0]->Deleted, 1);
    EXPECT_TRUE(ProcessServerMessage(note({QStringLiteral("cmd=do_UndeleteAdr"), QStringLiteral("AdrID=7")})));
    EXPECT_EQ(Session().AdrList[0]->Deleted, 0);
    // An ID that is not in the list changes no address and still refreshes.
    EXPECT_TRUE(ProcessServerMessage(note({QStringLiteral("cmd=do_DeleteAdr"), QStringLiteral("AdrID=70")})));
    EXPECT_EQ(m_refreshed, QList<int>({8, 8, 8}));
    TAdresse changed;
    changed.ID = 99;
    changed.Name = QStringLiteral("Neu");
    // The line names ID 70 and the block carries ID 99, and neither is in the list. The message
    // still counts as handled, but an update must not turn into an insert, so the count stays at
    // three.
    EXPECT_TRUE(ProcessServerMessage(note({QStringLiteral("cmd=do_UpdateRecord"), QStringLiteral("AdrID=70")}),
                                     AdrToText(&changed)));
    EXPECT_EQ(Session().AdrList.Count(), 3); // not created
}

// ProcessServerMessage must return false and leave the session alone when a message cannot be
// used. A partly applied message would show up in the address count, the Deleted mark, the filter
// count or a recorded refresh.
TEST_F(NetNotifyTest, WhatIsDroppedChangesNothing)
{
    struct Case {
        QString line;
        QString block;
    };
    // The first five commands need a data block and get none. Then come an ID that is not a
    // number, a missing ID, a command in the wrong letter case (commands are matched exactly) and
    // a line without any command, which a block that is not empty does not rescue.
    const std::vector<Case> cases = {
        {note({QStringLiteral("cmd=do_UpdateRecord"), QStringLiteral("AdrID=7")}), QString()},
        {note({QStringLiteral("cmd=do_InsertAdr"), QStringLiteral("AdrID=10")}), QString()},
        {QStringLiteral("cmd=do_ChangeKatList"), QString()},
        {QStringLiteral("cmd=do_ChangeVerwList"), QString()},
        {QStringLiteral("cmd=do_ChangeFilterList"), QString()},
        {note({QStringLiteral("cmd=do_DeleteAdr"), QStringLiteral("AdrID=sieben")}), QString()},
        {note({QStringLiteral("cmd=do_DeleteAdr")}), QString()},
        {note({QStringLiteral("cmd=do_deleteadr"), QStringLiteral("AdrID=7")}), QString()},
        {QStringLiteral("völlig unlesbar"), QStringLiteral("x")},
    };
    // Gives the list something to lose: if do_ChangeFilterList with an empty block were applied,
    // the count checked below would no longer be 1.
    Session().FilterList.Add(QStringLiteral("F1"));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.line.toStdString());
        EXPECT_FALSE(ProcessServerMessage(k.line, k.block));
    }
    EXPECT_EQ(Session().AdrList.Count(), 3);
    EXPECT_EQ(Session().AdrList[0]->Deleted, 0);
    EXPECT_EQ(Session().FilterList.Count(), 1);
    EXPECT_TRUE(m_refreshed.isEmpty());
}

TEST_F(NetNotifyTest, InsertAppendsOneFilledRecord)
{
    TAdresse fresh;
    fresh.ID = 12;
    fresh.Name = QStringLiteral("Zander");
    // The separator inside the value checks that a field holding several items survives AdrToText
    // and the reading back without being cut at the first item.
    fresh.Info = QStringLiteral("a") + SepItems + QStringLiteral("b");
    EXPECT_TRUE(ProcessServerMessage(note({QStringLiteral("cmd=do_InsertAdr"), QStringLiteral("AdrID=12")}),
                                     AdrToText(&fresh)));
    // Fatal on purpose: the checks below look at the last element, which is the new record only if
    // exactly one was appended.
    ASSERT_EQ(Session().AdrList.Count(), 4);
    EXPECT_EQ(Session().AdrList.Last()->ID, 12);
    EXPECT_EQ(Session().AdrList.Last()->Name, QStringLiteral("Zander"));
    EXPECT_EQ(Session().AdrList.Last()->Info, fresh.Info);
    // The highest known ID must follow an insert that came from the server. Only the lower bound
    // is checked, so a higher value from elsewhere is accepted.
    EXPECT_GE(Session().HighestAdrID, 12);
}

// A category text is a list joined by plus signs, and the rename works on whole parts. With Privat
// becoming Familie, addresses 7 and 8 change and 9 keeps Privatkunden.
TEST_F(NetNotifyTest, RenamingACategoryTouchesOnlyMatchingParts)
{
    EXPECT_TRUE(ProcessServerMessage(
        note({QStringLiteral("cmd=do_ChangeAllKat"), QStringLiteral("OldKat=Privat"), QStringLiteral("NewKat=Familie")})));
    EXPECT_EQ(Session().AdrList[0]->Kategorie, QStringLiteral("Kunden+Familie+Verein"));
    EXPECT_EQ(Session().AdrList[1]->Kategorie, QStringLiteral("Familie"));
    EXPECT_EQ(Session().AdrList[2]->Kategorie, QStringLiteral("Privatkunden"));
    EXPECT_EQ(m_renamed, QStringList({QStringLiteral("Privat>Familie")}));
    // Two addresses changed, yet the grid is asked to repaint once for the whole message.
    EXPECT_EQ(m_repaints, 1);
}

// The selection follows the category's text, not its position. If the text is gone from the new
// list, the selection falls back to index 0 and the view change is announced.
TEST_F(NetNotifyTest, CategoryListKeepsOrResetsTheSelection)
{
    // Selects index 1, Privat. The first new list still has Privat, so no view change is
    // signalled; the second one lacks it, so the index becomes 0 and m_viewChanged becomes 1.
    SessionSetCategories({QStringLiteral("Kunden"), QStringLiteral("Privat"), QStringLiteral("*.* Alle")}, 1);
    EXPECT_TRUE(ProcessServerMessage(QStringLiteral("cmd=do_ChangeKatList"),
                                     QStringLiteral("Lieferanten\nPrivat\n*.* Alle")));
    EXPECT_EQ(Session().SessionCategories,
              QStringList({QStringLiteral("Lieferanten"), QStringLiteral("Privat"), QStringLiteral("*.* Alle")}));
    EXPECT_EQ(SessionCategoryText(), QStringLiteral("Privat"));
    EXPECT_EQ(m_viewChanged, 0);
    EXPECT_TRUE(ProcessServerMessage(QStringLiteral("cmd=do_ChangeKatList"), QStringLiteral("Kunden\n*.* Alle")));
    EXPECT_EQ(Session().SessionCategoryIndex, 0);
    EXPECT_EQ(m_viewChanged, 1);
}

TEST_F(NetNotifyTest, ListsAndCaptionsAreReplaced)
{
    EXPECT_TRUE(ProcessServerMessage(QStringLiteral("cmd=do_ChangeFilterList"), QStringLiteral("Eins|A\nZwei|B")));
    EXPECT_EQ(Session().FilterList.ToStringList(), QStringList({QStringLiteral("Eins|A"), QStringLiteral("Zwei|B")}));
    EXPECT_TRUE(ProcessServerMessage(QStringLiteral("cmd=do_ChangeVerwList"), QStringLiteral("counter=3\nFeldlistenvorgaben=x")));
    EXPECT_EQ(Session().VerwList.Count(), 2);
    EXPECT_TRUE(ProcessServerMessage(QStringLiteral("cmd=do_ChangeVerwList"), QStringLiteral("counter=4")));
    // The flag depends on the content of the new list: true for the first message, which has a
    // Feldlistenvorgaben line, and false for the second, which has only the counter.
    EXPECT_EQ(m_adminLists, QList<bool>({true, false}));
    // This command carries its data in the line itself and needs no block; the # signs belong to
    // the value and must arrive unchanged.
    EXPECT_TRUE(ProcessServerMessage(note({QStringLiteral("cmd=do_ChangeFileProp"), QStringLiteral("Fields=A#B#C")})));
    EXPECT_EQ(Session().FieldCaptions, QStringLiteral("A#B#C"));
}

TEST_F(NetNotifyTest, InfoAndSendErrorTexts)
{
    QStringList seen;
    QObject::connect(&NetNotices(), &TNetNotices::InfoReceived, &m_receiver,
                     [&](const QString &t, const QString &n) { seen << t + QLatin1Char(':') + n; });
    EXPECT_TRUE(ProcessServerMessage(
        note({QStringLiteral("cmd=Info"), QStringLiteral("Info-Type=NrOfDBUsers"), QStringLiteral("UserCount=3")})));
    // Same UserCount as before but another type: the type is passed on and the number is not,
    // hence the empty text after the colon in the expected Anderes entry.
    EXPECT_TRUE(ProcessServerMessage(
        note({QStringLiteral("cmd=Info"), QStringLiteral("Info-Type=Anderes"), QStringLiteral("UserCount=3")})));
    EXPECT_EQ(seen, QStringList({QStringLiteral("NrOfDBUsers:3"), QStringLiteral("Anderes:")}));
    // Has to exist before the error is shown, because it is what records the message box call that
    // the next lines examine.
    ScopedMsgResponder r;
    ShowServerSendError();
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Konnte Nachricht nicht an Server übermitteln!\r\rEs wird empfohlen, das "
                                           "Programm zu beenden und neu zu starten!"));
}

} // namespace

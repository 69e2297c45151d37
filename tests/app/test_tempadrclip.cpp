// The temporary address box: its file (encoding, permissions, unreadable files), entries read
// into the open file, and copy, move and insert in the window, single-user and against the
// stand-in server.
#include "frm_tempadrclip.h"
#include "test_support.h"
#include <QTimer>

#include "test_namelist_support.h"
#include "test_net_support.h"

#include "adr_recordline.h"
#include "tw_codepage.h"
#include "tw_msgdlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QListView>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Field separator of a box line. The raw byte literals in the tests spell the same character as
// \x01, so both spellings have to stay in step.
const QChar C1(0x0001);

using qlmtest::ReadBytes;
using qlmtest::WriteBytes;

// A box line: ID, then the given values from Name on.
QString boxLine(const QString &Id, const QStringList &Values)
{
    // The ID "7" with the single value "Müller" becomes 7, the separator, Müller. Columns after
    // the last given value are simply absent, which the tests use to build short lines.
    return Id + C1 + Values.join(C1);
}

// ---------------------------------------------------------------- the file and the entries

class BoxFileTest : public adrtest::DataTest {
protected:
    QTemporaryDir dir;
};

TEST_F(BoxFileTest, WrittenAsUtf8ForTheOwnerOnlyAndReadBack)
{
    // The folder "sub" does not exist yet, so the write succeeds only if WriteBoxFile creates the
    // missing folder first.
    const QString file = dir.filePath(QStringLiteral("sub/AdressBox.txt"));
    QString error;
    const QStringList lines = {boxLine(QStringLiteral("1"), {QStringLiteral("Müller")}), boxLine(QStringLiteral("2"), {QStringLiteral("Groß")})};
    ASSERT_TRUE(WriteBoxFile(file, lines, false, error)) << qPrintable(error);
    // Qt reports the rights of the current user beside those of the owner. The test owns the file,
    // so both pairs appear, and the exact comparison rules out rights for group and others.
    EXPECT_EQ(QFileInfo(file).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    // The expected bytes are a UTF-8 byte order mark, the lines joined by single line feeds, and
    // one line feed after the last line.
    EXPECT_EQ(ReadBytes(file), QByteArray("\xEF\xBB\xBF") + lines.join(QLatin1Char('\n')).toUtf8() + "\n");
    const TBoxFileContent c = ReadBoxFile(file);
    EXPECT_TRUE(c.Readable);
    EXPECT_FALSE(c.Ansi);
    EXPECT_EQ(c.Lines, lines);

    // An existing file made readable for others is written back for the owner only.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    ASSERT_TRUE(WriteBoxFile(file, lines, false, error));
    EXPECT_FALSE(QFileInfo(file).permissions() & QFileDevice::ReadOther);
}

TEST_F(BoxFileTest, NoUtf8IsReadAsWindows1252AndWrittenBackSo)
{
    const QString file = dir.filePath(QStringLiteral("AdressBox.txt"));
    // The byte FC followed by "l" is not valid UTF-8, which is what makes the reader fall back to
    // Windows-1252. The literal is split before "e" because a hex escape would otherwise swallow
    // that letter as a further digit.
    WriteBytes(file, QByteArray("7\x01M\xFCller\r\n\r\n8\x01Stra\xDF" "e\n"));
    const TBoxFileContent c = ReadBoxFile(file);
    EXPECT_TRUE(c.Readable);
    EXPECT_TRUE(c.Ansi);
    // The carriage returns and the blank line in the middle are dropped on reading, so three line
    // ends yield two entries.
    EXPECT_EQ(c.Lines, (QStringList{boxLine(QStringLiteral("7"), {QStringLiteral("Müller")}), boxLine(QStringLiteral("8"), {QStringLiteral("Straße")})}));
    QString error;
    // Passing true keeps the old encoding. The rewritten file has no byte order mark, and its line
    // ends are now plain line feeds.
    ASSERT_TRUE(WriteBoxFile(file, c.Lines, true, error));
    EXPECT_EQ(ReadBytes(file), QByteArray("7\x01M\xFCller\n8\x01Stra\xDF" "e\n"));
}

TEST_F(BoxFileTest, MissingUnreadableAndUnwritableFiles)
{
    const TBoxFileContent missing = ReadBoxFile(dir.filePath(QStringLiteral("none.txt")));
    // A missing file counts as an empty box rather than an error, so a first write is not held
    // back. Readable is false only where something is there that cannot be read.
    EXPECT_TRUE(missing.Readable);
    EXPECT_TRUE(missing.Lines.isEmpty());
    // A folder in the file's place cannot be read.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("AdressBox.txt")));
    EXPECT_FALSE(ReadBoxFile(dir.filePath(QStringLiteral("AdressBox.txt"))).Readable);
    // Below a plain file nothing can be written; the failure comes back with a reason.
    WriteBytes(dir.filePath(QStringLiteral("plain")), "x");
    QString error;
    EXPECT_FALSE(WriteBoxFile(dir.filePath(QStringLiteral("plain/AdressBox.txt")), {QStringLiteral("1")}, false, error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(BoxFileTest, EntriesAreReadByTheColumnsOfTheOpenFile)
{
    auto *live = adrtest::NewAdr(5, QStringLiteral("Adler"));
    auto *gone = adrtest::NewAdr(6, QStringLiteral("Berger"));
    // Any value other than 0 marks the address as deleted while it stays in the list, so a lookup
    // by ID alone would still find it.
    gone->Deleted = 3;
    Session().AdrList.Add(live);
    Session().AdrList.Add(gone);

    TAdresse full;
    full.ID = 5;
    full.Name = QStringLiteral("Adler");
    full.Ort = QStringLiteral("Bonn");
    full.Info = QStringLiteral("a\x02b");
    full.Tabelle3 = QStringLiteral("t");
    const QString line = AdrToFieldLines(&full);

    struct Case {
        const char *what;
        QString line;
        bool exists;
    } cases[] = {
        {"live address, same name", line, true},
        {"name differs in letter case", boxLine(QStringLiteral("5"), {QStringLiteral("adler")}), false},
        {"deleted address", boxLine(QStringLiteral("6"), {QStringLiteral("Berger")}), false},
        {"ID that is no number", boxLine(QStringLiteral("x5"), {QStringLiteral("Adler")}), false},
        {"unknown ID", boxLine(QStringLiteral("9"), {QStringLiteral("Adler")}), false},
    };
    // The index is built once from the list and passed to the second overload. Both overloads must
    // give the same answer for each case, so a change to one matching rule has to be made in the
    // other too.
    const TLiveAdrIndex index(Session().AdrList);
    for (const Case &c : cases) {
        EXPECT_EQ(BoxAdrExists(c.line), c.exists) << c.what;
        EXPECT_EQ(BoxAdrExists(c.line, index), c.exists) << c.what;
    }

    // Every value comes back, the record's own ID included.
    TAdresse back;
    EXPECT_TRUE(BoxLineToAdr(&back, line));
    EXPECT_EQ(AdrToFieldLines(&back), line);
    // A short line leaves the rest empty; an ID that is no number is reported, the rest taken.
    TAdresse shortAdr;
    // The old value is there to show that BoxLineToAdr clears fields the line has no value for,
    // instead of leaving them from an earlier use of the record.
    shortAdr.Ort = QStringLiteral("alt");
    // The result false speaks only of the ID. The caller still gets the other fields and can
    // insert the record under a new number.
    EXPECT_FALSE(BoxLineToAdr(&shortAdr, boxLine(QStringLiteral("?"), {QStringLiteral("Kurz")})));
    EXPECT_EQ(shortAdr.Name, QStringLiteral("Kurz"));
    EXPECT_TRUE(shortAdr.Ort.isEmpty());
    // A file with fewer columns drops the values past them.
    SplitTextToList(Session().FileFieldList, QStringLiteral("ID;NAME;NAME2"), QLatin1Char(';'));
    TAdresse fewer;
    EXPECT_TRUE(BoxLineToAdr(&fewer, line));
    EXPECT_EQ(fewer.Name, QStringLiteral("Adler"));
    EXPECT_TRUE(fewer.Ort.isEmpty());
    EXPECT_TRUE(fewer.Info.isEmpty());
    // Without column names of its own a file takes the standard columns.
    Session().FileFieldList.Clear();
    TAdresse standard;
    EXPECT_TRUE(BoxLineToAdr(&standard, line));
    EXPECT_EQ(standard.Tabelle3, QStringLiteral("t"));
}

// ---------------------------------------------------------------- the window

class TempBoxTest : public nltest::NameListWindowTest {
protected:
    void SetUp() override
    {
        NameListWindowTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the failure has
        // to be checked here before anything builds on the window.
        if (HasFatalFailure())
            return;
        boxFile = TempAdrBoxFileName();
        // A box file left over from another test would be read by the window and change the
        // counts.
        QFile::remove(boxFile);
    }
    void TearDown() override
    {
        // The box goes before the base class takes down the main window, which is its parent. The
        // QPointer is null if the box was never made or is already gone, and deleting null does
        // nothing.
        delete box;
        QFile::remove(boxFile);
        NameListWindowTest::TearDown();
    }
    // Makes the window on first use. A test that needs a prepared box file must write it before
    // its first call of Box(), because the window reads the file when it is made.
    Tf_TempAdrClip *Box()
    {
        if (!box)
            box = new Tf_TempAdrClip(window.get());
        return box;
    }
    void MakeCurrent(const QString &Name)
    {
        // The object stored with a view row is the index into AdrList, so p is the row and
        // Objects(p) leads to the address. With equal names the first row wins.
        for (int p = 0; p < Session().ViewList.Count(); ++p)
            if (Session().AdrList[Session().ViewList.Objects(p)]->Name == Name) {
                TNameList::Instance()->MakeEntryCurrent(p);
                return;
            }
        // FAIL ends only this helper; the calling test runs on with the old current address.
        FAIL() << qPrintable(Name);
    }
    QStringList BoxNames()
    {
        QStringList r;
        // Fields count from 1 and the first is the ID, so 2 is the name.
        for (const QString &l : Box()->Entries())
            r << GetSepField(C1, l, 2);
        return r;
    }
    // Clears itself when the window is destroyed from elsewhere, which keeps the delete in
    // TearDown from running twice.
    QPointer<Tf_TempAdrClip> box;
    QString boxFile;
};

TEST_F(TempBoxTest, CopyMoveAndInsertCarryAddressesIntoAnotherFile)
{
    Add(QStringLiteral("Adler"), QStringLiteral("Anna"), QStringLiteral("Bonn"));
    // The fixed creation time serves as a marker: the insert further down must carry it over and
    // not stamp a new one.
    Add(QStringLiteral("Berger"), QStringLiteral("Bernd"), QStringLiteral("Köln"))->CreateTime = QStringLiteral("20200101000000");
    Add(QStringLiteral("Cramer"), QStringLiteral("Clara"), QStringLiteral("Ulm"));
    ShowAll();
    EXPECT_EQ(Box()->pnStatus->text(), QStringLiteral(" 0 von 0 Adressen"));

    MakeCurrent(QStringLiteral("Berger"));
    Box()->bnMoveClick(false);
    Box()->bnMoveClick(false);
    // Copying the same address twice gives two entries, as the box does not merge duplicates. The
    // open file is neither changed nor flagged as modified.
    EXPECT_EQ(BoxNames(), (QStringList{QStringLiteral("Berger"), QStringLiteral("Berger")}));
    EXPECT_FALSE(Session().AdrFileModified);
    EXPECT_EQ(Shown().size(), 3);

    // Moving takes the address out of the file; the one below moves up into its row.
    Box()->bnMoveClick(true);
    // The moved address stays in AdrList with Deleted set and only leaves the view, so the indexes
    // of the other addresses do not shift.
    EXPECT_EQ(Session().AdrList[1]->Deleted, 1);
    EXPECT_TRUE(Session().AdrFileModified);
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("Adler"), QStringLiteral("Cramer")}));
    EXPECT_EQ(CurrentName(), QStringLiteral("Cramer"));
    // Moving the address of the last row leaves the new last row current.
    Box()->bnMoveClick(true);
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("Adler")});
    EXPECT_EQ(CurrentName(), QStringLiteral("Adler"));
    EXPECT_EQ(GridRow(), 1);
    // Two copies and one move of Berger plus the move of Cramer make four entries, with Cramer at
    // the bottom.
    EXPECT_EQ(Box()->pnStatus->text(), QStringLiteral(" 4 von 4 Adressen"));
    EXPECT_EQ(ReadBoxFile(boxFile).Lines, Box()->Entries());
    EXPECT_EQ(QFileInfo(boxFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    // Another file: the selected entries get the next numbers from the bottom-most up, and the
    // top-most becomes current; the entry not selected stays.
    ResetLists();
    Session().CurrentFileName = qlmtest::homeDir() + QStringLiteral("/Andere.qlmap");
    Add(QStringLiteral("Zander"), QString(), QString())->ID = 50;
    // New numbers continue from this value, so the first inserted entry gets 51.
    Session().HighestAdrID = 50;
    ShowAll();
    // Row 0, the first Berger, is left out. Working upwards, row 3 (Cramer) becomes 51, row 2
    // becomes 52 and row 1 becomes 53.
    Box()->SelectRows({1, 2, 3});
    Box()->bnInsertClick();
    QStringList ids;
    for (const TAdresse *a : Session().AdrList)
        ids << a->Name + QLatin1Char('=') + QString::number(a->ID);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("Zander=50"), QStringLiteral("Cramer=51"), QStringLiteral("Berger=52"),
                                QStringLiteral("Berger=53")}));
    // Index 3 holds the entry inserted last, which is the top-most selected row. It has ID 53 and
    // must be the current address afterwards.
    const TAdresse *top = Session().AdrList[3];
    EXPECT_EQ(top->CreateTime, QStringLiteral("20200101000000"));
    EXPECT_EQ(top->Ort, QStringLiteral("Köln"));
    EXPECT_EQ(top->Deleted, 0);
    EXPECT_EQ(Session().AdrList[Session().CurrentAdrIndex]->ID, 53);
    EXPECT_TRUE(Session().AdrFileModified);
    EXPECT_EQ(Shown().size(), 4);
    // Inserted entries leave the box, so of four only the unselected Berger is left, in the window
    // as well as in the file.
    EXPECT_EQ(BoxNames(), QStringList{QStringLiteral("Berger")});
    EXPECT_EQ(ReadBoxFile(boxFile).Lines, Box()->Entries());
    EXPECT_EQ(Box()->pnStatus->text(), QStringLiteral(" 1 von 1 Adressen"));
}

TEST_F(TempBoxTest, InsertAsksForAnAddressTheFileHoldsAndKeepsWhatWasDeclined)
{
    Add(QStringLiteral("Adler"), QString(), QString()); // ID 1
    Session().HighestAdrID = 1;
    ShowAll();
    QString error;
    // Written before the first call of Box(), which would otherwise read an empty box. The first
    // line matches the open file in ID and name, the second has an ID that is no number.
    ASSERT_TRUE(WriteBoxFile(boxFile, {boxLine(QStringLiteral("1"), {QStringLiteral("Adler")}),
                                       boxLine(QStringLiteral("A7"), {QStringLiteral("Ohne Nummer")})},
                             false, error));
    ScopedMsgResponder r({mrNo, mrOk});
    Box()->SelectRows({0, 1});
    Box()->bnInsertClick();
    // The line without a number names no address of the file and is taken with a new number.
    ASSERT_EQ(Session().AdrList.Count(), 2);
    EXPECT_EQ(Session().AdrList[1]->Name, QStringLiteral("Ohne Nummer"));
    EXPECT_EQ(Session().AdrList[1]->ID, 2);
    // Rows are worked from the bottom up, so the message about "A7" comes before the question
    // about Adler.
    ASSERT_EQ(r.Calls().size(), 2u);
    EXPECT_TRUE(r.Calls()[0].Msg.contains(QStringLiteral("ist ungültig!")));
    EXPECT_EQ(r.Calls()[1].Msg, QStringLiteral("Adresse bereits vorhanden. Trotzdem einfügen?"));
    // The declined entry stays in the box, while the one taken under number 2 is gone from it.
    EXPECT_EQ(BoxNames(), QStringList{QStringLiteral("Adler")});
    EXPECT_EQ(ReadBoxFile(boxFile).Lines.size(), 1);
}

TEST_F(TempBoxTest, AFailedBoxWriteLeavesTheAddressInItsFile)
{
    Add(QStringLiteral("Adler"), QString(), QString());
    ShowAll();
    MakeCurrent(QStringLiteral("Adler"));
    QTemporaryDir dir;
    WriteBytes(dir.filePath(QStringLiteral("plain")), "x");
    // Set after the window was made, so the window starts with an empty box and the redirected
    // path matters for the move. Its parent is a plain file, which makes the write fail.
    Box()->TempAdrFile = dir.filePath(QStringLiteral("plain/AdressBox.txt"));
    ScopedMsgResponder r;
    Box()->bnMoveClick(true);
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_TRUE(r.Last().Msg.startsWith(BoxNotSavedText));
    // A move may delete the address only after the box has been saved; in the other order a failed
    // write would lose it from both places.
    EXPECT_EQ(Session().AdrList[0]->Deleted, 0);
    EXPECT_FALSE(Session().AdrFileModified);
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("Adler")});
    // The entry is not kept in the window either, so the window and the file do not drift apart.
    EXPECT_TRUE(Box()->Entries().isEmpty());
}

TEST_F(TempBoxTest, AnUnreadableBoxFileIsNeverOverwritten)
{
    Add(QStringLiteral("Adler"), QString(), QString());
    ShowAll();
    MakeCurrent(QStringLiteral("Adler"));
    ASSERT_TRUE(QDir().mkpath(boxFile)); // a folder where the file should be
    ScopedMsgResponder r;
    Box()->bnMoveClick(false);
    Box()->bnMoveClick(true);
    // One message for the copy and one for the move: each attempt is refused on its own.
    EXPECT_EQ(r.Calls().size(), 2u);
    EXPECT_TRUE(r.Last().Msg.startsWith(BoxUnreadableText));
    EXPECT_TRUE(QFileInfo(boxFile).isDir());
    EXPECT_EQ(Session().AdrList[0]->Deleted, 0);
    // The QFile::remove in TearDown does not remove a folder, so it has to go here or the next
    // test would find it.
    QDir(boxFile).removeRecursively();
}

TEST_F(TempBoxTest, DeletingEntriesKeepsTheFilesCodePage)
{
    // No byte order mark and a lone FC byte, so the box is read as Windows-1252. "Adler" stands in
    // its own literal because "A" would count as a hex digit of the escape.
    WriteBytes(boxFile, QByteArray("1\x01" "Adler\n2\x01M\xFCller\n3\x01Zander\n"));
    ScopedMsgResponder r({mrYes, mrNo, mrYes});
    Box()->SelectOnly(0);
    Box()->mnu_DeleteOneClick();
    // Müller still has the single byte FC, so the deletion wrote the file back in the encoding it
    // was read in.
    EXPECT_EQ(ReadBytes(boxFile), QByteArray("2\x01M\xFCller\n3\x01Zander\n"));
    Box()->mnu_DeleteAllClick(); // No
    EXPECT_EQ(Box()->Entries().size(), 2);
    Box()->mnu_DeleteAllClick();
    EXPECT_TRUE(Box()->Entries().isEmpty());
    // An emptied box leaves a file of zero bytes, without even a line end.
    EXPECT_EQ(ReadBytes(boxFile), QByteArray());
    // With nothing left to delete the command shows a message instead of asking for confirmation.
    Box()->mnu_DeleteOneClick();
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Keine Einträge vorhanden."));
    EXPECT_EQ(Box()->pnStatus->text(), QStringLiteral(" 0 von 0 Adressen"));
}

TEST_F(TempBoxTest, ButtonsFollowTheOpenFileAndTheMenuShowsOneBox)
{
    Add(QStringLiteral("Adler"), QString(), QString());
    ShowAll();
    InstallTempAdrClip();
    CallMainCommand(QStringLiteral("mnu_TempAdrClipClick"), nullptr);
    ASSERT_TRUE(AppWindows.f_TempAdrClip);
    // The window was made by the menu command and not by Box(). Taking it over here lets TearDown
    // delete it.
    box = AppWindows.f_TempAdrClip.data();
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->bnCopy->isEnabled());
    EXPECT_FALSE(box->bnInsert->isEnabled());
    box->close(); // only hides
    ASSERT_TRUE(AppWindows.f_TempAdrClip);
    EXPECT_FALSE(box->isVisible());
    CallMainCommand(QStringLiteral("mnu_TempAdrClipClick"), nullptr);
    // The second call shows the hidden window again instead of making another, so its entries and
    // selection live on between calls.
    EXPECT_EQ(AppWindows.f_TempAdrClip.data(), box.data());
    EXPECT_TRUE(box->isVisible());
    Session().CurrentFileName.clear();
    // Called directly so that the test need not wait for the timer. The buttons follow the cleared
    // file name only once this handler has run.
    box->Timer1Timer();
    EXPECT_FALSE(box->bnCopy->isEnabled());
    EXPECT_FALSE(box->bnMove->isEnabled());
    // Takes the command back out so that it does not stay registered for the tests that follow.
    UnregisterMainCommand(QStringLiteral("mnu_TempAdrClipClick"));
}

// ---------------------------------------------------------------- network mode

const QString NetFile = QStringLiteral("Box.qlmap");

class TempBoxNetTest : public nettest::ServerFileTest {
protected:
    void SetUp() override
    {
        OpenServerFile(NetFile, [](TAdrList &List) {
            for (int i = 1; i <= 3; ++i)
                List.Add(adrtest::NewAdr(i, QStringLiteral("N%1").arg(i)));
        });
        if (HasFatalFailure())
            return;
        Session().ViewList.Clear();
        // Each view entry carries its AdrList index, the link by which the box finds the current
        // address.
        for (int i = 0; i < Session().AdrList.Count(); ++i)
            Session().ViewList.AddObject(Session().AdrList[i]->Name, i);
        Session().ViewList.ItemIndex = 0;
        Session().CurrentAdrIndex = 0;
        box = new Tf_TempAdrClip(nullptr);
        // The constructor has already read the default box file by now; from here on reads and
        // writes go to the temporary folder.
        box->TempAdrFile = dir.filePath(QStringLiteral("AdressBox.txt"));
    }
    void TearDown() override
    {
        // Without a parent nobody else deletes the window, and it has to go before the base class
        // ends the session with the server.
        delete box;
        ServerFileTest::TearDown();
    }
    QStringList serverNames()
    {
        QStringList r;
        // The lambda fills r by reference, so the helper relies on Call returning only after the
        // lambda has run.
        server.Call([&](TQlmServer &s) {
            for (const QString &l : s.RecordLines(NetFile))
                r << GetSepField(C1, l, 2);
        });
        return r;
    }
    Tf_TempAdrClip *box = nullptr;
};

TEST_F(TempBoxNetTest, AMoveAsksTheServerAndARefusalChangesNothing)
{
    ScopedMsgResponder r;
    // The prepared reply holds for one request only: the first move is refused and the second,
    // with the same call, goes through.
    server.Call([](TQlmServer &s) { s.SetNextReply(QStringLiteral("CanDeleteAdr"), QStringLiteral("Datensatz gesperrt")); });
    box->bnMoveClick(true);
    EXPECT_EQ(r.Messages(), QStringList{QStringLiteral("Datensatz gesperrt")});
    EXPECT_TRUE(box->Entries().isEmpty());
    EXPECT_TRUE(ReadBoxFile(box->TempAdrFile).Lines.isEmpty());
    EXPECT_EQ(Session().AdrList[0]->Deleted, 0);

    box->bnMoveClick(true);
    // One request for each move, the refused one and the granted one.
    EXPECT_EQ(CommandsAfter(2), (QStringList{QStringLiteral("CanDeleteAdr"), QStringLiteral("CanDeleteAdr")}));
    EXPECT_EQ(Session().AdrList[0]->Deleted, 1);
    // In network mode the server already has the change, so there is nothing left to save and the
    // file is not flagged as modified.
    EXPECT_FALSE(Session().AdrFileModified);
    EXPECT_EQ(ReadBoxFile(box->TempAdrFile).Lines.size(), 1);
    EXPECT_EQ(serverNames(), (QStringList{QStringLiteral("N2"), QStringLiteral("N3")}));
}

TEST_F(TempBoxNetTest, ARefusalPartWayKeepsWhatWasInsertedOutOfTheBox)
{
    // The window reads its file when it is made.
    QString error;
    // Written to the default path and not to the temporary folder, because that is where a newly
    // made window looks. The window from SetUp was made too early to see these lines.
    ASSERT_TRUE(WriteBoxFile(TempAdrBoxFileName(), {boxLine(QStringLiteral("70"), {QStringLiteral("Oben")}),
                                                    boxLine(QStringLiteral("2"), {QStringLiteral("N2")}),
                                                    boxLine(QStringLiteral("80"), {QStringLiteral("Unten")})},
                             false, error));
    delete box;
    box = new Tf_TempAdrClip(nullptr);
    ASSERT_EQ(box->Entries().size(), 3);

    // The second entry names an address of the file; while that question is open the server
    // starts refusing insertions.
    ScopedMsgResponder r;
    // Unten has already been inserted when this question about N2 appears. Setting the refusal
    // here hits exactly the second CanInsertAdr, after the user has agreed.
    r.OnAsk([this](const TMsgDlgRequest &Q) {
        if (Q.Msg.startsWith(QStringLiteral("Adresse bereits vorhanden")))
            server.Call([](TQlmServer &s) { s.SetNextReply(QStringLiteral("CanInsertAdr"), QStringLiteral("NOK Keine Rechte")); });
        return int(mrYes);
    });
    box->SelectRows({0, 1, 2});
    box->bnInsertClick();
    const QStringList cmds = CommandsAfter(4);
    // The first three commands insert Unten. The fourth is the refused request for N2; the run
    // stops there, and Oben is not tried.
    EXPECT_EQ(cmds, (QStringList{QStringLiteral("CanInsertAdr"), QStringLiteral("GetNewAdrID"), QStringLiteral("InsertAdr"),
                                 QStringLiteral("CanInsertAdr")}));
    // The bottom entry went in under the server's number and left the box; the rest stays.
    const TAdresse *last = Session().AdrList.Last();
    EXPECT_EQ(last->Name, QStringLiteral("Unten"));
    // The numbers 1 to 3 belong to the addresses already in the file, so a new one must lie above
    // them.
    EXPECT_GT(last->ID, 3);
    EXPECT_EQ(serverNames(), (QStringList{QStringLiteral("N1"), QStringLiteral("N2"), QStringLiteral("N3"), QStringLiteral("Unten")}));
    QStringList names;
    for (const QString &l : box->Entries())
        names << GetSepField(C1, l, 2);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Oben"), QStringLiteral("N2")}));
    // The box file is brought up to date even though the run broke off; otherwise Unten would turn
    // up in the box again next time.
    EXPECT_EQ(ReadBoxFile(TempAdrBoxFileName()).Lines, box->Entries());
    // This file lies outside the temporary folder and TearDown of this fixture does not remove it.
    QFile::remove(TempAdrBoxFileName());
}

} // namespace

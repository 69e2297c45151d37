// Address capture: the clipboard format rules as tables on text, and the commands with the
// address window offscreen: filled from the clipboard, stored only when accepted, the messages
// for missing or unusable text, the phone-book hand-off, the automatic capture and a refusal of
// the stand-in server.
#include "../editor/test_editor_support.h"
#include "test_net_support.h"

#include "adr_commands.h"
#include "adr_dataunit.h"
#include "adr_session.h"
#include "capture.h"
#include "editaids.h"
#include "frm_adrwork.h"
#include "frm_main_interface.h"
#include "options.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

const QString CR = QStringLiteral("\r");

// Joins ten fields in a fixed order so that one comparison covers them together. An empty field
// leaves nothing between its bars: "||Max|Mustermann" means no salutation and no title. Land is
// not among them, so a rule that sets it goes unnoticed here.
QString values(const TCaptureFields &F)
{
    return QStringList{F.AnredeKopf, F.Titel, F.Vorname, F.Name, F.Strasse, F.PLZ, F.Ort, F.Telefon1, F.Fax, F.Info}.join(
        QLatin1Char('|'));
}

// ---------------------------------------------------------------- rules on text
TEST(CaptureRules, PhoneTextsLineEndsAndTheUsableTest)
{
    // The closing bracket turns into the hyphen after the area code, while the opening bracket and
    // the blanks vanish. In the next case the label "Tel." goes too, but the slash stays.
    EXPECT_EQ(CleanPhoneText(QStringLiteral(" (030) 12 34 56 ")), QStringLiteral("030-123456"));
    EXPECT_EQ(CleanPhoneText(QStringLiteral("Tel. 0171 / 55 5")), QStringLiteral("0171/555"));
    // A Windows pair "\r\n" must become one "\r", not two; otherwise an empty line would slip in
    // and shift the lines that follow.
    EXPECT_EQ(CaptureLineEnds(QStringLiteral("a\r\nb\nc\rd\n")), QStringLiteral("a\rb\rc\rd\r"));
    EXPECT_EQ(CountLineBreaks(QStringLiteral("a\rb\r")), 2);
    // Usable text needs more than ten characters and a line break, and the break itself counts:
    // nine digits plus "\r" make 10 and fail, ten digits plus "\r" make 11 and pass. Eleven digits
    // without a break fail as well.
    EXPECT_FALSE(IsUsableFormatText(QStringLiteral("123456789\r")));   // 10 characters
    EXPECT_FALSE(IsUsableFormatText(QStringLiteral("12345678901")));   // no line break
    EXPECT_TRUE(IsUsableFormatText(QStringLiteral("1234567890\r")));
}

TEST(CaptureRules, KlickTelTextIntoLines)
{
    // Commas and tabs both separate the parts, and each part becomes a line. A two-word name gets
    // a comma after its first word, while "Firma Muster und Sohn" stays whole. With five parts,
    // the third and fourth share a line ("D / E"), so the result still has four lines. A lone
    // "Mustermann, Max" is only trimmed.
    const struct {
        const char *In, *Out;
    } cases[] = {
        {"Max Mustermann, Hauptstr. 5, 12345 Berlin", "Max, Mustermann\rHauptstr. 5\r12345 Berlin"},
        {"  Mustermann, Max  ", "Mustermann, Max"},
        {"Max Muster\tWeg 1\t12345 Ort", "Max, Muster\rWeg 1\r12345 Ort"},
        {"A B, C, D, E, F", "A, B\rC\rD / E\rF"},
        {"Firma Muster und Sohn, Weg 1, 12345 Ort", "Firma Muster und Sohn\rWeg 1\r12345 Ort"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NormalizeKlickTelText(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

TEST(CaptureRules, TelekomFormatFromLineFeedText)
{
    // The usual order is name, street, postcode with town, phone. The surname comes before the
    // comma, and a title behind it is split off: "Muster Dr., Hans" gives title "Dr." and name
    // "Muster". A fifth line that begins with "Fax" fills the fax field instead of Info.
    const struct {
        const char *Text, *Fax, *Expected; // AnredeKopf|Titel|Vorname|Name|Strasse|PLZ|Ort|Telefon1|Fax|Info
    } cases[] = {
        {"Mustermann, Max\nHauptstr. 5\n12345 Berlin\n(030) 12 34 56", "",
         "||Max|Mustermann|Hauptstr. 5|12345|Berlin|030-123456||"},
        // The second line is postcode and town when its first word has five characters and a
        // "*" follows further down.
        {"Meier, Eva\n12345 Berlin\n*030 123456", "", "||Eva|Meier||12345|Berlin|*030123456||"},
        {"Muster Dr., Hans\nWeg 1\n12345 Ort\n030 1\nFax 030 2", "", "|Dr.|Hans|Muster|Weg 1|12345|Ort|0301|0302|"},
        {"Muster, Hans\nWeg 1\n12345 Ort\n030 1\nPraxis (Hof)", "", "||Hans|Muster|Weg 1|12345|Ort|0301||PraxisHof-"},
        // The fax number of the conversion, without the name in it.
        {"Muster, Hans\nWeg 1\n12345 Ort\n030 1", "MUSTER 030-9", "||Hans|Muster|Weg 1|12345|Ort|0301|030-9|"},
    };
    // The samples use line feeds, but the rules work on "\r", so the text passes through
    // CaptureLineEnds first. Calling TelekomFields on raw clipboard text would skip that step.
    for (const auto &c : cases)
        EXPECT_EQ(values(TelekomFields(CaptureLineEnds(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Fax))),
                  QString::fromUtf8(c.Expected))
            << c.Text;
}

// The two blanks after "Max" set off "Praxis", which moves to the end as a fifth line and so ends
// up in Info. The fax number leaves the text and comes back cleaned in CapturedFax, whereas the
// phone line keeps its brackets until TelekomFields cleans it.
TEST(CaptureRules, TelekomConversionTakesTheFaxAndMovesTheExtraText)
{
    // As the Linux clipboard gives it: line feeds only, trailing empty lines.
    const TTelekomConversion c =
        ConvertTelekomText(QStringLiteral("Mustermann, Max  Praxis\nHauptstr. 5\n12345 Berlin\n(030) 123456\n\nFax (030) 654321\n\n"));
    EXPECT_EQ(c.CapturedFax, QStringLiteral("030-654321"));
    EXPECT_EQ(c.Text, QStringLiteral("Mustermann, Max\rHauptstr. 5\r12345 Berlin\r(030) 123456\rPraxis"));
    EXPECT_EQ(values(TelekomFields(c.Text, c.CapturedFax)),
              QStringLiteral("||Max|Mustermann|Hauptstr. 5|12345|Berlin|030-123456|030-654321|Praxis"));

    // Without an empty line the fax line is the one that begins with "Fax"; Windows line ends.
    const TTelekomConversion d =
        ConvertTelekomText(QStringLiteral("Meier, Eva\r\nWeg 1\r\n12345 Ort\r\n030 1\r\nFax 030 2\r\n"));
    EXPECT_EQ(d.CapturedFax, QStringLiteral("0302"));
    // Here the text still ends with "\r" once the fax line is taken out; in the first conversion
    // the moved extra text closes it without one.
    EXPECT_EQ(d.Text, QStringLiteral("Meier, Eva\rWeg 1\r12345 Ort\r030 1\r"));
}

TEST(CaptureRules, DInfoFormatWithAndWithoutPhoneBookWindows)
{
    // The two window states decide how a comma in the name line is read. With none set,
    // "Mustermann, Max" has the surname first; with IsKlick, "Max, Mustermann" has the first name
    // first. Unlike the Telekom rules, this format keeps the blank in "030 123456".
    TPhoneBookWindows none;
    TPhoneBookWindows klick;
    klick.IsKlick = true;
    const struct {
        const char *Text;
        const TPhoneBookWindows *Windows;
        const char *Expected;
    } cases[] = {
        {"Herrn Max Mustermann\nHauptstr. 5\n12345 Berlin\n030 123456", &none,
         "Herrn||Max|Mustermann|Hauptstr. 5|12345|Berlin|030 123456||"},
        {"Mustermann, Max\nHauptstr. 5\n12345 Berlin\n030 123456", &none,
         "||Max|Mustermann|Hauptstr. 5|12345|Berlin|030 123456||"},
        {"Max, Mustermann\nHauptstr. 5\n12345 Berlin\n030 123456\nmobil", &klick,
         "||Max|Mustermann|Hauptstr. 5|12345|Berlin|030 123456||mobil"},
        // After the salutation a fourth line is the title (or the Info) line.
        {"Frau Eva Muster\nDr. med.\nWeg 1\n12345 Ort\n030 1", &none, "Frau|Dr. med.|Eva|Muster|Weg 1|12345|Ort|030 1||"},
        {"Firma Muster GmbH\nAbteilung\nWeg 1\n12345 Ort\n030 1", &none, "Firma|||Muster GmbH|Weg 1|12345|Ort|030 1||Abteilung"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(values(DInfoFields(CaptureLineEnds(QString::fromUtf8(c.Text)), *c.Windows)), QString::fromUtf8(c.Expected))
            << c.Text;
    // Linux shows this program no other program's window.
    const TPhoneBookWindows found = FindPhoneBookWindows();
    EXPECT_FALSE(found.DInfoOrKlickTel || found.DInfoLineEnds || found.DInfoExact || found.DInfo200 || found.IsKlick
                 || found.IsDInfo);
}

TEST(CaptureRules, WatchTitleFollowsTheConfiguredProgram)
{
    // The title is chosen from the path, and folder names count: two entries end in plain "start"
    // and differ only by folder. The file name counts too, since DINFO32.EXE and start.sh in the
    // same folder lead to different titles.
    const struct {
        const char *Path, *Title;
    } cases[] = {
        {"/opt/dtinfo/start", "DT-Info"},
        {"/opt/TelCD/start", "Telefonbuch-CD:Schweiz"},
        {"/opt/tb/tfd.exe", "TFD-V9"},
        {"/opt/dinfo/DINFO32.EXE", "Adresse bearbeiten"},
        {"/opt/dinfo/start.sh", "Hinweis"},
        {"/opt/tbcd/run", "Teilnehmer-Vollanzeige"},
        {"/usr/bin/telefonauskunft", "Achtung!"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WatchTitleForProgram(QString::fromUtf8(c.Path)), QString::fromUtf8(c.Title)) << c.Path;
}

// ---------------------------------------------------------------- the commands
class CaptureTest : public ::testing::Test {
protected:
    // Prepares an empty file, the hooks and a cleared address window. The hooks are saved before
    // InstallAdrCommands, so that TearDown can put back the state from before the test. The window
    // must exist before ClearAdrForm and before a test reads its fields.
    void SetUp() override
    {
        edtest::ResetOpenFile();
        m_savedHooks = SessionHooks();
        InstallAdrCommands();
        MainHooks().CreateAdrWork();
        ASSERT_TRUE(AppWindows.frmAdrWork);
        Session().SessionCategories = {QStringLiteral("*.* Alle"), QStringLiteral("Freunde"), QStringLiteral("Kunden")};
        Session().SessionCategoryIndex = 0;
        Session().CurrentFileName = QStringLiteral("/daten/adressen.qlmap");
        // Answers the question on closing without a dialog, so that a test can leave the window
        // with bnESC and need no further queued step.
        AdrWorkHooks().CloseQuestion = [](QWidget *, const QString &, const QString &) { return 2; };
        // Stands in for the real save command and just counts, so storing an address can be
        // checked without writing to the invented path above.
        RegisterMainCommand(QStringLiteral("mnu_SaveClick"), [this](QObject *) { ++saves; });
        Options().OptCheckFullAdress = false;
        Options().OptCheckDoublette = false;
        CaptureState() = TCaptureState{};
        ClearAdrForm();
    }
    void TearDown() override
    {
        // The registered command holds a pointer to this fixture object, so it has to go before
        // the object does. The hooks, categories, capture state and clipboard are shared beyond
        // one test as well and are reset here.
        UnregisterMainCommand(QStringLiteral("mnu_SaveClick"));
        AdrWorkHooks().CloseQuestion = nullptr;
        SessionHooks() = m_savedHooks;
        Session().SessionCategories.clear();
        CaptureState() = TCaptureState{};
        QApplication::clipboard()->clear();
        edtest::ResetOpenFile();
    }
    static void clip(const QString &Text) { QApplication::clipboard()->setText(Text); }
    // Reads a field from the open window, not from a stored address. Info sits in a multi-line box
    // with its own reader; the other names are looked up through FieldControl and must match its
    // spelling, such as "PLZ", although the address member is Plz.
    static QString field(const char *Name)
    {
        if (QLatin1String(Name) == QLatin1String("Info"))
            return MemoText(AppWindows.frmAdrWork->txtInfo);
        return FieldControlText(AppWindows.frmAdrWork->FieldControl(QString::fromLatin1(Name)));
    }
    // Needs at least one address, since an empty list would give index -1. The callers assert the
    // count first.
    TAdresse *last() { return Session().AdrList.Items(Session().AdrList.Count() - 1); }

    // Steps are queued before the command that opens the window, because that command returns only
    // after the window has closed. Each step therefore has to end by clicking a button that closes
    // it.
    edtest::ModalDriver driver;
    TSessionHooks m_savedHooks;
    int saves = 0;
};

// Follows free text from the clipboard through the window into the list: once saved with bnOKSave,
// once dropped with bnESC. The known address is there to supply a salutation for its first name.
TEST_F(CaptureTest, FreeTextOpensTheFilledWindowAndStoresWhatTheUserAccepts)
{
    ScopedMsgResponder r;
    auto *known = new TAdresse;
    known->ID = 1;
    known->Name = QStringLiteral("Alt");
    known->Vorname = QStringLiteral("Max");
    known->AnredeKopf = QStringLiteral("Herr Dr.");
    Session().AdrList.Add(known);
    Session().HighestAdrID = 1;

    clip(QStringLiteral("Max Muster\nMusterweg 1\n12345 Berlin\nTel. 030 123456\nmax@muster.de"));
    // Copied while the window is open and compared after the command has returned.
    QString caption, head;
    driver.Queue([&](QWidget *) {
        caption = AppWindows.frmAdrWork->windowTitle();
        head = field("AnredeKopf");
        EXPECT_EQ(field("Name"), QStringLiteral("Muster"));
        EXPECT_EQ(field("PLZ"), QStringLiteral("12345"));
        AppWindows.frmAdrWork->txtKategorie->setText(QStringLiteral("Kunden"));
        AppWindows.frmAdrWork->bnOKSave->click();
    });
    CaptureAddressFromClipboard(nullptr);
    EXPECT_EQ(driver.Ran(), 1);
    EXPECT_EQ(caption, QStringLiteral("Neue Adresse hinzufügen"));
    // The salutation of the first address with the same first name.
    EXPECT_EQ(head, QStringLiteral("Herr Dr."));
    ASSERT_EQ(Session().AdrList.Count(), 2);
    const TAdresse *a = last();
    EXPECT_EQ(QStringList({a->Vorname, a->Name, a->Strasse, a->Plz, a->Ort, a->Telefon1, a->eMail, a->AnredeKopf}),
              QStringList({"Max", "Muster", "Musterweg 1", "12345", "Berlin", "030 123456", "max@muster.de", "Herr Dr."}));
    // Exactly one save for one accepted address.
    EXPECT_EQ(saves, 1);

    // A first name no address has: the first-name list decides.
    SettingsLists.VornamenList.Clear();
    // The leading letter gives the salutation: "W Eva" leads to "Frau". No stored address is
    // called Eva, so the first rule finds nothing and this list gets its turn.
    SettingsLists.VornamenList.AddStrings(QStringList{"W Eva", "M Max"});
    clip(QStringLiteral("Eva Sommer\nLindenweg 2\n80331 München"));
    driver.Queue([&](QWidget *) {
        head = field("AnredeKopf");
        AppWindows.frmAdrWork->bnESC->click();
    });
    CaptureAddressFromClipboard(nullptr);
    EXPECT_EQ(head, QStringLiteral("Frau"));
    // The list is global, so its entries would otherwise reach later tests.
    SettingsLists.VornamenList.Clear();
    EXPECT_EQ(Session().AdrList.Count(), 2);
    EXPECT_TRUE(r.Calls().empty()) << r.Messages().join(QLatin1Char('|')).toStdString();
}

// Runs the commands first with an empty clipboard and then with text they cannot use. Free-text
// capture has its own wording for both cases; the format commands share theirs. The expected list
// at the end is in call order.
TEST_F(CaptureTest, MissingOrUnusableClipboardTextIsSaidAndOpensNothing)
{
    ScopedMsgResponder r;
    QApplication::clipboard()->clear();
    CaptureAddressFromClipboard(nullptr);
    CaptureFromTelekomClipboard(qApp);
    CaptureFromClipboardText(qApp);
    CaptureFromDInfoClipboard(qApp);
    clip(QStringLiteral("Nur ein Wort"));
    CaptureAddressFromClipboard(nullptr);
    clip(QStringLiteral("123456789\n")); // ten characters
    CaptureFromTelekomClipboard(qApp);
    // Long enough, so it is the missing line break alone that makes this text unusable.
    clip(QStringLiteral("Muster Hans Weg 1 12345 Ort")); // no line break
    CaptureFromDInfoClipboard(qApp);
    // The condition never holds, so this waits the full 30 ms and lets the event loop run. A
    // window that opened late would still be counted by the driver.
    edtest::WaitFor([] { return false; }, 30);
    EXPECT_EQ(driver.Unexpected(), 0);
    EXPECT_EQ(r.Messages(), (QStringList{NoClipboardAddressText, ClipboardHasNoText, ClipboardHasNoText, ClipboardHasNoText,
                                         NoUsableClipboardText, ClipboardHasNoUsableData, ClipboardHasNoUsableData}));
    EXPECT_EQ(Session().AdrList.Count(), 0);
}

// The same clipboard text goes through two formats: the Telekom command is cancelled and must
// leave the list empty, then the DInfo command is accepted and stores one address. The country "D"
// is not in the text; the capture adds it.
TEST_F(CaptureTest, TelekomCaptureFillsTheWindowAndCancelStoresNothing)
{
    ScopedMsgResponder r;
    clip(QStringLiteral("Mustermann, Max\nHauptstr. 5\n12345 Berlin\n(030) 12 34 56\nAnrufbeantworter"));
    QStringList seen;
    driver.Queue([&](QWidget *) {
        seen = QStringList{AppWindows.frmAdrWork->windowTitle(), field("Name"),    field("Vorname"),  field("Strasse"), field("PLZ"),
                           field("Ort"),              field("Land"),    field("Telefon1"), field("Info")};
        AppWindows.frmAdrWork->bnESC->click();
    });
    CaptureFromTelekomClipboard(qApp);
    EXPECT_EQ(seen, (QStringList{TelekomCaptureCaption, "Mustermann", "Max", "Hauptstr. 5", "12345", "Berlin", "D",
                                 "030-123456", "Anrufbeantworter"}));
    EXPECT_EQ(Session().AdrList.Count(), 0);

    // The clipboard is not set again, so this part also needs the first command to have left
    // usable text there.
    driver.Queue([&](QWidget *) {
        AppWindows.frmAdrWork->txtKategorie->setText(QStringLiteral("Kunden"));
        AppWindows.frmAdrWork->bnOKSave->click();
    });
    CaptureFromDInfoClipboard(qApp);
    ASSERT_EQ(Session().AdrList.Count(), 1);
    EXPECT_EQ(last()->Name, QStringLiteral("Mustermann"));
    EXPECT_EQ(last()->Land, QStringLiteral("D"));
    EXPECT_TRUE(r.Calls().empty()) << r.Messages().join(QLatin1Char('|')).toStdString();
}

// The fax number of one conversion never reaches the next person's entry.
TEST_F(CaptureTest, ConvertedFaxIsUsedOnce)
{
    // The conversion puts the shortened text back on the clipboard and keeps the fax number aside
    // in CaptureState().CapturedFax until a window is filled. Filling has to clear it; otherwise
    // "0302" would also show up for Meier, whose text has no fax line.
    ScopedMsgResponder r;
    clip(QStringLiteral("Mustermann, Max\nHauptstr. 5\n12345 Berlin\n030 1\n\nFax 030 2\n"));
    QStringList faxes;
    driver.Queue([&](QWidget *) {
        faxes << field("Fax");
        AppWindows.frmAdrWork->bnESC->click();
    });
    CaptureFromClipboardText(qApp);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Mustermann, Max\rHauptstr. 5\r12345 Berlin\r030 1\r"));
    clip(QStringLiteral("Meier, Eva\nWeg 1\n12345 Ort\n030 3"));
    driver.Queue([&](QWidget *) {
        faxes << field("Fax");
        AppWindows.frmAdrWork->bnESC->click();
    });
    CaptureFromTelekomClipboard(qApp);
    EXPECT_EQ(faxes, (QStringList{"0302", ""}));
    EXPECT_TRUE(CaptureState().CapturedFax.isEmpty());
}

// An empty path brings the message but does not stop the watch, so a program started by hand can
// still deliver an address. The clipboard and LastCapturedText are emptied, so that old text such
// as "vorher" is not mistaken for a new capture.
TEST_F(CaptureTest, HandOffWithoutProgramSaysHowToConfigureAndStillWatches)
{
    ScopedMsgResponder r;
    IniWriteString(QStringLiteral("CD-Info"), QStringLiteral("Pfad"), QString());
    clip(QStringLiteral("vorher"));
    CaptureFromPhoneBookProgram(nullptr);
    ASSERT_EQ(r.Calls().size(), 1u);
    // The message leads to where the program is named (no options page names it).
    EXPECT_EQ(r.Last().Msg, PhoneBookNotConfiguredText());
    EXPECT_TRUE(r.Last().Msg.contains(QLatin1Char('\n') + IniFileName + QLatin1Char('\n')));
    EXPECT_TRUE(r.Last().Msg.contains(QStringLiteral("[CD-Info]")));
    EXPECT_FALSE(r.Last().Msg.contains(QStringLiteral("Optionen")));
    EXPECT_EQ(r.Last().HelpCtx, 900);
    EXPECT_TRUE(CaptureState().AutoCapture);
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    EXPECT_TRUE(CaptureState().LastCapturedText.isEmpty());

    // With this setting off, the same command leaves the watch off.
    IniWriteBool(QStringLiteral("CD-Info"), QStringLiteral("Automatik"), false);
    CaptureFromPhoneBookProgram(nullptr);
    EXPECT_FALSE(CaptureState().AutoCapture);
    // Settings outlast the test, so the value is put back for those that follow.
    IniWriteBool(QStringLiteral("CD-Info"), QStringLiteral("Automatik"), true);
}

// The configured program starts as a program in its own folder; nothing of the setting is read
// as a command line.
TEST_F(CaptureTest, HandOffStartsTheProgramInItsFolderWithoutAShell)
{
    ScopedMsgResponder r;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder and the program name both contain a blank, so a start that split the setting at
    // blanks would not find the program.
    const QString folder = dir.path() + QStringLiteral("/Telefon CD");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/dtinfo start");
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes to a relative name, so started.txt turns up in the program's folder
        // only if that was the working directory.
        f.write("#!/bin/sh\npwd > started.txt\n");
    }
    // Without the execute right the start would fail even though the path is correct.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    IniWriteString(QStringLiteral("CD-Info"), QStringLiteral("Pfad"), program);
    CaptureFromPhoneBookProgram(nullptr);
    EXPECT_TRUE(r.Calls().empty()) << r.Messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(CaptureState().WatchWindowTitle, QStringLiteral("DT-Info"));
    // Waits for content, not just for the file: the shell creates started.txt before pwd has
    // written to it, so a mere existence check could read it empty.
    ASSERT_TRUE(edtest::WaitFor([&] { return QFileInfo(folder + QStringLiteral("/started.txt")).size() > 0; }, 5000));
    QFile out(folder + QStringLiteral("/started.txt"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // The temporary path may lead through a symbolic link, so the canonical form is compared.
    EXPECT_EQ(QString::fromUtf8(out.readAll()).trimmed(), QFileInfo(folder).canonicalFilePath());

    // A setting that a shell would split and run is just a name of no program.
    const QString marker = dir.path() + QStringLiteral("/pwned");
    IniWriteString(QStringLiteral("CD-Info"), QStringLiteral("Pfad"), program + QStringLiteral("; touch ") + marker);
    CaptureFromPhoneBookProgram(nullptr);
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_TRUE(r.Last().Msg.contains(QStringLiteral("konnte nicht gestartet werden")));
    // Waits the full 200 ms, to give a wrongly started command time to create the marker before it
    // is checked.
    edtest::WaitFor([] { return false; }, 200);
    EXPECT_FALSE(QFile::exists(marker));
    IniWriteString(QStringLiteral("CD-Info"), QStringLiteral("Pfad"), QString());
}

TEST_F(CaptureTest, AutomaticCaptureFollowsClipboardChanges)
{
    ScopedMsgResponder r;
    // SetUp installs only the address commands; the reaction to clipboard changes comes with this
    // call.
    InstallCaptureCommands();
    // A watched program that is not waited for: a changed clipboard ends the watch.
    CaptureState().AutoCapture = true;
    CaptureState().WatchWindowTitle = QStringLiteral("DT-Info");
    // The watch compares new clipboard text with this value. Setting "alt" again is no change and
    // keeps the watch on; "neu" differs and ends it. The change is handled in the event loop,
    // hence the waiting after each one.
    CaptureState().LastCapturedText = QStringLiteral("alt");
    clip(QStringLiteral("alt"));
    edtest::WaitFor([] { return false; }, 30);
    EXPECT_TRUE(CaptureState().AutoCapture);
    clip(QStringLiteral("neu"));
    EXPECT_TRUE(edtest::WaitFor([] { return !CaptureState().AutoCapture; }));
    // A program whose window must be seen first: no window on Linux, so it goes on watching and
    // nothing opens.
    CaptureState().AutoCapture = true;
    CaptureState().WatchWindowTitle = QStringLiteral("Hinweis");
    // This text would fill the window, with enough characters and line breaks, so only the window
    // title that was not found keeps the capture waiting.
    clip(QStringLiteral("Herrn Max Muster\nWeg 1\n12345 Ort\n030 1"));
    edtest::WaitFor([] { return false; }, 30);
    EXPECT_TRUE(CaptureState().AutoCapture);
    EXPECT_EQ(driver.Unexpected(), 0);
    EXPECT_TRUE(r.Calls().empty());
    CaptureState().AutoCapture = false;
}

// ---------------------------------------------------------------- network mode
class CaptureNetTest : public nettest::ServerFileTest {
protected:
    // Opens a file from the test server that holds one address. ResetOpenFile runs first, since it
    // would otherwise undo the file opened below. Both checks are off, so that accepting an entry
    // leads straight to storing it.
    void SetUp() override
    {
        edtest::ResetOpenFile();
        InstallAdrCommands();
        MainHooks().CreateAdrWork();
        Options().OptCheckFullAdress = false;
        Options().OptCheckDoublette = false;
        OpenServerFile(QStringLiteral("Netz.qlmap"), [](TAdrList &L) {
            auto *a = new TAdresse;
            a->ID = 1;
            a->Name = QStringLiteral("Adler");
            L.Add(a);
        });
    }
    edtest::ModalDriver driver;
};

// The server is asked before anything else happens. After a refusal no window opens, no number is
// drawn and nothing is added; the server's own text is shown to the user.
TEST_F(CaptureNetTest, ARefusalOfTheServerEndsTheCaptureBeforeTheWindowOpens)
{
    ScopedMsgResponder r;
    QApplication::clipboard()->setText(QStringLiteral("Mustermann, Max\nHauptstr. 5\n12345 Berlin\n030 1"));
    server.Call([](TQlmServer &s) { s.SetNextReply(QStringLiteral("CanInsertAdr"), QStringLiteral("Keine neuen Adressen.")); });
    CaptureFromTelekomClipboard(qApp);
    // A prepared reply serves one request only, so it is set again before each command.
    server.Call([](TQlmServer &s) { s.SetNextReply(QStringLiteral("CanInsertAdr"), QStringLiteral("Keine neuen Adressen.")); });
    CaptureFromDInfoClipboard(qApp);
    server.Call([](TQlmServer &s) { s.SetNextReply(QStringLiteral("CanInsertAdr"), QStringLiteral("Keine neuen Adressen.")); });
    CaptureAddressFromClipboard(nullptr);
    edtest::WaitFor([] { return false; }, 50);
    EXPECT_EQ(driver.Unexpected(), 0);
    // Three requests and nothing more: GetNewAdrID after a refusal would use up a number for an
    // address that never comes into being.
    EXPECT_EQ(ReceivedCommands(), (QStringList{"CanInsertAdr", "CanInsertAdr", "CanInsertAdr"}));
    EXPECT_EQ(r.Messages(), (QStringList{"Keine neuen Adressen.", "Keine neuen Adressen.", "Keine neuen Adressen."}));
    EXPECT_EQ(Session().AdrList.Count(), 1);

    // Allowed: the address gets its number from the server and is sent to it.
    driver.Queue([&](QWidget *) {
        AppWindows.frmAdrWork->txtKategorie->setText(QStringLiteral("Kunden"));
        AppWindows.frmAdrWork->bnOKSave->click();
    });
    // No reply is prepared this time, so the server answers by itself, and the text set at the
    // start is still on the clipboard.
    CaptureFromTelekomClipboard(qApp);
    // Six commands have arrived by now; mid(3) skips the three refused requests. The order
    // matters: permission first, then the number, then the address that carries it.
    EXPECT_EQ(CommandsAfter(6).mid(3), (QStringList{"CanInsertAdr", "GetNewAdrID", "InsertAdr"}));
    ASSERT_EQ(Session().AdrList.Count(), 2);
    EXPECT_EQ(Session().AdrList.Items(1)->Name, QStringLiteral("Mustermann"));
}

} // namespace

// The file menu: new file, open by dialog, the list of recently used files, close and quit.
#include "test_filemenu_support.h"

#include "adr_load.h"
#include "adr_record.h"
#include "adr_session.h"
#include "file_menu_newfile.h"
#include "tw_inifile.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace {

using filemenutest::FileMenuTest;

// The menu is fetched by name for each check, so the tests see its entries as they are after the
// latest command.
QMenu *ReopenMenu(Tfrm_Main *w)
{
    return w->PopupMenu(QStringLiteral("mnu_Reopen"));
}

// Separators are skipped, so a position in the result equals one in actions() only as long as no
// separator comes before it.
QStringList Captions(QMenu *m)
{
    QStringList out;
    for (QAction *a : m->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

// Opens Path through the open command with the dialog answered.
void OpenThroughDialog(const QString &Path)
{
    // The hook stays installed after the call, so it holds its own copy of Path. The next call
    // replaces it and TearDown removes it.
    OpenFileDialogHook() = [Path](TOpenDialogRequest &r) {
        r.FileName = Path;
        return true;
    };
    // The command is called by its registered name without a sender, so no menu action takes part.
    CallMainCommand(QStringLiteral("mnu_openClick"), nullptr);
}

TEST_F(FileMenuTest, OpenDialogAsksForAddressFilesInTheDataFolder)
{
    // The data folder as the program resolved it at start (the fixture's own folder), not the
    // program's folder with its shipped files.
    Create();
    // The first call is answered with false, as if cancelled. It serves to look at the request the
    // command filled in before any file is opened.
    TOpenDialogRequest seen;
    OpenFileDialogHook() = [&seen](TOpenDialogRequest &r) {
        seen = r;
        return false;
    };
    CallMainCommand(QStringLiteral("mnu_openClick"), nullptr);
    EXPECT_EQ(seen.Title, QStringLiteral("Adressdateien"));
    // The fixture pointed DataDir to this folder before the window was made, while the sample
    // folder is a different one, "programm".
    EXPECT_EQ(seen.InitialDir, dir.path() + QStringLiteral("/Dokumente"));
    EXPECT_TRUE(seen.Filter.startsWith(QStringLiteral("Adressdateien (*.qlmap)|*.qlmap|")));
    EXPECT_TRUE(Session().CurrentFileName.isEmpty());
    // The filter string alternates descriptions and patterns, divided by "|"; the dialog needs the
    // descriptions alone. As a wildcard "*.*" asks for a dot in the name, "*" does not.
    EXPECT_EQ(FileDialogNameFilters(seen.Filter),
              (QStringList{"Adressdateien (*.qlmap)", "Adressdateien - Version 3-9 (*.qvb)", "Alle Dateien (*.*)",
                           "Alle Dateien (*)"}));

    const QString file = MakeFile(QStringLiteral("Kunden.qlmap"));
    OpenThroughDialog(file);
    EXPECT_EQ(Session().CurrentFileName, file);
    // The sample source yields 12 addresses, a number other tests of this file rely on too.
    EXPECT_EQ(GetAdrCount(), 12);
    // A caption is the entry's number as keyboard shortcut, a blank and the full path. The
    // cancelled dialog before has left no entry.
    EXPECT_EQ(Captions(ReopenMenu(window.get())), QStringList{QStringLiteral("&1 ") + file});
}

TEST_F(FileMenuTest, RecentFilesHoldTheLastNineNewestFirst)
{
    // Only the first file is built from the sample; the other nine are copies of it, so each of
    // the ten opens as a valid address file.
    const QString first = MakeFile(QStringLiteral("Datei1.qlmap"));
    QStringList files{first};
    for (int i = 2; i <= 10; ++i) {
        files << dir.path() + QStringLiteral("/Datei%1.qlmap").arg(i);
        ASSERT_TRUE(QFile::copy(first, files.last()));
    }
    Create();
    for (const QString &f : files)
        OpenThroughDialog(f);
    EXPECT_EQ(Session().CurrentFileName, files.last());
    QStringList captions = Captions(ReopenMenu(window.get()));
    // Ten files were opened and nine places exist, so Datei1, the oldest, has dropped out.
    ASSERT_EQ(captions.size(), 9);
    // Newest first: i = 0 expects "&1 " with files[9], which is Datei10, and i = 8 expects "&9 "
    // with files[1], which is Datei2.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(captions[i], QStringLiteral("&%1 ").arg(i + 1) + files[9 - i]);

    // Reopening a listed file moves it to the top without a second entry.
    QAction *item = ReopenMenu(window.get())->actions().at(4);
    // Position 4 holds "&5 " and Datei6; mid(3) cuts off "&5 ". Three characters are enough
    // because the numbers end at 9. The path is read before trigger(), which reorders the list.
    const QString reopened = item->text().mid(3);
    item->trigger();
    EXPECT_EQ(Session().CurrentFileName, reopened);
    captions = Captions(ReopenMenu(window.get()));
    ASSERT_EQ(captions.size(), 9);
    EXPECT_EQ(captions[0], QStringLiteral("&1 ") + reopened);
    // filter() looks for the path anywhere in a caption, so an entry left behind under another
    // number would be counted as well.
    EXPECT_EQ(captions.filter(reopened).size(), 1);
    // The same path in other letter case is the same entry.
    HandleReopenMenu(reopened.toUpper());
    captions = Captions(ReopenMenu(window.get()));
    EXPECT_EQ(captions.size(), 9);
    // The entry takes over the latest spelling of the path and does not keep the earlier one.
    EXPECT_EQ(captions[0], QStringLiteral("&1 ") + reopened.toUpper());
    EXPECT_EQ(captions.filter(reopened, Qt::CaseInsensitive).size(), 1);
}

TEST_F(FileMenuTest, ReopeningADeletedFileNamesItAndKeepsTheOpenFile)
{
    const QString kept = MakeFile(QStringLiteral("Bleibt.qlmap"));
    const QString gone = MakeFile(QStringLiteral("Weg.qlmap"));
    Create();
    // The order matters: the file opened last stands first, so the one to be deleted ends up at
    // position 1, which is triggered below.
    OpenThroughDialog(gone);
    OpenThroughDialog(kept);
    ASSERT_EQ(Session().CurrentFileName, kept);
    ASSERT_TRUE(QFile::remove(gone));
    // Drops whatever was reported while opening, so that the count below covers the reopening
    // alone.
    responder->Clear();
    ReopenMenu(window.get())->actions().at(1)->trigger();
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages().first(), FileNotFoundText(gone));
    // The line above compares with the program's own text function; this one makes sure that the
    // function really puts the path into the text.
    EXPECT_TRUE(Messages().first().contains(gone));
    // The missing file is noticed before the open one is given up, so its name and its addresses
    // are still there.
    EXPECT_EQ(Session().CurrentFileName, kept);
    EXPECT_EQ(GetAdrCount(), 12);
}

TEST_F(FileMenuTest, RecentFilesAreReadAtStartAndWrittenAtTheEnd)
{
    // Written before Create(), since the list is read when the window is set up. These files do
    // not exist; the entries are listed all the same.
    for (int n = 1; n <= 3; ++n)
        IniWriteString(QStringLiteral("Files"), QStringLiteral("Name%1").arg(n), QStringLiteral("/daten/%1.qlmap").arg(n));
    Create();
    EXPECT_EQ(Captions(ReopenMenu(window.get())),
              (QStringList{"&1 /daten/1.qlmap", "&2 /daten/2.qlmap", "&3 /daten/3.qlmap"}));
    EXPECT_TRUE(ReopenMenu(window.get())->menuAction()->isEnabled());

    // No such file exists here either, yet the path moves to the front and pushes the three others
    // to Name2 up to Name4.
    HandleReopenMenu(QStringLiteral("/daten/neu.qlmap"));
    {
        // The block ends the writing object's life before another one reads the file, so the
        // checks see what UpdateFile put on disk.
        TIniFile ini(IniFileName);
        ASSERT_TRUE(SessionHooks().WriteWindowSettings);
        SessionHooks().WriteWindowSettings(ini);
        ini.UpdateFile();
    }
    const TIniFile ini(IniFileName);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Files"), QStringLiteral("Name1"), QString()), QStringLiteral("/daten/neu.qlmap"));
    // The former third entry has moved to the fourth place.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Files"), QStringLiteral("Name4"), QString()), QStringLiteral("/daten/3.qlmap"));
    // The window's own layout is still written by the same call.
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("Windowpos"), QStringLiteral("Main")));
}

TEST_F(FileMenuTest, ClearingTheRecentList)
{
    IniWriteString(QStringLiteral("Files"), QStringLiteral("Name1"), QStringLiteral("/daten/1.qlmap"));
    Create();
    ASSERT_EQ(Captions(ReopenMenu(window.get())).size(), 1);
    CallMainCommand(QStringLiteral("ListebenutzerDateienlschen1Click"), nullptr);
    EXPECT_TRUE(Captions(ReopenMenu(window.get())).isEmpty());
    // An empty list disables the submenu, the counterpart to the enabled one in the test before.
    EXPECT_FALSE(ReopenMenu(window.get())->menuAction()->isEnabled());
    // The section is gone from the file right after the command, without waiting for the settings
    // to be written at the end. A new object is used so that the file is read afresh.
    EXPECT_FALSE(TIniFile(IniFileName).SectionExists(QStringLiteral("Files")));
    ASSERT_FALSE(Messages().isEmpty());
    EXPECT_EQ(Messages().last(), RecentFilesClearedText);
    // The pop-up list has nothing to show now.
    CallMainCommand(QStringLiteral("bnReopenClick"), window->Control(QStringLiteral("bnReopen")));
    EXPECT_EQ(Messages().last(), NoRecentFilesText);
}

TEST_F(FileMenuTest, PopupListMarksTheOpenFile)
{
    const QString a = MakeFile(QStringLiteral("A.qlmap"));
    const QString b = MakeFile(QStringLiteral("B.qlmap"));
    Create();
    OpenThroughDialog(a);
    OpenThroughDialog(b);
    CallMainCommand(QStringLiteral("bnReopenClick"), window->Control(QStringLiteral("bnReopen")));
    QMenu *pop = window->PopupMenu(QStringLiteral("popReopen"));
    ASSERT_NE(pop, nullptr);
    // The pop-up holds the two files and no separator, in the same order as the menu: B, opened
    // last, at 0 and A at 1.
    ASSERT_EQ(pop->actions().size(), 2);
    EXPECT_TRUE(pop->actions()[0]->isChecked());
    EXPECT_FALSE(pop->actions()[1]->isChecked());
    // The command returned without waiting for a choice, so the test closes the menu itself and
    // triggers the entry directly.
    pop->hide();
    pop->actions()[1]->trigger();
    EXPECT_EQ(Session().CurrentFileName, a);
}

TEST_F(FileMenuTest, NewFileAfterChangesAsksFirst)
{
    const QString file = MakeFile(QStringLiteral("Alt.qlmap"));
    Create();
    OpenThroughDialog(file);
    Session().AdrFileModified = true;
    // Counts how often the template dialog is reached, which shows at which step each of the three
    // runs ended.
    int dialogs = 0;
    int templateAnswer = 2; // "Abbrechen"
    // Both variables are captured by reference, so the test can change the answer between runs
    // without setting a new hook.
    NewFileDialogHook() = [&dialogs, &templateAnswer](TF_Dateivorlagen &) {
        ++dialogs;
        return templateAnswer;
    };
    // Cancel keeps everything.
    responder->Queue(mrCancel);
    CallMainCommand(QStringLiteral("mnu_FileNewClick"), nullptr);
    // Last() needs at least one recorded call.
    ASSERT_FALSE(responder->Calls().empty());
    EXPECT_EQ(responder->Last().Msg, NewFileQuestionText);
    EXPECT_TRUE(responder->Last().Buttons.Contains(mbCancel));
    EXPECT_EQ(Session().CurrentFileName, file);
    EXPECT_TRUE(Session().AdrFileModified);
    // The question about the changes comes first, and Cancel ends the command before the template
    // dialog.
    EXPECT_EQ(dialogs, 0);

    // No, then "Abbrechen" in the template dialog: the open file stays open with its changes.
    responder->Queue(mrNo);
    CallMainCommand(QStringLiteral("mnu_FileNewClick"), nullptr);
    EXPECT_EQ(dialogs, 1);
    // "No" alone does not discard anything yet. The old file is given up only after the template
    // dialog was confirmed, so cancelling there still leaves name, change mark and addresses.
    EXPECT_EQ(Session().CurrentFileName, file);
    EXPECT_TRUE(Session().AdrFileModified);
    EXPECT_EQ(GetAdrCount(), 12);

    // No, then OK: the changes are discarded and the new file is set up.
    templateAnswer = 1;
    responder->Queue(mrNo);
    CallMainCommand(QStringLiteral("mnu_FileNewClick"), nullptr);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(Session().CurrentFileName, QStringLiteral("Unbenannt"));
    EXPECT_FALSE(Session().AdrFileModified);
    EXPECT_EQ(Session().AdrList.Count(), 0);
    EXPECT_EQ(Session().FieldCaptions, DefaultFieldCaptions);
    // A new file is not quite empty: it brings seven filters and three table definitions. The size
    // is asserted before entry 0 is read.
    ASSERT_EQ(Session().FilterList.Count(), 7);
    // Name, field, comparison and value are divided by "|". The value is empty here, so the filter
    // asks for an empty AnredeKopf.
    EXPECT_EQ(Session().FilterList[0], QStringLiteral("Adressen ohne Anrede|AnredeKopf|=||"));
    ASSERT_EQ(Session().TableDefList.Count(), 3);
    // "[*]" is where the title bar shows the mark of unsaved changes.
    EXPECT_EQ(window->windowTitle(), ProgramTitle + QStringLiteral(" - Unbenannt[*]"));
    EXPECT_FALSE(window->isWindowModified());
    // The file on disk was left as it was.
    QString name = file;
    // Closes the unnamed file without a question before the old one is loaded again for its count.
    CloseAdrFileSilently();
    ASSERT_TRUE(LoadAdrFile(name));
    EXPECT_EQ(GetAdrCount(), 12);
}

TEST_F(FileMenuTest, NewFileTakesTheChosenTemplateFields)
{
    Create();
    // Unlike in the test before, the hook works the real dialog through its controls and returns
    // the result that its button has set.
    NewFileDialogHook() = [](TF_Dateivorlagen &d) {
        // show() does not block, so the steps below can run one after the other inside the hook.
        d.show();
        // The dialog starts with the second template.
        EXPECT_EQ(d.lbVorlagen->currentItem()->text(), QStringLiteral("Kundenverwaltung"));
        EXPECT_EQ(d.sgFelder9bis16->item(0, 1)->text(), QStringLiteral("Vertragsnummer"));
        d.lbVorlagen->setCurrentRow(0); // "Privatkontakte": the second grid becomes empty
        EXPECT_TRUE(d.sgFelder9bis16->item(0, 1)->text().isEmpty());
        // Row 7 is the eighth field, the last of the first grid. A text typed over the template's
        // own has to reach the new file.
        d.sgFelder1bis8->item(7, 1)->setText(QStringLiteral("Lieblingsfarbe"));
        d.rbUseTemplateFields->setChecked(true);
        // Without the second block the captions end after eight fields.
        d.cbFelder9bis16->setChecked(false);
        d.BitBtn1->click();
        return d.result();
    };
    CallMainCommand(QStringLiteral("mnu_FileNewClick"), nullptr);
    EXPECT_EQ(Session().CurrentFileName, QStringLiteral("Unbenannt"));
    // Each caption is closed by "#", the last one too. The slash in "LinkedIn/Xing" belongs to the
    // name and divides nothing.
    EXPECT_EQ(Session().FieldCaptions, QStringLiteral("Facebook#Instagram#LinkedIn/Xing#Twitter#Skype/Teams#Hobby#Hochzeitstag#"
                                            "Lieblingsfarbe#"));
}

TEST_F(FileMenuTest, CloseAndQuit)
{
    const QString file = MakeFile(QStringLiteral("Ende.qlmap"));
    Create();
    // The window is shown so that the checks of isVisible() below can tell a refused quit from a
    // completed one.
    window->show();
    OpenThroughDialog(file);
    ASSERT_EQ(Session().CurrentFileName, file);

    // Going on editing keeps the file and the window.
    Session().AdrFileModified = true;
    SessionHooks().AskSaveChanges = [](const QString &, const QString &) { return 4; };
    CallMainCommand(QStringLiteral("MNU_BeendenClick"), nullptr);
    EXPECT_EQ(Session().CurrentFileName, file);
    // Going on editing calls off the whole command: the file stays open and the ending of the
    // program is not even marked.
    EXPECT_FALSE(window->ProgramEnding);
    EXPECT_TRUE(window->isVisible());

    // Discarding closes the file and then the window.
    SessionHooks().AskSaveChanges = [](const QString &, const QString &) { return 2; };
    CallMainCommand(QStringLiteral("MNU_BeendenClick"), nullptr);
    EXPECT_TRUE(Session().CurrentFileName.isEmpty());
    EXPECT_TRUE(window->ProgramEnding);
    EXPECT_FALSE(window->isVisible());
    // The marker file that shows an address file as in use must not outlive the program, or the
    // file would still look occupied.
    EXPECT_FALSE(QFile::exists(InuseFileName(file)));
}

TEST_F(FileMenuTest, CloseCommandClosesTheFile)
{
    const QString file = MakeFile(QStringLiteral("Zu.qlmap"));
    Create();
    OpenThroughDialog(file);
    // Without this check the marker's absence at the end would prove nothing, since it might never
    // have been there.
    ASSERT_TRUE(QFile::exists(InuseFileName(file)));
    CallMainCommand(QStringLiteral("mnu_closeClick"), nullptr);
    EXPECT_TRUE(Session().CurrentFileName.isEmpty());
    EXPECT_EQ(Session().AdrList.Count(), 0);
    EXPECT_FALSE(QFile::exists(InuseFileName(file)));
}

} // namespace

// Journey: the user opens, through "Datei" > "Öffnen...", an address file whose stored stream has
// one flipped bit. The program says the file is damaged, opens nothing and leaves the file on
// disk exactly as it was; the intact file opens as before.
TEST_F(FileMenuTest, ADamagedFileOpenedFromTheMenuIsRefusedAndLeftAlone)
{
    Create();
    const QString file = MakeFile(QStringLiteral("Kunden.qlmap"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The intact bytes are kept so that the same path can be filled with them again in the second
    // half.
    const QByteArray good = f.readAll();
    f.close();
    QByteArray bad = good;
    // Toggling 0x10 changes a single bit and leaves the length alone: 0x41 would become 0x51. The
    // file must be longer than 300 bytes for this.
    bad[300] = char(bad[300] ^ 0x10); // inside the stored address stream
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bad);
    // Closed before the program opens it, so that the changed bytes have been written out.
    f.close();
    OpenFileDialogHook() = [file](TOpenDialogRequest &r) {
        r.FileName = file;
        return true;
    };
    // The real menu action is used here, where most tests above call the command by name, so its
    // connection to the command is covered as well.
    QAction *open = window->findChild<QAction *>(QStringLiteral("mnu_open"));
    ASSERT_NE(open, nullptr);
    open->trigger();
    EXPECT_TRUE(Session().CurrentFileName.isEmpty());
    // No part of the damaged stream may remain in memory as addresses.
    EXPECT_EQ(GetAdrCount(), 0);
    EXPECT_TRUE(Messages().join(QLatin1Char('\n')).contains(QStringLiteral("ist beschädigt und kann nicht geöffnet werden")))
        << Messages().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte by byte with the damaged content: a refused file is neither repaired nor
    // rewritten.
    EXPECT_EQ(f.readAll(), bad);
    f.close();
    // The refused opening leaves no marker behind, which could get in the way of the next attempt.
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/Kunden.inuse")));

    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(good);
    f.close();
    // The hook is still installed and names the same path, so the content alone decides about the
    // different outcome.
    open->trigger();
    EXPECT_EQ(Session().CurrentFileName, file);
    EXPECT_EQ(GetAdrCount(), 12);
}

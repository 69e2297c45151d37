// The main window: layout and names, function-bar tabs, keyboard, deferred actions, hooks,
// exception guard and closing.
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_record.h"
#include "adr_session.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "frm_main_timers.h"
#include "qlm_application.h"
#include "options.h"
#include "qlm_error.h"
#include "session_hooks.h"
#include "shortcuts.h"
#include "tw_appdelegate.h"
#include "tw_icons.h"
#include "tw_library.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_winpos.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMap>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QImage>
#include <QTabBar>
#include <QToolButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace {

// Records the commands run through the registry.
struct CommandLog {
    // Reading count[handler] for a command that did not run inserts 0, so tests can compare it
    // with 0 directly. It adds up over the whole test; clearing calls between steps does not reset
    // it.
    std::map<QString, int> count;
    // The runs in order, each with the sender it got. Tests clear this list before a step and then
    // expect a size of exactly 1, which catches a command that did not run as well as one that ran
    // twice.
    std::vector<std::pair<QString, QObject *>> calls;
    // The names the destructor has to unregister; tests also ask it whether a handler is already
    // watched.
    QStringList registered;

    // Puts a recorder in place of the real command, so the tests see which command would run
    // without its effects. The registered function keeps a pointer to this log, so the log must
    // stay at its address for as long as the command can run.
    void Watch(const QString &handler, std::function<void(QObject *)> extra = {})
    {
        registered << handler;
        RegisterMainCommand(handler, [this, handler, extra](QObject *sender) {
            // The run is recorded before extra is called, so a command whose extra throws still
            // counts as run.
            ++count[handler];
            calls.emplace_back(handler, sender);
            if (extra)
                extra(sender);
        });
    }
    // The registry outlives a single test. A recorder left in it would write into a destroyed log
    // at the next trigger, and UnregisteredCommandSaysSo would no longer find its command
    // unregistered.
    ~CommandLog()
    {
        for (const QString &h : registered)
            UnregisterMainCommand(h);
    }
};

// Gives each test a fresh window over shared global state: the hooks, the session and the settings
// file. SetUp puts that state back to a known start, and the test then prepares what it needs and
// calls Create or CreateShown itself, because much of it is read while the window is being built.
class MainWindowTest : public ::testing::Test {
protected:
    // Runs once per test suite, not once per program. DeferredActionTest inherits it, so when both
    // suites run in one process the calls here are made twice.
    static void SetUpTestSuite()
    {
        InitFoundationUnit();
        InitDataUnit();
        // The tests show and close the main window repeatedly. By default Qt quits the application
        // when the last visible window closes, which would disturb the event loops of later tests.
        QApplication::setQuitOnLastWindowClosed(false);
        // Static, so the directory lives until the program ends and the second suite uses the same
        // socket path. As a plain local it would be deleted on return while its path is still set
        // as the socket name.
        static QTemporaryDir socketDir;
        SetInstanceSocketName(socketDir.filePath(QStringLiteral("qlm-test.sock")));
    }

    // Derived fixtures must call this before they add their own data, because it empties the
    // session and the hooks.
    void SetUp() override
    {
        MainHooks() = TMainWindowHooks{};
        // The window tests never open a real start file; the close query has nothing to ask.
        MainHooks().OpenStartFile = [] {};
        Session().ProgramClosing = false;
        // Without a settings file a window starts with its defaults. A test that wants other
        // settings writes them after this point and before it calls Create. A file that is already
        // missing is no problem, since remove then just returns false.
        QFile::remove(IniFileName);
        Session().Reset();
        // An action left here would be carried out by the next window's TimerCommunicate tick.
        Session().PendingAction.clear();
        Session().DialNumber.clear();
    }

    // Runs after the test body has returned, so the locals captured by the test's hooks are gone
    // by then. A test that wants to observe the window's destruction has to reset the window
    // itself.
    void TearDown() override
    {
        // The window goes first, while the hooks and the session still exist in the state the test
        // left them in.
        window.reset();
        MainHooks() = TMainWindowHooks{};
        Session().Reset();
    }

    // Builds the window without showing it, which is enough for checks on texts, actions and
    // commands. make_unique finishes the new window before the assignment destroys an old one, so
    // a test that wants a second window resets the first one beforehand.
    Tfrm_Main *Create()
    {
        window = std::make_unique<Tfrm_Main>();
        return window.get();
    }

    // For tests with real key presses, focus or layout. Keyboard focus and shortcuts need an
    // active window, so this waits until the window has become active instead of relying on show
    // alone.
    Tfrm_Main *CreateShown()
    {
        Create();
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window.get();
    }

    // Pages are told apart by object name, which is the text the user reads on the tab or menu,
    // such as "Datei". A missing page stack or an empty one gives an empty string, so a comparison
    // fails instead of crashing.
    QString CurrentPage() const
    {
        auto *nb = window->Control<QStackedWidget>(QStringLiteral("nbPages"));
        return nb && nb->currentWidget() ? nb->currentWidget()->objectName() : QString();
    }

    // Owns the window under test. Controls, actions and timers fetched from it become dangling
    // pointers once it is reset.
    std::unique_ptr<Tfrm_Main> window;
};

// ---------------------------------------------------------------------------------------
// Layout.

TEST_F(MainWindowTest, CaptionVersionAndGlobals)
{
    Create();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillmap 10.15"));
    EXPECT_EQ(ProgramVersion, QStringLiteral("10.15"));
    EXPECT_EQ(ProgramVersionDate, QStringLiteral("29.10.2026"));
    EXPECT_TRUE(UpdateCheckFileURL.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(UpdateCheckFileURL.endsWith(QStringLiteral("/Setup_Quillmap10_ARM_MAC.dat")));
    EXPECT_EQ(MsgDlgSettings.DialogCaptionText, QStringLiteral("Quillmap 10.15"));
    // The global pointer follows the window's life: it is set once the window is built, and the
    // closing test finds it null again after destruction.
    EXPECT_EQ(AppWindows.frm_Main, window.get());
    auto *cbFields = window->Control<QComboBox>(QStringLiteral("cbFields"));
    ASSERT_NE(cbFields, nullptr);
    // Entry 0 stands for all fields, so the single fields take the entries 1 to 59. The assertion
    // comes before the look at entry 59.
    ASSERT_EQ(cbFields->count(), 60);
    EXPECT_EQ(cbFields->itemText(0), QStringLiteral("Alle Felder"));
    EXPECT_EQ(cbFields->itemText(1), QStringLiteral("Name"));
    EXPECT_EQ(cbFields->itemText(59), QStringLiteral("Tabelle3"));
    EXPECT_EQ(cbFields->currentIndex(), 0);
}

// What the user reads in a menu: the caption without its accelerator mark ("&&" shows one "&").
QString Seen(const QString &Caption)
{
    QString out;
    // Drops a "&" and takes the character after it as it is, so "&Datei" gives "Datei" and "A &&
    // B" gives "A & B". A "&" at the very end has nothing to mark and is kept.
    for (int i = 0; i < Caption.size(); ++i) {
        if (Caption[i] == QLatin1Char('&') && i + 1 < Caption.size())
            ++i;
        out += Caption[i];
    }
    return out;
}

// Every item of these actions' menus and sub-menus, in menu order; separators left out.
QList<QAction *> MenuItems(const QList<QAction *> &Actions)
{
    // Walks depth first: an item that opens a sub-menu is listed itself and is followed directly
    // by the items of that sub-menu.
    QList<QAction *> items;
    for (QAction *a : Actions) {
        if (a->isSeparator())
            continue;
        items << a;
        if (a->menu())
            items << MenuItems(a->menu()->actions());
    }
    return items;
}

// The item a user finds under the top menu TopCaption by the caption Caption, both as seen.
QAction *ItemSeenAs(QMenuBar *Bar, const QString &TopCaption, const QString &Caption)
{
    // The first match in menu order wins. A caption that occurs in two sub-menus of the same top
    // menu, such as "csv-Datei..." for import and export, therefore gives the import item;
    // CaptionsSeenUnder tells such items apart by their path.
    for (QAction *top : Bar->actions())
        if (top->menu() && Seen(top->text()) == TopCaption)
            for (QAction *a : MenuItems(top->menu()->actions()))
                if (Seen(a->text()) == Caption)
                    return a;
    return nullptr;
}

TEST_F(MainWindowTest, EveryMenuItemRunsItsOwnCommand)
{
    Create();
    // Covers the top level as well, so "Auswertung", which has no items below it, is tested like
    // the rest.
    const QList<QAction *> items = MenuItems(window->Menu1()->actions());
    ASSERT_FALSE(items.isEmpty());
    CommandLog log;
    for (QAction *a : items) {
        const QString handler = a->property("Handler").toString();
        // Several items can share a handler, as marking and unmarking do with AlleMarkieren1Click,
        // so a name already watched is not registered a second time.
        if (!handler.isEmpty() && !log.registered.contains(handler))
            log.Watch(handler);
    }
    for (QAction *a : items) {
        SCOPED_TRACE(a->objectName().toStdString());
        const QString handler = a->property("Handler").toString();
        // An item without a handler passes in two cases: it opens a filled sub-menu, or triggering
        // it brings up the page whose object name equals its caption.
        if (handler.isEmpty()) {
            // An item without a command of its own opens its sub-menu or, a menu without items,
            // shows the function bar's page of its name.
            if (a->menu() && !a->menu()->actions().isEmpty())
                continue;
            a->trigger();
            EXPECT_EQ(CurrentPage(), Seen(a->text())) << "an item that does nothing";
            continue;
        }
        EXPECT_FALSE(Seen(a->text()).trimmed().isEmpty());
        // Some items start out disabled, MNU_Rueck for one. Here only the link from item to
        // command counts, not when the item is available, so it is enabled before the trigger.
        a->setEnabled(true);
        log.calls.clear();
        a->trigger();
        ASSERT_EQ(log.calls.size(), 1u);
        EXPECT_EQ(log.calls[0].first, handler);
        // The sender must be the item itself, because a handler shared by several items can tell
        // them apart only by it.
        EXPECT_EQ(log.calls[0].second, a);
    }
}

TEST_F(MainWindowTest, MenusAsTheUserSeesThem)
{
    Create();
    QStringList top;
    for (QAction *a : window->Menu1()->actions())
        if (!a->isSeparator())
            top << Seen(a->text());
    EXPECT_EQ(top, (QStringList{"Datei", "Start", "Ansicht", "Extras", "Tools", "Auswertung", "Hilfe"}));
    // A caption with an "&" of its own shows it once.
    EXPECT_NE(ItemSeenAs(window->Menu1(), QStringLiteral("Datei"), QStringLiteral("Feldnamen, Ladevorgang & Passwort...")), nullptr);
    // "Auswertung" has no items: choosing it shows the function bar's page of that name.
    window->Action(QStringLiteral("Kommunikation1"))->trigger();
    EXPECT_EQ(CurrentPage(), QStringLiteral("Auswertung"));
    EXPECT_FALSE(window->Action(QStringLiteral("MNU_Rueck"))->isEnabled());
    EXPECT_FALSE(window->Action(QStringLiteral("mnu_Backup"))->isVisible());
    // An empty settings file: no invoicing or spreadsheet program, and the default word
    // processor ("8.0 / Office 97") has no serial letters here.
    EXPECT_FALSE(window->Action(QStringLiteral("mnu_NewBill"))->isVisible());
    EXPECT_FALSE(window->Action(QStringLiteral("mnu_NewTable"))->isVisible());
    EXPECT_FALSE(window->Action(QStringLiteral("Serienbriefdrucken1"))->isVisible());
}

// The items of the menu a user reaches by Path ("Datei", "Datei/Exportieren als..."), as seen.
QStringList CaptionsSeenUnder(QMenuBar *Bar, const QString &Path)
{
    // Goes down one menu level per path step. The path is split at "/", so a caption with a slash
    // in it, such as "Backup / Restore", can be looked for in the result but cannot serve as a
    // step.
    QList<QAction *> level = Bar->actions();
    for (const QString &step : Path.split(QLatin1Char('/'))) {
        auto it = std::find_if(level.begin(), level.end(), [&](QAction *a) { return a->menu() && Seen(a->text()) == step; });
        // A step that is not found gives an empty list, which the caller reports as a missing
        // menu. A menu that exists but holds nothing to read gives the same result.
        if (it == level.end())
            return {};
        level = (*it)->menu()->actions();
    }
    QStringList seen;
    for (QAction *a : level)
        if (!a->isSeparator())
            seen << Seen(a->text());
    return seen;
}

// The captions of the items without a shortcut (those with one are checked by pressing them
// below), menu by menu in the order the user reads them.
TEST_F(MainWindowTest, MenuItemsWithoutShortcutShowTheirCaptions)
{
    // The strings are UTF-8 and are converted with fromUtf8 when used, because many captions
    // contain umlauts.
    struct Row {
        const char *path;
        const char *caption;
    };
    // The order of rows matters within one path and not between paths, so sub-menu rows may stand
    // between the rows of their parent menu. When an item moves inside a menu, its row has to move
    // too.
    static const Row rows[] = {
        {"Datei", "Öffnen..."},
        {"Datei", "Öffnen im Netzwerkmodus..."},
        {"Datei", "Wieder öffnen"},
        {"Datei", "Importieren von..."},
        {"Datei/Importieren von...", "csv-Datei..."},
        {"Datei/Importieren von...", "vCard-Datei..."},
        {"Datei", "Exportieren als..."},
        {"Datei/Exportieren als...", "csv-Datei..."},
        {"Datei/Exportieren als...", "vcard-Datei..."},
        {"Datei/Exportieren als...", "Excel-Datei..."},
        {"Datei/Exportieren als...", "HTML-Datei..."},
        {"Datei/Exportieren als...", "Word-Datei..."},
        {"Datei/Exportieren als...", "XML-Telefonbuch für Fritzbox"},
        {"Datei", "Abgleich mit externer Datei..."},
        {"Datei", "Drucke aktuelle Adresse über Dialog"},
        {"Datei", "Backup / Restore"},
        {"Datei", "Datei Wiederherstellen..."},
        {"Datei", "Speichern unter..."},
        {"Datei", "Kopie speichern unter..."},
        {"Datei", "Kopie speichern (iPhone/iPad/Android)..."},
        {"Datei", "Auswahl speichern..."},
        {"Datei", "Schließen"},
        {"Datei", "Feldnamen, Ladevorgang & Passwort..."},
        {"Datei", "Beenden"},
        {"Start", "Löschen"},
        {"Start", "Rückgängig Löschen"},
        {"Start", "Übernahme aus Zw.-Ablage (Telekom)..."},
        {"Start", "Neu aus QR-Code Scann..."},
        {"Start", "Übernahme aus vCard-Datei..."},
        {"Start", "Als vCard-Datei speichern..."},
        {"Start", "Kategorien filtern (auswählen)..."},
        {"Start", "Neuer Brief..."},
        {"Start", "Neuer Serienbrief..."},
        {"Start", "Neue Rechnung"},
        {"Start", "Neues Angebot"},
        {"Start", "Neues Tabellenblatt..."},
        {"Start", "In Gridmere einfügen..."},
        {"Start", "In Zwischenablage kopieren"},
        {"Start", "Internetverbindung herstellen..."},
        {"Start", "Kategorien..."},
        {"Start", "Kategorien aus Datei auslesen"},
        {"Ansicht", "Anzuzeigende Felder auswählen"},
        {"Ansicht", "Über Dialog festlegen..."},
        {"Ansicht", "Sortierung ändern..."},
        {"Ansicht", "Markierung speichern..."},
        {"Ansicht", "Markierung wiederherstellen..."},
        {"Extras", "Tastaturbelegung..."},
        {"Extras", "Symbolleisten..."},
        {"Extras", "Optionen..."},
        {"Extras", "Vorgaben Feldlisteninhalte..."},
        {"Extras", "Verknüpfungsziele ändern..."},
        {"Extras", "Ungültige Verknüpfungen suchen"},
        {"Extras", "Liste benutzer Dateien löschen"},
        {"Extras", "Netzverbindungsinformation"},
        {"Tools", "Anstehende Geburtstage..."},
        {"Tools", "CD-Adressensammlung starten"},
        {"Tools", "Automatische Dokumentenzuordnung..."},
        {"Tools", "E-Mail - Verteiler erstellen..."},
        {"Tools", "Doppelte Adressen suchen..."},
        {"Tools", "Konditional ändern..."},
        {"Tools", "Kundennummern hinzufügen..."},
        {"Tools", "Temporäre Adressablage..."},
        {"Tools", "Serienbrief-Manager anzeigen"},
        {"Tools", "Anzeige eingehender Anrufe..."},
        {"Hilfe", "Tastaturbelegung anzeigen"},
        {"Hilfe", "Service & Software"},
        {"Hilfe", "Quillmap im Internet..."},
        {"Hilfe/Quillmap im Internet...", "Homepage anzeigen"},
        {"Hilfe/Quillmap im Internet...", "Download-Seite anzeigen"},
        {"Hilfe", "Letzte Informationen (Liesmich.txt)"},
        {"Hilfe", "Prüfung auf Update..."},
        {"Hilfe", "Wo sind meine Daten gespeichert?"},
        {"Hilfe", "Info"},
        {"Hilfe", "Info über Verzeichnispfade..."},
        {"Hilfe", "Installations-Log"},
    };
    Create();
    QMenuBar *bar = window->Menu1();
    // Each menu's captions in table order; the menu may hold further items between them (those
    // with a shortcut, the recent files), but not these in another order.
    QMap<QString, int> next;
    for (const Row &r : rows) {
        const QString path = QString::fromUtf8(r.path), caption = QString::fromUtf8(r.caption);
        SCOPED_TRACE(qPrintable(path + QStringLiteral(" → ") + caption));
        const QStringList seen = CaptionsSeenUnder(bar, path);
        ASSERT_FALSE(seen.isEmpty()) << "no such menu";
        // The search starts behind the previous hit of the same menu: if one caption was found at
        // position 3, the next is looked for from position 4. An item that moved up is therefore
        // not found, though it is still in the menu.
        const int at = seen.indexOf(caption, next.value(path, 0));
        EXPECT_GE(at, 0) << "missing or out of order; the menu shows: " << qPrintable(seen.join(QStringLiteral(" | ")));
        // A caption that was not found leaves the start position as it was. Storing -1 + 1 = 0
        // would restart the search at the top and let the following rows pass in the wrong order.
        if (at >= 0)
            next[path] = at + 1;
    }
}

// The shortcuts the menu shows, each pressed in the main window: the item the user reads runs.
TEST_F(MainWindowTest, EveryMenuShortcutRunsTheItemThatShowsIt)
{
    struct Row {
        const char *keys;
        const char *menu;
        const char *caption;
    };
    // The complete list of menu shortcuts: an item with a shortcut that has no row here fails the
    // check for other items below. A new menu shortcut needs a row.
    static const Row rows[] = {
        {"Ctrl+N", "Datei", "Neu"},
        {"Ctrl+O", "Datei", "Öffnen..."},
        {"Ctrl+Alt+F", "Datei", "Öffnen aus Dateifavoriten..."},
        {"Ctrl+P", "Datei", "Drucken..."},
        {"Ctrl+S", "Datei", "Speichern"},
        {"F4", "Start", "Neu..."},
        {"F2", "Start", "Bearbeiten..."},
        {"Ctrl+Shift+D", "Start", "Duplizieren"},
        {"Ctrl+T", "Start", "Telefonnummer wählen..."},
        {"Ctrl+W", "Start", "In Winword einfügen..."},
        {"Ctrl+F", "Start", "Suchen oder ersetzen..."},
        {"F5", "Ansicht", "Markiere aktuelle Adresse"},
        {"F6", "Ansicht", "Demarkiere aktuelle Adresse"},
        {"F9", "Ansicht", "Alle anzeigen"},
        {"Ctrl+A", "Ansicht", "Alle Adressen markieren"},
        {"Ctrl+H", "Ansicht", "Aufheben für alle Adressen"},
        {"Ctrl+U", "Ansicht", "Umkehren für alle Adressen"},
        {"F7", "Ansicht", "Auswahl anzeigen..."},
        {"Shift+F7", "Ansicht", "Filter aufheben"},
        {"F8", "Ansicht", "Temporäre Auswahl anzeigen..."},
        {"Ctrl+M", "Ansicht", "Zeige Markierte oder alle Adressen"},
        {"Ctrl+E", "Tools", "E-Mail erstellen..."},
        {"F1", "Hilfe", "Inhalt"},
    };
    CreateShown();
    QMenuBar *bar = window->Menu1();
    CommandLog log;
    QList<QAction *> withKeys;
    for (const Row &r : rows) {
        QAction *a = ItemSeenAs(bar, QString::fromUtf8(r.menu), QString::fromUtf8(r.caption));
        // This has to stop the test, because withKeys is later read with the index of rows and a
        // skipped entry would pair keys with the wrong items.
        ASSERT_NE(a, nullptr) << r.caption;
        withKeys << a;
        const QString handler = a->property("Handler").toString();
        if (!log.registered.contains(handler))
            log.Watch(handler);
    }
    // No other item carries a shortcut.
    for (QAction *a : MenuItems(bar->actions())) {
        // Looks at the whole menu tree, sub-menus included, for a shortcut that the table does not
        // know.
        if (!withKeys.contains(a)) {
            EXPECT_TRUE(a->shortcut().isEmpty()) << qPrintable(Seen(a->text()));
        }
    }
    // The keys are pressed in the window itself. An edit field with the focus could claim some of
    // them, such as Ctrl+A, for its own editing.
    QWidget *focus = window.get();
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(rows[i].keys);
        const QKeySequence keys(QString::fromUtf8(rows[i].keys));
        EXPECT_EQ(withKeys[i]->shortcut(), keys);
        // A disabled item does not react to its shortcut, so availability is taken out of the test
        // here too.
        withKeys[i]->setEnabled(true);
        focus->setFocus();
        log.calls.clear();
        QTest::keySequence(focus, keys);
        // One press must give one run. The assertion also protects the access to calls[0] below.
        ASSERT_EQ(log.calls.size(), 1u);
        EXPECT_EQ(log.calls[0].first, withKeys[i]->property("Handler").toString());
    }
}

// The shortcut file names the items by their tags: every item that can be given a shortcut has a
// tag of its own, a file written by one run puts each shortcut back on the same item in the next,
// and a file of an earlier version still finds its items.
TEST_F(MainWindowTest, StoredShortcutsFindTheirItemsAgain)
{
    Create();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Quillmap.MNU"));
    // Used twice: to find a tag that two items share, and at the end to see which caption stands
    // behind the tags of earlier files.
    QMap<qint64, QString> seenByTag;
    int next = 0;
    for (QAction *a : SecondLevelItems(window->Menu1())) {
        const qint64 tag = a->property("Tag").toLongLong();
        // Tag 0 marks an item that takes no part in the shortcut file, so several items may have
        // it.
        if (a->isSeparator() || tag == 0)
            continue;
        EXPECT_FALSE(seenByTag.contains(tag)) << tag << " " << qPrintable(Seen(a->text()));
        seenByTag[tag] = Seen(a->text());
        // A key of its own for each: a letter or digit with one of three modifier sets.
        static const int modifiers[] = {0x4000 | 0x8000, 0x4000 | 0x8000 | 0x2000, 0x8000 | 0x2000};
        // Three modifier sets times 36 keys give 108 different shortcuts. The check also keeps
        // next / 36 inside the modifiers array, so more than 108 tagged items would need a fourth
        // set.
        ASSERT_LT(next, 3 * 36);
        // The remainders 0 to 25 give the letters and 26 to 35 the digits. For next = 40 the
        // remainder is 4, hence 'E', with the second modifier set (40 / 36 = 1); for next = 30 it
        // is '0' + 4, hence '4', with the first set.
        const int key = next % 36 < 26 ? 'A' + next % 36 : '0' + next % 36 - 26;
        SetShortCutOf(a, modifiers[next / 36] | key);
        ++next;
    }
    ASSERT_TRUE(SaveShortCuts(window->Menu1(), file));
    // Keyed by object name, since the QAction pointers die with the first window while the names
    // are the same in the next one.
    std::map<QString, int> before;
    for (QAction *a : SecondLevelItems(window->Menu1()))
        if (a->property("Tag").toLongLong() != 0)
            before[a->objectName()] = ShortCutOf(a);
    // The first window has to be gone before the next is built, as in a real restart; Create alone
    // would let both exist for a moment.
    window.reset();
    Create();
    LoadShortCuts(window->Menu1(), file);
    // Compares with what the first window held. A shortcut that landed on another item shows up
    // here, because the loop above gave each tagged item a combination of its own.
    for (const auto &[name, shortCut] : before)
        EXPECT_EQ(ShortCutOf(window->Action(name)), shortCut) << qPrintable(name);

    // Tags of files written by earlier versions.
    const std::pair<qint64, const char *> earlier[] = {
        {111, "Neu"}, {106, "Speichern"}, {103, "Drucken..."}, {202, "Bearbeiten..."}, {209, "Suchen oder ersetzen..."},
        {212, "Alle anzeigen"}, {410, "Optionen..."}, {501, "Inhalt"},
    };
    // These numbers are stored in users' files and must not be given to other items. value()
    // returns an empty text for a tag that no longer exists, so a removed tag fails as well.
    for (const auto &[tag, caption] : earlier)
        EXPECT_EQ(seenByTag.value(tag), QString::fromUtf8(caption)) << tag;
}

TEST_F(MainWindowTest, PreparedSettingsFileOffersTheConfiguredPrograms)
{
    // The settings are written before the window exists, because which programs are offered is
    // decided while it is being built.
    IniWriteString(QStringLiteral("Optionen"), QStringLiteral("Textverarbeitung"), QStringLiteral("Scribola"));
    IniWriteString(QStringLiteral("Tabellen"), QStringLiteral("SpreadsheetExename"), QStringLiteral("/opt/gridmere"));
    IniWriteString(QStringLiteral("Vorlagen"), QStringLiteral("EditorExename"), QStringLiteral("/opt/Scribola.App"));
    Create();
    EXPECT_TRUE(window->Action(QStringLiteral("Serienbriefdrucken1"))->isVisible());
    EXPECT_TRUE(window->Action(QStringLiteral("SerienbriefManageranzeigen1"))->isVisible());
    EXPECT_TRUE(window->Action(QStringLiteral("mnu_NewTable"))->isVisible());
    EXPECT_FALSE(window->Action(QStringLiteral("mnu_NewBill"))->isVisible());
    // The hint is derived from the program path: directory and extension are dropped and the rest
    // is put in lower case, so "/opt/Scribola.App" becomes "scribola".
    EXPECT_EQ(window->Control(QStringLiteral("bnNewLetter"))->toolTip(), QStringLiteral("scribola"));
    // A path set later takes effect at the next start only.
    Options().OptInvoiceProgramPath = QStringLiteral("/opt/tallybrook");
    EXPECT_FALSE(window->Action(QStringLiteral("mnu_NewBill"))->isVisible());
}

TEST_F(MainWindowTest, OptionsDecideWhichItemsAreOffered)
{
    // Supplies the option texts through the hook instead of the settings file. It has to be in
    // place before Create, as the window asks for them while it sets up its items.
    MainHooks().OptionText = [](const QString &name) {
        if (name == QLatin1String("OptTextverarbeitung"))
            return QStringLiteral("Libre / Office");
        if (name == QLatin1String("OptInvoiceProgramPath"))
            return QStringLiteral("/opt/tallybrook");
        if (name == QLatin1String("OptEditorExename"))
            return QStringLiteral("/usr/bin/WordMill.bin");
        // Options not named above come back empty. With no spreadsheet program among them,
        // mnu_NewTable stays hidden, while the invoicing path above makes mnu_NewBill visible.
        return QString();
    };
    Create();
    // With this word processor the serial letter items are not offered; the previous test, with
    // "Scribola" configured, expects the same two items to be visible.
    EXPECT_FALSE(window->Action(QStringLiteral("Serienbriefdrucken1"))->isVisible());
    EXPECT_FALSE(window->Action(QStringLiteral("SerienbriefManageranzeigen1"))->isVisible());
    EXPECT_TRUE(window->Action(QStringLiteral("mnu_NewBill"))->isVisible());
    EXPECT_FALSE(window->Action(QStringLiteral("mnu_NewTable"))->isVisible());
    EXPECT_EQ(window->Control(QStringLiteral("bnNewLetter"))->toolTip(), QStringLiteral("wordmill"));
    // The window is not shown here, and isVisible would be false for any control in it. isHidden
    // reports whether the control itself was hidden, which is what the options decide.
    EXPECT_TRUE(window->Control(QStringLiteral("bnWord"))->isHidden());
    EXPECT_TRUE(window->Control(QStringLiteral("pnShowLetterManager"))->isHidden());
}

// The status bar as the user sees it: the panels left to right with their widths and the hints
// they show when pointed at; each panel shows what the session announces for its number.
TEST_F(MainWindowTest, StatusPanelsShowTheSessionsNotices)
{
    Create();
    EXPECT_EQ(window->GetStatusPanel(8), window->Control<QLabel>(QStringLiteral("Panels8")));
    // Panel numbers run from 0 to 9. Any number outside gives null instead of a wrong panel, so
    // callers have to expect that.
    EXPECT_EQ(window->GetStatusPanel(10), nullptr);
    EXPECT_EQ(window->GetStatusPanel(-1), nullptr);
    // Positions and widths are final only after a layout pass, so the window gets a fixed size, is
    // shown, and pending events are processed before anything is measured.
    window->resize(1124, 790);
    window->show();
    QApplication::processEvents();
    QList<int> numbers; // the panels' numbers, left to right
    for (int i = 0; i < 10; ++i) {
        // Stops at a missing panel, because the sort below calls x() on the pointer without a
        // check.
        ASSERT_NE(window->GetStatusPanel(i), nullptr) << i;
        numbers << i;
    }
    std::sort(numbers.begin(), numbers.end(),
              [this](int a, int b) { return window->GetStatusPanel(a)->x() < window->GetStatusPanel(b)->x(); });
    // The panel number is not the position on screen: panel 6 stands left of panel 5, and panel 9
    // left of panels 7 and 8. Code that announces a text has to use the number.
    EXPECT_EQ(numbers, (QList<int>{0, 1, 2, 3, 4, 6, 5, 9, 7, 8}));
    QStringList hints;
    QList<int> widths;
    for (int i : numbers) {
        hints << window->GetStatusPanel(i)->toolTip();
        widths << window->GetStatusPanel(i)->width();
    }
    EXPECT_EQ(hints, (QStringList{"Anzahl der Datensätze", "Anzahl der markierten Datensätze", "Dateigröße",
                                  "Zeigt an, ob Datei geändert wurde (mit *)", "Erfassungsdatum", "Positionen ab Textbeginn",
                                  "Datum der letzten Änderung", "Datei-Informationen", "Modus (Desktop=DM oder MM = Mobile)",
                                  "Zeit Informationen bei Durchführung von Aktionen an"}));
    // The file information takes the room that is left; the others keep their width.
    widths[7] = -1;
    // Position 7 from the left is panel 9, the one with the file information. Its width depends on
    // the space left over, so it was replaced by -1 to match the -1 expected here.
    EXPECT_EQ(widths, (QList<int>{167, 75, 50, 20, 135, 25, 140, -1, 28, 103}));
    EXPECT_EQ(window->GetStatusPanel(1)->text(), QStringLiteral("0 ma"));
    // The texts carry the panel number, so a panel that listens for the wrong number does not show
    // the expected text.
    for (int i = 0; i < 10; ++i) {
        emit Session().StatusPanelChanged(i, QStringLiteral("Text %1").arg(i));
        emit Session().StatusHintChanged(i, QStringLiteral("Hinweis %1").arg(i));
        EXPECT_EQ(window->GetStatusPanel(i)->text(), QStringLiteral("Text %1").arg(i));
        EXPECT_EQ(window->GetStatusPanel(i)->toolTip(), QStringLiteral("Hinweis %1").arg(i));
    }
    EXPECT_NE(window->Control(QStringLiteral("Image1")), nullptr);
    EXPECT_TRUE(window->Control(QStringLiteral("pnSuccessInfo"))->isHidden());
}

TEST_F(MainWindowTest, NamedRegionsAndPages)
{
    Create();
    for (const char *name : {"pnCaption", "pnFunc1", "nbPages", "pnReadOnlyInfo", "nbTasks", "pnFunc", "lblFind", "sbAll",
                             "sbAdrPrev", "bnFilterKat", "bnFilter", "bnSwapSelect", "bnFilterDummy", "bnFindWord",
                             "cboAnsicht", "pnSuchen", "txtSuchen", "bnShowAllRecords", "cbFields", "pnL", "sgNames",
                             "pnAuswahlInfo", "bnRemoveFilter", "mAuswahl", "pnFiles", "pcFiles", "AdvSplitter1", "pnR",
                             "TabN1", "TabSet1", "sgAdress", "pnMemo", "memo1", "sgDummy", "sgFiles", "pbBild",
                             "PCTabelle", "Tabelle1", "Tabelle2", "Tabelle3", "bnEditTable", "bnExportTable", "stb",
                             "pnFuncOld", "bnSaveX", "Bev1", "sbBig", "sbSmall", "edHint", "bnSaveMini", "bnCloseMini",
                             "bnStopProgram", "Button1", "bnMoreOptions", "lbClipInfo", "shNetSend", "shNetGet",
                             "lbDBUsers", "popListe", "popAdress", "PopCatchAdr", "PopExport"}) {
        SCOPED_TRACE(name);
        // Searched as a plain QObject, so the list can also name things that are not widgets.
        // Other code finds these objects by their names, and a renamed one fails here with its
        // name in the trace.
        EXPECT_NE(window->findChild<QObject *>(QString::fromUtf8(name)), nullptr);
    }
    QStringList pages;
    auto *nb = window->Control<QStackedWidget>(QStringLiteral("nbPages"));
    for (int i = 0; i < nb->count(); ++i)
        pages << nb->widget(i)->objectName();
    // The order in the stack is not the order of the menu bar: "Ansicht" is the fifth page but the
    // third menu. A menu position therefore cannot be used as a page index.
    EXPECT_EQ(pages, (QStringList{"Datei", "Start", "Extras", "Tools", "Ansicht", "Hilfe", "Auswertung"}));
    auto *tasks = window->Control<QStackedWidget>(QStringLiteral("nbTasks"));
    EXPECT_EQ(tasks->widget(0)->objectName(), QStringLiteral("AdressenView"));
    EXPECT_EQ(tasks->widget(1)->objectName(), QStringLiteral("AuswertungView"));
    EXPECT_TRUE(window->Control(QStringLiteral("pnReadOnlyInfo"))->isHidden());
    EXPECT_TRUE(window->Control(QStringLiteral("pnFuncOld"))->isHidden());
    EXPECT_EQ(window->Control(QStringLiteral("bnRemoveFilter"))->toolTip(),
              QStringLiteral("Aufheben per Klick oder ESC oder Shift+F7"));
    auto *tabs = window->Control<QTabBar>(QStringLiteral("TabSet1"));
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("&1 Adresse"));
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("&4 Tabellen"));
    // Buttons name the command they run.
    EXPECT_EQ(HandlerOf(window->Control(QStringLiteral("bnAdd"))), QStringLiteral("MNU_AdresseNeuClick"));
    // Different controls may run one command: this button names bnSaveClick, not a handler made
    // from its own name.
    EXPECT_EQ(HandlerOf(window->Control(QStringLiteral("bnSaveMini"))), QStringLiteral("bnSaveClick"));
    // The names of an item and its handler need not match, so go by the Handler property when you
    // look for what an item does.
    EXPECT_EQ(HandlerOf(window->Action(QStringLiteral("HTMLDatei1"))), QStringLiteral("AlsExcelDatei1Click"));
    // Marking and unmarking all share one handler, which tells them apart by the sender.
    EXPECT_EQ(HandlerOf(window->Action(QStringLiteral("Aufhebenalle1"))), QStringLiteral("AlleMarkieren1Click"));
    EXPECT_EQ(HandlerOf(window->Control(QStringLiteral("bnUnselectAll"))), QStringLiteral("AlleMarkieren1Click"));
}

TEST_F(MainWindowTest, FunctionBarButtonsSitOnTheirPageAndGroupWithCaptionAndHint)
{
    Create();
    // An empty hint is an expectation too: the button must have no tool tip. The group is written
    // as in the design, with "&&" for a visible "&".
    struct Row {
        const char *name, *page, *group, *caption, *hint;
    };
    // The line breaks in the captions are compared exactly. Some captions use "\r" and others
    // "\r\n", so unifying them in the window means changing the rows here as well.
    static const Row rows[] = {
        {"bnNew", "Datei", "Adressdatei", "Neue Datei", "Neue Adressdatei anlegen"},
        {"bnImport", "Datei", "Adressdatei", "Importieren", ""},
        {"bnExport", "Datei", "Adressdatei", "Exportieren", ""},
        {"bnSyncFiles", "Datei", "Adressdatei", "Abgleich", ""},
        {"bnFileProperty", "Datei", "Adressdatei", "Eigen-\rschaften", ""},
        {"bnOpen", "Datei", "Öffnen / Schließen", "Öffnen", ""},
        {"bnReopen", "Datei", "Öffnen / Schließen", "Wieder öffnen", ""},
        {"bnShowFileFav", "Datei", "Öffnen / Schließen", "Datei-\rFavoriten", ""},
        {"bnOpenInNetworkMode", "Datei", "Öffnen / Schließen", "Im Netzw. öffnen", ""},
        {"bnClose", "Datei", "Öffnen / Schließen", "Schließen", ""},
        {"bnDeleteLastFilesList", "Datei", "Öffnen / Schließen", "Lösche\r\nzuletzt Liste", ""},
        {"bnSave", "Datei", "Sichern", "Speichern", ""},
        {"bnSaveAs", "Datei", "Sichern", "Speichern unter", ""},
        {"bnSaveAsCopy", "Datei", "Sichern", "Kopie sp. unter", ""},
        {"bnSaveAsIphone", "Datei", "Sichern", "Kopie (Mobile Geräte)", ""},
        {"bnSaveSelFile", "Datei", "Sichern", "Auswahl speichern", ""},
        {"bnRestoreFile", "Datei", "Sichern", "Wiederherstellen", ""},
        {"bnBackupRestore", "Datei", "Sichern", "Backup", ""},
        {"bnAdd", "Start", "Neu", "Neue\rAdresse", "Neue Adresse anlegen"},
        {"bnNewMore", "Start", "Neu", "", "Neu aus Zw.-Ablage, BarCode-Scan"},
        {"bnDouble", "Start", "Neu", "Adresse\rduplizieren", ""},
        {"bnEdit", "Start", "Bearbeiten", "Adresse\rbearbeiten", ""},
        {"bnMin", "Start", "Bearbeiten", "Löschen", ""},
        {"bnUndoDelete", "Start", "Bearbeiten", "Rü. Löschen", ""},
        {"bnAnonymize", "Start", "Bearbeiten", "Anonymisieren", "Eine Adresse anonymisieren"},
        {"bnPrint", "Start", "Aktionen", "Drucken", ""},
        {"bnDummyPrint", "Start", "Aktionen", "", "Weitere Druckmöglichkeiten..."},
        {"bnMail", "Start", "Aktionen", "E-Mail\r\nsenden", "E-Mail an Empfänger senden"},
        {"bnDial", "Start", "Aktionen", "Anruf", ""},
        {"bnInternet", "Start", "Aktionen", "Internet", " Mit Adresse verknüpfte Webadresse  aufrufen"},
        {"bnClipCopy", "Start", "Aktionen", "In ZwAbl.\rkopieren", " In Zwischenablage kopieren |"},
        {"bnFind", "Start", "Aktionen", "Adressen\rsuchen", "In Adressen suchen oder ersetzen <Strg+F>"},
        {"bnNewLetter", "Start", "Dokument", "Neuer\rBrief", " Neuer Brief (Vorlage von Textverarbeitung) |"},
        {"bnDummySerie", "Start", "Dokument", "", " Neuer Brief (oder Serienbrief) erstellen in ..."},
        {"bnWord", "Start", "Dokument", "In Textv.\reinfügen", " Adresse in Word einfügen |"},
        {"bnSelectWordProcessor", "Start", "Dokument", "", " In Textverarbeitung (Auswahl) einfügen |"},
        {"bnTable", "Start", "Tabelle", "In Tabelle\reinfügen", "Adresse in Tabelle (Gridmere) einfügen"},
        {"bnBill", "Start", "Tallybrook", "Neue\rRechnung", " Neue Rechnung erstellen |"},
        {"bnOffer", "Start", "Tallybrook", "", ""},
        {"bnKatverwaltung", "Start", "Kategorien && Listen", "Kategorien\rverwalten", "Kategorien verwalten"},
        {"bnKatButMenu", "Start", "Kategorien && Listen", "", ""},
        {"bnVorgaben", "Start", "Kategorien && Listen", "Feldlisten\rverwalten", "Vorgaben für Feldlisten-Inhalte verwalten"},
        {"bnShowLetterManager", "Start", "Serienbrief", "Serienbrief-\rManager", "Serienbrief-Manager anzeigen"},
        {"bnOptions", "Extras", "Einstellungen", "Optionen", ""},
        {"bnSymbolBar", "Extras", "Einstellungen", "Symbol-\rleisten", ""},
        {"bnShowFavFiles", "Extras", "Einstellungen", "Dateifavoriten-\rLeiste zeigen", ""},
        {"bnShortCuts", "Extras", "Tastatur", "Tastatur-\rbelegung", ""},
        {"bnShowShortCuts", "Extras", "Tastatur", "Shortcuts\ranzeigen", ""},
        {"bnShowNetInfo", "Extras", "Netzwerk", "Netzwerkinfo", ""},
        {"bnCDAdress", "Tools", "Adressen", "Von CD\rübernehmen", " CD-Adressensammlung |"},
        {"bnTakeBirthDays", "Tools", "Adressen", "Anstehende\rGeburtstage", "Zeigt in nächster Zeit anstehende Geburtstage an."},
        {"bnMailing", "Tools", "Adressen", "Mail-Verteiler\rerstellen", ""},
        {"bnTempAdr", "Tools", "Adressen", "Temporäre\rAdressablage", "Zeigt eine Dialogbox zum kopieren und verschieben von Adressen an."},
        {"bnCreateQRCode", "Tools", "Adressen", "QR-Code", ""},
        {"bnFindDoubleAddress", "Tools", "Prüfen", "Doppelte\rAdressen", "Durchsucht die Adressendatei auf doppelt erfasste Adresseinträge."},
        {"bnCheckAdr", "Tools", "Verknüpfungen", "Verknüpfte\rDateien prüfen", "Prüft, ob mit der Adresse verknüpfte Dateien am angegebenen Ort sind."},
        {"bnChangeLinks", "Tools", "Verknüpfungen", "Verknüpfungen\rändern", "Ändert die mit Adressen verbundenen Verknüpfungsziele"},
        {"bnChangeConditional", "Tools", "Ändern", "Konditional\rändern", "Ändert eine oder mehrere Adressen unter bestimmten Bedingungen."},
        {"bnAddCustomNo", "Tools", "Nummern", "Kunden-Nrn\rhinzufügen", "Fügt Ihren Adressen fortlaufende Kundennummern zu."},
        {"bnAddDocs", "Tools", "Dokumente", "Dokumenten-\rZuordnung", "Automatische Dokumentenzuordnung für eine oder mehrere Adressen"},
        {"bnImportVC", "Tools", "vCard", "Holen", ""},
        {"bnSaveAsVC", "Tools", "vCard", "Sichern", ""},
        {"bnSelectCur", "Ansicht", "Markieren", "Aktuelle Adresse", ""},
        {"bnUnselectCur", "Ansicht", "Markieren", "Demarkieren", ""},
        {"bnSelectAll", "Ansicht", "Markieren", "Alle Adressen", ""},
        {"bnUnselectAll", "Ansicht", "Markieren", "Aufheben für alle", ""},
        {"bnSwapAll", "Ansicht", "Markieren", "Umkehren für alle", ""},
        {"bnShowMarked", "Ansicht", "Markieren", "Markierte oder\ralle anzeigen", ""},
        {"bnSelectPerDlg", "Ansicht", "Auswahl", "Per Dialog", ""},
        {"bnShowAll", "Ansicht", "Auswahl", "Alle Adressen anzeigen", ""},
        {"bnChangeSort", "Ansicht", "Auswahl", "Sortierung\rändern", "Ändert das Feld, nach dem die Suchliste sortiert wird."},
        {"bnSelectFields", "Ansicht", "Auswahl", "Felder\rauswählen", "Zeigt Dialog zur Auswahl der anzuzeigenden Felder an."},
        {"bnSaveSelection", "Ansicht", "Markierung", "Speichern", ""},
        {"bnRestoreSelection", "Ansicht", "Markierung", "Wiederherstellen", ""},
        {"bnHelpContent", "Hilfe", "Hilfetexte", "Inhalt", ""},
        {"bnHelpDataSaveInfo", "Hilfe", "Hilfetexte", "Datenspeicherung", ""},
        {"bnHelpFoto", "Hilfe", "Hilfetexte", "Letzte Änderungen", ""},
        {"bnShowInstallLogHlp", "Hilfe", "Hilfetexte", "Installations-Log", ""},
        {"SpeedButton21", "Hilfe", "Information", "Info über\rQuillmap", ""},
        {"bnDirInfo", "Hilfe", "Information", "Verwendete\rVerzeichnisse", ""},
        {"bnShowCurrentAdressInfo", "Hilfe", "Information", "Aktuelle\r\nAdressdatei", ""},
        {"bnHelpQLMHomepage", "Hilfe", "Information", "Quillmap Webseite", ""},
        {"bnHelpDownloadPageQLM", "Hilfe", "Information", "Download-Seite Quillmap", ""},
        {"bnHelpUpdateCheck", "Hilfe", "Information", "Prüfung auf Update", ""},
        {"bnPersonas", "Auswertung", "1 - Adressaten-Typen und Länder", "Personen oder\r\nUnternehmen", ""},
        {"bnLaender", "Auswertung", "1 - Adressaten-Typen und Länder", "Nach\r\nStaaten", ""},
        {"bnLaenderCode", "Auswertung", "1 - Adressaten-Typen und Länder", "Nach Länder-\r\nCode", ""},
        {"bnPLZ", "Auswertung", "2 - Auswertung nach Länder und Postzahlen", "Nach Post-\r\nLeitzahlen", ""},
        {"bnVerlauf", "Auswertung", "3 - Verlauf nach Jahren oder Monaten", "Verlauf nach\r\nJahren", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        auto *bn = window->Control<TSpeedButton>(QString::fromUtf8(r.name));
        ASSERT_NE(bn, nullptr);
        EXPECT_EQ(bn->Caption(), QString::fromUtf8(r.caption));
        EXPECT_EQ(bn->toolTip(), QString::fromUtf8(r.hint));
        // A button's parent is its group. The group's title is a label inside it, named after the
        // group with "Caption" added, which is how it is found below.
        QWidget *group = bn->parentWidget();
        auto *strip = group->findChild<QLabel *>(group->objectName() + QStringLiteral("Caption"));
        ASSERT_NE(strip, nullptr);
        // The caption strip shows "&&" as one "&".
        EXPECT_EQ(strip->text(), QString::fromUtf8(r.group).replace(QStringLiteral("&&"), QStringLiteral("&")));
        QWidget *page = group;
        // Climbs from the group until the parent is the page stack; the widget reached is the
        // page. Layers in between do not matter, and a group outside the stack ends with null,
        // which the assertion reports.
        while (page && page->parentWidget() != window->Control(QStringLiteral("nbPages")))
            page = page->parentWidget();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName(), QString::fromUtf8(r.page));
    }
}

// Buttons show the picture of what they do, by freedesktop name (theme or bundled copy).
TEST_F(MainWindowTest, FunctionBarButtonsShowTheirFreedesktopPictures)
{
    Create();
    const std::pair<const char *, const char *> rows[] = {
        {"bnMail", "mail-message-new"}, {"bnPrint", "document-print"}, {"bnDial", "call-start"}, {"bnSave", "document-save"}};
    for (const auto &[button, name] : rows) {
        SCOPED_TRACE(button);
        auto *bn = window->Control<QToolButton>(QString::fromLatin1(button));
        ASSERT_NE(bn, nullptr);
        const QIcon expected = ThemeIcon(QString::fromLatin1(name));
        // Without this check a name unknown to both the theme and the bundled copies could pass,
        // as two empty pictures are equal.
        ASSERT_FALSE(expected.isNull());
        // QIcon has no comparison of its own, so both icons are drawn at the same size and
        // compared pixel by pixel.
        EXPECT_EQ(bn->icon().pixmap(24, 24).toImage(), expected.pixmap(24, 24).toImage());
    }
}

TEST_F(MainWindowTest, HiddenGroupTakesItsSeparatorAlong)
{
    CreateShown();
    window->sbFileClick(window->Control(QStringLiteral("sbStart")));
    // With default settings there are no serial letters, so this group is hidden from the start,
    // and its separator has to be hidden with it and not only after a later change.
    EXPECT_TRUE(window->Control(QStringLiteral("pnShowLetterManagerSep"))->isHidden());
    QWidget *group = window->Control(QStringLiteral("pnStartNew"));
    QWidget *sep = window->Control(QStringLiteral("pnStartNewSep"));
    EXPECT_FALSE(sep->isHidden());
    // Changes just the group; the separator has to follow by itself in both directions.
    group->setVisible(false);
    EXPECT_TRUE(sep->isHidden());
    group->setVisible(true);
    EXPECT_FALSE(sep->isHidden());
}

TEST_F(MainWindowTest, SettingsFileDecidesDetailPaneWidth)
{
    {
        Create();
        window->show();
        QApplication::processEvents();
        // Entry 1 of the sizes is the detail pane to the right of the splitter. 310 is the width
        // used when the settings file says nothing.
        EXPECT_EQ(window->Control<QSplitter>(QStringLiteral("AdvSplitter1"))->sizes().value(1), 310);
        window.reset();
    }
    // The stored width is read while the window is being built, so it is written between the two
    // windows.
    IniWriteInteger(QStringLiteral("Options"), QStringLiteral("SplitterW"), 420);
    Create();
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(window->Control<QSplitter>(QStringLiteral("AdvSplitter1"))->sizes().value(1), 420);
}

// ---------------------------------------------------------------------------------------
// Function-bar tabs.

TEST_F(MainWindowTest, TabsSwitchPagesAndColours)
{
    CreateShown();
    EXPECT_EQ(CurrentPage(), QStringLiteral("Datei"));
    auto *sbFile = window->Control<TTabPanel>(QStringLiteral("sbFile"));
    auto *sbTools = window->Control<TTabPanel>(QStringLiteral("sbTools"));
    // Tag holds the selection state of a tab, 1 for selected and 0 for not. The window opens with
    // "Datei" selected.
    EXPECT_EQ(sbFile->Tag, 1);
    EXPECT_EQ(sbTools->Tag, 0);
    const QColor selected(0xA6, 0xCA, 0xF0);
    EXPECT_EQ(sbFile->Color(), selected);

    QTest::mouseClick(sbTools, Qt::LeftButton);
    EXPECT_EQ(CurrentPage(), QStringLiteral("Tools"));
    EXPECT_EQ(sbTools->Tag, 1);
    EXPECT_EQ(sbFile->Tag, 0);
    EXPECT_EQ(sbTools->Color(), selected);
    EXPECT_EQ(sbTools->FontColor(), QColor(Qt::black));
    EXPECT_NE(sbFile->Color(), selected);

    // Clicking the selected tab again keeps it selected; one tab is selected at any time.
    QTest::mouseClick(sbTools, Qt::LeftButton);
    // Adding up the tags counts the selected tabs, since each tag is 0 or 1. Over seven tabs the
    // sum must stay 1, also after a second click on the selected tab.
    int selectedCount = 0;
    for (TTabPanel *t : window->TabPanels())
        selectedCount += t->Tag;
    EXPECT_EQ(selectedCount, 1);
    EXPECT_EQ(window->TabPanels().size(), 7);

    // Hover colouring, and the selected colour again when the mouse leaves the selected tab.
    window->sbOpenMouseEnter(sbTools);
    // While the mouse is over it, even the selected tab loses its selected colour, so the leave
    // handler has to restore it from the selection state.
    EXPECT_NE(sbTools->Color(), selected);
    window->sbOpenMouseLeave(sbTools);
    EXPECT_EQ(sbTools->Color(), selected);
    window->sbOpenMouseEnter(sbFile);
    window->sbOpenMouseLeave(sbFile);
    // A tab that is not selected goes back to the background of the caption bar it sits in and not
    // to a fixed colour.
    EXPECT_EQ(sbFile->Color(), window->Control(QStringLiteral("pnCaption"))->palette().color(QPalette::Window));
}

TEST_F(MainWindowTest, PanelsNotNamedSbAreNoTabs)
{
    Create();
    QWidget *pnCaption = window->Control(QStringLiteral("pnCaption"));
    // Has the caption of a real tab but a name that does not start with "sb". The name alone must
    // decide whether a panel belongs to the tabs. The panel is owned by pnCaption and goes with
    // the window.
    auto *other = new TTabPanel(QStringLiteral("xyPanel"), QStringLiteral("&Start"), pnCaption);
    other->SetColor(QColor(1, 2, 3));
    // Neither 0 nor 1, so a click handler that treated this panel as a tab would be noticed
    // whether it selected or unselected it.
    other->Tag = 7;
    window->sbFileClick(window->Control(QStringLiteral("sbStart")));
    EXPECT_EQ(other->Color(), QColor(1, 2, 3));
    EXPECT_EQ(other->Tag, 7);
    EXPECT_EQ(CurrentPage(), QStringLiteral("Start"));
}

// ---------------------------------------------------------------------------------------
// Keyboard.

TEST_F(MainWindowTest, AltLetterSelectsTabAndTypesNothing)
{
    CreateShown();
    auto *txt = window->Control<QLineEdit>(QStringLiteral("txtSuchen"));
    // The focus starts in an edit field, the place where an Alt letter could be typed as text by
    // mistake.
    txt->setFocus();
    QApplication::processEvents();
    struct Row {
        Qt::Key key;
        const char *page;
    };
    static const Row rows[] = {{Qt::Key_A, "Ansicht"}, {Qt::Key_D, "Datei"}, {Qt::Key_H, "Hilfe"},   {Qt::Key_S, "Start"},
                               {Qt::Key_T, "Tools"},   {Qt::Key_W, "Auswertung"}, {Qt::Key_X, "Extras"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.page);
        // Sent to the widget that has the focus at this moment, as a real key press would be,
        // because switching the page may have moved it.
        QTest::keyClick(QApplication::focusWidget(), r.key, Qt::AltModifier);
        EXPECT_EQ(CurrentPage(), QString::fromUtf8(r.page));
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr); // no menu opened
    }
    // Checked after the whole row of letters, so a single character that slipped through is enough
    // to fail.
    EXPECT_TRUE(txt->text().isEmpty());
    // Alt+U puts the focus into the search box.
    window->Control(QStringLiteral("cbFields"))->setFocus();
    // The focus was moved to another control just before; otherwise the search box might have had
    // it already and the check would prove nothing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), txt);
}

TEST_F(MainWindowTest, FunctionKeysRunTheirCommandsOnce)
{
    CommandLog log;
    for (const char *h : {"MNU_EditClick", "MNU_AdresseNeuClick", "MarkiereaktuelleAdresse1Click",
                          "DemarkiereaktuelleAdresse1Click", "Auswahl1Click", "AuswahlTemp1Click", "lblKatClick",
                          "bnRemoveFilterClick"})
        log.Watch(QString::fromUtf8(h));
    CreateShown();
    // The focus is in an edit field on purpose: the function keys must work while the user is
    // typing.
    QWidget *focus = window->Control(QStringLiteral("txtSuchen"));
    focus->setFocus();
    struct Row {
        Qt::Key key;
        const char *handler;
        const char *sender;
    };
    // The last column is the menu item that must arrive as sender, although a key was pressed. The
    // handler need not be named after the item: F9 runs lblKatClick for Alleanzeigen1.
    static const Row rows[] = {
        {Qt::Key_F2, "MNU_EditClick", "MNU_Edit"},
        {Qt::Key_F4, "MNU_AdresseNeuClick", "MNU_AdresseNeu"},
        {Qt::Key_F5, "MarkiereaktuelleAdresse1Click", "MarkiereaktuelleAdresse1"},
        {Qt::Key_F6, "DemarkiereaktuelleAdresse1Click", "DemarkiereaktuelleAdresse1"},
        {Qt::Key_F7, "Auswahl1Click", "Auswahl1"},
        {Qt::Key_F8, "AuswahlTemp1Click", "AuswahlTemp1"},
        {Qt::Key_F9, "lblKatClick", "Alleanzeigen1"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.handler);
        log.calls.clear();
        QTest::keyClick(focus, r.key);
        // These keys are menu shortcuts as well, so exactly one run shows that a press is not
        // answered twice.
        ASSERT_EQ(log.calls.size(), 1u);
        EXPECT_EQ(log.calls[0].first, QString::fromUtf8(r.handler));
        EXPECT_EQ(log.calls[0].second, window->Action(QString::fromUtf8(r.sender)));
    }
    // Shift+F7 removes the filter through the menu and does not open the selection.
    log.calls.clear();
    // The same key with Shift has a menu item of its own, so it must not fall through to the plain
    // F7 command.
    QTest::keyClick(focus, Qt::Key_F7, Qt::ShiftModifier);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].first, QStringLiteral("bnRemoveFilterClick"));
    // Shift with another function key still runs its command (once).
    log.calls.clear();
    // Shift+F5 has no menu item, so here the Shift is ignored and the command of F5 runs.
    QTest::keyClick(focus, Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].first, QStringLiteral("MarkiereaktuelleAdresse1Click"));
}

TEST_F(MainWindowTest, CtrlShortcutActsOncePerPress)
{
    CommandLog log;
    log.Watch(QStringLiteral("NeueeMailerstellen1Click"));
    log.Watch(QStringLiteral("mnu_FileNewClick"));
    CreateShown();
    QWidget *focus = window->Control(QStringLiteral("txtSuchen"));
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(log.count[QStringLiteral("NeueeMailerstellen1Click")], 1);
    // The window remembers the last shortcut as text. The repeated presses below show that the
    // remembered value does not suppress a second, genuine press of the same keys.
    EXPECT_EQ(window->LastShortCut, QStringLiteral("Ctrl+E"));
    // The same shortcut twice in a row acts twice.
    QTest::keyClick(focus, Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(focus, Qt::Key_E, Qt::ControlModifier);
    // One press above and two here make three, so no press was dropped or doubled.
    EXPECT_EQ(log.count[QStringLiteral("NeueeMailerstellen1Click")], 3);
    QTest::keyClick(focus, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(log.count[QStringLiteral("mnu_FileNewClick")], 1);
}

TEST_F(MainWindowTest, CtrlAltEAndQReachTheFocusedControl)
{
    CommandLog log;
    log.Watch(QStringLiteral("NeueeMailerstellen1Click"));
    CreateShown();
    auto *txt = window->Control<QLineEdit>(QStringLiteral("txtSuchen"));
    txt->setFocus();
    int seen = 0;
    // Counts the presses that reach the edit field without stopping them, since eventFilter
    // returns false. Overriding a virtual function needs no Q_OBJECT, which a local class could
    // not have.
    struct Spy : QObject {
        int *seen;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent *>(e)->key();
                // QTest also sends presses for the Ctrl and Alt keys themselves, so only the two
                // letters are counted.
                if (key == Qt::Key_E || key == Qt::Key_Q)
                    ++*seen;
            }
            return false;
        }
    } spy;
    spy.seen = &seen;
    txt->installEventFilter(&spy);
    QTest::keyClick(txt, Qt::Key_E, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(txt, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    txt->removeEventFilter(&spy);
    // One press each of E and Q. With Alt held as well, the window must leave the keys to the
    // control and must not take Ctrl+Alt+E for its own Ctrl+E.
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(log.count[QStringLiteral("NeueeMailerstellen1Click")], 0);
}

TEST_F(MainWindowTest, NoMainWindowKeysWhileAModalWindowIsOpen)
{
    CommandLog log;
    log.Watch(QStringLiteral("mnu_FileNewClick"));
    log.Watch(QStringLiteral("MNU_EditClick"));
    log.Watch(QStringLiteral("mnu_SaveClick"));
    CreateShown();
    QDialog dlg(window.get());
    auto *edit = new QLineEdit(&dlg);
    bool ran = false;
    // exec() below blocks until the dialog closes, so the key presses are scheduled to run inside
    // its event loop. With the dialog as context the call is dropped if the dialog dies first.
    QTimer::singleShot(0, &dlg, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_F2);
        QTest::keyClick(edit, Qt::Key_D, Qt::AltModifier);
        // Set before reject, which ends exec. It shows that the keys were really pressed; without
        // it the empty command log would prove nothing.
        ran = true;
        dlg.reject();
    });
    dlg.exec();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(CurrentPage(), QStringLiteral("Datei"));
    // Back in the main window the keys work again.
    QApplication::setActiveWindow(window.get());
    // Closing the dialog does not make the main window active at once, and keys sent before that
    // could get lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->Control(QStringLiteral("txtSuchen"))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    EXPECT_EQ(log.count[QStringLiteral("MNU_EditClick")], 1);
}

TEST_F(MainWindowTest, EscapeRemovesAVisibleFilter)
{
    CommandLog log;
    log.Watch(QStringLiteral("bnRemoveFilterClick"));
    CreateShown();
    QWidget *focus = window->Control(QStringLiteral("txtSuchen"));
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_Escape);
    // Without a visible filter Escape runs nothing.
    EXPECT_EQ(log.count[QStringLiteral("bnRemoveFilterClick")], 0);
    // The visibility of this panel alone tells the window that a filter is set; no selection is
    // made here.
    window->Control(QStringLiteral("pnAuswahlInfo"))->setVisible(true);
    QTest::keyClick(focus, Qt::Key_Escape);
    ASSERT_EQ(log.calls.size(), 1u);
    // The sender is the button beside the filter text, as if the user had clicked it.
    EXPECT_EQ(log.calls[0].second, window->Control(QStringLiteral("bnRemoveFilter")));
}

// ---------------------------------------------------------------------------------------
// Timers and deferred actions.

TEST_F(MainWindowTest, StartTimerOpensTheStartFileOnce)
{
    int opened = 0;
    // Replaces the empty hook from SetUp. It has to be set before Create, because the timer is
    // already running when the window has been built.
    MainHooks().OpenStartFile = [&] { ++opened; };
    Create();
    QTimer *t = window->Timer(QStringLiteral("StartTimer"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->interval(), 200);
    EXPECT_TRUE(t->isActive());
    // Keeps processing events until the timer has fired, for up to 3 seconds, so a slow machine
    // does not fail at 200 ms.
    QTRY_COMPARE_WITH_TIMEOUT(opened, 1, 3000);
    // The timer stops after its first run, so the start file is opened once and not every 200 ms.
    EXPECT_FALSE(t->isActive());
}

TEST_F(MainWindowTest, InitProgramHookEnablesTheStartTimer)
{
    bool init = false;
    // Runs while the window is being built. The timers must exist by then, since the hook may look
    // them up.
    MainHooks().InitProgram = [&](Tfrm_Main *f) {
        init = true;
        EXPECT_FALSE(f->Timer(QStringLiteral("StartTimer"))->isActive());
    };
    Create();
    EXPECT_TRUE(init);
    // With an InitProgram hook the window leaves the start timer off, and it is up to the hook to
    // start it. Without one, as in the previous test, the timer is active right after Create.
    EXPECT_FALSE(window->Timer(QStringLiteral("StartTimer"))->isActive());
    EXPECT_FALSE(window->Timer(QStringLiteral("TimerCommunicate"))->isActive());
    window->show();
    // Deferred actions are looked for only once the window is shown, then every second.
    EXPECT_TRUE(window->Timer(QStringLiteral("TimerCommunicate"))->isActive());
    EXPECT_EQ(window->Timer(QStringLiteral("TimerCommunicate"))->interval(), 1000);
}

// Sets up three addresses with the IDs 11, 22 and 33 and records what an action left in the
// session leads to. A test sets PendingAction and PendingAdrID, calls Tick and then looks at the
// selected entry, the refreshes and the command that ran.
class DeferredActionTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        // Comes first, because it resets the session and the hooks; called later it would remove
        // the addresses and the recorders added below.
        MainWindowTest::SetUp();
        for (int id : {11, 22, 33}) {
            auto *a = new TAdresse;
            a->ID = id;
            a->Name = QStringLiteral("N%1").arg(id);
            const int index = Session().AdrList.Add(a);
            // The view list keeps the position in AdrList next to each name, so an address can be
            // found from its list entry.
            Session().ViewList.AddObject(a->Name, index);
        }
        // Starts on the first entry, so a move to another address shows, and so does staying
        // there.
        Session().ViewList.ItemIndex = 0;
        MainHooks().lbNamesClick = [this](QObject *) { ++detailRefreshes; };
        MainHooks().SetNameListRow = [this](int row) { lastRow = row; };
        // Takes the number at the moment the command runs, which is when the real dial command
        // would read it.
        log.Watch(QStringLiteral("mnu_DialClick"), [this](QObject *) { dialled = Session().DialNumber; });
        // The mail command gets its address as the text of the action that sends it. Any other
        // kind of sender gives "?", which cannot be mistaken for an address.
        log.Watch(QStringLiteral("bnMailClick"), [this](QObject *s) {
            auto *a = qobject_cast<QAction *>(s);
            mailedTo = a ? a->text() : QStringLiteral("?");
        });
        log.Watch(QStringLiteral("NeuerBrief1Click"));
        // Comes last, so that the window is built with the hooks, commands and addresses in place.
        Create();
    }

    // Calls the timer's handler directly instead of waiting a second. The window is not shown in
    // these tests, so the timer itself is off and cannot add a tick of its own.
    void Tick() { window->TimerCommunicateTimer(window->Timer(QStringLiteral("TimerCommunicate"))); }

    CommandLog log;
    int detailRefreshes = 0;
    int lastRow = -1;
    QString dialled;
    QString mailedTo;
};

TEST_F(DeferredActionTest, DialActionGoesToTheAddressAndDials)
{
    // The number is what follows the colon, without the spaces around it: "Telefon T2: 0201 12345
    // " gives "0201 12345".
    Session().PendingAction = QStringLiteral("Telefon T2: 0201 12345 ");
    Session().PendingAdrID = 22;
    Tick();
    EXPECT_EQ(Session().ViewList.ItemIndex, 1);
    EXPECT_EQ(detailRefreshes, 1);
    // The row in the name list is one higher than the position in the view list.
    EXPECT_EQ(lastRow, SortedIndex(1) + 1);
    EXPECT_EQ(dialled, QStringLiteral("0201 12345"));
    // The action is taken out of the session when it runs, which is why the second tick finds
    // nothing to do.
    EXPECT_TRUE(Session().PendingAction.isEmpty());
    // An action runs once.
    Tick();
    EXPECT_EQ(log.count[QStringLiteral("mnu_DialClick")], 1);
}

TEST_F(DeferredActionTest, DescendingOrderSelectsTheDisplayPosition)
{
    // Shown in descending order, entry 0 (ID 11) is the last row of the list.
    Session().SortAscending = false;
    Session().PendingAction = QStringLiteral("Brief schreiben");
    Session().PendingAdrID = 11;
    Tick();
    Session().SortAscending = true;
    // ItemIndex holds the position shown, not the entry. With three entries in descending order,
    // entry 0 is shown at 3 - 1 - 0 = 2, and its row is one more, 3.
    EXPECT_EQ(Session().ViewList.ItemIndex, 2);
    EXPECT_EQ(lastRow, 3);
}

TEST_F(DeferredActionTest, MailActionTakesTheTrimmedAddress)
{
    Session().PendingAction = QStringLiteral("E1:  anna@example.org  ");
    Session().PendingAdrID = 33;
    Tick();
    // The part after "E1:" has two spaces on each side; both are cut off before the address
    // becomes the action's text.
    EXPECT_EQ(mailedTo, QStringLiteral("anna@example.org"));
    EXPECT_EQ(Session().ViewList.ItemIndex, 2);
    EXPECT_EQ(log.count[QStringLiteral("mnu_DialClick")], 0);
}

TEST_F(DeferredActionTest, LetterActionAndUnknownAddressKeepsCurrent)
{
    Session().PendingAction = QStringLiteral("Brief schreiben");
    Session().PendingAdrID = 999;
    Tick();
    // For an ID that is not in the list the selection stays and nothing is refreshed, but the
    // command still runs, for the current address.
    EXPECT_EQ(Session().ViewList.ItemIndex, 0);
    EXPECT_EQ(detailRefreshes, 0);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].first, QStringLiteral("NeuerBrief1Click"));
    EXPECT_EQ(log.calls[0].second, window->Action(QStringLiteral("NeuerBrief1")));
}

TEST_F(DeferredActionTest, NothingPendingDoesNothing)
{
    Tick();
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(detailRefreshes, 0);
}

TEST_F(MainWindowTest, HandedOverDocumentsOpenOneSecondLater)
{
    QTemporaryDir dir;
    const QString qvb = dir.filePath(QStringLiteral("Kunden.qvb"));
    const QString txt = dir.filePath(QStringLiteral("notiz.txt"));
    // The files are empty but must exist, since a path that leads nowhere is ignored before the
    // timer starts.
    for (const QString &f : {qvb, txt}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Captured by reference, so changing it later changes the answer of the hook that is already
    // installed.
    bool allowClose = false;
    QStringList loaded;
    MainHooks().CloseAdrFile = [&] { return allowClose; };
    MainHooks().LoadAdrFile = [&](QString &name) {
        loaded << name;
        return true;
    };
    Create();
    QTimer *t = window->Timer(QStringLiteral("StartOnOtherOS"));

    window->OpenFileFromFinder(dir.filePath(QStringLiteral("fehlt.qvb")));
    EXPECT_FALSE(t->isActive());
    window->OpenFileFromFinder(QString());
    EXPECT_FALSE(t->isActive());

    // An existing file of another type does start the timer; the type is looked at only when the
    // timer runs, and then nothing is loaded.
    window->OpenFileFromFinder(txt);
    EXPECT_TRUE(t->isActive());
    EXPECT_EQ(t->interval(), 1000);
    // Called directly to save the wait. The handler stops the timer itself, so a document is tried
    // once.
    window->StartOnOtherOSTimer(t);
    EXPECT_FALSE(t->isActive());
    EXPECT_TRUE(loaded.isEmpty());

    // The user keeps the open file: the document is not opened.
    window->OpenFileFromFinder(qvb);
    window->StartOnOtherOSTimer(t);
    EXPECT_TRUE(loaded.isEmpty());

    allowClose = true;
    window->OpenFileFromFinder(qvb);
    // The path waits in this member until the timer fires, so a failed or refused attempt before
    // it must not leave the window unable to take the next one.
    EXPECT_EQ(window->sStartOnOtherOS, qvb);
    // This time the timer fires by itself, which also proves that OpenFileFromFinder started it
    // again.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 3000);
    EXPECT_EQ(loaded.first(), qvb);
    EXPECT_EQ(Session().CurrentFileName, qvb);
    EXPECT_EQ(CurrentPage(), QStringLiteral("Start"));
    // The session outlives this test, while the file disappears with its temporary directory.
    Session().CurrentFileName.clear();
}

TEST_F(MainWindowTest, HelpMessagesOpenTheirTopic)
{
    IniWriteString(QStringLiteral("Optionen"), QStringLiteral("HelpViewer"), QStringLiteral("/bin/true"));
    QStringList started;
    // Records the arguments instead of starting a program. The function refers to the local list
    // started, so the previous starter has to be put back before the test ends.
    const TProgramStarter previous = SetProgramStarter([&](const QString &, const QStringList &args) {
        started << args;
        return true;
    });
    Create();
    // Messages that do not start with the expected word are not meant for the window and must
    // start nothing.
    DefaultMessageManager().SendMessage(QStringLiteral("Etwas anderes"));
    EXPECT_TRUE(started.isEmpty());
    DefaultMessageManager().SendMessage(QStringLiteral("Leafdock=Adress_Kategorien"));
    // Put back before the assertion, because a failing ASSERT leaves the test at once and would
    // skip it.
    SetProgramStarter(previous);
    ASSERT_FALSE(started.isEmpty());
    // The text after the "=" is the topic; ".htm" is added to it, and it ends the last argument
    // given to the viewer.
    EXPECT_TRUE(started.last().endsWith(QStringLiteral("Adress_Kategorien.htm")));
    // After the window is gone the listener is gone too.
    window.reset();
    started.clear();
    // Set again only after the window is gone, so whatever is recorded now could come only from a
    // listener that outlived it.
    SetProgramStarter([&](const QString &, const QStringList &args) {
        started << args;
        return true;
    });
    DefaultMessageManager().SendMessage(QStringLiteral("Leafdock=index"));
    SetProgramStarter(previous);
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(MainWindowTest, HelpRequestsAreAnsweredWithoutHelpSystem)
{
    Create();
    bool callHelp = true;
    // Returns true for "handled" and clears callHelp, so the caller does not look for a help
    // system afterwards.
    EXPECT_TRUE(window->ApplicationEvents1Help(0, 0, callHelp));
    EXPECT_FALSE(callHelp);
    window->DisplayHint(QStringLiteral("Ein Hinweis"));
    EXPECT_EQ(window->Control<QLineEdit>(QStringLiteral("edHint"))->text(), QStringLiteral("Ein Hinweis"));
}

// ---------------------------------------------------------------------------------------
// Exceptions.

TEST_F(MainWindowTest, ExceptionInACommandIsShownAndTheProgramGoesOn)
{
    CommandLog log;
    // Both the program's own Exception and a standard exception, used further down, have to be
    // caught and shown with their text.
    log.Watch(QStringLiteral("mnu_SaveClick"), [](QObject *) { throw Exception(QStringLiteral("Speichern fehlgeschlagen")); });
    log.Watch(QStringLiteral("mnu_PrintClick"));
    log.Watch(QStringLiteral("MNU_EditClick"), [](QObject *) { throw std::runtime_error("kaputt"); });
    Create();
    // Answers and records the message boxes while it is in scope, so that no real box waits for a
    // user.
    ScopedMsgResponder responder;
    window->Action(QStringLiteral("mnu_Save"))->trigger();
    ASSERT_EQ(responder.Calls().size(), 1u);
    EXPECT_EQ(responder.Last().Msg, QStringLiteral("Speichern fehlgeschlagen"));
    EXPECT_EQ(responder.Last().DlgType, mtError);
    // The first command came from a menu item, this one comes from a button: both ways of running
    // a command must be guarded.
    QTest::mouseClick(window->Control<QAbstractButton>(QStringLiteral("bnEdit")), Qt::LeftButton);
    ASSERT_EQ(responder.Calls().size(), 2u);
    EXPECT_EQ(responder.Last().Msg, QStringLiteral("kaputt"));
    window->Action(QStringLiteral("mnu_Print"))->trigger();
    // After two failed commands the next one runs normally.
    EXPECT_EQ(log.count[QStringLiteral("mnu_PrintClick")], 1);
}

TEST_F(MainWindowTest, NoDocumentExceptionOffersANewLetter)
{
    CommandLog log;
    log.Watch(QStringLiteral("NeuerBrief1Click"));
    log.Watch(QStringLiteral("bnWordClick"), [](QObject *) { throw Exception(NoDocumentOpenText); });
    Create();
    {
        // Answers the question with No. The block ends this responder before the one that answers
        // Yes takes over.
        ScopedMsgResponder responder({mrNo});
        window->Run(QStringLiteral("bnWordClick"), nullptr);
        ASSERT_EQ(responder.Calls().size(), 1u);
        EXPECT_EQ(responder.Last().Msg, QStringLiteral("Es muss zunächst ein Dokument geladen sein. Wollen Sie eines "
                                                       "anhand einer Vorlage erstellen?"));
        EXPECT_EQ(responder.Last().Buttons, mbYesNo);
        // The question is only an offer: with No the command simply ends, and with Yes the letter
        // command runs in its place.
        EXPECT_EQ(log.count[QStringLiteral("NeuerBrief1Click")], 0);
    }
    ScopedMsgResponder responder({mrYes});
    window->Run(QStringLiteral("bnWordClick"), nullptr);
    EXPECT_EQ(log.count[QStringLiteral("NeuerBrief1Click")], 1);
}

TEST_F(MainWindowTest, UnregisteredCommandSaysSo)
{
    Create();
    ScopedMsgResponder responder;
    // No log is set up in this test, so nothing is registered for this item. The user gets a
    // message instead of a click without effect.
    window->Action(QStringLiteral("mnu_HilfeInfo"))->trigger();
    ASSERT_EQ(responder.Calls().size(), 1u);
    EXPECT_EQ(responder.Last().Msg, CommandNotAvailableText);
}

TEST_F(MainWindowTest, EventGuardCatchesWhatEscapesAnEventHandler)
{
    Create();
    ScopedMsgResponder responder;
    // The lambda has no return statement, so its type has to be written out; otherwise it would be
    // void and not fit the guard.
    const bool result = QlmApplication::GuardedNotify(window.get(), []() -> bool {
        throw Exception(QStringLiteral("Fehler im Ereignis"));
    });
    // An event whose handler threw counts as not handled. Without an exception the guard passes
    // the handler's own result on, as the last check shows.
    EXPECT_FALSE(result);
    ASSERT_EQ(responder.Calls().size(), 1u);
    EXPECT_EQ(responder.Last().Msg, QStringLiteral("Fehler im Ereignis"));
    EXPECT_TRUE(QlmApplication::GuardedNotify(window.get(), [] { return true; }));
}

// ---------------------------------------------------------------------------------------
// Closing.

TEST_F(MainWindowTest, CloseGoesThroughTheCloseQueryThenCleansUpInOrder)
{
    QStringList order;
    bool allow = false;
    MainHooks().CheckBeforeExit = [&](QObject *sender, bool &CanClose) {
        order << QStringLiteral("CheckBeforeExit");
        EXPECT_EQ(sender, window.get());
        // The hook decides through the reference parameter; changing allow later makes the same
        // hook let the window go.
        CanClose = allow;
    };
    CreateShown();
    QObject::connect(window.get(), &Tfrm_Main::Destroying, [&] { order << QStringLiteral("MainFormCleanup"); });
    // "Go on editing" keeps the window; a quit request is refused the same way.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    // Takes the same path as close() and reports a refusal with false, so whoever asks the program
    // to quit must respect the result.
    EXPECT_FALSE(RequestMainWindowClose());
    EXPECT_TRUE(window->isVisible());
    allow = true;
    EXPECT_TRUE(RequestMainWindowClose());
    EXPECT_FALSE(window->isVisible());
    // Destroyed here and not in TearDown, so that Destroying is emitted while the list order still
    // exists and before it is compared.
    window.reset();
    // Two refused attempts and one allowed give three queries. The destruction adds the cleanup
    // but asks no further question.
    EXPECT_EQ(order, (QStringList{"CheckBeforeExit", "CheckBeforeExit", "CheckBeforeExit", "MainFormCleanup"}));
    EXPECT_EQ(AppWindows.frm_Main, nullptr);
}

TEST_F(MainWindowTest, UnsavedChangesAskBeforeTheWindowClosesAndTheLayoutIsWritten)
{
    // A width that differs from the default of 310, so the saved value can be compared with a pane
    // that was really laid out from the settings.
    IniWriteInteger(QStringLiteral("Options"), QStringLiteral("SplitterW"), 360);
    CreateShown();
    Session().AdrFileModified = true;
    {
        // "Go on editing" (Cancel) keeps the window; so does a quit request from the desktop.
        ScopedMsgResponder responder({mrCancel, mrCancel});
        // The responder holds two answers, one for each attempt. Two recorded calls below show
        // that neither attempt asks twice.
        EXPECT_FALSE(window->close());
        EXPECT_FALSE(RequestMainWindowClose());
        EXPECT_EQ(responder.Calls().size(), 2u);
        EXPECT_TRUE(window->isVisible());
    }
    {
        ScopedMsgResponder responder({mrNo}); // discard
        // No discards the changes and lets the window close; the layout checked below is written
        // on this way out.
        EXPECT_TRUE(RequestMainWindowClose());
        EXPECT_EQ(responder.Calls().size(), 1u);
    }
    Session().AdrFileModified = false;
    const QString pos = IniReadString(QStringLiteral("Windowpos"), QStringLiteral("Main"), QString());
    // The position is stored as five parts joined by "#"; the third one, section 2, is the width.
    EXPECT_EQ(pos.split(QLatin1Char('#')).size(), 5);
    EXPECT_EQ(pos.section(QLatin1Char('#'), 2, 2).toInt(), window->width());
    // The default 0 cannot equal the width of the pane, so a value that was not written fails
    // here.
    EXPECT_EQ(IniReadInteger(QStringLiteral("Options"), QStringLiteral("SplitterW"), 0),
              window->Control(QStringLiteral("pnR"))->width());
    EXPECT_EQ(IniReadString(QStringLiteral("Options"), QStringLiteral("LastSearchField"), QString()),
              QStringLiteral("Alle Felder"));
}

TEST_F(MainWindowTest, QuitRequestOfThePlatformAsksTheCloseQuestion)
{
    CreateShown();
    Session().AdrFileModified = true;
    ScopedMsgResponder responder({mrCancel});
    QEvent quit(QEvent::Quit);
    // sendEvent delivers the event before it returns and does not take ownership, which is why the
    // event may live on the stack.
    QCoreApplication::sendEvent(qApp, &quit);
    // Taken back before the checks, so the window can later go away without unsaved changes in the
    // session.
    Session().AdrFileModified = false;
    EXPECT_EQ(responder.Calls().size(), 1u);
    EXPECT_TRUE(window->isVisible());
}

// A close query that fails says why; the window stays only while changes are unsaved, so the
// program is never kept open by a failure that puts no address at stake.
TEST_F(MainWindowTest, FailingCloseQueryKeepsTheWindowOnlyForUnsavedChanges)
{
    MainHooks().CheckBeforeExit = [](QObject *, bool &) { throw Exception(QStringLiteral("Kann nicht schreiben")); };
    CreateShown();
    // The order matters: with unsaved changes the close fails and leaves the window up for the
    // second pass, which then closes it.
    for (const bool modified : {true, false}) {
        SCOPED_TRACE(modified ? "geändert" : "gespeichert");
        Session().AdrFileModified = modified;
        ScopedMsgResponder responder;
        // The same failure gives opposite results: close() returns false with unsaved changes and
        // true without them.
        EXPECT_EQ(window->close(), !modified);
        EXPECT_EQ(window->isVisible(), modified);
        // The reason is shown in both cases, even when the window closes anyway.
        ASSERT_EQ(responder.Calls().size(), 1u);
        EXPECT_EQ(responder.Last().Msg, QStringLiteral("Kann nicht schreiben"));
    }
}

// ---------------------------------------------------------------------------------------
// Resizing.

TEST_F(MainWindowTest, MaximisedWindowFitsTheWorkArea)
{
    CreateShown();
    window->move(100, 100);
    window->resize(900, 600);
    struct Row {
        QRect bounds, work;
        // A top of -1 means that the vertical position must stay as it was before the call.
        int height, top;
    };
    const Row rows[] = {
        // A menu bar above the work area: full work-area height, 5 pixels above its top.
        {QRect(0, 0, 1920, 1080), QRect(0, 25, 1920, 1055), 1055, 20},
        // No reserved areas: 10 pixels less than the monitor.
        {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080), 1070, -1},
    };
    for (const Row &r : rows) {
        // Pretends there is a single monitor with the sizes of this row. The provider refers to
        // the loop variable, so the previous one is put back right after the call.
        const TMonitorProvider previous = SetMonitorProvider([&] { return QList<TMonitorInfo>{{r.bounds, r.work, true}}; });
        const int top = window->y();
        window->DoMaximizeAdjustment();
        SetMonitorProvider(previous);
        // Qt's height() leaves out the title bar and frame, while the expected heights include
        // them, so the difference is taken off.
        const int extra = window->frameGeometry().height() - window->height();
        EXPECT_EQ(window->height(), r.height - extra);
        // In the first row the top is 25 - 5 = 20. The second row expects the window to keep
        // whatever position it had when the pass began.
        EXPECT_EQ(window->y(), r.top >= 0 ? r.top : top);
    }
}

TEST_F(MainWindowTest, ResizeFitsOnlyTheShownDetailPage)
{
    CreateShown();
    auto *TabN1 = window->Control<QStackedWidget>(QStringLiteral("TabN1"));
    auto *sgAdress = window->Control<QTableWidget>(QStringLiteral("sgAdress"));
    auto *sgFiles = window->Control<QTableWidget>(QStringLiteral("sgFiles"));
    TabN1->setCurrentIndex(1);
    // An unlikely width as a marker: as long as it is still there, the address table has not been
    // fitted.
    sgAdress->setColumnWidth(1, 33);
    // The window has to change its size for a resize to happen at all, so it grows by 40 here and
    // shrinks by 40 further down.
    window->resize(window->width() + 40, window->height());
    QApplication::processEvents();
    EXPECT_EQ(sgAdress->columnWidth(1), 33);
    const int dateWidth = sgFiles->fontMetrics().horizontalAdvance(QStringLiteral("22.02.2000 AAAA"));
    // The column follows the font: it is as wide as a sample date with some letters for spare
    // room, not a fixed number of pixels.
    EXPECT_EQ(sgFiles->columnWidth(1), dateWidth);
    TabN1->setCurrentIndex(0);
    window->resize(window->width() - 40, window->height());
    QApplication::processEvents();
    // Now that its page is shown, the next resize fits the address table and the marker is gone.
    EXPECT_NE(sgAdress->columnWidth(1), 33);
}

} // namespace

TEST_F(MainWindowTest, NoControlShowsAnInternalNameOrAStrayAmpersand)
{
    CreateShown();
    // What a user reads: texts of labels, buttons and tabs, hints of controls and actions. A label
    // shows "&" literally unless it names the control of an accelerator; a button or tab hides one.
    static const QRegularExpression internal(QStringLiteral("^(bn|sb|mnu|MNU_|txt|cbo|lb|pn|Bev)[A-Z0-9_]"));
    // Findings are collected and reported together at the end, so one run names each faulty text.
    QStringList found;
    const auto check = [&](const QString &Where, const QString &Text, bool HidesAccelerator) {
        QString shown = Text;
        // A "&&" is parked as a control character while single marks are removed, and then comes
        // back as one "&": "&A && B" is checked as "A & B".
        if (HidesAccelerator)
            shown.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
        // Three findings: a text that looks like a control's name ("bnSave" does, "Backup" does
        // not), a "&&" that would be read as such, and, where "&" is shown literally, one placed
        // before a letter like an accelerator.
        if (internal.match(shown.trimmed()).hasMatch() || shown.contains(QStringLiteral("&&")) ||
            (!HidesAccelerator && QRegularExpression(QStringLiteral("&\\w")).match(shown).hasMatch()))
            found << Where + QStringLiteral(": ") + Text;
    };
    for (QWidget *w : window->findChildren<QWidget *>()) {
        const QString name = w->objectName();
        check(name + QStringLiteral(" hint"), w->toolTip(), false);
        if (auto *l = qobject_cast<QLabel *>(w)) {
            // In rich text a "&" can begin an entity, so such labels are not checked for literal
            // marks. Auto text is rich if Qt would take it for that.
            const bool rich = l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
            // A label turns "&X" into an accelerator only when it has a buddy and is not plain
            // text; without a buddy the user would see the mark.
            check(name, l->text(), rich || (l->textFormat() != Qt::PlainText && l->buddy()));
        }
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            check(name, b->text(), true);
        else if (auto *t = qobject_cast<QTabBar *>(w))
            for (int i = 0; i < t->count(); ++i)
                check(name + QStringLiteral(" tab"), t->tabText(i), true);
    }
    // Actions are not widgets, so the loop above does not reach them. Their hint is the status
    // tip.
    for (QAction *a : window->findChildren<QAction *>()) {
        check(a->objectName(), a->text(), true);
        check(a->objectName() + QStringLiteral(" hint"), a->statusTip(), false);
    }
    EXPECT_TRUE(found.isEmpty()) << qPrintable(found.join(QLatin1Char('\n')));
}

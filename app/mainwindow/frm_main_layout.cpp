// The main window's layout: menus, function bar, search row, name list, detail panes and
// status bar. Every control gets its component name; menu items and buttons carry the name
// of the command handler they run in the property "Handler" (frm_main_interface.h).
#include "frm_main.h"
#include "frm_main_interface.h"
#include "tw_icons.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// ---------------------------------------------------------------------------------------
// Main menu.

struct MenuItemSpec {
    // Doubles as the object name and as the stem of the handler name. The name "-" makes
    // AddMenuItem add a separator and ignore the other fields.
    const char *name;
    const char *caption;
    // Stored as the property "Tag" and, for clickable items and top menus, also as the action's
    // data. Items that share a handler differ by it: ExcelDatei1, HTMLDatei1 and WordDatei1 run
    // AlsExcelDatei1Click with 10, 20 and 30.
    int tag;
    // Key text such as "Ctrl+N"; an empty string means no shortcut. AddMenuItem reads its first
    // character, so it must not be nullptr.
    const char *shortcut;
    const char *handler;                 // nullptr: name + "Click"
    // A vector may be a member while MenuItemSpec is still incomplete (C++17), which lets the
    // tables nest. A non-empty list turns the item into a submenu, and then its shortcut and
    // handler are not read.
    std::vector<MenuItemSpec> children;  // sub-items
};

// Gives the name under which a control's command is registered. With no handler the control's own
// name is used: HandlerName("mnu_Save", nullptr) yields "mnu_SaveClick". A given handler is taken
// as it stands, without "Click" added, so "MNU_AdresseInGridmere" stays that. Renaming a control
// that has nullptr here therefore also renames its command, and the registration has to follow.
QString HandlerName(const char *name, const char *handler)
{
    return handler ? QString::fromUtf8(handler) : QString::fromUtf8(name) + QStringLiteral("Click");
}

// The whole main menu as data, built on the first call and kept until the program ends. The order
// of the entries is the order on screen. AddMenuItem walks the table, so a new item needs a line
// here and a command registered under the resulting handler name.
const std::vector<MenuItemSpec> &MainMenuSpec()
{
    // The separators group the items of a menu by what they do.
    static const MenuItemSpec kSeparator{"-", "", 0, "", nullptr, {}};
    // Copies kSeparator into its lists while it is initialised, so kSeparator has to be declared
    // before it. mnu_Reopen holds a lone separator as child: with an empty list it would become a
    // clickable item with a handler instead of a submenu. One command may serve several items:
    // Aufhebenalle1 runs AlleMarkieren1Click like AlleMarkieren1 does, and Sender tells the
    // command which item was clicked.
    static const std::vector<MenuItemSpec> items = {
        {"MNU_Datei", "&Datei", 100, "", nullptr, {
            {"mnu_FileNew", "&Neu", 111, "Ctrl+N", nullptr, {}},
            {"mnu_open", "&Öffnen...", 108, "Ctrl+O", nullptr, {}},
            {"Dateifavoritenleiste1", "Öffnen aus Dateifavoriten...", 277, "Ctrl+Alt+F", nullptr, {}},
            {"OpenInNetMode", "Öffnen im Net&zwerkmodus...", 131, "", nullptr, {}},
            {"mnu_Reopen", "&Wieder öffnen", 113, "", nullptr, {{"-", "", 0, "", nullptr, {}}}},
            kSeparator,
            {"MNU_Import", "&Importieren von...", 101, "", nullptr, {
                {"mnu_import_csv", "csv-Datei...", 0, "", nullptr, {}},
                {"mnu_import_vcard", "vCard-Datei...", 0, "", nullptr, {}},
            }},
            {"MNU_Export", "&Exportieren als...", 102, "", nullptr, {
                {"mnu_export_csvDatei", "csv-Datei...", 0, "", nullptr, {}},
                {"vcardDatei1", "vcard-Datei...", 0, "", nullptr, {}},
                {"ExcelDatei1", "Excel-Datei...", 10, "", "AlsExcelDatei1Click", {}},
                {"HTMLDatei1", "HTML-Datei...", 20, "", "AlsExcelDatei1Click", {}},
                {"WordDatei1", "Word-Datei...", 30, "", "AlsExcelDatei1Click", {}},
                {"XMLTelefonbuchfrFritzbox1", "XML-Telefonbuch für Fritzbox", 0, "", nullptr, {}},
            }},
            {"mnu_Abgleich", "Abgleich mit externer Datei...", 132, "", nullptr, {}},
            kSeparator,
            {"mnu_Print", "&Drucken...", 103, "Ctrl+P", nullptr, {}},
            {"mnu_EineAdresse", "Drucke &aktuelle Adresse über Dialog", 104, "", nullptr, {}},
            kSeparator,
            {"mnu_Backup", "Backup / Restore", 105, "", nullptr, {}},
            {"mnu_AutoRestore", "Datei Wiederherstellen...", 156, "", nullptr, {}},
            kSeparator,
            {"mnu_Save", "&Speichern", 106, "Ctrl+S", nullptr, {}},
            {"mnu_SaveAs", "Speichern &unter...", 109, "", nullptr, {}},
            {"mnu_Save_CopyAs", "&Kopie speichern unter...", 115, "", nullptr, {}},
            {"mnu_SaveAsIphone", "Kopie speichern (iPhone/iPad/Android)...", 0, "", nullptr, {}},
            {"mnu_SaveSelection", "Auswahl speichern...", 133, "", nullptr, {}},
            kSeparator,
            {"mnu_close", "Sch&ließen", 110, "", nullptr, {}},
            {"mnu_Eigenschaften", "Feldnamen, Ladevorgang && Passwort...", 112, "", nullptr, {}},
            kSeparator,
            {"MNU_Beenden", "&Beenden", 107, "", nullptr, {}},
        }},
        {"mnu_Adresse", "&Start", 0, "", nullptr, {
            {"MNU_AdresseNeu", "&Neu...", 201, "F4", nullptr, {}},
            {"MNU_Edit", "&Bearbeiten...", 202, "F2", nullptr, {}},
            {"MNU_AdresseLoeschen", "&Löschen", 203, "", nullptr, {}},
            {"MNU_Rueck", "&Rückgängig Löschen", 204, "", nullptr, {}},
            {"Duplizieren1", "&Duplizieren", 205, "Ctrl+Shift+D", nullptr, {}},
            kSeparator,
            {"mnu_AusAblage", "Übernahme aus Zw.-Ablage (Telekom)...", 207, "", nullptr, {}},
            {"NeuausQRCodeScann1", "Neu aus QR-Code Scann...", 0, "", nullptr, {}},
            {"vCardAdressdatei1", "Übernahme aus vCard-Datei...", 229, "", nullptr, {}},
            {"AlsvCardDateispeichern1", "Als vCard-Datei speichern...", 266, "", nullptr, {}},
            kSeparator,
            {"Kategorienfilternauswhlen1", "&Kategorien filtern (auswählen)...", 278, "", nullptr, {}},
            kSeparator,
            {"NeuerBrief1", "Neuer &Brief...", 600, "", nullptr, {}},
            {"Serienbriefdrucken1", "Neuer &Serienbrief...", 601, "", nullptr, {}},
            {"mnu_Dial", "Telefonnummer &wählen...", 401, "Ctrl+T", nullptr, {}},
            kSeparator,
            {"mnu_NewBill", "Neue Rechnung", 467, "", nullptr, {}},
            {"mnu_NewOffer", "Neues Angebot", 0, "", nullptr, {}},
            {"mnu_NewTable", "Neues Tabellenblatt...", 667, "", nullptr, {}},
            kSeparator,
            {"MNU_AdresseInWinword", "In &Winword einfügen...", 208, "Ctrl+W", nullptr, {}},
            {"mnu_AdresseInGridmere", "In Gridmere einfügen...", 250, "", "MNU_AdresseInGridmere", {}},
            {"MNU_Ablage", "In &Zwischenablage kopieren", 206, "", nullptr, {}},
            kSeparator,
            {"Suchen1", "&Suchen oder ersetzen...", 209, "Ctrl+F", nullptr, {}},
            {"mnu_Internet", "&Internetverbindung herstellen...", 407, "", nullptr, {}},
            kSeparator,
            {"Kategorien", "&Kategorien...", 213, "", nullptr, {}},
            {"mnu_KatFromFile", "Kategorien aus Datei auslesen", 215, "", nullptr, {}},
        }},
        {"Markierung1", "&Ansicht", 0, "", nullptr, {
            {"MarkiereaktuelleAdresse1", "&Markiere aktuelle Adresse", 301, "F5", nullptr, {}},
            {"DemarkiereaktuelleAdresse1", "&Demarkiere aktuelle Adresse", 308, "F6", nullptr, {}},
            kSeparator,
            {"AnzuzeigendeFelderauswhlen1", "Anzuzeigende Felder auswählen", 276, "", nullptr, {}},
            {"mnu_SelectDlg", "Über Dialog festlegen...", 311, "", nullptr, {}},
            {"SortierungAendern1", "Sortierung &ändern...", 214, "", nullptr, {}},
            {"Alleanzeigen1", "Alle a&nzeigen", 212, "F9", "lblKatClick", {}},
            kSeparator,
            {"AlleMarkieren1", "&Alle Adressen markieren", 302, "Ctrl+A", nullptr, {}},
            {"Aufhebenalle1", "Auf&heben für alle Adressen", 303, "Ctrl+H", "AlleMarkieren1Click", {}},
            {"Umkehren1", "&Umkehren für alle Adressen", 304, "Ctrl+U", nullptr, {}},
            kSeparator,
            {"Auswahl1", "&Auswahl anzeigen...", 210, "F7", nullptr, {}},
            {"Filteraufheben1", "Filter aufheben", 279, "Shift+F7", "bnRemoveFilterClick", {}},
            {"AuswahlTemp1", "&Temporäre Auswahl anzeigen...", 211, "F8", nullptr, {}},
            {"ZeigeMarkierteOderAlle", "&Zeige Markierte oder alle Adressen", 305, "Ctrl+M", nullptr, {}},
            kSeparator,
            {"Speichern1", "Markierung &speichern...", 306, "", nullptr, {}},
            {"Wiederherstellen1", "Markierung &wiederherstellen...", 307, "", nullptr, {}},
        }},
        {"mnu_Extras", "E&xtras", 400, "", nullptr, {
            {"Tastaturbelegung1", "&Tastaturbelegung...", 409, "", nullptr, {}},
            {"Symbolleisten1", "Symbolleisten...", 0, "", nullptr, {}},
            {"Options", "&Optionen...", 410, "", nullptr, {}},
            {"VorgabenFeldlisteninhalte1", "Vorgaben Feldlisteninhalte...", 444, "", nullptr, {}},
            kSeparator,
            {"mnu_ChangeLinks", "Verknüpfungsziele ändern...", 417, "", nullptr, {}},
            {"mnu_FindBrokenLinks", "Ungültige Verknüpfungen suchen", 427, "", nullptr, {}},
            {"ListebenutzerDateienlschen1", "Liste benutzer Dateien löschen", 418, "", nullptr, {}},
            kSeparator,
            {"mnu_NetConnectionInfo", "Netzverbindungsinformation", 419, "", nullptr, {}},
        }},
        {"mnu_Tools", "&Tools", 700, "", nullptr, {
            {"mnu_Birthday", "Anstehende Geburtstage...", 450, "", nullptr, {}},
            kSeparator,
            {"CDAdr", "&CD-Adressensammlung starten", 402, "", "bnCDAdressClick", {}},
            {"mnu_AutoDoc", "Automatische Dokumentenzuordnung...", 451, "", nullptr, {}},
            kSeparator,
            {"NeueeMailerstellen1", "E-&Mail erstellen...", 406, "Ctrl+E", nullptr, {}},
            {"eMailVerteiler1", "E-Mail - &Verteiler erstellen...", 403, "", nullptr, {}},
            kSeparator,
            {"mnu_doubleAdress", "Doppelte Adressen suchen...", 452, "", nullptr, {}},
            {"mnu_ConChange", "Konditional ändern...", 298, "", nullptr, {}},
            {"mnu_AddCustomNo", "Kundennummern hinzufügen...", 0, "", nullptr, {}},
            kSeparator,
            {"mnu_TempAdrClip", "Temporäre Adressablage...", 445, "", nullptr, {}},
            {"SerienbriefManageranzeigen1", "Serienbrief-Manager anzeigen", 603, "", nullptr, {}},
            kSeparator,
            {"mnu_Phone", "Anzeige eingehender Anrufe...", 647, "", nullptr, {}},
        }},
        {"Kommunikation1", "Ausw&ertung", 0, "", nullptr, {}},
        {"mnu_Hilfe", "&Hilfe", 500, "", nullptr, {
            {"mnu_HilfeInhalt", "&Inhalt", 501, "F1", nullptr, {}},
            {"astaturbelegung1", "Tastaturbelegung anzeigen", 0, "", "bnShowKeyBoardSettingsClick", {}},
            {"mnu_SErvice", "Ser&vice && Software", 504, "", nullptr, {}},
            kSeparator,
            {"QuillmapimInternet1", "Quillmap im Internet...", 0, "", nullptr, {
                {"Homepage1", "Homepage anzeigen", 0, "", "QuillmapimInternet1Click", {}},
                {"DownloadSeiteanzeigen1", "Download-Seite anzeigen", 0, "", "bnHelpDownloadPageQLMClick", {}},
            }},
            {"LetzteInformationenLiesmichtxt1", "Letzte Informationen (Liesmich.txt)", 511, "", nullptr, {}},
            {"PrfungaufUpdate1", "Prüfung auf Update...", 0, "", "bnHelpUpdateCheckClick", {}},
            kSeparator,
            {"WosindmeineDatengespeichert1", "Wo sind meine Daten gespeichert?", 508, "", nullptr, {}},
            {"mnu_HilfeInfo", "Inf&o", 506, "", nullptr, {}},
            {"InfoberVerzeichnispfade1", "Info über Verzeichnispfade...", 0, "", nullptr, {}},
            {"InstallationsLog1", "Installations-Log", 0, "", "bnShowInstallLogHlpClick", {}},
        }},
    };
    return items;
}

// Pop-up menus opened by the small arrow buttons, with their items.
struct PopupSpec {
    const char *name;
    std::vector<MenuItemSpec> items;
};

// Menus with an empty list are still created, as empty QMenus that can be found by name. Several
// items name an existing main menu command: csvDatei1 runs mnu_import_csvClick, so that both ways
// in share one registration. Their own names differ from those in the main menu because both sets
// live below the same form and are told apart by name.
const std::vector<PopupSpec> &PopupMenuSpec()
{
    // AlsExcelDatei1, AlsHTMLDatei1 and AlsRTFDatei1 carry the tags 10, 20 and 30 of ExcelDatei1,
    // HTMLDatei1 and WordDatei1, so the shared AlsExcelDatei1Click gets the same number from
    // either menu. Change them in both tables together.
    static const std::vector<PopupSpec> menus = {
        {"popListe", {}}, {"popAdress", {}}, {"popMemo", {}}, {"PopOneFile", {}}, {"PopOnePic", {}},
        {"popAddFile", {}}, {"PopAddPic", {}},
        {"PopMail", {
            {"Mail11", "", 0, "", "Mail11Click", {}},
            {"Mail21", "", 0, "", "Mail11Click", {}},
        }}, {"popFilter", {}}, {"popSelect", {}},
        {"popView", {}}, {"popColumn", {}}, {"popMarkierung", {}},
        {"popPrint", {
            {"AktuelleAdressedirektdrucken1", "Aktuelle Adresse (ausgewählte Elemente) drucken", 0, "", nullptr, {}},
        }},
        {"popOffer", {
            {"NeuesAngebot1", "Neues Angebot", 0, "", "mnu_NewOfferClick", {}},
            {"-", "", 0, "", nullptr, {}},
            {"Tallybrookstarten1", "Tallybrook starten", 0, "", nullptr, {}},
        }},
        {"PopImport", {
            {"csvDatei1", "Von csv-Datei...", 0, "", "mnu_import_csvClick", {}},
            {"vCardDatei2", "Von vCard-Datei...", 0, "", "mnu_import_vcardClick", {}},
        }},
        {"PopExport", {
            {"AlscsvDatei1", "Als csv-Datei...", 0, "", "mnu_export_csvDateiClick", {}},
            {"AlsvCardDatei1", "Als vCard-Datei...", 0, "", "vcardDatei1Click", {}},
            {"AlsExcelDatei1", "Als Excel-Datei...", 10, "", "AlsExcelDatei1Click", {}},
            {"AlsHTMLDatei1", "Als HTML-Datei...", 20, "", "AlsExcelDatei1Click", {}},
            {"AlsRTFDatei1", "Als RTF-Datei...", 30, "", "AlsExcelDatei1Click", {}},
            {"XMLDateifrFrtzboxTelefonbuch1", "XML-Datei für Frtzbox Telefonbuch", 0, "", "XMLTelefonbuchfrFritzbox1Click", {}},
        }},
        {"PopSerie", {
            {"bnSerBrief", "Neuer Serienbrief", 0, "", nullptr, {}},
        }},
        {"PopCatchAdr", {
            {"Adresseduplizieren1", "Adresse duplizieren", 0, "", "Duplizieren1Click", {}},
            {"mnu_CatchAdrFromClipboard", "Adresse aus Zwischenablage übernehmen", 0, "", nullptr, {}},
            {"VonCDbernehmen1", "Von CD übernehmen", 0, "", "bnCDAdressClick", {}},
            {"AusZwAblageformatTelekom1", "Aus Zw.-Ablageformat Telekom", 0, "", "mnu_AusAblageClick", {}},
            {"AusZwAblageformatKlicktel1", "Aus Zw.Ablageformat Klicktel", 0, "", nullptr, {}},
            {"AusBarcodeScan1", "Aus QR-Code-Scan...", 0, "", nullptr, {}},
        }},
        {"PopCD", {}}, {"CDPop", {}},
        {"PopList", {
            {"KategorienausDateiauslesen1", "Kategorien aus Datei auslesen...", 0, "", "mnu_KatFromFileClick", {}},
        }},
        {"popFax", {}}, {"popReopen", {}}, {"PopWP", {}},
    };
    return menus;
}

// ---------------------------------------------------------------------------------------
// Function bar.

struct ButtonSpec {
    const char *name;
    const char *caption; // "\r" separates the lines of two-line captions
    const char *hint;
    const char *handler; // nullptr: name + "Click"
    // The fallback picture: FunctionButtonIcon asks for the themed one first and takes this when
    // there is none.
    QStyle::StandardPixmap icon;
    bool small = false;  // a small arrow button that opens a pop-up menu
};

struct GroupSpec {
    // Names the group's panel, and with "Caption" or "Sep" appended also its caption strip and its
    // separator: pnDoc gives pnDocCaption and pnDocSep. BuildFunctionBar compares it with
    // pnAuswertungPLZ and pnAuswertungTime to add their extra controls, so renaming those two in
    // the table alone would drop the controls.
    const char *panel;
    // An ampersand is written "&&" here; BuildFunctionBar turns it into a single one for the
    // label.
    const char *caption;
    std::vector<ButtonSpec> buttons;
};

struct PageSpec {
    // Used as object name and as the property "PageName". The page called "Start" gets an extra
    // background panel in BuildFunctionBar.
    const char *name;
    std::vector<GroupSpec> groups;
};

// SP_CustomBase is where the numbers of a style's own additional pictures begin, so no standard
// picture of Qt has this value and it can stand for "no icon".
constexpr QStyle::StandardPixmap kNoIcon = QStyle::SP_CustomBase;

// The freedesktop icon names of the function bar's buttons; a button not listed here, or whose
// picture neither the theme nor the bundle has, keeps the style's standard picture.
QIcon FunctionButtonIcon(const char *Button, QStyle::StandardPixmap Fallback)
{
    // Built once, on the first call, by the lambda that runs on the spot; later calls look the
    // name up in the finished hash. Several buttons may share an icon: bnDouble, bnSaveAsCopy and
    // bnClipCopy use "edit-copy".
    static const QHash<QString, QString> names = [] {
        const char *const pairs[][2] = {
            {"bnNew", "document-new"}, {"bnExport", "document-send"}, {"bnSyncFiles", "view-refresh"},
            {"bnFileProperty", "document-properties"}, {"bnOpen", "document-open"},
            {"bnReopen", "document-open-recent"}, {"bnShowFileFav", "emblem-favorite"},
            {"bnOpenInNetworkMode", "network-workgroup"}, {"bnClose", "window-close"},
            {"bnSave", "document-save"}, {"bnSaveAs", "document-save-as"}, {"bnSaveAsCopy", "edit-copy"},
            {"bnSaveAsIphone", "pda"}, {"bnRestoreFile", "document-revert"}, {"bnBackupRestore", "drive-harddisk"},
            {"bnAdd", "contact-new"}, {"bnDouble", "edit-copy"}, {"bnEdit", "accessories-text-editor"},
            {"bnMin", "edit-delete"}, {"bnUndoDelete", "edit-undo"}, {"bnAnonymize", "user-invisible"},
            {"bnPrint", "document-print"}, {"bnMail", "mail-message-new"}, {"bnDial", "call-start"},
            {"bnInternet", "web-browser"}, {"bnClipCopy", "edit-copy"}, {"bnFind", "edit-find"},
            {"bnNewLetter", "x-office-document"}, {"bnWord", "x-office-document"},
            {"bnTable", "x-office-spreadsheet"}, {"bnVorgaben", "x-office-address-book"},
            {"bnOptions", "preferences-system"}, {"bnShortCuts", "preferences-desktop-keyboard-shortcuts"},
            {"bnShowNetInfo", "network-workgroup"}, {"bnTakeBirthDays", "appointment-soon"},
            {"bnMailing", "mail-send"}, {"bnFindDoubleAddress", "edit-find-replace"},
            {"bnChangeSort", "view-sort-ascending"}, {"bnSelectAll", "edit-select-all"},
            {"bnHelpContent", "help-contents"}, {"bnHelpQLMHomepage", "web-browser"},
            {"bnHelpUpdateCheck", "software-update-available"}, {"bnOpenDoc", "document-open"},
            {"bnPrintPic", "document-print"}};
        QHash<QString, QString> h;
        for (const auto &p : pairs)
            h.insert(QString::fromLatin1(p[0]), QString::fromLatin1(p[1]));
        return h;
    }();
    // Yields an empty string for a button without an entry. bnImport has none, so it goes straight
    // to the fallback and gets SP_ArrowDown.
    const QString name = names.value(QString::fromLatin1(Button));
    if (!name.isEmpty()) {
        const QIcon icon = ThemeIcon(name);
        if (!icon.isNull())
            return icon;
    }
    return Fallback == kNoIcon ? QIcon() : StandardIcon(Fallback);
}

// The tab bar of the detail pages: compact flat tabs, as wide as their captions, so that the
// four pages fit the narrow detail pane.
class TTabSet : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    // QTabBar lays out its tabs from this size, and paintEvent fills the rectangles that come of
    // it. The '&' is taken out before measuring because it is not drawn but underlines the next
    // letter: a caption "&1 Adresse" is measured as "1 Adresse". The 14 pixels leave about 7 on
    // either side of the centred text, the 8 pixels about 4 above and below.
    QSize tabSizeHint(int index) const override
    {
        QString text = tabText(index);
        text.remove(QLatin1Char('&'));
        return {fontMetrics().horizontalAdvance(text) + 14, fontMetrics().height() + 8};
    }
    // Equal to the full size, so that a bar short of room does not squeeze the tabs below their
    // captions.
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

    // Draws the tabs without calling the base class, so hover effects, tab icons and other drawing
    // of the style do not appear. Whatever a tab is to show beyond its text has to be painted
    // here.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QPalette pal = palette();
        for (int i = 0; i < count(); ++i) {
            // drawRect with a one-pixel pen covers one pixel more to the right and below than the
            // rectangle says. For a tab of 60 by 24 the rectangle becomes 59 by 23, and its
            // outline fills the 60 by 24 exactly, without running into the next tab.
            QRect r = tabRect(i).adjusted(0, 0, -1, -1);
            const bool current = i == currentIndex();
            if (!current)
                r.adjust(0, 2, 0, 0);
            p.fillRect(r, current ? pal.color(QPalette::Base) : pal.color(QPalette::Button));
            p.setPen(pal.color(QPalette::Mid));
            p.drawRect(r);
            p.setPen(isEnabled() ? pal.color(QPalette::WindowText) : pal.color(QPalette::Disabled, QPalette::WindowText));
            // TextShowMnemonic swallows the '&' and underlines the letter after it, in keeping
            // with the width worked out in tabSizeHint.
            p.drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic, tabText(i));
        }
    }
};

// The function bar as data: pages hold groups, groups hold buttons, and BuildFunctionBar turns
// them into widgets in this order. Many entries name a main menu command, so button and menu item
// share one registration; with nullptr the button runs a command of its own, as bnMail does with
// bnMailClick.
const std::vector<PageSpec> &FunctionBarSpec()
{
    using S = QStyle;
    // The pages become indexes of nbPages in this order: Datei is 0, Start 1, Extras 2, Tools 3.
    // The tab row in BuildFunctionBar has another order (Start, Datei, Tools, Ansicht), so a tab's
    // position must not be used as a page index. A last value of true marks a narrow arrow button;
    // where it is left out, the field small is false.
    static const std::vector<PageSpec> pages = {
        {"Datei", {
            {"pnFileAdr", "Adressdatei", {
                {"bnNew", "Neue Datei", "Neue Adressdatei anlegen", "mnu_FileNewClick", S::SP_FileIcon},
                {"bnImport", "Importieren", "", nullptr, S::SP_ArrowDown},
                {"bnExport", "Exportieren", "", nullptr, S::SP_ArrowUp},
                {"bnSyncFiles", "Abgleich", "", "mnu_AbgleichClick", S::SP_BrowserReload},
                {"bnFileProperty", "Eigen-\rschaften", "", "mnu_EigenschaftenClick", S::SP_FileDialogDetailedView},
            }},
            {"pnFileOpen", "Öffnen / Schließen", {
                {"bnOpen", "Öffnen", "", "mnu_openClick", S::SP_DialogOpenButton},
                {"bnReopen", "Wieder öffnen", "", nullptr, S::SP_FileDialogBack},
                {"bnShowFileFav", "Datei-\rFavoriten", "", "Dateifavoritenleiste1Click", S::SP_DirHomeIcon},
                {"bnOpenInNetworkMode", "Im Netzw. öffnen", "", "OpenInNetModeClick", S::SP_DriveNetIcon},
                {"bnClose", "Schließen", "", "mnu_closeClick", S::SP_DialogCloseButton},
                {"bnDeleteLastFilesList", "Lösche\r\nzuletzt Liste", "", "ListebenutzerDateienlschen1Click", S::SP_DialogResetButton},
            }},
            {"pnFileSave", "Sichern", {
                {"bnSave", "Speichern", "", "mnu_SaveClick", S::SP_DialogSaveButton},
                {"bnSaveAs", "Speichern unter", "", "mnu_SaveAsClick", S::SP_DialogSaveButton},
                {"bnSaveAsCopy", "Kopie sp. unter", "", "mnu_Save_CopyAsClick", S::SP_FileLinkIcon},
                {"bnSaveAsIphone", "Kopie (Mobile Geräte)", "", "mnu_SaveAsIphoneClick", S::SP_ComputerIcon},
                {"bnSaveSelFile", "Auswahl speichern", "", "mnu_SaveSelectionClick", S::SP_FileDialogListView},
                {"bnRestoreFile", "Wiederherstellen", "", "mnu_AutoRestoreClick", S::SP_DialogApplyButton},
                {"bnBackupRestore", "Backup", "", "mnu_BackupClick", S::SP_DriveHDIcon},
            }},
        }},
        {"Start", {
            {"pnStartNew", "Neu", {
                {"bnAdd", "Neue\rAdresse", "Neue Adresse anlegen", "MNU_AdresseNeuClick", S::SP_FileIcon},
                {"bnNewMore", "", "Neu aus Zw.-Ablage, BarCode-Scan", nullptr, S::SP_ArrowDown, true},
                {"bnDouble", "Adresse\rduplizieren", "", "Duplizieren1Click", S::SP_FileLinkIcon},
            }},
            {"pnStartChange", "Bearbeiten", {
                {"bnEdit", "Adresse\rbearbeiten", "", "MNU_EditClick", S::SP_FileDialogContentsView},
                {"bnMin", "Löschen", "", "MNU_AdresseLoeschenClick", S::SP_TrashIcon},
                {"bnUndoDelete", "Rü. Löschen", "", "MNU_RueckClick", S::SP_ArrowBack},
                {"bnAnonymize", "Anonymisieren", "Eine Adresse anonymisieren", nullptr, S::SP_MessageBoxWarning},
            }},
            {"pnStartActions", "Aktionen", {
                {"bnPrint", "Drucken", "", "mnu_PrintClick", S::SP_FileDialogDetailedView},
                {"bnDummyPrint", "", "Weitere Druckmöglichkeiten...", nullptr, S::SP_ArrowDown, true},
                {"bnMail", "E-Mail\r\nsenden", "E-Mail an Empfänger senden", nullptr, S::SP_MessageBoxInformation},
                {"bnDial", "Anruf", "", nullptr, S::SP_MediaVolume},
                {"bnInternet", "Internet", " Mit Adresse verknüpfte Webadresse  aufrufen", "mnu_InternetClick", S::SP_DriveNetIcon},
                {"bnClipCopy", "In ZwAbl.\rkopieren", " In Zwischenablage kopieren |", "MNU_AblageClick", S::SP_FileDialogNewFolder},
                {"bnFind", "Adressen\rsuchen", "In Adressen suchen oder ersetzen <Strg+F>", "Suchen1Click", S::SP_FileDialogContentsView},
            }},
            {"pnDoc", "Dokument", {
                {"bnNewLetter", "Neuer\rBrief", " Neuer Brief (Vorlage von Textverarbeitung) |", "NeuerBrief1Click", S::SP_FileIcon},
                {"bnDummySerie", "", " Neuer Brief (oder Serienbrief) erstellen in ...", nullptr, S::SP_ArrowDown, true},
                {"bnWord", "In Textv.\reinfügen", " Adresse in Word einfügen |", nullptr, S::SP_FileDialogListView},
                {"bnSelectWordProcessor", "", " In Textverarbeitung (Auswahl) einfügen |", nullptr, S::SP_ArrowDown, true},
            }},
            {"pnTabelle", "Tabelle", {
                {"bnTable", "In Tabelle\reinfügen", "Adresse in Tabelle (Gridmere) einfügen", "MNU_AdresseInGridmere", S::SP_FileDialogDetailedView},
            }},
            {"pnRechnung", "Tallybrook", {
                {"bnBill", "Neue\rRechnung", " Neue Rechnung erstellen |", nullptr, S::SP_FileIcon},
                {"bnOffer", "", "", nullptr, S::SP_ArrowDown, true},
            }},
            {"PnBandNavigation", "Kategorien && Listen", {
                {"bnKatverwaltung", "Kategorien\rverwalten", "Kategorien verwalten", nullptr, S::SP_DirIcon},
                {"bnKatButMenu", "", "", nullptr, S::SP_ArrowDown, true},
                {"bnVorgaben", "Feldlisten\rverwalten", "Vorgaben für Feldlisten-Inhalte verwalten", "VorgabenFeldlisteninhalte1Click", S::SP_FileDialogListView},
            }},
            {"pnShowLetterManager", "Serienbrief", {
                {"bnShowLetterManager", "Serienbrief-\rManager", "Serienbrief-Manager anzeigen", "SerienbriefManageranzeigen1Click", S::SP_FileDialogInfoView},
            }},
        }},
        {"Extras", {
            {"pnExtrasSettings", "Einstellungen", {
                {"bnOptions", "Optionen", "", "OptionsClick", S::SP_FileDialogDetailedView},
                {"bnSymbolBar", "Symbol-\rleisten", "", "Symbolleisten1Click", S::SP_TitleBarNormalButton},
                {"bnShowFavFiles", "Dateifavoriten-\rLeiste zeigen", "", nullptr, S::SP_DirHomeIcon},
            }},
            {"pnExtrasKeys", "Tastatur", {
                {"bnShortCuts", "Tastatur-\rbelegung", "", "Tastaturbelegung1Click", S::SP_ComputerIcon},
                {"bnShowShortCuts", "Shortcuts\ranzeigen", "", "bnShowKeyBoardSettingsClick", S::SP_FileDialogListView},
            }},
            {"pnExtrasNet", "Netzwerk", {
                {"bnShowNetInfo", "Netzwerkinfo", "", "mnu_NetConnectionInfoClick", S::SP_DriveNetIcon},
            }},
        }},
        {"Tools", {
            {"pnToolsAdr", "Adressen", {
                {"bnCDAdress", "Von CD\rübernehmen", " CD-Adressensammlung |", nullptr, S::SP_DriveCDIcon},
                {"bnTakeBirthDays", "Anstehende\rGeburtstage", "Zeigt in nächster Zeit anstehende Geburtstage an.", "mnu_BirthdayClick", S::SP_MessageBoxInformation},
                {"bnMailing", "Mail-Verteiler\rerstellen", "", "eMailVerteiler1Click", S::SP_FileDialogListView},
                {"bnTempAdr", "Temporäre\rAdressablage", "Zeigt eine Dialogbox zum kopieren und verschieben von Adressen an.", "mnu_TempAdrClipClick", S::SP_DirOpenIcon},
                {"bnCreateQRCode", "QR-Code", "", nullptr, S::SP_FileDialogContentsView},
            }},
            {"pnCheckActions", "Prüfen", {
                {"bnFindDoubleAddress", "Doppelte\rAdressen", "Durchsucht die Adressendatei auf doppelt erfasste Adresseinträge.", "mnu_doubleAdressClick", S::SP_FileDialogContentsView},
                {"bnAbgleichDubletten", "Abgleich", "Zwei markierte Adressen abgleichen / Dubletten bearbeiten", "bnAbgleichDublettenClick", S::SP_FileDialogDetailedView},
            }},
            {"pnVerknuepfungen", "Verknüpfungen", {
                {"bnCheckAdr", "Verknüpfte\rDateien prüfen", "Prüft, ob mit der Adresse verknüpfte Dateien am angegebenen Ort sind.", "mnu_FindBrokenLinksClick", S::SP_DialogApplyButton},
                {"bnChangeLinks", "Verknüpfungen\rändern", "Ändert die mit Adressen verbundenen Verknüpfungsziele", "mnu_ChangeLinksClick", S::SP_FileLinkIcon},
            }},
            {"pnKonditional", "Ändern", {
                {"bnChangeConditional", "Konditional\rändern", "Ändert eine oder mehrere Adressen unter bestimmten Bedingungen.", "mnu_ConChangeClick", S::SP_BrowserReload},
            }},
            {"pnKundenNummer", "Nummern", {
                {"bnAddCustomNo", "Kunden-Nrn\rhinzufügen", "Fügt Ihren Adressen fortlaufende Kundennummern zu.", "mnu_AddCustomNoClick", S::SP_FileDialogListView},
            }},
            {"pnToolsDocs", "Dokumente", {
                {"bnAddDocs", "Dokumenten-\rZuordnung", "Automatische Dokumentenzuordnung für eine oder mehrere Adressen", "mnu_AutoDocClick", S::SP_DirLinkIcon},
            }},
            {"pnToolsVCard", "vCard", {
                {"bnImportVC", "Holen", "", "vCardAdressdatei1Click", S::SP_ArrowDown},
                {"bnSaveAsVC", "Sichern", "", "AlsvCardDateispeichern1Click", S::SP_DialogSaveButton},
            }},
        }},
        {"Ansicht", {
            {"pnMarkieren", "Markieren", {
                {"bnSelectCur", "Aktuelle Adresse", "", "MarkiereaktuelleAdresse1Click", S::SP_DialogApplyButton},
                {"bnUnselectCur", "Demarkieren", "", "DemarkiereaktuelleAdresse1Click", S::SP_DialogCancelButton},
                {"bnSelectAll", "Alle Adressen", "", nullptr, S::SP_DialogYesButton},
                {"bnUnselectAll", "Aufheben für alle", "", "AlleMarkieren1Click", S::SP_DialogNoButton},
                {"bnSwapAll", "Umkehren für alle", "", "Umkehren1Click", S::SP_BrowserReload},
                {"bnShowMarked", "Markierte oder\ralle anzeigen", "", nullptr, S::SP_FileDialogListView},
            }},
            {"pnAuswahl", "Auswahl", {
                {"bnSelectPerDlg", "Per Dialog", "", "mnu_SelectDlgClick", S::SP_FileDialogDetailedView},
                {"bnShowAll", "Alle Adressen anzeigen", "", "lblKatClick", S::SP_FileDialogContentsView},
                {"bnChangeSort", "Sortierung\rändern", "Ändert das Feld, nach dem die Suchliste sortiert wird.", "SortierungAendern1Click", S::SP_ArrowDown},
                {"bnSelectFields", "Felder\rauswählen", "Zeigt Dialog zur Auswahl der anzuzeigenden Felder an.", "AnzuzeigendeFelderauswhlen1Click", S::SP_FileDialogDetailedView},
            }},
            {"pnMarkierung", "Markierung", {
                {"bnSaveSelection", "Speichern", "", "Speichern1Click", S::SP_DialogSaveButton},
                {"bnRestoreSelection", "Wiederherstellen", "", "Wiederherstellen1Click", S::SP_DialogOpenButton},
            }},
        }},
        {"Hilfe", {
            {"pnHilfetexte", "Hilfetexte", {
                {"bnHelpContent", "Inhalt", "", "mnu_HilfeInhaltClick", S::SP_DialogHelpButton},
                {"bnHelpDataSaveInfo", "Datenspeicherung", "", "WosindmeineDatengespeichert1Click", S::SP_DriveHDIcon},
                {"bnHelpFoto", "Letzte Änderungen", "", "LetzteInformationenLiesmichtxt1Click", S::SP_FileDialogInfoView},
                {"bnShowInstallLogHlp", "Installations-Log", "", nullptr, S::SP_FileIcon},
            }},
            {"pnInformation", "Information", {
                {"SpeedButton21", "Info über\rQuillmap", "", "mnu_HilfeInfoClick", S::SP_MessageBoxInformation},
                {"bnDirInfo", "Verwendete\rVerzeichnisse", "", "InfoberVerzeichnispfade1Click", S::SP_DirIcon},
                {"bnShowCurrentAdressInfo", "Aktuelle\r\nAdressdatei", "", nullptr, S::SP_FileDialogInfoView},
                {"bnHelpQLMHomepage", "Quillmap Webseite", "", "QuillmapimInternet1Click", S::SP_DriveNetIcon},
                {"bnHelpDownloadPageQLM", "Download-Seite Quillmap", "", nullptr, S::SP_ArrowDown},
                {"bnHelpUpdateCheck", "Prüfung auf Update", "", nullptr, S::SP_BrowserReload},
            }},
        }},
        {"Auswertung", {
            {"pnAuswertungLaender", "1 - Adressaten-Typen und Länder", {
                {"bnPersonas", "Personen oder\r\nUnternehmen", "", "bnPesonasClick", S::SP_DirHomeIcon},
                {"bnLaender", "Nach\r\nStaaten", "", nullptr, S::SP_DriveNetIcon},
                {"bnLaenderCode", "Nach Länder-\r\nCode", "", nullptr, S::SP_FileDialogListView},
            }},
            {"pnAuswertungPLZ", "2 - Auswertung nach Länder und Postzahlen", {
                {"bnPLZ", "Nach Post-\r\nLeitzahlen", "", nullptr, S::SP_FileDialogDetailedView},
            }},
            {"pnAuswertungTime", "3 - Verlauf nach Jahren oder Monaten", {
                {"bnVerlauf", "Verlauf nach\r\nJahren", "", nullptr, S::SP_ArrowRight},
            }},
        }},
    };
    return pages;
}

// The hidden row of small buttons (names ending in "X"), its separators and its models.
struct OldButtonSpec {
    // Ends in "X" so that it differs from the function bar's button of the same stem: bnSaveX
    // beside bnSave.
    const char *name;
    const char *hint;
    // Written out in full for each entry. BuildFunctionBar passes it on without HandlerName, so
    // nullptr would not fall back to the name plus "Click" but give an empty handler.
    const char *handler;
};

// bnWordX runs bnWordClick, the name that HandlerName forms for bnWord, so both start the same
// command. bnMailX however runs NeueeMailerstellen1Click and not bnMailClick, so the name without
// "X" does not tell the command. The order here is the order of creation, as the row has no
// layout.
const std::vector<OldButtonSpec> &OldRowSpec()
{
    static const std::vector<OldButtonSpec> buttons = {
        {"bnSaveX", "", "mnu_SaveClick"},
        {"bnReopenX", "", "bnReopenClick"},
        {"bnPrintX", "", "mnu_PrintClick"},
        {"bnPrintOneDirectX", "", "mnu_EineAdresseClick"},
        {"bnAddX", "", "MNU_AdresseNeuClick"},
        {"bnMinX", "", "MNU_AdresseLoeschenClick"},
        {"bnEditX", "", "MNU_EditClick"},
        {"bnDialX", "", "mnu_DialClick"},
        {"bnInternetX", "", "mnu_InternetClick"},
        {"bnMailX", " Neue Mail erstellen |", "NeueeMailerstellen1Click"},
        {"bnWordX", "", "bnWordClick"},
        {"bnCDAdressX", "", "bnCDAdressClick"},
        {"bnFindX", "Adresse suchen", "Suchen1Click"},
        {"bnClipCopyX", "", "MNU_AblageClick"},
        {"bnNewLetterX", "", "NeuerBrief1Click"},
        {"bnSerBriefX", " Neuer Serienbrief |", "bnSerBriefXClick"},
        {"bnDoubleX", "", "Duplizieren1Click"},
        {"bnBillX", "", "bnBillClick"},
        {"bnTableX", "", "mnu_NewTableClick"},
    };
    return buttons;
}

// The separator after a function-bar group follows the group's visibility, so that a group
// hidden by an option leaves no double separator behind.
class TGroupSeparatorFollower : public QObject {
public:
    // Child of the group, so it goes away with it and needs no owner elsewhere. The constructor
    // just sets up the filter and does not look at the group's present state; a group already
    // hidden at this point would keep its separator until its next change.
    TGroupSeparatorFollower(QWidget *group, QWidget *separator) : QObject(group), m_separator(separator)
    {
        group->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The ToParent events report an explicit show or hide of the group itself, also while its
        // page is not on screen. isHidden answers the same question; isVisible would be false for
        // a group on a page in the background, and a group shown there would lose its separator.
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            m_separator->setVisible(!static_cast<QWidget *>(watched)->isHidden());
        return false;
    }

private:
    QWidget *m_separator;
};

// The function bar's pages scroll sideways when the window is narrower than the page shown: the
// stacked pages are as wide as the page shown (at least), and the bar grows by the scroll bar's
// height while one is needed, so that no button and no group caption is cut.
// The seams at which the long one-word captions of the bar break, as "Eigen-" / "schaften" does.
const QStringList &CaptionSeams()
{
    // The hyphen marks the break. TwoLineCaption compares a caption with the entry stripped of it:
    // "Netzwerk-info" without the hyphen is "Netzwerkinfo", the caption of bnShowNetInfo. A
    // caption changed in FunctionBarSpec needs its entry changed as well, or the word stays on one
    // line and widens its button.
    static const QStringList seams{QStringLiteral("Wieder-herstellen"), QStringLiteral("Daten-speicherung"),
                                   QStringLiteral("Netzwerk-info")};
    return seams;
}

// The caption as the bar shows it: so that every page fits a window 1024 pixels wide, a caption of
// one line wider than the picture above it goes on two lines, broken at the blank nearest its
// middle; a single word wider than a button's usual width breaks after its hyphen or at its seam.
// The caption's words stay as they are.
QString TwoLineCaption(QString Shown, const QFontMetrics &Fm)
{
    if (Shown.contains(QLatin1Char('\n')))
        return Shown;
    const int width = Fm.horizontalAdvance(Shown);
    // Up to 44 pixels a caption counts as narrow enough to stay on one line, even if it has a
    // blank.
    if (width > 44 && Shown.contains(QLatin1Char(' '))) {
        int best = -1;
        // Looks for the blank closest to the middle; the strict comparison keeps the left one of
        // two equally close. "Kopie sp. unter" has 15 characters and the middle 7; the blanks at 5
        // and 9 are both 2 away, so 5 wins and the result is "Kopie" over "sp. unter".
        for (int i = 0; i < Shown.size(); ++i)
            if (Shown.at(i) == QLatin1Char(' ') && (best < 0 || qAbs(i - Shown.size() / 2) < qAbs(best - Shown.size() / 2)))
                best = i;
        // best is set, since the condition above guarantees a blank. The line break takes its
        // place, so no blank is left at the end of the upper line.
        Shown[best] = QLatin1Char('\n');
        return Shown;
    }
    // What gets this far is a single word or is at most 44 pixels wide; up to 64 pixels it keeps
    // its one line.
    if (width <= 64)
        return Shown;
    // Puts the hyphen into a word known to CaptionSeams. "Wiederherstellen" becomes
    // "Wieder-herstellen" here, and the step below then splits it after the hyphen at position 6.
    // The loop runs on after a match without effect, as a word with a hyphen equals no stripped
    // entry.
    for (const QString &seam : CaptionSeams())
        if (QString(seam).remove(QLatin1Char('-')) == Shown)
            Shown = seam;
    // Breaks after the first hyphen, which stays at the end of the upper line: in
    // "Installations-Log" it is at 13 and the break goes in at 14. A hyphen at either end is
    // skipped, because it would leave a line that is empty or holds the hyphen alone.
    const int hyphen = Shown.indexOf(QLatin1Char('-'));
    if (hyphen > 0 && hyphen < Shown.size() - 1)
        Shown.insert(hyphen + 1, QLatin1Char('\n'));
    return Shown;
}

// Ties together the bar, the horizontal scroll bar of its scroll area and the page stack. FitPage
// demands the width of the page shown; if the window cannot give it, the scroll area shows its
// scroll bar, and the event filter answers by making the bar taller. When the scroll bar goes, the
// height goes back.
class TFunctionBarScroller : public QObject {
public:
    // Needs a finished bar: the normal height is read from the minimum height, which
    // setFixedHeight(102) has set before, and the filters go on the pages present now. A page
    // added to the stack later would not be watched.
    TFunctionBarScroller(QWidget *bar, QScrollArea *area, QStackedWidget *pages)
        : QObject(bar), m_bar(bar), m_sb(area->horizontalScrollBar()), m_pages(pages), m_height(bar->minimumHeight())
    {
        m_sb->installEventFilter(this);
        for (int i = 0; i < pages->count(); ++i)
            pages->widget(i)->installEventFilter(this); // a group hidden or shown changes the width
        connect(pages, &QStackedWidget::currentChanged, this, [this] { FitPage(); });
        FitPage();
    }

    void FitPage()
    {
        QWidget *page = m_pages->currentWidget();
        // Taken from the current page and not from the stack, whose own hint covers its widest
        // page and would bring the scroll bar up on narrow pages too. An empty stack asks for
        // nothing.
        m_pages->setMinimumWidth(page ? page->minimumSizeHint().width() : 0);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only what the scroll area does to its bar (shown or hidden as needed) counts, never the
        // hiding of the widgets when the window goes.
        if (watched == m_sb && event->type() == QEvent::ShowToParent) {
            // Makes room below the buttons for the scroll bar: 102 plus, say, 15 gives 117.
            // Without it the scroll bar would take its height from the 102 pixels laid out for
            // buttons and captions.
            m_bar->setFixedHeight(m_height + m_sb->sizeHint().height());
        } else if (watched == m_sb && event->type() == QEvent::HideToParent) {
            m_bar->setFixedHeight(m_height);
        } else if (watched != m_sb && event->type() == QEvent::LayoutRequest) {
            // A page gets LayoutRequest when something in its layout changes its size hint or is
            // shown or hidden, for instance a group hidden by an option. The minimum width is then
            // worked out anew.
            FitPage();
        }
        return false;
    }

private:
    QWidget *m_bar;
    QScrollBar *m_sb;
    QStackedWidget *m_pages;
    // Height without scroll bar, taken once in the constructor. A height given to the bar later
    // from elsewhere is overwritten by the next show or hide of the scroll bar.
    int m_height;
};

} // namespace

// ---------------------------------------------------------------------------------------

class TMainLayoutBuilder {
public:
    // Lives just for one Build call. What it makes belongs to Qt parents below the form, so
    // nothing is left to free when it goes.
    explicit TMainLayoutBuilder(Tfrm_Main *form) : f(form) {}

    Tfrm_Main *f;

    // Makes a widget and gives it its component name in one step; the parent owns it. W needs a
    // constructor that takes the parent alone. TPanel and TSpeedButton take their name in the
    // constructor and are made directly instead.
    template <class W>
    W *Make(const QString &name, QWidget *parent)
    {
        auto *w = new W(parent);
        w->setObjectName(name);
        return w;
    }

    // Ties a control to its command. The handler name goes into the property "Handler" for
    // HandlerOf and, as a copy, into the connection: changing the property later does not change
    // what a click runs. An object that is neither an action nor an abstract button gets the
    // property but no connection.
    void WireCommand(QObject *control, const QString &handler)
    {
        control->setProperty("Handler", handler);
        // The lambdas outlive this builder, which is a temporary in BuildLayout, so they must
        // capture the form and not the builder. The form is also the context object, which ends
        // the connection when the form is destroyed.
        Tfrm_Main *form = f;
        if (auto *action = qobject_cast<QAction *>(control)) {
            QObject::connect(action, &QAction::triggered, form, [form, action, handler] { form->Run(handler, action); });
        } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
            QObject::connect(button, &QAbstractButton::clicked, form, [form, button, handler] { form->Run(handler, button); });
        }
    }

    // Adds one table entry to a menu and calls itself for children. There are three cases: a
    // separator, a submenu and a clickable item; just the last gets a command.
    QAction *AddMenuItem(QMenu *menu, const MenuItemSpec &item)
    {
        if (QString::fromUtf8(item.name) == QLatin1String("-"))
            return menu->addSeparator();
        // A click on this kind of item opens the submenu, so no command is wired.
        // QuillmapimInternet1 is such a case: the handler QuillmapimInternet1Click is run by its
        // child Homepage1.
        if (!item.children.empty()) {
            QMenu *sub = menu->addMenu(QString::fromUtf8(item.caption));
            sub->setObjectName(QString::fromUtf8(item.name));
            // The menu and its action get the same object name. Code that looks the name up
            // chooses by type: QMenu for the contents, QAction for caption, tag and enabled state.
            QAction *a = sub->menuAction();
            a->setObjectName(QString::fromUtf8(item.name));
            a->setProperty("Tag", item.tag);
            for (const MenuItemSpec &child : item.children)
                AddMenuItem(sub, child);
            return a;
        }
        auto *a = new QAction(QString::fromUtf8(item.caption), menu);
        a->setObjectName(QString::fromUtf8(item.name));
        a->setProperty("Tag", item.tag);
        a->setData(item.tag);
        if (*item.shortcut)
            a->setShortcut(QKeySequence(QString::fromUtf8(item.shortcut)));
        // Shortcuts act only while the main window itself is the active window, never while
        // a modal window of the program (the address window, a dialog) is open.
        a->setShortcutContext(Qt::WindowShortcut);
        menu->addAction(a);
        WireCommand(a, HandlerName(item.name, item.handler));
        return a;
    }

    // Fills the menu bar from MainMenuSpec and makes the pop-up menus. Runs before
    // BuildFunctionBar, so nothing here may rely on a button or tab being there already.
    void BuildMenus()
    {
        f->m_menu1 = new QMenuBar(f);
        f->m_menu1->setObjectName(QStringLiteral("Menu1"));
        f->setMenuBar(f->m_menu1);
        for (const MenuItemSpec &top : MainMenuSpec()) {
            if (top.children.empty()) {
                // A menu without items would open nothing: "Auswertung" shows its page of the
                // function bar instead, like the tab of the same name.
                QAction *a = f->m_menu1->addAction(QString::fromUtf8(top.caption));
                a->setObjectName(QString::fromUtf8(top.name));
                a->setProperty("Tag", top.tag);
                a->setData(top.tag);
                Tfrm_Main *form = f;
                // The tab is looked up at the click, not now, because BuildFunctionBar makes it
                // later. sbFileClick gets the tab as its argument, just as it does when the tab
                // itself is clicked.
                QObject::connect(a, &QAction::triggered, form, [form] {
                    if (QObject *tab = form->findChild<QObject *>(QStringLiteral("sbAuswertung")))
                        form->sbFileClick(tab);
                });
                continue;
            }
            QMenu *menu = f->m_menu1->addMenu(QString::fromUtf8(top.caption));
            menu->setObjectName(QString::fromUtf8(top.name));
            // A top menu is built here and not by AddMenuItem, since its parent is the menu bar
            // and not a QMenu; its items then go through AddMenuItem. As there, menu and action
            // share one name.
            QAction *a = menu->menuAction();
            a->setObjectName(QString::fromUtf8(top.name));
            a->setProperty("Tag", top.tag);
            a->setData(top.tag);
            for (const MenuItemSpec &item : top.children)
                AddMenuItem(menu, item);
        }
        // The help menu carries help context -1, which puts it at the right end of the bar.
        if (QMenu *help = f->findChild<QMenu *>(QStringLiteral("mnu_Hilfe")))
            help->setProperty("HelpContext", -1);
        // Undoing a deletion starts out disabled. The lookup goes by name, so it has to come after
        // the loop that makes the items; the null check covers a table without that entry.
        if (QAction *undo = f->Action(QStringLiteral("MNU_Rueck")))
            undo->setEnabled(false);

        // The form is the parent, but the menus are not put into the menu bar: they appear when
        // popped up by code. Their items go through AddMenuItem and so carry the same properties
        // and command wiring as those of the main menu.
        for (const PopupSpec &p : PopupMenuSpec()) {
            auto *menu = new QMenu(f);
            menu->setObjectName(QString::fromUtf8(p.name));
            for (const MenuItemSpec &item : p.items)
                AddMenuItem(menu, item);
        }
    }

    // Makes one button of the function bar, adds it to the layout of its group and wires its
    // command. The order of steps matters: the font is set before the caption is measured, and the
    // caption is broken before the width is taken from its lines.
    TSpeedButton *AddButton(const ButtonSpec &b, QWidget *parent, QLayout *layout)
    {
        auto *bn = new TSpeedButton(QString::fromUtf8(b.name), QString::fromUtf8(b.caption),
                                    QString::fromUtf8(b.hint), parent);
        bn->setIcon(FunctionButtonIcon(b.name, b.icon));
        // An arrow button is 13 pixels wide and 60 high, close to the height of the full button
        // beside it, with a 10-pixel picture. It shows no caption, so there is nothing to measure.
        if (b.small) {
            bn->setToolButtonStyle(Qt::ToolButtonIconOnly);
            bn->setIconSize(QSize(10, 10));
            bn->setFixedSize(13, 60);
        } else {
            bn->setToolButtonStyle(bn->text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
            bn->setIconSize(QSize(24, 24));
            // Changes a copy and hands it back, because font() gives no write access to the
            // button's own. The metrics below come from this copy, so they are those of 8 points.
            QFont small = bn->font();
            small.setPointSizeF(8);
            bn->setFont(small);
            const QFontMetrics fm(small);
            bn->setText(TwoLineCaption(bn->text(), fm));
            // Wide enough for the longest caption line, so that captions are never cut.
            int textWidth = 0;
            // The widest line decides. For "Neue" over "Adresse" it is the width of "Adresse", not
            // of both words together.
            for (const QString &line : bn->text().split(QLatin1Char('\n')))
                textWidth = qMax(textWidth, fm.horizontalAdvance(line));
            // The style measures the caption in the font it really draws with: the button is
            // at least as wide as that, too.
            bn->setFixedHeight(62);
            // Two pixels of room on either side, and at least 38 in all: a text of 30 gives 38,
            // one of 60 gives 64. The fixed size policy then keeps the layout from stretching the
            // button beyond its hint, so spare room collects at the end of the row.
            bn->setMinimumWidth(qMax(38, textWidth + 4));
            bn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        }
        layout->addWidget(bn);
        WireCommand(bn, HandlerName(b.name, b.handler));
        return bn;
    }

    // Adds four strips to the top of the window, from top to bottom: the tab row, the pages of
    // buttons, the hidden old row and the read-only banner. They are children of the central
    // widget, so Build has to set that before calling this.
    void BuildFunctionBar(QVBoxLayout *top)
    {
        // Tab row.
        auto *pnCaption = new TPanel(QStringLiteral("pnCaption"), f->centralWidget());
        pnCaption->setFixedHeight(27);
        pnCaption->setAutoFillBackground(true);
        QPalette pal = pnCaption->palette();
        pal.setColor(QPalette::Window, QColor(0xF3, 0xF3, 0xF3));
        pnCaption->setPalette(pal);
        auto *capRow = new QHBoxLayout(pnCaption);
        capRow->setContentsMargins(4, 0, 4, 0);
        capRow->setSpacing(2);

        auto *bnSaveMini = new TSpeedButton(QStringLiteral("bnSaveMini"), QString(),
                                            QStringLiteral("Speichert die aktuelle Adressdatei <Strg+S>"), pnCaption);
        bnSaveMini->setIcon(StandardIcon(QStyle::SP_DialogSaveButton));
        bnSaveMini->setIconSize(QSize(16, 16));
        WireCommand(bnSaveMini, QStringLiteral("bnSaveClick"));
        auto *bnCloseMini = new TSpeedButton(QStringLiteral("bnCloseMini"), QString(),
                                             QStringLiteral("Adressdatei schließen"), pnCaption);
        bnCloseMini->setIcon(StandardIcon(QStyle::SP_DialogCloseButton));
        bnCloseMini->setIconSize(QSize(16, 16));
        WireCommand(bnCloseMini, QStringLiteral("mnu_closeClick"));
        capRow->addWidget(bnSaveMini);
        capRow->addWidget(bnCloseMini);
        auto *Bevel1 = Make<QFrame>(QStringLiteral("Bevel1"), pnCaption);
        Bevel1->setFrameShape(QFrame::VLine);
        Bevel1->setFrameShadow(QFrame::Sunken);
        capRow->addWidget(Bevel1);
        capRow->addSpacing(6);

        static const char *tabs[][2] = {
            {"sbStart", "&Start"}, {"sbFile", "&Datei"}, {"sbTools", "&Tools"}, {"sbAnsicht", "&Ansicht"},
            {"sbExtras", "E&xtras"}, {"sbHilfe", "&Hilfe"}, {"sbAuswertung", "Aus&wertung"},
        };
        for (const auto &t : tabs) {
            auto *tab = new TTabPanel(QString::fromUtf8(t[0]), QString::fromUtf8(t[1]), pnCaption);
            Tfrm_Main *form = f;
            // The click is guarded, so an exception from sbFileClick is reported and does not
            // travel into Qt's signal code, which is not made for it. The inner lambda may capture
            // by reference because GuardedCall runs it at once. The outer one captures form and
            // tab by value, as it outlives this loop.
            QObject::connect(tab, &TTabPanel::Clicked, form, [form, tab] { GuardedCall(tab, [&] { form->sbFileClick(tab); }); });
            QObject::connect(tab, &TTabPanel::MouseEnter, form, [form, tab] { form->sbOpenMouseEnter(tab); });
            QObject::connect(tab, &TTabPanel::MouseLeave, form, [form, tab] { form->sbOpenMouseLeave(tab); });
            capRow->addWidget(tab);
        }
        capRow->addStretch(1);
        auto *bnStopProgram = new TSpeedButton(QStringLiteral("bnStopProgram"), QStringLiteral("Programm beenden"),
                                               QStringLiteral("Programm beenden"), pnCaption);
        bnStopProgram->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        bnStopProgram->setIcon(StandardIcon(QStyle::SP_TitleBarCloseButton));
        bnStopProgram->setIconSize(QSize(14, 14));
        WireCommand(bnStopProgram, QStringLiteral("MNU_BeendenClick"));
        capRow->addWidget(bnStopProgram);
        top->addWidget(pnCaption);

        // Pages.
        auto *pnFunc1 = new TPanel(QStringLiteral("pnFunc1"), f->centralWidget());
        // TFunctionBarScroller later reads this height as the normal one and adds that of the
        // scroll bar while it is shown.
        pnFunc1->setFixedHeight(102);
        pnFunc1->setFrameShape(QFrame::StyledPanel);
        pnFunc1->setAutoFillBackground(true);
        QPalette fpal = pnFunc1->palette();
        fpal.setColor(QPalette::Window, QColor(0xFB, 0xFB, 0xFB));
        pnFunc1->setPalette(fpal);
        auto *funcLayout = new QVBoxLayout(pnFunc1);
        funcLayout->setContentsMargins(0, 0, 0, 0);
        // A page wider than the window is cut at the right instead of widening the window.
        pnFunc1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        auto *pagesArea = new QScrollArea(pnFunc1);
        pagesArea->setFrameShape(QFrame::NoFrame);
        // Lets the scroll area size the stack to its viewport, but not below the minimum width set
        // by FitPage. The difference is what the horizontal scroll bar covers.
        pagesArea->setWidgetResizable(true);
        pagesArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pagesArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        pagesArea->viewport()->setAutoFillBackground(false);
        auto *nbPages = Make<QStackedWidget>(QStringLiteral("nbPages"), pagesArea);
        // A stack asks for room for its widest page. Ignored switches this hint off for the width,
        // so the minimum width that FitPage sets for the page shown is what counts.
        nbPages->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        pagesArea->setWidget(nbPages);
        funcLayout->addWidget(pagesArea);

        for (const PageSpec &page : FunctionBarSpec()) {
            auto *pg = Make<QWidget>(QString::fromUtf8(page.name), nbPages);
            pg->setProperty("PageName", QString::fromUtf8(page.name));
            auto *row = new QHBoxLayout(pg);
            // Narrow gaps around the groups' separators: every page fits a window 1024 pixels wide.
            row->setContentsMargins(2, 2, 2, 2);
            row->setSpacing(1);
            // Where the groups go: the page itself, or for "Start" the panel put in between below.
            // The loop over the groups uses these two and need not know the difference.
            QWidget *groupParent = pg;
            QHBoxLayout *groupRow = row;
            if (QString::fromUtf8(page.name) == QLatin1String("Start")) {
                // The start page's groups sit on one background panel.
                auto *pnStartBack = new TPanel(QStringLiteral("pnStartBack"), pg);
                groupRow = new QHBoxLayout(pnStartBack);
                groupRow->setContentsMargins(0, 0, 0, 0);
                groupRow->setSpacing(1);
                row->addWidget(pnStartBack);
                groupParent = pnStartBack;
            }
            // Each group is a column: a row of buttons above, the caption strip below. After it
            // comes a separator, also after the last group of a page.
            for (const GroupSpec &g : page.groups) {
                auto *panel = new TPanel(QString::fromUtf8(g.panel), groupParent);
                panel->setFrameShape(QFrame::NoFrame);
                auto *col = new QVBoxLayout(panel);
                col->setContentsMargins(1, 2, 1, 0);
                col->setSpacing(0);
                auto *buttons = new QHBoxLayout;
                buttons->setSpacing(0);
                col->addLayout(buttons);
                for (const ButtonSpec &b : g.buttons)
                    AddButton(b, panel, buttons);
                // These two groups hold controls that ButtonSpec cannot describe. They go into the
                // same row as the buttons and so stand to the right of them.
                if (QString::fromUtf8(g.panel) == QLatin1String("pnAuswertungPLZ")) {
                    auto *inner = new QVBoxLayout;
                    auto *lb = Make<QLabel>(QStringLiteral("Label2"), panel);
                    lb->setText(QStringLiteral("Land für PLZ:"));
                    auto *cb = Make<QComboBox>(QStringLiteral("cbLaender"), panel);
                    cb->setMinimumWidth(120);
                    inner->addWidget(lb);
                    inner->addWidget(cb);
                    inner->addStretch(1);
                    buttons->addLayout(inner);
                } else if (QString::fromUtf8(g.panel) == QLatin1String("pnAuswertungTime")) {
                    auto *grid = new QVBoxLayout;
                    auto *r1 = new QHBoxLayout;
                    auto *lbVon = Make<QLabel>(QStringLiteral("lbVonJahr"), panel);
                    lbVon->setText(QStringLiteral("Von Jahr:"));
                    auto *cbVon = Make<QComboBox>(QStringLiteral("cbVonJahr"), panel);
                    auto *lbBis = Make<QLabel>(QStringLiteral("lbBisJahr"), panel);
                    lbBis->setText(QStringLiteral("Bis Jahr:"));
                    auto *cbBis = Make<QComboBox>(QStringLiteral("cbBisJahr"), panel);
                    r1->addWidget(lbVon);
                    r1->addWidget(cbVon);
                    r1->addWidget(lbBis);
                    r1->addWidget(cbBis);
                    auto *r2 = new QHBoxLayout;
                    auto *c1 = Make<QCheckBox>(QStringLiteral("cbOnlyGrowings"), panel);
                    c1->setText(QStringLiteral("Nur Zuwächse"));
                    auto *c2 = Make<QCheckBox>(QStringLiteral("cbOnlyMonth"), panel);
                    c2->setText(QStringLiteral("In Monaten"));
                    r2->addWidget(c1);
                    r2->addWidget(c2);
                    grid->addLayout(r1);
                    grid->addLayout(r2);
                    grid->addStretch(1);
                    buttons->addLayout(grid);
                }
                auto *strip = new QLabel(panel);
                strip->setObjectName(QString::fromUtf8(g.panel) + QStringLiteral("Caption"));
                // The table writes "Kategorien && Listen" as one would for a menu. A label without
                // a buddy shows '&' as it is, so the pair is reduced to one.
                strip->setText(QString::fromUtf8(g.caption).replace(QStringLiteral("&&"), QStringLiteral("&")));
                strip->setTextFormat(Qt::PlainText);
                strip->setAlignment(Qt::AlignCenter);
                strip->setStyleSheet(QStringLiteral("color: #5a5a5a; font-size: 8pt; border-top: 1px solid #d8d8d8;"));
                strip->setFixedHeight(16);
                // A group can have a caption wider than its buttons, such as "2 - Auswertung nach
                // Länder und Postzahlen" over one button and a list. The strip's minimum width
                // widens the panel with it; the 8 pixels leave a little room at the sides.
                strip->setMinimumWidth(strip->fontMetrics().horizontalAdvance(strip->text()) + 8);
                col->addWidget(strip);
                groupRow->addWidget(panel);
                auto *sep = new QFrame(groupParent);
                sep->setObjectName(QString::fromUtf8(g.panel) + QStringLiteral("Sep"));
                sep->setFrameShape(QFrame::VLine);
                sep->setFrameShadow(QFrame::Sunken);
                groupRow->addWidget(sep);
                // Owned by the panel through its constructor, so the pointer need not be kept.
                new TGroupSeparatorFollower(panel, sep);
            }
            row->addStretch(1);
            // The first page added becomes the current one, so the stack starts on "Datei" until
            // other code chooses a page.
            nbPages->addWidget(pg);
        }
        // Comes after the loop because it puts its filters on the pages it finds and measures the
        // current one. pnFunc1 owns it.
        new TFunctionBarScroller(pnFunc1, pagesArea, nbPages);
        top->addWidget(pnFunc1);

        // The hidden old row of small buttons, its separators and the model buttons.
        auto *pnFuncOld = new TPanel(QStringLiteral("pnFuncOld"), f->centralWidget());
        pnFuncOld->setVisible(false);
        // The row has no layout: its buttons stand where the symbol bar's order puts them.
        for (const OldButtonSpec &b : OldRowSpec()) {
            // The buttons carry their command from the start, so a button that is shown later
            // works at once. Each is hidden explicitly: showing the panel alone does not bring it
            // up.
            auto *bn = new TSpeedButton(QString::fromUtf8(b.name), QString(), QString::fromUtf8(b.hint), pnFuncOld);
            bn->setVisible(false);
            WireCommand(bn, QString::fromUtf8(b.handler));
        }
        for (int i = 1; i <= 5; ++i) {
            auto *bev = Make<QFrame>(QStringLiteral("Bev%1").arg(i), pnFuncOld);
            bev->setFrameShape(QFrame::VLine);
            bev->setFixedWidth(2);
            bev->setVisible(false);
        }
        // Fixed at 66 by 44 and 32 by 32 pixels, and without a command. Unlike the buttons above
        // they are not hidden one by one, so just the hidden panel keeps them from view.
        auto *sbBig = new TSpeedButton(QStringLiteral("sbBig"), QString(), QString(), pnFuncOld);
        sbBig->setFixedSize(66, 44);
        auto *sbSmall = new TSpeedButton(QStringLiteral("sbSmall"), QString(), QString(), pnFuncOld);
        sbSmall->setFixedSize(32, 32);
        for (const char *n : {"bnOOBmp", "bnSOBMP", "bnPap", "bnScribola", "bnWordBMP"})
            new TSpeedButton(QString::fromUtf8(n), QString(), QString(), pnFuncOld);
        top->addWidget(pnFuncOld);

        // Read-only banner.
        auto *pnReadOnlyInfo = new TPanel(QStringLiteral("pnReadOnlyInfo"), f->centralWidget());
        // On a narrow window the notice takes a second line rather than being cut.
        pnReadOnlyInfo->setMinimumHeight(29);
        pnReadOnlyInfo->setAutoFillBackground(true);
        QPalette rpal = pnReadOnlyInfo->palette();
        // The number in the note is 0xB0E6FD, with red in the lowest byte: 0xFD red, 0xE6 green,
        // 0xB0 blue. QColor takes red first, so the bytes appear here in reverse.
        rpal.setColor(QPalette::Window, QColor(0xFD, 0xE6, 0xB0)); // colour 11593469
        pnReadOnlyInfo->setPalette(rpal);
        auto *roRow = new QHBoxLayout(pnReadOnlyInfo);
        roRow->setContentsMargins(4, 2, 4, 2);
        auto *roText = Make<QLabel>(QStringLiteral("lbReadOnlyInfo"), pnReadOnlyInfo);
        roText->setText(QStringLiteral("           Diese Datei befindet sich im \"NUR-Lesemodus\". Alle Bearbeitungen an "
                                       "dieser Datei können nicht unter diesem Dateinamen gespeichert werden."));
        roText->setWordWrap(true);
        roText->setMinimumWidth(200);
        roRow->addWidget(roText, 1);
        auto *Button1 = Make<QPushButton>(QStringLiteral("Button1"), pnReadOnlyInfo);
        Button1->setText(QStringLiteral("Hilfe"));
        WireCommand(Button1, QStringLiteral("Button1Click"));
        auto *bnMoreOptions = Make<QPushButton>(QStringLiteral("bnMoreOptions"), pnReadOnlyInfo);
        bnMoreOptions->setText(QStringLiteral("Weitere Optionen"));
        roRow->addWidget(Button1);
        roRow->addWidget(bnMoreOptions);
        // Hidden from the start; a hidden widget takes no height in the column, so the name list
        // gets the room.
        pnReadOnlyInfo->setVisible(false);
        top->addWidget(pnReadOnlyInfo);
    }

    // The row above the name list. Widgets stand in the order in which they are added, so a new
    // one has to be inserted at its place in this function. The parent is the address view, so the
    // row disappears with it when the statistics page is shown.
    void BuildSearchRow(QWidget *parent, QVBoxLayout *layout)
    {
        auto *pnFunc = new TPanel(QStringLiteral("pnFunc"), parent);
        pnFunc->setFixedHeight(32);
        auto *row = new QHBoxLayout(pnFunc);
        row->setContentsMargins(4, 2, 4, 2);
        row->setSpacing(3);
        auto *lblFind = Make<QLabel>(QStringLiteral("lblFind"), pnFunc);
        lblFind->setText(QStringLiteral("  S&uche in:"));
        row->addWidget(lblFind);

        // Makes a small button, adds it at the end of the row and wires it; the button is returned
        // for the few that need more settings. The capture by reference is enough because the
        // lambda is used within this function and not stored.
        auto addSmall = [&](const char *name, const char *caption, const char *hint, const char *handler,
                            QStyle::StandardPixmap icon) {
            auto *bn = new TSpeedButton(QString::fromUtf8(name), QString::fromUtf8(caption), QString::fromUtf8(hint), pnFunc);
            if (icon != kNoIcon) {
                bn->setIcon(StandardIcon(icon));
                bn->setIconSize(QSize(16, 16));
                bn->setToolButtonStyle(*caption ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
            }
            row->addWidget(bn);
            WireCommand(bn, HandlerName(name, handler));
            return bn;
        };
        addSmall("sbAll", "Alle", "", nullptr, kNoIcon);
        addSmall("sbAdrPrev", "", "Zurück zur letzten Adresse |", nullptr, QStyle::SP_ArrowBack);
        addSmall("bnFilterKat", "", "Eine bestimmte Auswahl an Kategorien zeigen|", nullptr, QStyle::SP_DirIcon);
        addSmall("bnFilter", "Filtern", " Auswahl anzeigen |", nullptr, kNoIcon);
        auto *swap = addSmall("bnSwapSelect", "", "Markierte oder alle Adressen anzeigen", nullptr, QStyle::SP_DialogApplyButton);
        // Stays pressed after a click, so the button itself can show which of the two views is on.
        // The checked state changes before the clicked signal goes out, so the command already
        // sees the new state in Sender.
        swap->setCheckable(true);
        auto *fd = addSmall("bnFilterDummy", "", "Weitere Filtermöglichkeiten...", nullptr, QStyle::SP_ArrowDown);
        fd->setIconSize(QSize(10, 10));
        addSmall("bnFindWord", "W", "", nullptr, kNoIcon);

        auto *cboAnsicht = Make<QComboBox>(QStringLiteral("cboAnsicht"), pnFunc);
        cboAnsicht->setMinimumWidth(160);
        row->addWidget(cboAnsicht);
        auto *pnSuchen = new TPanel(QStringLiteral("pnSuchen"), pnFunc);
        auto *sRow = new QHBoxLayout(pnSuchen);
        sRow->setContentsMargins(0, 0, 0, 0);
        auto *txtSuchen = Make<QLineEdit>(QStringLiteral("txtSuchen"), pnSuchen);
        txtSuchen->setMinimumWidth(180);
        sRow->addWidget(txtSuchen);
        // Needs txtSuchen, so it cannot stand where the label is made. With the buddy set, the
        // "&u" in the caption becomes a mnemonic that moves the focus into the search field.
        lblFind->setBuddy(txtSuchen);
        row->addWidget(pnSuchen, 1);
        addSmall("bnShowAllRecords", "*", "", nullptr, kNoIcon);
        auto *cbFields = Make<QComboBox>(QStringLiteral("cbFields"), pnFunc);
        cbFields->setMinimumWidth(140);
        row->addWidget(cbFields);
        layout->addWidget(pnFunc);
    }

    // The left side of the splitter: the list itself, then the filter notice and the file tabs,
    // both hidden at first. While hidden they take no height, and the list fills the column.
    void BuildNameList(QSplitter *split)
    {
        auto *pnL = new TPanel(QStringLiteral("pnL"), split);
        auto *col = new QVBoxLayout(pnL);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        // The name list is a view over the shown list; until its model is installed it shows
        // only its header.
        auto *sgNames = Make<QTableView>(QStringLiteral("sgNames"), pnL);
        // Child of the view, because setModel does not take ownership. Installing another model
        // does not delete this one either; unless code removes it, it stays until the view goes,
        // and can be found by its name.
        auto *model = new QStandardItemModel(0, 0, sgNames);
        model->setObjectName(QStringLiteral("sgNamesModel"));
        sgNames->setModel(model);
        sgNames->setSelectionBehavior(QAbstractItemView::SelectRows);
        sgNames->setSelectionMode(QAbstractItemView::SingleSelection);
        sgNames->verticalHeader()->setVisible(false);
        sgNames->verticalHeader()->setDefaultSectionSize(20);
        sgNames->horizontalHeader()->setHighlightSections(false);
        sgNames->setAlternatingRowColors(true);
        // Makes the view emit customContextMenuRequested, which leaves the choice of the pop-up
        // menu to code connected to it.
        sgNames->setContextMenuPolicy(Qt::CustomContextMenu);
        col->addWidget(sgNames, 1);

        auto *pnAuswahlInfo = new TPanel(QStringLiteral("pnAuswahlInfo"), pnL);
        auto *aRow = new QHBoxLayout(pnAuswahlInfo);
        auto *mAuswahl = Make<QPlainTextEdit>(QStringLiteral("mAuswahl"), pnAuswahlInfo);
        mAuswahl->setReadOnly(true);
        mAuswahl->setFixedHeight(44);
        auto *bnRemoveFilter = Make<QPushButton>(QStringLiteral("bnRemoveFilter"), pnAuswahlInfo);
        bnRemoveFilter->setText(QStringLiteral("Filter aufheben"));
        bnRemoveFilter->setToolTip(QStringLiteral("Aufheben per Klick oder ESC oder"));
        WireCommand(bnRemoveFilter, QStringLiteral("bnRemoveFilterClick"));
        aRow->addWidget(mAuswahl, 1);
        aRow->addWidget(bnRemoveFilter);
        pnAuswahlInfo->setVisible(false);
        col->addWidget(pnAuswahlInfo);

        auto *pnFiles = new TPanel(QStringLiteral("pnFiles"), pnL);
        auto *fRow = new QHBoxLayout(pnFiles);
        fRow->setContentsMargins(0, 0, 0, 0);
        auto *pcFiles = Make<QTabBar>(QStringLiteral("pcFiles"), pnFiles);
        fRow->addWidget(pcFiles);
        pnFiles->setVisible(false);
        col->addWidget(pnFiles);
        // Comes before BuildDetailPanes, so pnL is index 0 of the splitter; Build relies on this
        // when it gives out the stretch factors.
        split->addWidget(pnL);
    }

    // Makes the row of buttons at the top of a detail page. Unlike AddButton it sets 16-pixel
    // pictures beside the caption, and it does not break captions or look at the field small. The
    // caller has to put the returned widget into a layout.
    QWidget *DetailButtonRow(QWidget *parent, const std::vector<ButtonSpec> &buttons, bool rightAlignedLast = false)
    {
        auto *bar = new QWidget(parent);
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(2, 2, 2, 2);
        row->setSpacing(2);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const ButtonSpec &b = buttons[i];
            // Puts the stretch before the last button, which pushes that one to the right edge. On
            // the picture page there are ten buttons: at i = 9 the stretch goes in ahead of
            // bnPicMenu.
            if (rightAlignedLast && i + 1 == buttons.size())
                row->addStretch(1);
            auto *bn = new TSpeedButton(QString::fromUtf8(b.name), QString::fromUtf8(b.caption),
                                        QString::fromUtf8(b.hint), bar);
            bn->setIcon(FunctionButtonIcon(b.name, b.icon));
            bn->setIconSize(QSize(16, 16));
            bn->setToolButtonStyle(*b.caption ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
            row->addWidget(bn);
            WireCommand(bn, HandlerName(b.name, b.handler));
        }
        if (!rightAlignedLast)
            row->addStretch(1);
        return bar;
    }

    // The right side of the splitter: the tab bar TabSet1 above the stack TabN1 with its four
    // pages. The two are joined by position alone, so the pages must be added in the order of the
    // tabs. No tab is added here; the captions are kept with the pages in the property "PageName".
    void BuildDetailPanes(QSplitter *split)
    {
        using S = QStyle;
        auto *pnR = new TPanel(QStringLiteral("pnR"), split);
        auto *col = new QVBoxLayout(pnR);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto *TabSet1 = Make<TTabSet>(QStringLiteral("TabSet1"), pnR);
        // Without expanding, scroll buttons and elision, the tabs keep the size that TTabSet asks
        // for.
        TabSet1->setExpanding(false);
        TabSet1->setUsesScrollButtons(false);
        TabSet1->setElideMode(Qt::ElideNone);
        QFont tabFont = TabSet1->font();
        tabFont.setPointSizeF(8);
        TabSet1->setFont(tabFont);
        TabSet1->setDrawBase(false);
        col->addWidget(TabSet1);
        auto *TabN1 = Make<QStackedWidget>(QStringLiteral("TabN1"), pnR);
        col->addWidget(TabN1, 1);

        // "&1 Adresse"
        auto *pg1 = Make<QWidget>(QStringLiteral("pgAdresse"), TabN1);
        pg1->setProperty("PageName", QStringLiteral("&1 Adresse"));
        auto *c1 = new QVBoxLayout(pg1);
        c1->setContentsMargins(0, 0, 0, 0);
        auto *adrSplit = Make<QSplitter>(QStringLiteral("AdrSplitter"), pg1);
        adrSplit->setOrientation(Qt::Vertical);
        auto *sgAdress = Make<QTableWidget>(QStringLiteral("sgAdress"), adrSplit);
        // The columns have to exist before setColumnWidth can act on one; column 0 then gets its
        // 95 pixels.
        sgAdress->setColumnCount(2);
        sgAdress->horizontalHeader()->setVisible(false);
        sgAdress->verticalHeader()->setVisible(false);
        sgAdress->verticalHeader()->setDefaultSectionSize(20);
        sgAdress->setColumnWidth(0, 95);
        sgAdress->setEditTriggers(QAbstractItemView::NoEditTriggers);
        sgAdress->setSelectionBehavior(QAbstractItemView::SelectRows);
        sgAdress->setContextMenuPolicy(Qt::CustomContextMenu);
        sgAdress->setShowGrid(false);
        auto *pnMemo = new TPanel(QStringLiteral("pnMemo"), adrSplit);
        auto *mRow = new QHBoxLayout(pnMemo);
        mRow->setContentsMargins(0, 0, 0, 0);
        mRow->setSpacing(0);
        auto *memo1 = Make<QPlainTextEdit>(QStringLiteral("memo1"), pnMemo);
        memo1->setReadOnly(true);
        auto *sgDummy = Make<QTableWidget>(QStringLiteral("sgDummy"), pnMemo);
        sgDummy->setFixedWidth(17);
        sgDummy->setFrameShape(QFrame::NoFrame);
        sgDummy->setColumnCount(1);
        sgDummy->horizontalHeader()->setVisible(false);
        sgDummy->verticalHeader()->setVisible(false);
        mRow->addWidget(memo1, 1);
        mRow->addWidget(sgDummy);
        adrSplit->addWidget(sgAdress);
        adrSplit->addWidget(pnMemo);
        adrSplit->setStretchFactor(0, 3);
        adrSplit->setStretchFactor(1, 1);
        c1->addWidget(adrSplit);
        auto *ScrollBar1 = Make<QScrollBar>(QStringLiteral("ScrollBar1"), pg1);
        ScrollBar1->setVisible(false);
        ScrollBar1->setFixedWidth(17);
        TabN1->addWidget(pg1);

        // "&2 Dokumente"
        auto *pg2 = Make<QWidget>(QStringLiteral("pgDokumente"), TabN1);
        pg2->setProperty("PageName", QStringLiteral("&2 Dokumente"));
        auto *c2 = new QVBoxLayout(pg2);
        c2->setContentsMargins(0, 0, 0, 0);
        // bnAddDoc names a handler ending in MouseUp, but it is wired like the rest and runs on a
        // click. The other four take their name plus "Click", for example bnDelDocClick.
        c2->addWidget(DetailButtonRow(pg2, {
            {"bnAddDoc", "", "Dokumentverknüpfung hinzufügen", "bnAddDocMouseUp", S::SP_FileDialogNewFolder},
            {"bnEditDoc", "", "Name der Dokumentverknüpfung bearbeiten", nullptr, S::SP_FileDialogContentsView},
            {"bnDelDoc", "", "Dokumentverknüpfung entfernen", nullptr, S::SP_TrashIcon},
            {"bnOpenDoc", "Öffnen", "", nullptr, S::SP_DialogOpenButton},
            {"bnOpenFolder", "Ordner öffnen", "", nullptr, S::SP_DirOpenIcon},
        }));
        // The grid and the content panel below it; the program start hides the content panel.
        auto *docSplitter = Make<QSplitter>(QStringLiteral("docArea"), pg2);
        docSplitter->setOrientation(Qt::Vertical);
        auto *sgFiles = Make<QTableWidget>(QStringLiteral("sgFiles"), docSplitter);
        sgFiles->setColumnCount(2);
        sgFiles->setHorizontalHeaderLabels({QStringLiteral("Dateiname"), QStringLiteral("Datum")});
        sgFiles->verticalHeader()->setVisible(false);
        sgFiles->verticalHeader()->setDefaultSectionSize(20);
        sgFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
        sgFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
        sgFiles->setContextMenuPolicy(Qt::CustomContextMenu);
        auto *pnContent = new TPanel(QStringLiteral("pnContent"), docSplitter);
        auto *pcCol = new QVBoxLayout(pnContent);
        pcCol->setContentsMargins(0, 0, 0, 0);
        auto *cbShowDocContent = Make<QCheckBox>(QStringLiteral("cbShowDocContent"), pnContent);
        cbShowDocContent->setText(QStringLiteral("Inhalte anzeigen"));
        auto *mDocContent = Make<QPlainTextEdit>(QStringLiteral("mDocContent"), pnContent);
        mDocContent->setReadOnly(true);
        pcCol->addWidget(cbShowDocContent);
        pcCol->addWidget(mDocContent, 1);
        docSplitter->addWidget(sgFiles);
        docSplitter->addWidget(pnContent);
        c2->addWidget(docSplitter, 1);
        // The folder of the selected document, or the path of a missing one.
        auto *pnPath = Make<QLabel>(QStringLiteral("pnPath"), pg2);
        pnPath->setToolTip(QStringLiteral("Verzeichnispfad |"));
        pnPath->setFrameShape(QFrame::StyledPanel);
        c2->addWidget(pnPath);
        TabN1->addWidget(pg2);

        // "&3 Bilder"
        auto *pg3 = Make<QWidget>(QStringLiteral("pgBilder"), TabN1);
        pg3->setProperty("PageName", QStringLiteral("&3 Bilder"));
        auto *c3 = new QVBoxLayout(pg3);
        c3->setContentsMargins(0, 0, 0, 0);
        // The handler of bnZoom is written out because it begins with "bnzoom" in lower case;
        // command names are compared exactly, and the default would be "bnZoomClick".
        c3->addWidget(DetailButtonRow(pg3, {
            {"sbAddPic", "", "Bild hinzufügen", "sbAddPicMouseUp", S::SP_FileDialogNewFolder},
            {"sbEditPic", "", "Name der Verknüpfung bearbeiten", nullptr, S::SP_FileDialogContentsView},
            {"sbRemovePic", "", "Angezeigtes Bild entfernen", nullptr, S::SP_TrashIcon},
            {"sbScann", "", "Bild / Text scannen", nullptr, S::SP_ComputerIcon},
            {"bnZoom", "", "Bild in Originalgröße anzeigen", "bnzoomClick", S::SP_TitleBarMaxButton},
            {"bnOpenPicfile", "", "Bilddatei mit zugehörigem Programm öffnen", nullptr, S::SP_DialogOpenButton},
            {"bnOpenFolder2", "", "Öffnet den Ordner des Bildes", nullptr, S::SP_DirOpenIcon},
            {"bnPrintPic", "", "Bild drucken", nullptr, S::SP_FileDialogDetailedView},
            {"bnSelectPic", "", "Sortierung ändern", "mnu_ReihenfolgeClick", S::SP_ArrowDown},
            {"bnPicMenu", "", "", nullptr, S::SP_ArrowDown},
        }, true));
        auto *picSplitter = Make<QSplitter>(QStringLiteral("picSplitter"), pg3);
        picSplitter->setOrientation(Qt::Vertical);
        auto *picList = Make<QListWidget>(QStringLiteral("picList"), picSplitter);
        auto *pbBild = Make<QWidget>(QStringLiteral("pbBild"), picSplitter);
        pbBild->setMinimumHeight(40);
        picSplitter->addWidget(picList);
        picSplitter->addWidget(pbBild);
        picSplitter->setStretchFactor(1, 1);
        c3->addWidget(picSplitter, 1);
        // Folder, size and count of the shown picture; lbPicPath holds its path unseen.
        auto *picStatus = new QHBoxLayout;
        auto *Panel4 = Make<QLabel>(QStringLiteral("Panel4"), pg3);
        Panel4->setToolTip(QStringLiteral("Verzeichnispfad |"));
        auto *lbPicSize = Make<QLabel>(QStringLiteral("lbPicSize"), pg3);
        lbPicSize->setToolTip(QStringLiteral("Dateigröße |"));
        lbPicSize->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *lbPicCount = Make<QLabel>(QStringLiteral("lbPicCount"), pg3);
        lbPicCount->setText(QStringLiteral("(x)."));
        auto *lbPicPath = Make<QLabel>(QStringLiteral("lbPicPath"), pg3);
        lbPicPath->setVisible(false);
        picStatus->addWidget(Panel4, 1);
        picStatus->addWidget(lbPicSize);
        picStatus->addWidget(lbPicCount);
        c3->addLayout(picStatus);
        TabN1->addWidget(pg3);

        // "&4 Tabellen"
        auto *pg4 = Make<QWidget>(QStringLiteral("pgTabellen"), TabN1);
        pg4->setProperty("PageName", QStringLiteral("&4 Tabellen"));
        auto *c4 = new QVBoxLayout(pg4);
        c4->setContentsMargins(0, 0, 0, 0);
        auto *pnTabellenFunc = new TPanel(QStringLiteral("pnTabellenFunc"), pg4);
        auto *tRow = new QHBoxLayout(pnTabellenFunc);
        tRow->setContentsMargins(2, 2, 2, 2);
        auto *bnEditTable = new TSpeedButton(QStringLiteral("bnEditTable"), QStringLiteral("Bearbeiten"), QString(), pnTabellenFunc);
        bnEditTable->setToolButtonStyle(Qt::ToolButtonTextOnly);
        WireCommand(bnEditTable, QStringLiteral("bnEditTableClick"));
        auto *bnExportTable = new TSpeedButton(QStringLiteral("bnExportTable"), QStringLiteral("Exportieren"),
                                               QStringLiteral("Exportiert die Tabelle als csv-Datei"), pnTabellenFunc);
        bnExportTable->setToolButtonStyle(Qt::ToolButtonTextOnly);
        WireCommand(bnExportTable, QStringLiteral("bnExportTableClick"));
        tRow->addWidget(bnEditTable);
        tRow->addWidget(bnExportTable);
        tRow->addStretch(1);
        c4->addWidget(pnTabellenFunc);
        auto *PCTabelle = Make<QTabWidget>(QStringLiteral("PCTabelle"), pg4);
        // Three sheets, Tabelle1 to Tabelle3, with the same text as object name and tab caption.
        // They start empty; the layout without margins lets a widget put into it later fill the
        // sheet.
        for (int i = 1; i <= 3; ++i) {
            auto *sheet = Make<QWidget>(QStringLiteral("Tabelle%1").arg(i), PCTabelle);
            auto *sl = new QVBoxLayout(sheet);
            sl->setContentsMargins(0, 0, 0, 0);
            PCTabelle->addTab(sheet, QStringLiteral("Tabelle%1").arg(i));
        }
        c4->addWidget(PCTabelle, 1);
        TabN1->addWidget(pg4);

        // Takes the tab's index as the page's index. QTabBar reports -1 when its last tab goes,
        // and a bar could have more tabs than there are pages; both are ignored and the page
        // stays.
        QObject::connect(TabSet1, &QTabBar::currentChanged, TabN1, [TabN1](int i) {
            if (i >= 0 && i < TabN1->count())
                TabN1->setCurrentIndex(i);
        });
        // Together with setChildrenCollapsible(false) in Build this is the least width to which
        // the pane can be dragged.
        pnR->setMinimumWidth(200);
        split->addWidget(pnR);
    }

    // Second page of nbTasks, beside the address view. It starts with the notice that asks for a
    // choice; the stretch below that notice keeps it at the top.
    void BuildStatisticsPage(QStackedWidget *nbTasks)
    {
        auto *pg = Make<QWidget>(QStringLiteral("AuswertungView"), nbTasks);
        auto *col = new QVBoxLayout(pg);
        col->setContentsMargins(0, 0, 0, 0);
        auto *bar = new TPanel(QStringLiteral("pnChartBar"), pg);
        bar->setFixedHeight(36);
        auto *row = new QHBoxLayout(bar);
        auto *cbEx = Make<QCheckBox>(QStringLiteral("cbExcludeAnredeValue"), bar);
        cbEx->setText(QStringLiteral("Zählergebnis ( Box 1 und 2 ) ausschließen, bei Werten kleiner oder gleich :"));
        cbEx->setChecked(true);
        auto *se = Make<QSpinBox>(QStringLiteral("seAnredeExcept"), bar);
        // Set before the value, because a spin box clamps setValue to the range in force at that
        // moment.
        se->setRange(1, 10000);
        se->setValue(10);
        auto *bnClose = Make<QPushButton>(QStringLiteral("bnCloseChart"), bar);
        bnClose->setText(QStringLiteral("Chart schließen"));
        // Disabled until other code enables it, as there is no chart to close at the start.
        bnClose->setEnabled(false);
        WireCommand(bnClose, QStringLiteral("bnCloseChartClick"));
        row->addWidget(cbEx);
        row->addWidget(se);
        row->addStretch(1);
        row->addWidget(bnClose);
        col->addWidget(bar);
        auto *back = new TPanel(QStringLiteral("pnAuswertungViewBack"), pg);
        auto *bcol = new QVBoxLayout(back);
        auto *info = new TPanel(QStringLiteral("pnChartInfo"), back);
        auto *irow = new QHBoxLayout(info);
        auto *img = Make<QLabel>(QStringLiteral("imgchart"), info);
        img->setPixmap(f->style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32));
        auto *lb = Make<QLabel>(QStringLiteral("lbInfoChart"), info);
        lb->setText(QStringLiteral("Bitte klicken Sie oben auf einen der Schalter zur Auswahl einer Auswertungs-Ansicht."));
        irow->addWidget(img);
        irow->addWidget(lb, 1);
        bcol->addWidget(info);
        bcol->addStretch(1);
        col->addWidget(back, 1);
        nbTasks->addWidget(pg);
    }

    // Builds the fields of the status bar from a table. A field's number is part of its object
    // name and independent of its place: code has to find Panels9 by name and must not count
    // positions.
    void BuildStatusBar()
    {
        auto *stb = new QStatusBar(f);
        stb->setObjectName(QStringLiteral("stb"));
        stb->setSizeGripEnabled(true);
        stb->setFixedHeight(25);
        f->setStatusBar(stb);
        struct PanelSpec {
            int index;
            // Pixels for a fixed field; a value of 0 or less makes it take the remaining width.
            int width;
            const char *hint;
        };
        // In screen order, which is not the order of the numbers: 6 stands before 5 and 9 before
        // 7. The nine fixed fields take 743 pixels together, and Panels9 with -1 gets what is
        // left.
        static const PanelSpec panels[] = {
            {0, 167, "Anzahl der Datensätze"},
            {1, 75, "Anzahl der markierten Datensätze"},
            {2, 50, "Dateigröße"},
            {3, 20, "Zeigt an, ob Datei geändert wurde (mit *)"},
            {4, 135, "Erfassungsdatum"},
            {6, 25, "Positionen ab Textbeginn"},
            {5, 140, "Datum der letzten Änderung"},
            {9, -1, "Datei-Informationen"},
            {7, 28, "Modus (Desktop=DM oder MM = Mobile)"},
            {8, 103, "Zeit Informationen bei Durchführung von Aktionen an"},
        };
        for (const PanelSpec &p : panels) {
            auto *panel = new QLabel(stb);
            panel->setObjectName(QStringLiteral("Panels%1").arg(p.index));
            panel->setToolTip(QString::fromUtf8(p.hint));
            panel->setFrameShape(QFrame::StyledPanel);
            panel->setFrameShadow(QFrame::Sunken);
            panel->setContentsMargins(3, 0, 3, 0);
            if (p.width > 0) {
                panel->setFixedWidth(p.width);
                stb->addWidget(panel);
            } else {
                stb->addWidget(panel, 1);
            }
            if (p.index == 1)
                panel->setText(QStringLiteral("0 ma"));
            // Image1 lies inside the field and starts hidden. The field's width is fixed at 25
            // pixels, so its neighbours do not move when the picture is shown.
            if (p.index == 6) {
                auto *lay = new QHBoxLayout(panel);
                lay->setContentsMargins(2, 1, 2, 1);
                auto *Image1 = Make<QLabel>(QStringLiteral("Image1"), panel);
                Image1->setPixmap(f->style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(16, 16));
                Image1->setToolTip(QStringLiteral("Verbunden im Netzwerk"));
                Image1->setVisible(false);
                lay->addWidget(Image1);
            }
            // The stretch before lbClipInfo puts the warning at the right end of the wide field,
            // away from text that starts at the left.
            if (p.index == 9) {
                auto *lay = new QHBoxLayout(panel);
                lay->setContentsMargins(2, 0, 2, 0);
                lay->addStretch(1);
                auto *lbClipInfo = Make<QLabel>(QStringLiteral("lbClipInfo"), panel);
                lbClipInfo->setText(QStringLiteral("Möglicherweise ist der Zugiff auf die Zwischenablage behindert."));
                lbClipInfo->setVisible(false);
                lay->addWidget(lbClipInfo);
            }
        }
        auto *pnSuccessInfo = new TPanel(QStringLiteral("pnSuccessInfo"), stb);
        auto *srow = new QHBoxLayout(pnSuccessInfo);
        srow->setContentsMargins(2, 0, 2, 0);
        auto *lbDBUsers = Make<QLabel>(QStringLiteral("lbDBUsers"), pnSuccessInfo);
        lbDBUsers->setToolTip(QStringLiteral("Anzahl der Anwender, die gerade die Datei bearbeiten"));
        // Makes one round lamp: 12 pixels square with a corner radius of 6, half of that, gives a
        // circle. The start colour is grey. It is fixed by the style sheet, so showing the green
        // or red named in the hints means replacing that sheet.
        auto makeLamp = [&](const char *name, const char *hint) {
            auto *lamp = Make<QFrame>(QString::fromUtf8(name), pnSuccessInfo);
            lamp->setFixedSize(12, 12);
            lamp->setToolTip(QString::fromUtf8(hint));
            lamp->setStyleSheet(QStringLiteral("background: #c0c0c0; border: 1px solid #808080; border-radius: 6px;"));
            return lamp;
        };
        srow->addWidget(lbDBUsers);
        srow->addWidget(makeLamp("shNetSend", "Ausgehende Nachricht (Grün = OK)"));
        srow->addWidget(makeLamp("shNetGet", "Eingehende Nachrichten (Grün = OK, Rot = drohender Datenverlust)"));
        // A permanent widget sits at the right and is not covered by temporary messages, as the
        // normal fields are.
        stb->addPermanentWidget(pnSuccessInfo);
        pnSuccessInfo->setVisible(false);
    }

    // Makes objects that are not seen: timers, an event object and hidden widgets. The form or the
    // central widget owns them, and other code finds them by name.
    void BuildNonVisual()
    {
        struct TimerSpec {
            const char *name;
            int interval;
        };
        // Milliseconds. The timers are named and given their interval but not started here;
        // StartTimer runs once the program start enables it.
        static const TimerSpec timers[] = {
            {"StartTimer", 200}, {"TimerCommunicate", 1000}, {"NavTimer", 50}, {"StartOnOtherOS", 1000}, {"timAuto", 200},
        };
        for (const TimerSpec &t : timers) {
            auto *timer = new QTimer(f);
            timer->setObjectName(QString::fromUtf8(t.name));
            timer->setInterval(t.interval);
        }
        auto *events = new QObject(f);
        events->setObjectName(QStringLiteral("ApplicationEvents1"));
        // The file dialogs are made when first used (file_menu.cpp): each holds a whole widget
        // tree with its pictures, which a window that never opens one need not carry.
        // Hidden edit that keeps the application's current hint text.
        auto *edHint = Make<QLineEdit>(QStringLiteral("edHint"), f->centralWidget());
        edHint->setVisible(false);
        auto *edHoch = Make<QLineEdit>(QStringLiteral("edHoch"), f->centralWidget());
        edHoch->setVisible(false);
        auto *imgQLMOLD = Make<QLabel>(QStringLiteral("imgQLMOLD"), f->centralWidget());
        imgQLMOLD->setVisible(false);
    }

    // Puts the window together. The central widget comes first because the function bar and the
    // hidden edits are made as its children. The menus come next, then the strips and the task
    // area, which stand from top to bottom in the order in which they are added to the column.
    void Build()
    {
        auto *central = new QWidget(f);
        central->setObjectName(QStringLiteral("pnBackGround"));
        f->setCentralWidget(central);
        auto *top = new QVBoxLayout(central);
        top->setContentsMargins(0, 0, 0, 0);
        top->setSpacing(0);
        BuildMenus();
        BuildFunctionBar(top);

        // Two pages: AdressenView at index 0, shown first, and AuswertungView at index 1 from
        // BuildStatisticsPage.
        auto *nbTasks = Make<QStackedWidget>(QStringLiteral("nbTasks"), central);
        auto *adrView = Make<QWidget>(QStringLiteral("AdressenView"), nbTasks);
        auto *avCol = new QVBoxLayout(adrView);
        avCol->setContentsMargins(0, 0, 0, 0);
        avCol->setSpacing(0);
        BuildSearchRow(adrView, avCol);
        auto *split = Make<QSplitter>(QStringLiteral("AdvSplitter1"), adrView);
        split->setHandleWidth(10);
        // Without this a pane dragged far enough would snap to width zero and seem lost.
        split->setChildrenCollapsible(false);
        BuildNameList(split);
        BuildDetailPanes(split);
        // The factors go by index and have no effect on a place that is still empty, so both panes
        // must be there. With 1 and 0, a wider window widens the name list and the detail pane
        // keeps its width.
        split->setStretchFactor(0, 1);
        split->setStretchFactor(1, 0);
        avCol->addWidget(split, 1);
        nbTasks->addWidget(adrView);
        BuildStatisticsPage(nbTasks);
        // The one entry of the column with a stretch factor, so the task area takes the height
        // that the strips above leave.
        top->addWidget(nbTasks, 1);
        BuildStatusBar();
        BuildNonVisual();

        // Passed on to children as far as they have not set a font of their own. TabSet1 and the
        // function bar's buttons were given 8 points before and keep that size.
        f->setFont(QFont(QStringLiteral("Arial"), 9));
    }
};

// The builder is a temporary that ends with this statement; the widgets stay with their Qt
// parents. A second call would create another timer of each name beside the first, so this is for
// one call per form.
void Tfrm_Main::BuildLayout()
{
    TMainLayoutBuilder(this).Build();
}

#pragma once
// The program-wide options: one TOptions value and one table of settings keys (section, key, type,
// start default and the value that holds it during the run). The program initialisation reads every
// row of the table at start; the options dialog writes the keys it edits back from the same table.
// Every user of an option reads Options(), never the settings file.
//
// Section names are used exactly as written: "Optionen" and "Options" are two sections. Key names
// match without regard to letter case ("Loadfile" and "LoadFile" are one key).
//
// A few rows hold no option but state of another unit that is stored with the options (the data
// folder and the colour mode of the foundation, the server address, the last file); the table
// refers to them there.
#include <QString>

#include <functional>
#include <variant>
#include <vector>

class TIniFile;

// ---------------------------------------------------------------- the option values
// Every option of the program, with its start default (the value before any settings are read).
// One value, Options(), holds them for the run; the key table below reads, writes and resets it.
struct TOptions {
    bool OptUseClipboardReguests = true; // kept only; nothing depends on it
    bool OptUseTCPIPRequests = false;    // kept only
    QString OptLastSearchField = QStringLiteral("Alle Felder"); // the search field chosen at the end of the last run
    bool OptHideStartDlg = false;        // fetch the start file from the server without a window
    bool OptShowNetMenu = true;          // the button "open in network mode" is shown
    bool OptUsePolling = false;          // notifications by polling (start state of the open dialog)
    QString OptGridSettingsE;            // stored layout of the name list (section "QLMAP7")
    int OptAdressSelColor = 15780518;    // colour of the selected name-list row (0x00BBGGRR)
    bool OptUseWhiteTextColor = false;
    bool OptBigSymbolBar = true;
    bool OptAdvancedEdit = false;
    QString OptEditorExename;            // program of the first word processor
    bool OptUsePhoneExtern = false;
    QString OptPhoneprog;
    QString OptPhoneprogTitle;
    bool OptUsePhoneParameter = true;
    bool OptUsePhoneCopyToClipboard = true;
    bool OptUsePhoneInsertFromClipboard = false;
    bool OptUsePhoneExternSendReturn = false;
    QString OptInvoiceProgramPath;       // the invoicing program ("Optionen"/"Tallybrook")
    QString OptSpreadsheetExename;
    int OptSplitterW = 0;                // width of the detail panes; 0: the window's own width
    bool OptMailWithNames = false;
    bool OptMailLowercase = false;
    bool OptClipCopyInfo = true;
    QString OptTextverarbeitung = QStringLiteral("8.0 / Office 97"); // name of the first word processor
    bool OptMinimizeAfterInsert = true;
    bool OptCommaToParagraph = false;    // kept only
    QString OptFixedServername;
    int OptMaxWaitTime = 1;              // kept only
    int OptMaxSendTrials = 3;            // kept only
    QString OptCalendarProgram;          // the calendar program, in lower case
    QString OptFileheaderList;           // favourite files of older versions, "#"-separated
    bool OptShowNav = true;
    bool OptHighEdit = false;
    int OptHighEditColor = 65535;
    QString OptStartLoadFile = QStringLiteral("#LastFile#"); // "#LastFile#", "Nofile##" or "##" + path
    bool OptTemplateAutomatik = false;
    bool OptShowTips = true;
    int OptPicSplitterRelationTop = 200; // height of the picture box
    int OptDocSplitterRelationTop = 200; // height of the document-content pane
    bool OptShowDocContent = false;
    int OptSplitterRelation2 = 0;        // height of the address grid; 0: computed from the page
    bool OptFontBold = false;
    QString OptFontname = QStringLiteral("Arial");
    int OptFontSize = 9;
    QString OptPrintFontname = QStringLiteral("Helvetica Neue");
    int OptPrintFontSize = 14;
    bool OptShowFields = true;
    bool OptSortDown = true;
    int OptSortfilter = 0;
    bool OptLabelLkz = true;
    QString OptWinwordDocPath;
    bool OptListeSortieren = true;       // the shown list is kept sorted
    bool OptCheckFullAdress = true;
    bool OptCheckDoublette = true;
    bool OptErinnerung = false;          // birthday reminder after the start file is open
    int OptErinnerungsTage = 10;
    bool OptAdrBoxVisible = false;       // the temporary address box was open at the last exit
    bool OptShowFileHeader = false;      // the favourites bar is shown
    int OptMonitorScale1 = 0;            // monitor scale in percent (handed to the window manager)
    QString OptPrintFields;              // "#"-separated
    QString OptMailProgName;
    QString OptInternetProgName;
    bool OptOwnMailEditor = true;
    bool OptCenterMenus = true;          // kept only
    bool OptAllowServerList = false;     // kept only
    QString OptLabelSender = QStringLiteral("Bitte Absender eingeben..."); // sender line of labels
    bool OptLabelPrintState = false;
    bool OptMailto = true;               // e-mail links allowed; set again by every compose window
    bool OptAdressAlwaysReadOnlyMode = false; // "Options"/"AdressAlwaysReadOnlyMode"
    bool OptAdressShowReadOnlyMessage = true; // "Options"/"AdressShowReadOnlyMessage"
    bool OptAdressShowButtonMoreOptions = true; // "Options"/"AdressShowButtonMoreOptions"
    QString OptAutoBackupPath;           // backup folder; SettingsDir when empty
    bool OptSevenDaysBackup = true;      // one copy per weekday
    bool OptTwentyfourHourBackup = false; // one copy per weekday and hour
    bool OptAutoSaveAtEnd = false;       // save without asking when the program ends
    bool OptShowDirInCaption = true;     // the folder of the file in the main window's caption
    bool OptBirthdaySortByMonth = false; // sort birthdays by month, day, year
    bool DarkModeForced = false;         // "Optionen"/"ExplizitDarkmode": every colour style counts as dark

    // The calendar program under the name the start code knows it by.
    QString &OptTerminProgramm() { return OptCalendarProgram; }
};
// The options of this run. The key table's rows point into this one value.
TOptions &Options();


// The built-in layout of the name list: 55 columns, widths, positions, visibility.
QString DefaultGridSettings();

// ---------------------------------------------------------------- the key table
enum class TOptKind { Bool, Int, Text };

// Where a row's value lives: a member of TOptions, or (for the few rows of other units) a variable.
using TOptGlobal = std::variant<std::monostate, bool TOptions::*, int TOptions::*, QString TOptions::*, bool *, int *,
                                QString *>;

struct TOptionKey {
    QString Section;
    QString Key;
    TOptKind Kind = TOptKind::Text;
    // The start default as text ("1"/"0" for Booleans, decimal for integers). Ignored when
    // KeepCurrent is set or DefaultFn is given.
    QString Default;
    // The default is the value the global holds when the key is read.
    bool KeepCurrent = false;
    // A default computed when the key is read.
    std::function<QString()> DefaultFn;
    // The global; monostate for keys that are only stored or read by the code that uses them.
    TOptGlobal Global;
    QString GlobalName;
    // False for keys that are written only; the start does not read them.
    bool ReadAtStart = true;
    // Runs after the key was read into its global (and after the options dialog set it).
    std::function<void()> AfterRead;
    // The value the options dialog shows when the key is missing; empty: the start default.
    QString DialogDefault;
};

// Every key of the program-wide options in the order the program start reads them.
const std::vector<TOptionKey> &OptionKeys();
// The row of a key (section exact, key without regard to case); nullptr when there is none.
const TOptionKey *FindOptionKey(const QString &Section, const QString &Key);
// The row whose global has that name; nullptr when there is none.
const TOptionKey *FindOptionByGlobal(const QString &GlobalName);

// The start default of a row as text.
QString OptionDefaultText(const TOptionKey &Row);
// The value of a row's global as text ("1"/"0", decimal, text); empty without a global.
QString OptionValueText(const TOptionKey &Row);
// Sets a row's global from text of its kind.
void SetOptionFromText(const TOptionKey &Row, const QString &Text);

// Reads one row from Ini into its global and runs its AfterRead step.
void ReadOptionKey(const TIniFile &Ini, const TOptionKey &Row);
// Reads every row marked ReadAtStart, in table order.
void ReadAllOptions(const TIniFile &Ini);
// Writes a row's global to Ini in the form of its kind (nothing for a row without a global).
void WriteOptionKey(TIniFile &Ini, const TOptionKey &Row);

// The text of an option global by its name (for the main window's look-ups); empty when unknown.
QString OptionText(const QString &GlobalName);

// Puts every option back to its value before any settings were read (Options() = TOptions(), and
// the other rows of the table to their start defaults).
void ResetOptionGlobals();

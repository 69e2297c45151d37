#pragma once
// The program-wide options: one table of settings keys (section, key, type, start default and the
// global that holds the value during the run). The program initialisation reads every row of the
// table into its global at start; the options dialog writes the keys it edits back from the same
// table. Every user of an option reads the global, never the settings file.
//
// Section names are used exactly as written: "Optionen" and "Options" are two sections. Key names
// match without regard to letter case ("Loadfile" and "LoadFile" are one key).
//
// Some option globals belong to the units that use them (the file session, the address list, the
// network client, the folders of the foundation); the table refers to them there.
#include <QString>

#include <functional>
#include <variant>
#include <vector>

class TIniFile;

// ---------------------------------------------------------------- option globals
extern bool OptUseClipboardReguests;  // kept only; nothing depends on it
extern bool OptUseTCPIPRequests;      // kept only
extern QString OptLastSearchField;    // the search field chosen at the end of the last run
extern bool OptHideStartDlg;          // fetch the start file from the server without a window
extern bool OptShowNetMenu;           // the button "open in network mode" is shown
extern bool OptUsePolling;            // notifications by polling (start state of the open dialog)
extern QString OptGridSettingsE;      // stored layout of the name list (section "QLMAP7")
extern int OptAdressSelColor;         // colour of the selected name-list row (0x00BBGGRR)
extern bool OptUseWhiteTextColor;
extern bool OptBigSymbolBar;
extern bool OptAdvancedEdit;
extern QString OptEditorExename;      // program of the first word processor
extern bool OptUsePhoneExtern;
extern QString OptPhoneprog;
extern QString OptPhoneprogTitle;
extern bool OptUsePhoneParameter;
extern bool OptUsePhoneCopyToClipboard;
extern bool OptUsePhoneInsertFromClipboard;
extern bool OptUsePhoneExternSendReturn;
extern QString OptInvoiceProgramPath; // the invoicing program ("Optionen"/"Tallybrook")
extern QString OptSpreadsheetExename;
extern int OptSplitterW;              // width of the detail panes; 0: the window's own width
extern bool OptMailWithNames;
extern bool OptMailLowercase;
extern bool OptClipCopyInfo;
extern QString OptTextverarbeitung;   // name of the first word processor
extern bool OptMinimizeAfterInsert;
extern bool OptCommaToParagraph;      // kept only
extern QString OptFixedServername;
extern int OptMaxWaitTime;            // kept only
extern int OptMaxSendTrials;          // kept only
extern QString OptCalendarProgram;    // the calendar program, in lower case
// The same global under the name the start code knows it by.
inline QString &OptTerminProgramm = OptCalendarProgram;
extern QString OptFileheaderList;     // favourite files of older versions, "#"-separated
extern bool OptShowNav;
extern bool OptHighEdit;
extern int OptHighEditColor;
extern QString OptStartLoadFile;      // "#LastFile#", "Nofile##" or "##" + path
extern bool OptTemplateAutomatik;
extern bool OptShowTips;
extern int OptPicSplitterRelationTop; // height of the picture box
extern int OptDocSplitterRelationTop; // height of the document-content pane
extern bool OptShowDocContent;
extern int OptSplitterRelation2;      // height of the address grid; 0: computed from the page
extern bool OptFontBold;
extern QString OptFontname;
extern int OptFontSize;
extern QString OptPrintFontname;
extern int OptPrintFontSize;
extern bool OptShowFields;
extern bool OptSortDown;
extern int OptSortfilter;
extern bool OptLabelLkz;
extern QString OptWinwordDocPath;
extern bool OptListeSortieren;        // the shown list is kept sorted
extern bool OptCheckFullAdress;
extern bool OptCheckDoublette;
extern bool OptErinnerung;            // birthday reminder after the start file is open
extern int OptErinnerungsTage;
extern bool OptAdrBoxVisible;         // the temporary address box was open at the last exit
extern bool OptShowFileHeader;        // the favourites bar is shown
extern int OptMonitorScale1;          // monitor scale in percent (handed to the window manager)
extern QString OptPrintFields;        // "#"-separated
extern QString OptMailProgName;
extern QString OptInternetProgName;
extern bool OptOwnMailEditor;
extern bool OptCenterMenus;           // kept only
extern bool OptAllowServerList;       // kept only
extern QString OptLabelSender;        // sender line of labels
extern bool OptLabelPrintState;
extern bool OptMailto;

// The built-in layout of the name list: 55 columns, widths, positions, visibility.
QString DefaultGridSettings();

// ---------------------------------------------------------------- the key table
enum class TOptKind { Bool, Int, Text };

using TOptGlobal = std::variant<std::monostate, bool *, int *, QString *>;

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
    // The global; monostate for keys that are only stored or read by their own Part.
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

// Puts every option global back to its value before any settings were read (tests).
void ResetOptionGlobals();

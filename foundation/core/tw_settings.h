#pragma once
// Program folders, the settings file "Quillmap.cfg", the date and number formats of the program
// and small file, user and timing helpers. Qt Core only: the headless layers use all of it.
//
// Every Ini* call opens the settings file anew, reads it whole, performs one operation and (for a
// write) saves it through a temporary file and an atomic rename; nothing keeps the file open.
// A block of settings is written through one TIniFile object (tw_inifile.h).
#include "tw_inifile.h"
#include "tw_stringlist.h"

#include <QDateTime>
#include <sys/stat.h>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// ---------------------------------------------------------------- program-wide paths
// Program-wide: fixed at the start, the same whichever file is open (DataDir: see its comment).
extern QString IniFileName;   // the settings file
extern QString CfgFileName;   // the same path
extern QString SettingsDir;   // folder of IniFileName, with a trailing "/"
extern QString ConfigBaseDir; // <home>/.config/Quillmap, no trailing "/"
extern QString ConfigDir;     // <home>/.config/Quillmap, no trailing "/": the program's working files
extern QString DocumentsDir;  // the user's Documents folder
extern QString ResourcesDir;  // resources beside the program file, with a trailing "/"
extern QString DataDir;       // folder of the address files; the option "Datenverzeichnis", kept over option resets
// How the program is installed: always "Fixed" here (a mobile installation would say "Mobile").
inline const QString InstallMode = QStringLiteral("Fixed");

// The program's name as used for its folders and settings file: "Quillmap".
QString ProgramName();
// The home folder with a trailing "/": the override when one is set, else HOME, else the home
// folder of the user's account entry.
QString GetHomeDir();
// Points every program folder at another home folder (tests, portable runs); an empty text
// removes the override. Call InitSettingsUnit() afterwards to set the globals anew.
void SetHomeDirOverride(const QString &home);
// Full path of the running program file.
QString GetAppFileName();

// The start-up step: formats, folders, settings-file path; creates the settings folder.
void InitSettingsUnit();

// ---------------------------------------------------------------- the program's own folders
// Creates Folder with every missing parent, each new one its owner's alone (0700): the folders the
// program makes for itself (settings, backups, recovery copies) show nothing to other users.
// Folders that exist are left as they are. True when Folder is a folder afterwards; otherwise,
// with Error, the system's error number.
bool ForcePrivateFolder(const QString &Folder, int *Error = nullptr);
// Takes the access of the group and of others away from Folder when this user owns it (a folder
// the program made for itself with the wider mode of an older version). Nothing happens otherwise,
// and nothing through a link: a link at Folder's place is left as it is.
void NarrowOwnFolder(const QString &Folder);
// The same through the folder's own descriptor Fd: what Allowed does not give is taken away when
// this user owns it; never widened.
void NarrowOwnFolderTo(int Fd, mode_t Allowed);
// The mode of a folder the program makes for itself inside a folder the user chose (as fstat gave
// Base): as open to the group as Base, set-group-ID and sticky bits included, when the group may
// write Base; else its owner's alone; never open to all.
mode_t FolderModeInside(const struct stat &Base);
// Makes the folder Base + "/" + Below (Below: one or more names, "/" between them) for the
// program's own files inside a folder Base that the user chose. Every part below Base is a folder
// itself: one that is a link or no folder is left alone and gives NotOwnFileError. A part that is
// made is its owner's alone, or, when the group may write Base (a folder shared through its
// group), as open to the group as Base, set-group-ID and sticky bits included; never open to all.
// One of this user's that is more open than that is narrowed to it; any other is left as it is.
// 0 when the folder is there, else the error number.
int ForceFolderInside(const QString &Base, const QString &Below);
// The permission bits Mode of a copy of File without what File's folders keep from the others:
// the bits of the file's group and of others go when a folder on File's path does not let them
// through (a file 0644 in a folder 0700 gives 0600). What cannot be looked at counts as closed.
unsigned ModeOpenThroughFolders(const QString &File, unsigned Mode);
// The program's folder in the user's data folder: $XDG_DATA_HOME (or <home>/.local/share) +
// "/Quillmap", no trailing "/". A recovery copy goes there when the backup folder cannot take it.
QString UserDataDir();
// Why the settings cannot be kept in this run (their folder could not be made), said once at the
// start; empty when they can. While it is set, writes of settings files in that folder are left
// out quietly: the program works with its defaults.
QString SettingsNotKeptReason();
void SetSettingsNotKept(const QString &Reason);

// ---------------------------------------------------------------- formats
struct TFormatSettings {
    QChar DateSeparator;
    QChar TimeSeparator;
    QChar ThousandSeparator;
    QChar DecimalSeparator;
    QString ShortDateFormat; // "dd.mm.yyyy" style: d, m, y
    QString ShortTimeFormat; // "hh:mm"
    QStringList ShortMonthNames; // 12, January first
    QStringList ShortDayNames;   // 7, Sunday first
};
// Program-wide: the date and number formats of every window and file.
extern TFormatSettings FormatSettings; // "." "." ":" and the user's other settings
// The German record ("dd.mm.yyyy", "hh:mm", "." thousands, "," decimals, German month and day
// names): a constant, usable before the settings unit has started.
const TFormatSettings &GermanFormatSettings();
// The formats dates and numbers are read and written with: FormatSettings, or the German record
// while the settings unit has not set them up yet (tools, tests).
const TFormatSettings &ProgramFormats();

// Date conversion with a format record: day, month and year in the order of ShortDateFormat,
// separated by DateSeparator; one or two digits for day and month, two-digit years within 50
// years of today; two parts use the current year. The whole text must be the date.
bool TryStrToDate(const QString &S, const TFormatSettings &Fmt, QDate &Date);
// True when the first 10 characters of S are a date by GermanFormatSettings (S must hold a ".").
bool IsDateStr(const QString &S);

// ---------------------------------------------------------------- settings file
// Empty text (not the default) when Section or Ident is empty.
QString IniReadString(const QString &Section, const QString &Ident, const QString &Default);
void IniWriteString(const QString &Section, const QString &Ident, const QString &Value);
int IniReadInteger(const QString &Section, const QString &Ident, int Default);
void IniWriteInteger(const QString &Section, const QString &Ident, int Value);
bool IniReadBool(const QString &Section, const QString &Ident, bool Default);
void IniWriteBool(const QString &Section, const QString &Ident, bool Value);
// FileName is relative to the settings folder. Empty text when FileName, Section or Ident is empty.
QString IniReadStringFrom(const QString &FileName, const QString &Section, const QString &Ident,
                          const QString &Default);
// Nothing happens when FileName, Section or Ident is empty; every error is swallowed.
void IniWriteStringTo(const QString &FileName, const QString &Section, const QString &Ident, const QString &Value);
// Erases Section, then writes items 0 .. min(Count-1, MaxIndex) as "Item1", "Item2", ...
void SaveListToIni(const QStringList &List, const QString &Section, int MaxIndex);
// Clears List, then reads "Item1", "Item2", ... until the first empty or missing value.
void LoadListFromIni(QStringList &List, const QString &Section);
// The folder of IniFileName with a trailing "/".
QString SettingsFolder();

inline void SaveListToIni(const TStrings &List, const QString &Section, int MaxIndex)
{
    SaveListToIni(List.ToStringList(), Section, MaxIndex);
}
inline void LoadListFromIni(TStrings &List, const QString &Section)
{
    QStringList items;
    LoadListFromIni(items, Section);
    List.Clear();
    List.AddStrings(items);
}

// ---------------------------------------------------------------- programs
// Starts a program with an argument list, without a shell, and does not wait. Tests install
// their own starter; the previous one is returned. An empty starter restores the real one.
using TProgramStarter = std::function<bool(const QString &Program, const QStringList &Arguments)>;
TProgramStarter SetProgramStarter(TProgramStarter starter);
bool StartDetachedProgram(const QString &Program, const QStringList &Arguments);

// The help viewer: the program named by the setting "Optionen"/"HelpViewer" (default "leafdock"),
// started with the help folder and the topic as two arguments. Without the viewer the message
// HelpFolder + " nicht vorhanden." is shown. HelpContext is not used.
void OpenHelpTopic(const QString &Topic, int HelpContext = 0);
// The same without any message: False when no help viewer could be started.
bool OpenHelpTopicQuietly(const QString &Topic);
// The help folder: Seams.HelpFolderOverride when set, else the program file with ".cHelp" as
// extension.
QString HelpFolder();
QString HelpViewerProgram();

// ---------------------------------------------------------------- files and system
QString AddTrailingSlash(const QString &Path);
QString GetAppDir(); // folder of the program file, with a trailing "/"
QString MapPathForMobile(const QString &Path);
QString MapPathForMobile2(const QString &Path);
QString GetDriveMode();                      // "Fixed"
QString GetSpecialFolderPath(int Folder);    // empty on this platform
QString SelectFolderDlg(const QString &Title); // empty on this platform
QString GetUserNameStr();
QString GetComputerNameStr();
QString GetOSVersionStr();
QString GetOSVersionStr2(bool Flag1 = false, bool Flag2 = false);
QDateTime GetFileDateTime(const QString &FileName); // now when not found
QDateTime FileAgeOrNow(const QString &FileName);    // follows links; now when unreadable
qint64 GetSizeOfFile(const QString &FileName);      // -1 when not found
// Copies Source over Target (through a temporary file that replaces Target only when every byte
// is written and synced), creating Target's folders; true when Target exists afterwards; every
// error (a missing Source included) gives false, leaves an existing Target as it was and, with
// ErrorCode, gives the system's error number. A copy put in place whose folder the system did not
// confirm on the disk gives true with that error in ErrorCode (else 0). KeepSourceMode gives the
// copy the permission bits and the group of Source (a copy of the user's file is as private as the
// file; where the group cannot be kept, the copy is its owner's alone); otherwise it gets the mode
// of the Target it replaces, or of a new file. Until it is whole it is its owner's alone.
// NarrowToSourceFolders (with KeepSourceMode): the copy is no more open to others than Source is
// through its folders (ModeOpenThroughFolders), for a copy kept in another folder.
// Target is a file the program makes for itself (a ".BAK", a backup copy, a file in its folders):
// a link, something that is no regular file or another user's file in its place is left as it is
// (false, ErrorCode NotOwnFileError).
bool CopyFileForceDir(const QString &Source, const QString &Target, bool KeepSourceMode = false, int *ErrorCode = nullptr,
                      bool NarrowToSourceFolders = false);
// Gives the open new file Handle, which takes the place of a file of group Group and mode Mode
// (or copies it), that group and mode. Where the system refuses the group, the file keeps the
// owner's bits of Mode alone rather than being open to another group. False when no mode could
// be set.
bool TakeGroupAndMode(int Handle, unsigned Group, unsigned Mode);
QString GetUniqueFileName(const QString &FileName);
QString GetUniqueFileNameFrom(const QString &FileName, const QString &StartNum);
// Waits Ms milliseconds on the tick counter; with ProcessMsgs pending events run meanwhile.
void WaitMs(unsigned Ms, bool ProcessMsgs);

// ---------------------------------------------------------------- seams
// A function or folder the application installs once (or leaves empty) and a test replaces. Each
// is read where one layer reaches a service of the platform or of a higher layer.
struct TProgramSeams {
    // The help folder; empty: the program file with ".cHelp" as extension (HelpFolder()).
    QString HelpFolderOverride;
    // The program folder in which the sample file is looked for; empty: GetAppDir()
    // (SampleFileCopy(), startfile.h).
    QString SampleFileDir;
    // Fills a table frame of the address window (installed at start; empty: the frame is left).
    std::function<void(QWidget *Frame, const QString &Definition, const QString &Value)> FillTableFrame;
    // The file dialog of the ".flds" export and import: the chosen file, empty when cancelled.
    // Empty: the platform's file dialog.
    std::function<QString(bool Save, const QString &Proposed)> FldsFileDialog;
};
// Program-wide: the seams are installed once for the whole run, before any window opens.
extern TProgramSeams Seams;

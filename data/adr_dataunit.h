#pragma once
// The start and end of the address data layer: the program's folders, the file and list globals of
// the open address file and the shared lists that other parts of the program fill, plus two file
// operations of the layer (MoveFileSafe, GetFileSizeOf).
#include "adr_lists.h"
#include "adr_record.h"
#include "adr_recordline.h"
#include "tw_stringlist.h"

#include <QList>
#include <QString>

// ---------------------------------------------------------------- folders
// ConfigDir, DataDir, CfgFileName, IniFileName and SettingsDir are declared by the foundation
// (tw_settings.h); InitDataUnit sets them again and its values hold for the rest of the run:
//   ConfigDir   = <home>/.config/Quillmap (no trailing "/")
//   DataDir     = DocumentsDir
//   CfgFileName = IniFileName = ConfigDir + "/Quillmap.cfg"
//   SettingsDir = ConfigDir
// The settings file of the address editor's field value lists: "DBFLDSPREF.INI" beside IniFileName.
extern QString FieldPrefsIniFile;

// ---------------------------------------------------------------- lists of the open file
// The records read by an import, owned by the import until they are taken into AdrList.
extern QList<TAdresse *> ImportAdrList;
extern TStringList FilterList;   // saved filter definitions of the open file
extern TStringList VerwList;     // administration items "key=value" of the open file
extern TStringList TableDefList; // per-address tables: caption, U+0001, column names joined by U+0002
extern TStringList LabelFormats; // label formats, one "|"-separated line each; sorted
extern TStringList MailDomainList; // known mail domains; sorted, no duplicates

// ---------------------------------------------------------------- shared lists of other parts
extern TStringList AdrBrowseHistory; // IDs of addresses left by a jump; duplicates accepted
// The entry of AdrBrowseHistory that the back button goes to next; -1 for none. Closing a file
// empties the history: an ID of another file names an unrelated address.
extern int AdrBrowsePos;
extern TStringList StdDirList;       // default folders for document links; sorted
extern TStringList FavoritesList;    // favourite files, one key=value line (U+0005) each
extern TStringList PlzListD, PlzListA, PlzListCH, PlzListB; // postal-code lists
extern TStringList VornamenList;     // first names "M name" / "W name"; sorted
extern TStringList WordProcessorList; // word-processor settings "name=value"

// The current index of the category given to a new address (per file, from the settings).
extern int CurrentKatIndex;

// ---------------------------------------------------------------- start and end
// Runs once per run (a second call does nothing until DoneDataUnit): sets the folders above and
// creates ConfigDir and DataDir with their parents (raises Exception when one cannot be made),
// fills FieldList with the 59 field ids, sets up the lists and the start values (sort fields,
// HighestAdrID 0, CurrentKatIndex 0, the program's date format "dd.mm.yyyy" and time format
// "hh:mm").
void InitDataUnit();
// Runs once at program end: frees the records of AdrList and ImportAdrList, empties every list of
// the layer and clears its texts. Afterwards InitDataUnit may run again.
void DoneDataUnit();
bool DataUnitStarted();

// ---------------------------------------------------------------- file operations
// Moves a file: creates Dest's folder when missing, renames (an existing Dest is replaced); when
// the rename fails (for example across volumes) copies without overwriting and then deletes
// Source. A failed copy raises EOSError and Source stays.
void MoveFileSafe(const QString &Source, const QString &Dest);
// The size of a file in bytes (the full 64-bit size), -1 when it cannot be found; 0 for a folder.
// Never fails.
qint64 GetFileSizeOf(const QString &FileName);

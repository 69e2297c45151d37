#pragma once
// The start and end of the address data layer: the program's folders and the shared lists that
// other parts of the program fill, plus two file operations of the layer (MoveFileSafe,
// GetFileSizeOf). The open file's own state is the session (adr_session.h).
#include "adr_lists.h"
#include "adr_record.h"
#include "adr_recordline.h"
#include "adr_session.h"
#include "tw_stringlist.h"

#include <QList>
#include <QString>

// ---------------------------------------------------------------- folders
// Program-wide: a settings file beside IniFileName, the same for every file.
// ConfigDir, DataDir, CfgFileName, IniFileName and SettingsDir are declared by the foundation
// (tw_settings.h); InitDataUnit sets them again and its values hold for the rest of the run:
//   ConfigDir   = <home>/.config/Quillmap (no trailing "/")
//   DataDir     = DocumentsDir
//   CfgFileName = IniFileName = ConfigDir + "/Quillmap.cfg"
//   SettingsDir = ConfigDir
// ---------------------------------------------------------------- shared lists of other parts
// Settings and resource lists that stay the same whichever file is open.
struct TSettingsLists {
    // The settings file of the address editor's field value lists: "DBFLDSPREF.INI" beside IniFileName.
    QString FieldPrefsIniFile;
    TStringList StdDirList{true, dupIgnore}; // default folders for document links; sorted
    TStringList FavoritesList;               // favourite files, one key=value line (U+0005) each
    TStringList PlzListD, PlzListA, PlzListCH, PlzListB; // postal-code lists
    TStringList VornamenList{true, dupIgnore}; // first names "M name" / "W name"; sorted
    TStringList WordProcessorList;           // word-processor settings "name=value"
    // The favourites belong to the user, not to one file: set when the start could not read
    // "FavFiles.dat"; the file is then never written over.
    bool FavoritesFileUnreadable = false;
};
// Program-wide, not of the open file: read from the settings and resources once, shared by every
// file.
extern TSettingsLists SettingsLists;

// ---------------------------------------------------------------- start and end
// Runs once per run (a second call does nothing until DoneDataUnit): sets the folders above and
// creates ConfigDir (0700, and narrowed to that when this user owns it) and DataDir with their
// parents; a ConfigDir that cannot be made or written sets SettingsNotKeptReason (tw_settings.h) to
// SettingsNotKeptText instead of stopping the start, a DataDir that cannot be made is left,
// fills FieldList with the 59 field ids, resets the session (Session().Reset()) with room for
// 50000 addresses, and sets the program's date format "dd.mm.yyyy" and time format "hh:mm".
void InitDataUnit();
// Why the settings cannot be kept: the folder Folder could not be made, or, Made, is there but
// may not be written (system error Error).
QString SettingsNotKeptText(const QString &Folder, int Error, bool Made);
// Runs once at program end: resets the session (which frees its records) and empties the shared
// lists. Afterwards InitDataUnit may run again.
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

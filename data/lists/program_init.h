#pragma once
// The settings side of the program start: every option into its global, the network user
// identity of this computer and user, the data folder, the reference lists (postal codes, first
// names, mail domains, word processors), the favourite files and the list of recently used files.
// The main window applies what it needs of the result to its controls.
#include <QString>
#include <QStringList>

class TIniFile;

// The identity key of this computer and user: computer name, "-", login name.
QString NetIdentityKey();
// Section "NetUserID", key = the identity key: on the first start (no entry) NetUserID becomes
// identity key + ":" + the run's GUID and is written into Ini; later starts take the stored value.
void ReadNetUserID(TIniFile &Ini);

// The postal-code lists and the first-name list from ResourcesDir; a missing file is skipped.
// After ReadReferenceListsAhead the lists read then are taken over instead.
void LoadReferenceLists();
// Starts reading those lists on a thread of their own, so that the windows are built meanwhile
// (the program's start); the next LoadReferenceLists takes them over. DropReferenceListsReadAhead
// waits for a read ahead that nobody took over and throws it away.
void ReadReferenceListsAhead();
void DropReferenceListsReadAhead();
// The four mail domains of large German providers.
void FillMailDomainList();
// Section "Textverarbeitungen" into WordProcessorList; the first entry's value ("name;program")
// then gives OptTextverarbeitung and OptEditorExename.
void ReadWordProcessors(const TIniFile &Ini);
// "FavFiles.dat" in ConfigDir into FavoritesList; without it, the older list OptFileheaderList
// ("#"-separated paths) becomes the favourites and is saved as "FavFiles.dat".
void LoadFavoritesAtStart();
QString FavoritesFileName();

// ---------------------------------------------------------------- recently used files
inline constexpr int MaxRecentFiles = 9;
// The stored list, most recent first (section "Files", keys "Name1" .. "Name9", empty ones left out).
QStringList ReadRecentFiles(const TIniFile &Ini);
// Writes the list as "Name1" .. "NameN" (later keys of an earlier run stay).
void WriteRecentFiles(TIniFile &Ini, const QStringList &Files);
// Puts FileName on top: an entry equal to it without regard to ASCII letter case goes first,
// and the list keeps at most MaxRecentFiles entries.
void PutOnTopOfRecentFiles(QStringList &Files, const QString &FileName);

// The settings steps of the program start, in their order: the identity, the options of the key
// table, the word processors, the network user identity (written when new), the reference lists
// and the favourites. Returns the recently used files, most recent first. A missing settings
// file gives every default of the key table.
QStringList InitProgramSettings();

#pragma once
// The field value lists (presets) of the address window: 21 short lists of texts for the drop-down
// fields, kept either in the settings file (one section per list, "NrOf" and "Kat1" ...) or in the
// open file's administration item "Feldlistenvorgaben" (all lists in one text), and exported to
// and imported from ".flds" files. Only text and files here; the window fills its combo boxes
// from the lists.
#include <QMap>
#include <QString>
#include <QStringList>

class TIniFile;

// A list set: section name -> entries.
using TFieldListSet = QMap<QString, QStringList>;

// At most this many entries are read per list from any file or text.
inline constexpr int MaxFieldListEntries = 10000;

// The 21 lists in the order of the presets dialog: display name and section.
struct TFieldListDef {
    QString Caption;
    QString Section;
};
const QList<TFieldListDef> &FieldListDefs();
// The section of a display name of the presets dialog ("Feldliste12" -> "Feldliste12").
QString FieldListSectionOf(const QString &Caption);
// The built-in entries of a list (settings-file form only); empty for lists without defaults.
QStringList FieldListDefaults(const QString &Section);

// One list read from the settings-file form. With WithDefaults, an empty list with built-in
// entries gets them written into Ini first. Missing "Kat" keys read as "Fehler" in the title, text
// and extra lists; empty entries are skipped except in the text and extra lists.
QStringList ReadFieldListSection(TIniFile &Ini, const QString &Section, bool WithDefaults);
// Writes "NrOf" and "Kat1" ... into Section (the section is emptied first).
void WriteFieldListSection(TIniFile &Ini, const QString &Section, const QStringList &Entries);
// All 21 lists from a settings-form file (defaults written where a list is empty; when the file
// cannot be written, the defaults are returned all the same and written at a later read).
TFieldListSet ReadFieldListsFromIni(const QString &IniFile);

// The text of the administration item "Feldlistenvorgaben" for the lists. Control characters in
// an entry become blanks, so no entry can break the form.
QString FieldListsToAdrValue(const TFieldListSet &Lists);
// The code-2 separated fields of Section's piece in Value (empty ones included); none when the
// piece is missing.
QStringList FieldListPieceFields(const QString &Value, const QString &Section);
// The lists of an item value: every non-empty field. The working copy WorkFile (settings form)
// gets each list with "NrOf" = the number of fields and "Kat" k for every non-empty field k.
TFieldListSet FieldListsFromAdrValue(const QString &Value, const QString &WorkFile);

// The ".flds" text of the lists in WorkFile (settings form), all 21 blocks in dialog order.
QString FieldListsExportText(const QString &WorkFile);
// Copies all 21 lists of a ".flds" file into WorkFile; a list missing there becomes empty.
// False (and nothing changed) when Source does not exist.
bool ImportFieldListsFile(const QString &Source, const QString &WorkFile);

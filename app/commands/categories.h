#pragma once
// The file's category list (the entries of the view box cboAnsicht after "*.* Alle"): managing it
// in the list editor, with a rename carried into the addresses on request, and taking over the
// categories that the addresses use but the list lacks.
#include <QString>
#include <QStringList>

class QObject;
class Tfrm_Main;

// Category text Text with every "+"-separated part that, trimmed, equals OldKat replaced by NewKat;
// the other parts and their spacing stay. Changes is raised by the number of parts replaced.
QString RenameCategoryInText(const QString &Text, const QString &OldKat, const QString &NewKat, int &Changes);

// The list editor's rename procedure: asks whether the addresses follow (Yes: every record,
// deleted ones too; No: only the list entry; Cancel: nothing, returns false).
bool ReplaceCategoryInAdrs(const QString &OldKat, const QString &NewKat);
void ManageCategories();
// Adds the categories used by live addresses to the list; Sender nil: silently.
void AddCategoriesFromFile(QObject *Sender);
// Adds categories the user made in the address window's category dialog to the file's list
// (the file is then changed).
void AddNewCategories(const QStringList &Names);

// Registers the category commands and the address window's category dialog.
void InstallCategoryCommands(Tfrm_Main *Form);

#pragma once
// Keeps the main window in step with the open address file: the enabled state of its commands,
// the current address after a change from the server, the status line, and the column layout
// of the name list as text.
//
// Layout text: four "#"-separated groups of ","-separated numbers: the column count, the width
// of every column, the field id shown in every column (a position in GridColumnFields), and
// one visibility flag per column ("1" for a width of 1 or more).
#include <QString>
#include <QStringList>

class QTableView;

// Program-wide: the columns of the one name list.
// Field ids of the name-list columns in column order, as decimal texts.
extern QStringList GridColumnIds;
// The field ids of the address record, indexed by field id (a copy of the field list).
extern QStringList GridColumnFields;
// Fills GridColumnFields from the field list when it is empty: every id but NEXTREMIND.
void EnsureGridColumnFields();

// Number of columns of the name list whenever a layout text is applied.
inline constexpr int NameListColumnCount = 55;

void UpdateAdrView(bool EnableCommands);
void RefreshViewKeepCurrent(int ID);
void UpdateStatusLine();

QString GridSettingsToText(const QTableView *Grid);
// Raises Exception when a field id of the text is no whole number or names no field.
void GridSettingsFromText(QTableView *Grid, const QString &Text);
// Applies Text to the main window's name list sgNames.
void RestoreGridDefaults(const QString &Text);

// The column layout helpers read and set the header "object" of a column through the model's
// horizontal header data in this role.
inline constexpr int GridFieldIdRole = Qt::UserRole + 1;

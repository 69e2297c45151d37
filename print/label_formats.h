#pragma once
// The list of label formats in the settings section [Labels]: "NrOf" lines "Label1" ... , one
// "|"-separated line per format (name, columns, rows, width, height, corrections left and top in
// mm, next start row and column, sender font and size, recipient font and size, picture file,
// width and height).
#include "tw_stringlist.h"

#include <QString>
#include <QStringList>

// The three formats written when [Labels] holds none.
const QStringList &DefaultLabelLines();
// Reads the lines: without "NrOf" the defaults are written (without "NrOf") and listed; a missing
// line reads "Fehler"; a line of nine fields gets "Arial|7|Arial|9|" appended.
QStringList ReadLabelLines();
// Writes "NrOf" and "Label1" ... of the list.
void SaveLabelList(const TStrings &List);
void SaveLabelList(const QStringList &List);

// A decimal number in the program's number format; raises EConvertError with the German message
// for anything else.
double StrToFloat(const QString &S);

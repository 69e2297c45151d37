#pragma once
// The list layouts a user defines himself: a table of freely chosen address fields with titles,
// column widths, margins, paper, font, index letters, row numbers and ruling lines. The layouts
// live in the settings sections "UsrListen0", "UsrListen1", ... (the list ends at the first one
// without a name); the preview reads the chosen layout's columns into UsrFields, UsrFieldNames
// and UsrFieldWidth before the renderer runs.
#include "print_canvas.h"

#include <QString>
#include <QStringList>

class TIniFile;

// The width of the numbering column in mm; no setting changes it.
inline constexpr int NumberColWidth = 10;

// Text cut at its end until Text + "..." fits into Width; an unchanged text when it fits. A Width
// too small even for "..." gives "...". A surrogate pair is never cut apart.
QString FitText(const QString &Text, int Width, TPrintCanvas &Canvas);

// Renderer of the user-defined lists (print kind AnwenderListe), on the common page frame.
void PrintAnwenderListe(TPrintCanvas &Ziel, int Nr);

// The columns of the layout section: fields, titles and widths as the settings hold them
// ("@"-separated), with the defaults of a layout that has none.
struct TUserColumns {
    QString Fields, FieldNames, FieldWidth;
};
TUserColumns ReadUserColumns(const TIniFile &Ini, const QString &Section);

// Erases the user layout Section and numbers the remaining "UsrListen" sections from 0 without
// gaps, in the order of their numbers; every value stays as it was. One write of the settings
// file.
void DeleteUserLayout(const QString &Section);
// The same on an open settings object (the caller writes it).
void RenumberUserLayouts(TIniFile &Ini);

// The names of the user layouts in order: "Bezeichnung" of UsrListen0, UsrListen1, ... up to the
// first section without one.
QStringList UserLayoutNames();

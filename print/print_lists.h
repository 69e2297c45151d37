#pragma once
// The list printouts of the standard layouts and the page frame they share.
//
// Every renderer works in tenths of a millimetre on a page of PageWidthMM x PageHeightMM. In the
// counting pass (Preview().CountingPass, Nr = 10000) it lays out the whole printout from page 1
// without drawing, stores where each page starts (PageStart) and, for the telephone list, the
// index letter current at the end of each page (PageIndexLetters), and sets PreviewPageCount;
// otherwise it draws page Nr from its stored start. Every page takes at least one entry (an entry
// too large for an empty page is cut at the page foot), so a printout always comes to an end;
// one that needs more than 50,000 pages raises "Zu viele Druckseiten.".
#include "print_canvas.h"

#include <QString>

// Telephone list (print kinds 0 and 1).
void PrintTelefonListe(TPrintCanvas &Ziel, int Nr);
// Address list (kinds 2 to 5); PrintTelData adds the telephone and e-mail lines.
void PrintAnschriftenListe(TPrintCanvas &Ziel, int Nr, int Spalten, bool PrintTelData);
// Birthday list (kinds 9 and 10), over BirthList.
void PrintBirthDayList(TPrintCanvas &Ziel, int Nr);

// Text cut to Width with "..." or padded with dots up to the next column. A Width too small even
// for "..." gives "...".
QString FitTextWithDots(const QString &Text, int Width, TPrintCanvas &Canvas);
// The lines of the address at the 0-based PrintList position into LineList; their number.
int BuildAddressLines(int Position, bool WithTel);
// "dd.mm.yyyy|Name, Vorname|(1) tel|(2) tel" of the 0-based BirthList position.
QString BuildBirthdayLine(int Position);
// "Januar" .. "Dezember" for "01" .. "12"; empty for anything else (a date typed as "1.2.1990").
QString MonthName(const QString &MonthText);

// The index register at the right page edge: a silver band from Top of Height units with the
// letters A to Z a 26th of it apart; the page's letters (in order) are marked white on black, bold,
// at FontHeight. A letter outside A to Z ends the marking.
void DrawIndexRegister(TPrintCanvas &Ziel, int Top, int Height, const QString &Letters, int FontHeight);

// Installs the renderers of this unit for their print kinds.
void RegisterListRenderers();

// The error of a printout beyond the page table.
inline const QString TooManyPagesText = QStringLiteral("Zu viele Druckseiten.");

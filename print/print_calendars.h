#pragma once
// The address printouts for paper organisers: pocket calendar cards (three cut-out cards side by
// side on landscape A4) and planner pages (A5 portrait, one or two columns). Units of 0.1 mm.
//
// An address with more lines than an empty card or column holds is put on that empty card or
// column with its lines cut at the last slot, so every address is printed and the printout ends.
#include "print_canvas.h"

// Pocket calendar page Nr with cards kBreite x kHoehe (0.1 mm).
void PrintKalender(TPrintCanvas &Ziel, int Nr, int kBreite, int kHoehe);
// Planner page Nr with Spalten columns.
void PrintListeA4Hoch3Spalten(TPrintCanvas &Ziel, int Nr, int Spalten);
// The lines of the address at the 0-based PrintList position into LineList; their number.
int CalendarEntryLines(int Position);

// Installs the renderers of this unit for their print kinds.
void RegisterCalendarRenderers();

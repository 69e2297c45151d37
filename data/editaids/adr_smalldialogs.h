#pragma once
// Rules of the address window's small dialogs and commands on text: the customer-number counter
// and the numbering of all addresses, the special-character grid, the note of the old address
// in the info text and the folder a field's text names.
#include "adr_lists.h"

#include <QChar>
#include <QString>

// ---- customer numbers
// N in decimal, with leading "0" up to Digits characters (never cut).
QString PadCounter(qint64 N, int Digits);
// The counter an administration value stands for; a value that is no whole number counts as 1.
qint64 CounterFromText(const QString &Value);
// The next number of the open file's administration item "counter" (1 when missing or no number).
qint64 NextCounterOfFile();
// Whether a live address holds N in Field ("Feld1" ... "Feld16"; the value read as a whole number,
// so "0007" counts as 7).
bool CounterNumberUsed(const TAdrList &List, const QString &Field, qint64 N);
// Numbers every live address in list order from Start into Field (overwriting it), padded to
// Digits; returns how many were numbered and sets Next to the number after the last one.
int NumberAllAddresses(TAdrList &List, const QString &Field, qint64 Start, int Digits, qint64 &Next);

// ---- special characters
// The character of the cell in column Col and row Row of the 16 x 14 grid (codes 32 to 255).
int SpecialCharCode(int Row, int Col);
// Whether a code may be inserted: codes 127 to 159 are control characters and insert nothing.
bool SpecialCharInsertable(int Code);

// ---- change of address
enum TOldAdrNote { onEnd = 0, onStart = 1, onNone = 2 };
// The info text with the note of the old address (street line, postcode and town), at its end
// (a blank line first) or at its start (a blank line after), or unchanged.
QString InfoWithOldAddress(const QString &Info, const QString &OldStreet, const QString &OldPlzOrt, TOldAdrNote Where);

// ---- folders named by a field
// Whether the text looks like a path (":\", "\\" or "/" in it).
bool LooksLikeFolder(const QString &Text);
// The folder a field's text names when it is an absolute local path, cleaned; empty otherwise
// (a relative text never reaches the file system).
QString AbsoluteFolderOf(const QString &Text);

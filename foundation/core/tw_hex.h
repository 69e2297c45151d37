#pragma once
// Hex digits as readers of escaped text and key strings meet them.
#include <QChar>

// The value of a hex digit (either case); -1 for any other character.
int HexDigitValue(QChar C);

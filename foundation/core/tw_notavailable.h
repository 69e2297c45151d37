#pragma once
// The answer of a command or control whose part of the program is not in this version:
// "Dieser Befehl steht in dieser Programmversion noch nicht zur Verfügung."
#include <QString>

extern const QString CommandNotAvailableText;

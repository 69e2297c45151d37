#pragma once
// The main window's print commands: "Drucken..." (the print dialog, then the preview or printing
// at once) and what the print dialog asks of the main window (the marked count, the number of
// shown addresses).

// Registers the print commands and installs the print dialog's hooks; once at program start.
void InstallPrintCommands();

#pragma once
// The main window's import and export commands: vCards (one address, all shown addresses, a
// card as a new address, a card file as new records), the delimited-text wizards, the table
// exports and the router phone book.
#include <QString>

class QObject;

// Registers the commands and installs the window side of the exchange dialogs. Once at start.
void InstallExchangeCommands();

void SaveAdrAsVCard();
void ExportVCards();
void OpenVCardAsNewAdr();
// Fills the address window from the first card of the file (the new-address command runs it
// when the main window's vCardFile is set).
void NewAdrFromVCardFile(const QString &FileName);
// Whether the file can be read and holds a vCard; otherwise the user is told so (a file named
// ".vcf" that is something else gets a message, not an empty address window).
bool VCardFileHasCard(const QString &FileName);
void ImportVCardFile();
// The delimited-text import and export wizards.
void ImportCsvFile();
void ExportCsvFile();

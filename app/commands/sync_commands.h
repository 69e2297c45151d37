#pragma once
// The main window's commands for synchronising with another address file and for the update
// check.

// Registers "mnu_AbgleichClick" and "bnHelpUpdateCheckClick". Once at start.
void InstallSyncCommands();

// The synchronisation wizard; afterwards the shown list follows the changed address list.
void CompareWithFile();
// The update dialog.
void ShowUpdateDialog();

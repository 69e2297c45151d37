#pragma once
// The commands of the file dialogs and small windows: birthday reminder, e-mail distribution list,
// file properties and password, backup restore, statistics views.

// Copies the e-mail addresses of the shown addresses to the clipboard in the form chosen in the
// distribution-list dialog.
void CopyEmailListToClipboard();

// Registers the commands; run once at program start after the file menu is installed (the
// statistics page is connected when the main window is created).
void InstallFileDialogs();

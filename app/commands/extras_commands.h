#pragma once
// The commands of the options, the keyboard shortcuts, the symbol bar, the help and information
// windows and the favourite files: registered with the main window once at program start.
void InstallExtrasCommands();

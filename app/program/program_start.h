#pragma once
// The program's start and end, shared by `main` and the journey tests, so that the window a test
// drives is built exactly like the one a user sees: the same units, hooks, commands and order.
//
//     StartProgramUnits();                         // once per process
//     auto window = CreateProgramWindows(args);    // main window + address window, shown
//     ... message loop ...
//     EndProgram(std::move(window));
#include <QStringList>

#include <memory>

class Tfrm_Main;

// The application's name, shown name and help file.
void SetProgramIdentity();

// Starts the units in dependency order (folders, settings path and formats, screen scale,
// message dialogs, colour data modules, address data) and installs every command and hook of
// the program. Runs once per process; a second call does nothing.
void StartProgramUnits();

// Creates the main window and the address window, installs the hooks that need the window and
// shows the main window. Arguments are the command-line arguments after the program name; the
// start timer opens the file they name (or the start file of the settings).
std::unique_ptr<Tfrm_Main> CreateProgramWindows(const QStringList &Arguments);

// Frees the windows and the address data at the end of the run.
void EndProgram(std::unique_ptr<Tfrm_Main> Window);

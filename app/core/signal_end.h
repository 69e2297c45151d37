#pragma once
// The end of the program when the system asks it to quit by a signal (SIGTERM at logout or from
// `kill`, SIGHUP, SIGINT). Nobody can answer a question then, so the program ends on its own
// within a few seconds:
//   - every open dialog and message is closed as cancelled, and a question asked on the way is
//     answered with its cancel answer without being shown;
//   - unsaved changes of a writable file are saved when "OptAutoSaveAtEnd" is set; otherwise (or
//     when that save does not succeed) they are written to a recovery copy in the backup folder,
//     never over the file without the user's word;
//   - the main window closes as usual (settings written, lock file released) and the program ends.
// Should any of this hang, a watchdog releases the lock and ends the process.
#include <QString>

// Installs the end above as the application's answer to the quit signals (program start).
void InstallSignalEnd();
// Runs the end (what a signal does).
void EndProgramBySignal();
// True once a signal has begun the end of the program.
bool EndingBySignal();

// The recovery copy of the open file: "<name>-Wiederherstellung-<yyyyMMdd-hhmmss>.qlmap" in the
// backup folder. Returns its path, empty when it could not be written.
QString WriteRecoveryCopy();
// The milliseconds after which the watchdog ends the process.
inline constexpr int SignalEndWatchdogMs = 4500;

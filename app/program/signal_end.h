#pragma once
// The end of the program when the system asks it to quit by a signal (SIGTERM at logout or from
// `kill`, SIGHUP, SIGINT). Nobody can answer a question then, so the program ends on its own
// within a few seconds:
//   - an open menu is closed; what is typed in the open address window is taken into its record
//     as "Übernehmen ohne speichern" takes it (the file is not saved); every other open dialog is
//     closed as cancelled and an open message with the answer that loses nothing, and a question
//     asked on the way gets that answer without being shown;
//   - unsaved changes of a writable file are saved when "OptAutoSaveAtEnd" is set; otherwise (or
//     when that save does not succeed) they are written to a recovery copy in the backup folder,
//     never over the file without the user's word;
//   - the main window closes as usual (settings written, lock file released) and the program ends.
// The signal is read on a thread of its own. When the main thread is busy with long work (a big
// import, a sort, a printout, a search and replace) and has not begun the end within
// SignalEndAnswerMs, that thread writes the recovery copy itself (the address data - lists and
// values - held still meanwhile), releases the locks and ends the process. It touches no window:
// what is typed in an address window still open then is not in that copy. Should the end on
// the main thread hang, the same thread releases the locks and ends the process after
// SignalEndWatchdogMs. Only one of the two paths ends the program (the first to take it; the
// other waits), and neither ends the process while a save or a recovery copy is being written:
// that write is finished first, so a copy is whole or not there, and the locks go after it.
#include "recovery_copies.h" // WriteRecoveryCopy

#include <QString>

// Runs the end (what a signal does).
void EndProgramBySignal();
// True once a signal has begun the end of the program.
bool EndingBySignal();

// The milliseconds after the signal after which the watchdog ends the process.
inline constexpr int SignalEndWatchdogMs = 4500;
// The milliseconds the main thread has to begin the end before the signal thread takes over.
inline constexpr int SignalEndAnswerMs = 800;
// The milliseconds a change of the address data under way may take before the recovery copy is
// given up.
inline constexpr int SignalEndHoldMs = 1000;

// Installs the end above as the application's answer to the quit signals (program start). Tests
// that end a program by a signal give shorter times.
void InstallSignalEnd(int AnswerMs = SignalEndAnswerMs, int WatchdogMs = SignalEndWatchdogMs);

#pragma once
// Closing the open address file and the checks at the end of the program.
#include <QString>

// The question before closing or ending with unsaved changes.
inline const QString SaveQuestionText =
    QStringLiteral("Letzte Änderungen noch nicht gespeichert. Änderungen können sich sowohl auf Adressen als auch auf "
                   "Änderungen von Programmeinstellungen beziehen!") +
    QStringLiteral("\r\r") + QStringLiteral("Diese gehen verloren, wenn Sie jetzt nicht speichern!");

// Closes the open file: asks about unsaved changes (save, discard, go on editing), tells the
// server, empties every list of the file, stores its view state and releases its lock. True when
// the file was closed (also when none was open); False when the user goes on editing or the save
// did not succeed. Settings that cannot be written do not stop the close; a message says so.
bool CloseAdrFile();
// Closes without asking and without saving: for a file that was refused while loading, whose
// (empty or partial) content must never be saved over the file.
void CloseAdrFileSilently();
// The main window's close query; CanClose is set False when the program must not end. Settings
// that cannot be written (a full disk) do not hold the end up: what closing the file and ending
// could not write is said once, in one message, and the program ends.
void CheckBeforeExit(bool &CanClose);
// While one is held (the end command closes the file before the window), what closing the file
// could not write of the settings is not said at once: the end says it with its own.
class THoldSettingsFailures {
public:
    THoldSettingsFailures();
    ~THoldSettingsFailures();
    THoldSettingsFailures(const THoldSettingsFailures &) = delete;
    THoldSettingsFailures &operator=(const THoldSettingsFailures &) = delete;
};
// Keeps the per-file start view (section "LoadKat") up to date.
void StoreStartView(const QString &FileName, const QString &ViewText);

#pragma once
// The identity of this program version: the same for every window and file of the run.
#include <QString>

// Caption of the main window and of every message dialog.
inline const QString ProgramTitle = QStringLiteral("Quillmap 10.15");
inline const QString ProgramVersion = QStringLiteral("10.15");
inline const QString ProgramVersionDate = QStringLiteral("29.10.2026");
// The check file of the update check; the settings value "Updates"/"CheckURL" takes its place.
inline const QString UpdateCheckFileURL = QStringLiteral("https://www.tarnowick.de/Setup_Quillmap10_ARM_MAC.dat");

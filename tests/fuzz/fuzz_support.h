#pragma once
// Shared by the fuzz targets: a process-wide setup (a temporary home folder, so nothing touches a
// real one; quiet message and password hooks) and a scratch file for readers that take a path.
#include <QByteArray>
#include <QString>

// Called once before the first input (from LLVMFuzzerInitialize or the replay main).
void FuzzSetUp();
// Writes Data into a scratch file of the given extension in the temporary folder; its path.
QString FuzzScratchFile(const QByteArray &Data, const QString &Extension);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size);

#pragma once
// Shared by the fuzz targets: a process-wide setup (a temporary home folder, so nothing touches a
// real one; quiet message and password hooks) and a scratch file for readers that take a path.
#include <QByteArray>
#include <QString>

// Called once before the first input (from LLVMFuzzerInitialize or the replay main).
void FuzzSetUp();
// Whether the next password question is answered ("pw") or given up. The targets give it up for
// inputs that could be AES (a multiple of 16 bytes), whose key derivation would take each such
// input seconds; the layers behind a password are reached through RC4 inputs.
extern bool FuzzAnswerPassword;
// Writes Data into a scratch file of the given extension in the temporary folder; its path.
QString FuzzScratchFile(const QByteArray &Data, const QString &Extension);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size);

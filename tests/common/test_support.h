#pragma once
// Helpers shared by every test program.
#include <QByteArray>
#include <QString>

namespace qlmtest {
// The temporary folder that HOME points to for the whole run (removed at exit).
QString homeDir();
// A fixture file of the test program's own data folder (tests/<folder>/data).
QString dataFile(const QString &name);
// The whole content of a file; empty when it cannot be read.
QByteArray ReadBytes(const QString &Path);
// Writes Bytes as the whole content of a file; a file that cannot be written fails the test.
void WriteBytes(const QString &Path, const QByteArray &Bytes);
}

#pragma once
// Helpers shared by every test program.
#include <QString>

namespace qlmtest {
// The temporary folder that HOME points to for the whole run (removed at exit).
QString homeDir();
// A fixture file of the test program's own data folder (tests/<folder>/data).
QString dataFile(const QString &name);
}

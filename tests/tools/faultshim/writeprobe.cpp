// Runs one of the program's own file writers in a process of its own, so that the write tests can
// put the fault-injecting library under it: the list writer (the backup index "Autobackup.dat",
// category and mark lists) and the settings file writer. Prints the German message of a failure
// and ends with 1; 0 when the file was written.
#include "qlm_error.h"
#include "tw_inifile.h"
#include "tw_stringlist.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    if (args.size() != 3) {
        err << "Aufruf: qlm_writeprobe list|ini DATEI ANZAHL\n";
        return 2;
    }
    const int count = args.at(2).toInt();
    try {
        if (args.at(0) == QLatin1String("list")) {
            TStringList lines;
            for (int i = 1; i <= count; ++i)
                lines.Add(QStringLiteral("/sicherung/Montag/Adressen-%1.qlmap=/daten/Größe %1/Adressen.qlmap").arg(i));
            lines.SaveToFile(args.at(1));
        } else if (args.at(0) == QLatin1String("ini")) {
            TIniFile ini(args.at(1));
            for (int i = 1; i <= count; ++i)
                ini.WriteString(QStringLiteral("Optionen"), QStringLiteral("Schlüssel%1").arg(i), QStringLiteral("Wert %1 für später").arg(i));
            try {
                ini.UpdateFile();
            } catch (const Exception &) {
                // Only this one write is under test: the destructor would try it once more.
                ini.Reload();
                throw;
            }
        } else {
            return 2;
        }
    } catch (const Exception &e) {
        err << e.Message() << "\n";
        return 1;
    }
    return 0;
}

#pragma once
// Shared by the benchmarks: a varied German address, the process's resident memory and the
// program offscreen with a temporary home (and its main window, for the benchmarks of the window).
#include "adr_dataunit.h"
#include "adr_record.h"
#include "adr_session.h"
#include "bench_floor.h"
#include "tw_library.h"
#include "tw_settings.h"

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#if __has_include("frm_main.h")
#include "frm_main.h"
#include "frm_main_interface.h"
#include "namelist.h"
#include "tw_msgdlg.h"

#include <functional>
#include <memory>
#endif

namespace benchsupport {

// A live address with the usual fields filled: names, street, town, category, telephone, mail,
// birthday, letter greeting, a two-line note, time stamps and one extra field.
inline TAdresse *MakeAddress(QRandomGenerator &Rng, int Index)
{
    static const QStringList lastNames = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker",
                                          "Schulz", "Hoffmann", "Schäfer", "Koch", "Bauer", "Richter", "Klein", "Wolf",
                                          "Schröder", "Neumann", "Schwarz", "Zimmermann", "Braun", "Krüger", "Hofmann", "Hartmann"};
    static const QStringList firstNames = {"Anna", "Jörg", "Eva", "Lukas", "Sören", "Maria", "Jürgen", "Sabine", "Thomas",
                                           "Ursula", "Peter", "Bärbel", "Klaus", "Monika", "Stefan", ""};
    static const QStringList towns = {"Berlin", "Hamburg", "München", "Köln", "Frankfurt am Main", "Düsseldorf", "Stuttgart",
                                      "Leipzig", "Dortmund", "Essen", "Bremen", "Dresden", "Nürnberg", "Hannover"};
    auto *a = new TAdresse;
    a->ID = Index + 1;
    a->Name = lastNames[int(Rng.bounded(lastNames.size()))] + QStringLiteral(" %1").arg(Rng.bounded(1000));
    a->Vorname = firstNames[int(Rng.bounded(firstNames.size()))];
    a->Strasse = QStringLiteral("Hauptstraße %1").arg(Rng.bounded(200) + 1);
    a->Plz = QStringLiteral("%1").arg(Rng.bounded(1000, 99999), 5, 10, QLatin1Char('0'));
    a->Ort = towns[int(Rng.bounded(towns.size()))];
    a->Land = QStringLiteral("D");
    a->Kategorie = Rng.bounded(2) ? QStringLiteral("Privat") : QStringLiteral("Kunden+Privat");
    a->Telefon1 = QStringLiteral("0%1 %2").arg(Rng.bounded(100, 999)).arg(Rng.bounded(100000, 999999));
    a->Handy = QStringLiteral("0171 %1").arg(Rng.bounded(1000000, 9999999));
    a->eMail = a->Vorname.toLower() + QStringLiteral(".") + a->Name.toLower().remove(QLatin1Char(' ')) +
               QStringLiteral("@example.org");
    a->Geboren = QStringLiteral("%1.%2.%3").arg(Rng.bounded(1, 29), 2, 10, QLatin1Char('0'))
                     .arg(Rng.bounded(1, 13), 2, 10, QLatin1Char('0')).arg(Rng.bounded(1940, 2010));
    a->AnredeText = QStringLiteral("Sehr geehrte Damen und Herren,");
    a->Info = QStringLiteral("Notiz zur Adresse\x02zweite Zeile mit Umlauten äöü");
    a->CreateTime = QStringLiteral("20240115103000");
    a->LastTime = QStringLiteral("20240116113000");
    a->Feld1 = QStringLiteral("K-%1").arg(Index);
    return a;
}

// A size line of /proc/self/status ("VmRSS:", "VmHWM:") in MiB; 0 when it cannot be read.
inline double ProcStatusMB(const char *Key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(Key))
            return line.mid(qstrlen(Key)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The program offscreen as a benchmark needs it: settings and files in a temporary home, the
// foundation and data units started. The records made for the run are freed at its end.
class TBenchProgram {
public:
    TBenchProgram(int &Argc, char **Argv) : App(offscreen(Argc), Argv)
    {
        SetHomeDirOverride(Home.path());
        InitFoundationUnit();
        InitDataUnit();
    }
    ~TBenchProgram() { Session().Reset(); }

    // The benchmarks named on the command line, or all.
    static int Run(int &Argc, char **Argv)
    {
        benchmark::Initialize(&Argc, Argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }

    QTemporaryDir Home;
    QApplication App;

private:
    // The platform is chosen before the application object is made.
    static int &offscreen(int &Argc)
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return Argc;
    }
};

#if __has_include("frm_main.h")
// The main window as the user sees it: built over the addresses already in the session, with its
// name list, 1200 x 900 and shown, the open file "Gross.qlmap" in the temporary home. The start
// file is not opened, and every question (none when Answer is 0) is answered with Answer.
inline std::unique_ptr<Tfrm_Main> ShowBenchMainWindow(const TBenchProgram &Program, int Answer = 0)
{
    if (Answer != 0)
        SetMsgDlgHandler([Answer](const TMsgDlgRequest &) { return Answer; });
    MainHooks().OpenStartFile = [] {};
    auto window = std::make_unique<Tfrm_Main>();
    InstallNameListParts(window.get());
    window->resize(1200, 900);
    window->show();
    QApplication::processEvents();
    Session().CurrentFileName = Program.Home.filePath(QStringLiteral("Gross.qlmap"));
    return window;
}
#endif

} // namespace benchsupport

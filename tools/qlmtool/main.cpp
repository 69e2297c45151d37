#include "qlmtool_cmds.h"
#include "tw_memory.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // Loads as the program does, with the program's memory setting.
    RestartWithLargeMemoryPages(argv);
    KeepHeapSmall();
    InstallQlmToolSignalEnd();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments();
    args.removeFirst();
    return QlmToolMain(args, out, err, true);
}

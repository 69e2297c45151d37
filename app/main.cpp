// Program entry: the application object, then the program's units, the main window and the
// address window (program_start.h), then the message loop. No address file is open until the
// main window's start timer fires.
#include "program_start.h"
#include "frm_main.h"
#include "qlm_application.h"
#include "tw_appdelegate.h"
#include "tw_memory.h"
#include "tw_sessionbus.h"

int main(int argc, char *argv[])
{
    RestartWithLargeMemoryPages(argv);
    KeepHeapSmall();
    StayOffAbsentSessionBus();
    QlmApplication app(argc, argv);
    SetProgramIdentity();

    // A second start with a document hands it to the program that is already running and ends,
    // so one file is never opened by two windows of the same user.
    const QStringList args = QApplication::arguments();
    if (args.size() > 1 && HandOverToRunningInstance(args.at(1)))
        return 0;

    StartProgramUnits();
    auto window = CreateProgramWindows(args.mid(1));
    const int rc = QApplication::exec();
    EndProgram(std::move(window));
    return rc;
}

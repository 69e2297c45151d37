#include "qlm_application.h"

#include "frm_main.h"
#include "frm_main_interface.h"

QlmApplication::QlmApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool QlmApplication::GuardedNotify(QObject *receiver, const std::function<bool()> &deliver)
{
    bool result = false;
    GuardedCall(receiver, [&] { result = deliver(); });
    return result;
}

bool QlmApplication::notify(QObject *receiver, QEvent *event)
{
    return GuardedNotify(receiver, [&] { return QApplication::notify(receiver, event); });
}

bool RequestMainWindowClose()
{
    if (!AppWindows.frm_Main || !AppWindows.frm_Main->isVisible())
        return true;
    return AppWindows.frm_Main->close();
}

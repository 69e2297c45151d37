#include "fuzz_support.h"

#include "session_hooks.h"
#include "storage_hooks.h"
#include "tw_msgdlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

bool FuzzAnswerPassword = true;

namespace {
std::unique_ptr<QTemporaryDir> Home;
// Never destroyed: libFuzzer leaves through exit(), after Qt's own globals are gone.
QCoreApplication *App = nullptr;
int Argc = 1;
char Arg0[] = "fuzz";
char *Argv[] = {Arg0, nullptr};
} // namespace

void FuzzSetUp()
{
    if (Home)
        return;
    Home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qlmfuzz-home-XXXXXX"));
    const QByteArray h = Home->path().toUtf8();
    setenv("HOME", h.constData(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (h + "/.local/share").constData(), 1);
    setenv("XDG_CACHE_HOME", (h + "/.cache").constData(), 1);
    if (!QCoreApplication::instance())
        App = new QCoreApplication(Argc, Argv);
    // Readers never ask: a password question is answered with "pw", a message is dropped.
    SetMsgDlgHandler([](const TMsgDlgRequest &r) { return DefaultMsgDlgAnswer(r.Buttons); });
    StorageHooks().ShowPlainMessage = [](const QString &) {};
    StorageHooks().AskPassword = [](const QString &, QString &pw) {
        pw = QStringLiteral("pw");
        return FuzzAnswerPassword;
    };
}

QString FuzzScratchFile(const QByteArray &Data, const QString &Extension)
{
    const QString name = Home->path() + QStringLiteral("/scratch") + Extension;
    QFile f(name);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(Data);
    return name;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSetUp();
    return 0;
}

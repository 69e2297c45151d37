// The stand-in server as a program: serves the address text streams of a folder.
//   qlmserver --folder <dir> [--port 6265] [--address 127.0.0.1] [--name QLMSTANDIN]
//             [--version-text "Quillmap Server 10.15"] [--handshake-key <key>]
#include "qlmserver.h"
#include "tw_scrambler.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// SIGTERM and SIGINT reach the event loop through a socket pair, so the server can tell its
// clients that it ends ("CloseServer") instead of vanishing under them.
int SignalPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[0], &c, 1);
}
} // namespace


int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption folder(QStringLiteral("folder"), QStringLiteral("Folder of the address files."),
                                    QStringLiteral("dir"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port (default 6265)."), QStringLiteral("port"),
                                  QStringLiteral("6265"));
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Address to listen on."),
                                     QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("Server name."), QStringLiteral("name"));
    const QCommandLineOption key(QStringLiteral("handshake-key"),
                                 QStringLiteral("Handshake key shared with the program (default: its default)."),
                                 QStringLiteral("key"), QString::fromLatin1(DefaultHandshakeKey));
    const QCommandLineOption version(QStringLiteral("version-text"), QStringLiteral("Server version text."),
                                     QStringLiteral("text"));
    p.addOptions({folder, port, address, name, version, key});
    p.process(app);

    TQlmServerConfig cfg;
    cfg.Folder = p.value(folder);
    cfg.Port = quint16(p.value(port).toUInt());
    cfg.Address = QHostAddress(p.value(address));
    // Given here, never read from a settings file: the tool keeps away from the user's settings.
    cfg.HandshakeKey = p.value(key);
    if (p.isSet(name))
        cfg.ServerName = p.value(name);
    if (p.isSet(version))
        cfg.ServerVersion = p.value(version);
    TQlmServer server(cfg);
    if (!server.Start()) {
        QTextStream(stderr) << "qlmserver: cannot listen on " << p.value(address) << ':' << p.value(port) << '\n';
        return 1;
    }
    QTextStream(stdout) << "qlmserver listening on " << p.value(address) << ':' << server.Port() << Qt::endl;
    // A test partner, not a server for real use: whoever starts it must know that it saves nothing.
    QTextStream(stdout) << "qlmserver keeps all changes in memory only: nothing is written back to "
                        << QDir(cfg.Folder).absolutePath() << ", and every change is lost when it ends." << Qt::endl;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, SignalPipe) == 0) {
        auto *notifier = new QSocketNotifier(SignalPipe[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&server, notifier] {
            notifier->setEnabled(false);
            server.Stop(true);
            QCoreApplication::quit();
        });
        struct sigaction sa {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
    }
    return app.exec();
}

// A window program on a desktop without a session bus starts without searching for a bus
// launcher that is not installed; where a bus or its launcher exists, nothing is changed.
#include "tw_sessionbus.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Sets the environment for one case and puts the previous one back afterwards.
class ScopedEnv {
public:
    // Notes whether the variable was set before touching it. That is kept apart from the old value
    // because qgetenv gives an empty array both for an unset variable and for one set to nothing.
    // With Set false the Value is ignored and the variable is removed.
    ScopedEnv(const char *Name, const QByteArray &Value, bool Set = true) : m_name(Name), m_had(qEnvironmentVariableIsSet(Name))
    {
        m_old = qgetenv(Name);
        if (Set)
            qputenv(Name, Value);
        else
            qunsetenv(Name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Returns void because the ASSERT macros need it. A failed assertion leaves only this helper, not
// the test that called it.
void makeSocket(const QString &Path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(Path);
    // Strictly less, so at least one of the zero bytes from addr{} remains behind the path as its
    // terminator.
    ASSERT_LT(size_t(p.size()), sizeof(addr.sun_path));
    memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    // Closing the descriptor does not remove the socket file that bind created, so the path stays
    // there with nobody listening on it.
    close(fd);
}

} // namespace

TEST(SessionBus, OnlyAnUnreachableBusIsSwitchedOff)
{
    QTemporaryDir bin, runtime, busRuntime, launcherBin;
    ASSERT_TRUE(bin.isValid() && runtime.isValid() && busRuntime.isValid() && launcherBin.isValid());
    makeSocket(busRuntime.filePath(QStringLiteral("bus")));
    QFile launcher(launcherBin.filePath(QStringLiteral("dbus-launch")));
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    launcher.write("#!/bin/sh\n");
    launcher.close();
    launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const struct {
        const char *what;
        QByteArray address; // empty: not set
        QString runtime;
        QString path;
        QByteArray wanted; // empty: still not set
    } cases[] = {
        {"no bus, no launcher", {}, runtime.path(), bin.path(), "disabled:"},
        {"address given", "unix:path=/run/user/1000/bus", runtime.path(), bin.path(), "unix:path=/run/user/1000/bus"},
        {"bus socket in the runtime folder", {}, busRuntime.path(), bin.path(), {}},
        {"launcher installed", {}, runtime.path(), bin.path() + QLatin1Char(':') + launcherBin.path(), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // These three are destroyed at the end of each pass, so every case starts from the
        // environment the test was started with.
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", c.address, !c.address.isEmpty());
        ScopedEnv run("XDG_RUNTIME_DIR", QFile::encodeName(c.runtime));
        ScopedEnv path("PATH", QFile::encodeName(c.path));
        StayOffAbsentSessionBus();
        // Both checks are needed: a variable set to an empty text would pass the second one alone.
        EXPECT_EQ(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), !c.wanted.isEmpty());
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), c.wanted);
    }
}

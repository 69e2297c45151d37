// Test entry: makes a fresh temporary home folder before Qt or any program code reads HOME,
// so that no test can touch a real home, settings or address file.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

#ifdef QLM_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

#if defined(__SANITIZE_THREAD__)
#include <unistd.h>

// Under ThreadSanitizer no test starts a program through Qt. QProcess starts it from a child
// made by clone() that shares this program's memory, and the sanitizer's handling of that clone,
// run in the child, leaves the starting thread ignoring every lock for the rest of the run: each
// later hand-over looks like a race, and a real one can hide. The test support starts its
// children with posix_spawn, which does not come here; a test that starts one through Qt ends
// here, saying so.
extern "C" __attribute__((visibility("default"))) int clone(int (*)(void *), void *, int, void *, ...)
{
    static const char text[] = "A test checked by ThreadSanitizer started a program through Qt (QProcess), which leaves "
                               "the sanitizer blind to the locks of this thread; start it with posix_spawn instead.\n";
    (void)!::write(STDERR_FILENO, text, sizeof text - 1);
    ::abort();
}
#endif

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/qlmtest-home-XXXXXX"));
    if (!home.isValid()) {
        // A child run as another user says why it stopped.
        fprintf(stderr, "no temporary home folder could be made in %s: %s\n", qPrintable(QDir::tempPath()),
                qPrintable(home.errorString()));
        return 1;
    }
    const QByteArray h = home.path().toUtf8();
    setenv("HOME", h.constData(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (h + "/.local/share").constData(), 1);
    setenv("XDG_CACHE_HOME", (h + "/.cache").constData(), 1);
    TestApp app(argc, argv);
    return RUN_ALL_TESTS();
}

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

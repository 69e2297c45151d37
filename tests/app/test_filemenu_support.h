#pragma once
// Shared set-up of the file-menu and start tests: the main window with the file menu installed,
// address files made from the sample source in a temporary folder, and a message responder.
#include "adr_close.h"
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_session.h"
#include "file_menu.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "lock_session.h"
#include "options.h"
#include "session_hooks.h"
#include "startfile.h"
#include "test_support.h"
#include "tw_library.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace filemenutest {

// The sample's text source, where a child run as another user reads it too (qlmtest::Reachable).
inline QString SampleSource()
{
    return qlmtest::Reachable(QStringLiteral(QLM_SAMPLE_SOURCE));
}

class FileMenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitFoundationUnit();
        InitDataUnit();
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile::remove(IniFileName);
        savedCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        Session().Reset();
        ResetOptionGlobals();
        Options().OptAutoBackupPath = dir.path() + QStringLiteral("/backup");
        BirthdaysChecked = false;
        MainHooks() = TMainWindowHooks{};
        SessionHooks().Wait = [](unsigned) {};
        Seams.SampleFileDir = dir.path() + QStringLiteral("/programm");
        QDir().mkpath(Seams.SampleFileDir);
        // The sample is opened as a copy in the data folder: each test has its own.
        savedDataDir = DataDir;
        DataDir = dir.path() + QStringLiteral("/Dokumente");
        QDir().mkpath(DataDir);
        responder = std::make_unique<ScopedMsgResponder>();
        InstallFileMenu();
        // The window tests open their start file themselves.
        MainHooks().OpenStartFile = [] {};
    }

    void TearDown() override
    {
        CloseAdrFileSilently();
        window.reset();
        UninstallFileMenu();
        OpenFileDialogHook() = nullptr;
        NewFileDialogHook() = nullptr;
        MainHooks() = TMainWindowHooks{};
        SessionHooks() = TSessionHooks{};
        responder.reset();
        Session().Reset();
        Seams.SampleFileDir.clear();
        DataDir = savedDataDir;
        ResetOptionGlobals();
        Options().OptAutoBackupPath.clear();
        QDir::setCurrent(savedCwd);
    }

    Tfrm_Main *Create()
    {
        window = std::make_unique<Tfrm_Main>();
        return window.get();
    }

    // An address file with the sample addresses.
    QString MakeFile(const QString &Name)
    {
        const QString path = dir.path() + QLatin1Char('/') + Name;
        QString error;
        EXPECT_TRUE(WriteSampleFile(SampleSource(), path, error)) << qPrintable(error);
        return path;
    }

    QStringList Messages() const { return responder->Messages(); }

    QTemporaryDir dir;
    QString savedCwd, savedDataDir;
    std::unique_ptr<Tfrm_Main> window;
    std::unique_ptr<ScopedMsgResponder> responder;
};

} // namespace filemenutest

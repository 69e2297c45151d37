// The application delegate: documents from the desktop and from a second start, and requests to
// end the program passing through the close question.
#include <gtest/gtest.h>

#include "qlm_error.h"
#include "tw_appdelegate.h"

#include <QApplication>
#include <QDir>
#include <QFileOpenEvent>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QHelpEvent>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

class AppDelegateTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QStringList opened;
    void SetUp() override
    {
        SetInstanceSocketName(dir.filePath("instance"));
        InstallAppDelegate([this](const QString &f) {
            if (f.endsWith("kaputt.qlmap"))
                throw Exception("Datei beschädigt");
            opened << f;
        });
        ASSERT_NE(InstalledAppDelegate(), nullptr);
    }
    void TearDown() override
    {
        ResetAppDelegateForTests();
        SetQuitRequestHandler(nullptr);
        SetAppExceptionHandler(nullptr);
        SetInstanceSocketName(QString());
    }
};

// A second start, run on its own thread so that the running program's loop can answer it.
bool SecondStart(const QString &file, int timeout = 3000)
{
    auto result = std::async(std::launch::async, [file, timeout] { return HandOverToRunningInstance(file, timeout); });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return result.get();
}

} // namespace

TEST_F(AppDelegateTest, InstalledOnceAndDesktopDocumentsReachTheOpenProcedure)
{
    EXPECT_THROW(InstallAppDelegate([](const QString &) {}), Exception);

    QFileOpenEvent ev("/home/eva/Kunden.qlmap");
    QCoreApplication::sendEvent(qApp, &ev);
    EXPECT_EQ(opened, QStringList({"/home/eva/Kunden.qlmap"}));

    // An error of the procedure goes to the exception handling and is answered with NO.
    QStringList errors;
    SetAppExceptionHandler([&](const std::exception &e) { errors << QString::fromUtf8(e.what()); });
    EXPECT_FALSE(InstalledAppDelegate()->application("/x/kaputt.qlmap"));
    EXPECT_EQ(errors, QStringList({"Datei beschädigt"}));
    EXPECT_TRUE(InstalledAppDelegate()->application("/x/gut.qlmap"));
    EXPECT_EQ(opened.last(), "/x/gut.qlmap");
}

TEST_F(AppDelegateTest, QuitRequestsAskTheCloseQuestion)
{
    int asked = 0;
    bool answer = false;
    SetQuitRequestHandler([&] {
        ++asked;
        return answer;
    });
    QWidget mainWindow;
    mainWindow.show();
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(mainWindow.isVisible()); // the answer was no: nothing closed
    EXPECT_FALSE(InstalledAppDelegate()->applicationShouldTerminate());
    answer = true;
    EXPECT_TRUE(InstalledAppDelegate()->applicationShouldTerminate());
    EXPECT_EQ(asked, 3);

    // SIGTERM from the session or the system takes the same way.
    answer = false;
    std::raise(SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(asked, 4, 2000);

    // No handler: the program may end.
    SetQuitRequestHandler(nullptr);
    EXPECT_TRUE(InstalledAppDelegate()->applicationShouldTerminate());
}

// A main thread busy with long work handles no events: the signal still reaches the watch
// handler, on a thread of its own, and the main thread begins the end once it is free again.
TEST_F(AppDelegateTest, ASignalWhileTheMainThreadIsBusyReachesTheWatchHandler)
{
    int ended = 0;
    SetSignalEndHandler([&] { ++ended; });
    std::atomic<bool> busy{false};
    std::thread::id where;
    TSignalWatchHandlers h;
    h.AnswerMs = 50;
    h.Busy = [&] {
        where = std::this_thread::get_id();
        busy = true;
    };
    SetSignalWatchHandlers(h);
    struct Restore {
        ~Restore()
        {
            SetSignalWatchHandlers({});
            SetSignalEndHandler(nullptr);
        }
    } restore;
    std::raise(SIGTERM);
    // The long work: no event is handled until the handler has run (or 20 s have passed).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!busy && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_TRUE(busy);
    EXPECT_NE(where, std::this_thread::get_id());
    EXPECT_EQ(ended, 0);
    QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 5000);
}

TEST_F(AppDelegateTest, SecondStartHandsItsFileToTheRunningProgram)
{
    ASSERT_TRUE(InstalledAppDelegate()->InstanceServer());
    ASSERT_TRUE(InstalledAppDelegate()->InstanceServer()->isListening());

    EXPECT_TRUE(SecondStart("/data/Adressen mit Leerzeichen; und \"Zeichen\".qlmap"));
    EXPECT_EQ(opened, QStringList({"/data/Adressen mit Leerzeichen; und \"Zeichen\".qlmap"}));

    // A relative path is made absolute by the second start.
    EXPECT_TRUE(SecondStart("rel/Datei.qlmap"));
    EXPECT_EQ(opened.last(), QDir::current().absoluteFilePath("rel/Datei.qlmap"));

    // Without a path the running program only comes to the front.
    EXPECT_TRUE(SecondStart(QString()));
    EXPECT_EQ(opened.size(), 2);

    // A request of another kind is dropped without an answer.
    {
        auto garbage = std::async(std::launch::async, [name = InstanceSocketName()] {
            QLocalSocket s;
            s.connectToServer(name);
            if (!s.waitForConnected(2000))
                return QByteArray("no connection");
            s.write(QByteArray(64, 'x'));
            s.waitForBytesWritten(1000);
            s.waitForReadyRead(300);
            return s.readAll();
        });
        while (garbage.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        EXPECT_EQ(garbage.get(), QByteArray());
        EXPECT_EQ(opened.size(), 2);
    }

    // The program ends: the socket goes, and a later start finds no running program.
    InstalledAppDelegate()->applicationWillTerminate();
    EXPECT_FALSE(QFile::exists(InstanceSocketName()));
    EXPECT_FALSE(SecondStart("/data/b.qlmap", 300));
}

TEST_F(AppDelegateTest, SocketLeftBehindIsReplacedButARunningProgramIsNotDisplaced)
{
    InstalledAppDelegate()->applicationWillTerminate();
    // A socket file without a listener, as a crashed run leaves it.
    const QByteArray path = QFile::encodeName(InstanceSocketName());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(InstanceSocketName()));
    EXPECT_TRUE(InstalledAppDelegate()->StartInstanceServer());
    EXPECT_TRUE(SecondStart("/data/c.qlmap"));
    EXPECT_EQ(opened.last(), "/data/c.qlmap");

    // Another program already listens: it keeps the name.
    InstalledAppDelegate()->applicationWillTerminate();
    QLocalServer other;
    ASSERT_TRUE(other.listen(InstanceSocketName()));
    EXPECT_FALSE(InstalledAppDelegate()->StartInstanceServer());
    EXPECT_TRUE(other.isListening());
}

TEST(AppDelegateSocket, DefaultNameIsPrivateToTheUser)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const QString name = InstanceSocketName();
    ASSERT_FALSE(name.isEmpty());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(name).path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    // Two desktop sessions (displays) of one user never share the socket, with or without a
    // runtime folder.
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("DISPLAY", ":0");
    const QString first = InstanceSocketName();
    qputenv("DISPLAY", ":1");
    EXPECT_NE(InstanceSocketName(), first);
    EXPECT_EQ(QFileInfo(InstanceSocketName()).path(), QFileInfo(first).path());
    QTemporaryDir rt;
    qputenv("XDG_RUNTIME_DIR", rt.path().toUtf8());
    EXPECT_EQ(InstanceSocketName(), rt.path() + "/quillmap-instance-_1");
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_EQ(InstanceSocketName(), rt.path() + "/quillmap-instance-wayland_0");
    for (auto [var, value] : {std::pair{"DISPLAY", display}, std::pair{"WAYLAND_DISPLAY", wayland}}) {
        if (value.isNull())
            qunsetenv(var);
        else
            qputenv(var, value);
    }
    if (runtime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", runtime);
}

TEST(AppDelegateSocket, ARunningProgramThatDoesNotAnswerLetsTheStartOpenTheFileItself)
{
    // A program that takes the connection and the request but never answers (hung, or shown
    // where nobody sees it).
    QTemporaryDir dir;
    SetInstanceSocketName(dir.filePath("instance"));
    QLocalServer hung;
    ASSERT_TRUE(hung.listen(InstanceSocketName()));
    auto result = std::async(std::launch::async, [] { return HandOverToRunningInstance("/data/a.qlmap", 400); });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(); // accepts the connection, reads nothing, answers nothing
    EXPECT_FALSE(result.get());
    SetInstanceSocketName(QString());
}

TEST(ShortHints, TooltipsShowOnlyTheShortPartOfAHint)
{
    const std::pair<const char *, const char *> cases[] = {
        {"In Zwischenablage kopieren |", "In Zwischenablage kopieren"},
        {"Kopieren|Markierten Text kopieren", "Kopieren"},
        {"Ohne Trenner", "Ohne Trenner"},
        {"|nur lang", ""},
        {"", ""},
    };
    for (auto [hint, tip] : cases)
        EXPECT_EQ(ShortHint(QString::fromUtf8(hint)), QString::fromUtf8(tip)) << hint;

    InstallShortHints();
    QWidget w;
    w.resize(100, 40);
    w.show();
    for (auto [hint, tip] : {std::pair{"In Zwischenablage kopieren |", "In Zwischenablage kopieren"},
                             std::pair{"Ganz ohne Trenner", "Ganz ohne Trenner"}}) {
        w.setToolTip(QString::fromUtf8(hint));
        QHelpEvent e(QEvent::ToolTip, QPoint(5, 5), w.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&w, &e);
        EXPECT_EQ(QToolTip::text(), QString::fromUtf8(tip));
        QToolTip::hideText();
    }
}

TEST(HintWindow, SizeAndActiveWindow)
{
    EXPECT_EQ(ActiveHintWindow, nullptr);
    {
        TMyHintWindow hint;
        EXPECT_EQ(ActiveHintWindow, &hint);
        const QFontMetrics fm(hint.font());
        EXPECT_EQ(hint.CalcHintRect(10, "Ein Hinweis"), QRect(0, 0, fm.horizontalAdvance("Ein Hinweis") + 12, fm.height() + 6));
        hint.SetFontSize(14);
        EXPECT_EQ(hint.font().pointSize(), 14);
    }
    EXPECT_EQ(ActiveHintWindow, nullptr);
}

TEST(KeyFix, ShiftedArrowKeysBecomeCharactersInTheLastEdit)
{
    QWidget form;
    auto *edit = new QLineEdit("Preis 10", &form);
    auto *other = new QLineEdit(&form);
    form.show();
    TLinuxSpecialKeyFix fix(&form);
    edit->setSelection(6, 2); // "10"
    fix.NotifyExit(edit);
    other->setFocus();

    quint16 key = 37;
    fix.HandleKeyDown(key, Qt::ShiftModifier);
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(fix.FPending);
    QChar typed('x');
    fix.HandleKeyPress(typed);
    EXPECT_TRUE(typed.isNull());
    EXPECT_EQ(edit->text(), "Preis %");
    EXPECT_EQ(edit->cursorPosition(), 7);
    EXPECT_FALSE(fix.FPending);

    key = 37; // without Shift it is the arrow key
    fix.HandleKeyDown(key, Qt::NoModifier);
    EXPECT_EQ(key, 37);
    EXPECT_FALSE(fix.FPending);

    fix.NotifyExit(&form); // not an edit control: nothing becomes pending
    key = 222;
    fix.HandleKeyDown(key, Qt::ShiftModifier);
    EXPECT_EQ(key, 222);
    EXPECT_FALSE(fix.FPending);
}

// The memory setting of a new start: the allocator's huge pages are added to whatever the user
// set, and a setting that names them already (the user's choice, or the new start itself) means
// no new start, so the program can never restart itself over and over.
#include "tw_memory.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <sys/prctl.h>

TEST(LargeMemoryPages, TheTunableIsAddedOnceAndNeverOverridesTheUser)
{
    const struct {
        const char *current;
        std::string wanted;
    } cases[] = {
        {nullptr, "glibc.malloc.hugetlb=1"},
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.mxfast=0", "glibc.malloc.mxfast=0:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlb=0", ""},
        {"glibc.malloc.mxfast=0:glibc.malloc.hugetlb=1", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.current ? c.current : "(unset)");
        const std::string next = LargePagesTunables(c.current);
        EXPECT_EQ(next, c.wanted);
        if (!next.empty()) {
            EXPECT_EQ(LargePagesTunables(next.c_str()), std::string());
        }
    }
}

TEST(LargeMemoryPages, TheNewStartShowsAsItsProgram)
{
    const struct {
        const char *file;
        const char *name;
    } cases[] = {
        {"/usr/local/lib/quillmap/quillmap", "quillmap"},
        {"/opt/q/qlmtool (deleted)", "qlmtool"},
        {"/opt/q/a_program_with_a_long_name", "a_program_with_"},
        {"quillmap", "quillmap"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProcessNameOf(c.file), c.name) << c.file;

    // The new start itself: started as "/proc/self/exe" it showed as "exe"; it takes back the
    // name of this test program and puts the environment back.
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    const std::string before = tunables ? std::string("=") + tunables : std::string("-");
    ASSERT_EQ(prctl(PR_SET_NAME, "exe", 0, 0, 0), 0);
    setenv("QLM_MEMORY_RESTARTED", before.c_str(), 1);
    char program[] = "test";
    char *argv[] = {program, nullptr};
    RestartWithLargeMemoryPages(argv);
    std::ifstream comm("/proc/self/comm");
    std::string shown;
    std::getline(comm, shown);
    const std::string file = QCoreApplication::applicationFilePath().toStdString();
    EXPECT_EQ(shown, ProcessNameOf(file));
    EXPECT_NE(shown, "exe");
    EXPECT_EQ(std::getenv("QLM_MEMORY_RESTARTED"), nullptr);
    EXPECT_EQ(std::getenv("GLIBC_TUNABLES") != nullptr, tunables != nullptr);
}

// qlmstart sets the pages for the program it starts, as the program's own new start would, and
// the program started so puts the environment back instead of starting itself once more.
TEST(LargeMemoryPages, AStarterSetsThePagesForTheProgramItStarts)
{
    auto value = [](const char *Name) {
        const char *v = std::getenv(Name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto tunables = value("GLIBC_TUNABLES"), restarted = value("QLM_MEMORY_RESTARTED");
    std::ifstream modeFile("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string mode;
    std::getline(modeFile, mode);
    const bool onRequest = mode.find("[madvise]") != std::string::npos;
    for (const char *user : {static_cast<const char *>(nullptr), "glibc.malloc.mxfast=0"}) {
        SCOPED_TRACE(user ? user : "(unset)");
        unsetenv("QLM_MEMORY_RESTARTED");
        if (user)
            setenv("GLIBC_TUNABLES", user, 1);
        else
            unsetenv("GLIBC_TUNABLES");
        EXPECT_EQ(SetLargePagesForNextStart(), onRequest);
        if (!onRequest) {
            EXPECT_EQ(value("QLM_MEMORY_RESTARTED"), std::nullopt);
            continue;
        }
        EXPECT_EQ(value("GLIBC_TUNABLES"), LargePagesTunables(user));
        EXPECT_EQ(value("QLM_MEMORY_RESTARTED"), user ? "=" + std::string(user) : std::string("-"));
        // The program started: it finds the note and puts the user's setting back.
        char program[] = "test";
        char *argv[] = {program, nullptr};
        RestartWithLargeMemoryPages(argv);
        EXPECT_EQ(value("QLM_MEMORY_RESTARTED"), std::nullopt);
        EXPECT_EQ(value("GLIBC_TUNABLES"), user ? std::optional<std::string>(user) : std::nullopt);
    }
    if (tunables)
        setenv("GLIBC_TUNABLES", tunables->c_str(), 1);
    else
        unsetenv("GLIBC_TUNABLES");
    if (restarted)
        setenv("QLM_MEMORY_RESTARTED", restarted->c_str(), 1);
    else
        unsetenv("QLM_MEMORY_RESTARTED");
}

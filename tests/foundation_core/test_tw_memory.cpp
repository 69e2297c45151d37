// The memory setting of a new start: the allocator's huge pages are added to whatever the user
// set, and a setting that names them already (the user's choice, or the new start itself) means
// no new start, so the program can never restart itself over and over.
#include "tw_memory.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <fstream>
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

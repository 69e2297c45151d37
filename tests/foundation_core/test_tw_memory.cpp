// The memory setting of a new start: the allocator's huge pages are added to whatever the user
// set, and a setting that names them already (the user's choice, or the new start itself) means
// no new start, so the program can never restart itself over and over.
#include "tw_memory.h"

#include <gtest/gtest.h>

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

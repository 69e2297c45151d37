// NewGUIDStr: version 1, braced upper-case text, random multicast node, never repeated.
#include <gtest/gtest.h>

#include "tw_guid.h"

#include <QSet>
#include <QUuid>

#include <thread>
#include <vector>

// Checks the text form of generated GUIDs, the validator that accepts or rejects such text, and
// uniqueness when several threads generate at once.
TEST(Guid, FormVersionAndNode)
{
    const QString g = NewGUIDStr();
    // 32 hex digits, 4 hyphens and 2 braces make 38.
    ASSERT_EQ(g.size(), 38);
    EXPECT_TRUE(IsGUIDStr(g)) << g.toStdString();
    EXPECT_EQ(g, g.toUpper());
    const QUuid u(g);
    EXPECT_EQ(u.version(), QUuid::Time);
    EXPECT_EQ(u.variant(), QUuid::DCE);
    EXPECT_EQ(u.data4[2] & 0x01, 0x01); // multicast bit of the node: not a network card's address

    // The last two have the right length of 38, so they fail only on a character: "G" is no hex
    // digit, "+" no hyphen.
    for (const char *bad : {"", "{}", "00000000-0000-0000-0000-000000000000",
                            "{00000000-0000-0000-0000-00000000000G}", "{00000000-0000-0000-0000+000000000000}"})
        EXPECT_FALSE(IsGUIDStr(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(IsGUIDStr(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}")));
}

TEST(Guid, UniqueAcrossThreads)
{
    // Sized before the threads start; each appends only to its own list, so no lock is needed.
    std::vector<QStringList> got(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&got, t] {
            for (int i = 0; i < 5000; ++i)
                got[size_t(t)].append(NewGUIDStr());
        });
    for (std::thread &t : threads)
        t.join();
    // A set drops duplicates, so 4 × 5000 entries remain only if none repeats.
    QSet<QString> all;
    for (const QStringList &l : got)
        for (const QString &g : l)
            all.insert(g);
    EXPECT_EQ(all.size(), 20000);
}

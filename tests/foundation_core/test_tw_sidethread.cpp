// Work handed to the side thread: done in the order given, the giver waits only where it asks
// to, and an error of the work reaches the giver once, as the program's own German error.
#include "tw_sidethread.h"

#include "qlm_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(SideThread, DoesTheWorkInOrderOffTheGiversThreadAndHandsOnTheFirstErrorOnce)
{
    TSideThread side(2); // fewer waiting places than pieces: Post must wait for room
    std::vector<int> done;
    std::atomic<bool> onGiversThread = false;
    const std::thread::id giver = std::this_thread::get_id();
    for (int i = 0; i < 50; ++i)
        side.Post([&, i] {
            if (std::this_thread::get_id() == giver)
                onGiversThread = true;
            done.push_back(i);
        });
    side.Wait();
    ASSERT_EQ(done.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(done[size_t(i)], i);
    EXPECT_FALSE(onGiversThread);

    side.Post([] { throw std::runtime_error("first"); });
    side.Post([] { throw std::runtime_error("second"); });
    side.Post([&] { done.push_back(50); }); // work after an error still runs
    try {
        side.Wait();
        ADD_FAILURE() << "the error was not handed on";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Bei der Arbeit im Hintergrund ist ein Fehler aufgetreten: first"));
    }
    EXPECT_NO_THROW(side.Wait());
    EXPECT_EQ(done.back(), 50);
}

TEST(SideThread, AnErrorReachesTheGiverAsTheProgramsOwnGermanError)
{
    const struct {
        std::function<void()> raise;
        QString text;
    } cases[] = {
        {[] { throw Exception(QStringLiteral("Die Zeile 7 ist beschädigt.")); }, QStringLiteral("Die Zeile 7 ist beschädigt.")},
        {[] { throw std::bad_alloc(); }, QStringLiteral("Der Arbeitsspeicher reicht nicht aus.")},
        {[] { throw 7; }, QStringLiteral("Bei der Arbeit im Hintergrund ist ein Fehler aufgetreten.")},
    };
    for (const auto &c : cases) {
        TSideThread side;
        side.Post(c.raise);
        try {
            side.Wait();
            ADD_FAILURE() << "the error was not handed on";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), c.text);
        }
    }
}

TEST(SideThread, EndingWaitsForTheWorkGiven)
{
    std::atomic<int> count = 0;
    {
        TSideThread side;
        for (int i = 0; i < 20; ++i)
            side.Post([&] {
                std::this_thread::yield();
                ++count;
            });
    }
    EXPECT_EQ(count.load(), 20);
}

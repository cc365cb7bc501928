// Starting threads: the stack asked for, a start that fails told to the
// caller, and runTasks doing on the calling thread what no thread could take,
// with the same exception rule either way.
#include "mesh/threads.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace diskmap {
namespace {

// Stacks no thread can be started with: below the system's minimum, and
// more than the address space holds.
constexpr std::size_t kRefusedStacks[] = {1, std::size_t{1} << 50};

// The stack size of the calling thread, as the C library reports it.
std::size_t ownStackBytes() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    std::size_t bytes = 0;
    pthread_attr_getstacksize(&attributes, &bytes);
    pthread_attr_destroy(&attributes);
    return bytes;
}

TEST(StartThread, RunsTheBodyOnAThreadWithTheStackAskedFor) {
    for (const std::size_t stack : {std::size_t{256} << 10, std::size_t{1} << 20}) {
        SCOPED_TRACE(stack);
        std::size_t seen = 0;
        std::thread::id ranOn;
        StartedThread thread = startThread(
            [&] {
                seen = ownStackBytes();
                ranOn = std::this_thread::get_id();
            },
            stack);
        ASSERT_TRUE(thread.started());
        thread.join();
        EXPECT_FALSE(thread.started());
        EXPECT_EQ(seen, stack);
        EXPECT_NE(ranOn, std::this_thread::get_id());
    }
}

TEST(StartThread, AStackTheSystemRefusesStartsNothing) {
    for (const std::size_t stack : kRefusedStacks) {
        SCOPED_TRACE(stack);
        bool ran = false;
        const StartedThread thread = startThread([&ran] { ran = true; }, stack);
        EXPECT_FALSE(thread.started());
        EXPECT_FALSE(ran);
    }
}

TEST(StartThread, AThreadMovedOrLeftRunningIsJoinedOnce) {
    std::atomic<bool> firstEnded{false};
    std::atomic<bool> secondEnded{false};
    {
        StartedThread first = startThread([&firstEnded] { firstEnded = true; });
        ASSERT_TRUE(first.started());
        StartedThread second = std::move(first);
        // The moved-from thread is what this test looks at.
        EXPECT_FALSE(first.started());  // NOLINT(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
        EXPECT_TRUE(second.started());
        // Assigning over a running thread joins it first.
        second = startThread([&secondEnded] { secondEnded = true; });
        EXPECT_TRUE(firstEnded);
        EXPECT_TRUE(second.started());
    }
    EXPECT_TRUE(secondEnded);
}

// Each task runs once, on the calling thread where no thread could be
// started, in order after task 0; tasks 1 and 3 throw, and task 1's exception
// comes back after all have run.
TEST(RunTasks, RunsEveryTaskOnceAndRethrowsTheLowestNumberedException) {
    struct Case {
        std::size_t stack;
        bool startable;
    };
    const Case cases[] = {
        {kDefaultStackBytes, true},
        {std::size_t{256} << 10, true},
        {kRefusedStacks[0], false},
        {kRefusedStacks[1], false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stack);
        std::mutex mutex;
        std::vector<int> order;
        std::vector<std::thread::id> ranOn(4);
        try {
            runTasks(
                4,
                [&](int k) {
                    {
                        const std::lock_guard<std::mutex> lock(mutex);
                        order.push_back(k);
                        ranOn[k] = std::this_thread::get_id();
                    }
                    if (k % 2 == 1) throw std::runtime_error("task " + std::to_string(k));
                },
                c.stack);
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "task 1");
        }
        ASSERT_EQ(order.size(), 4u);
        EXPECT_EQ(ranOn[0], std::this_thread::get_id());
        for (int k = 1; k < 4; ++k) EXPECT_EQ(ranOn[k] == std::this_thread::get_id(), !c.startable) << k;
        if (c.startable) std::sort(order.begin(), order.end());
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    }
}

}  // namespace
}  // namespace diskmap

// The thread settings of the factorisation: the idle processors and the
// serial OpenMP regions around CHOLMOD.
#include "param/direct/blas_threads.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <thread>

namespace diskmap {
namespace {

// max-active-levels of the calling thread, as the OpenMP runtime that
// CHOLMOD loads keeps it.
int openMpLevels() {
    const auto get = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "omp_get_max_active_levels"));
    return get == nullptr ? -1 : get();
}

TEST(SerialOpenMpRegions, HoldsTheCallingThreadAloneAndGivesItsSettingBack) {
    const int before = openMpLevels();
    ASSERT_GT(before, 0) << "CHOLMOD's OpenMP runtime is not loaded";
    {
        const SerialOpenMpRegions outer;
        EXPECT_TRUE(outer.active());
        EXPECT_EQ(openMpLevels(), 0);
        int otherThread = -1;
        std::thread([&otherThread] { otherThread = openMpLevels(); }).join();
        EXPECT_EQ(otherThread, before);
        {
            const SerialOpenMpRegions inner;
            EXPECT_EQ(openMpLevels(), 0);
        }
        EXPECT_EQ(openMpLevels(), 0);
    }
    EXPECT_EQ(openMpLevels(), before);
}

TEST(IdleProcessors, IsAtLeastOneAndAtMostTheProcessorsOfTheMask) {
    const int allowed = allowedProcessors();
    const int chosen = idleProcessors();
    EXPECT_GE(chosen, 1);
    EXPECT_LE(chosen, allowed);

    // A thread held to one processor gets one, whatever the load.
    int narrowedAllowed = 0, narrowedDefault = 0;
    std::thread([&] {
        cpu_set_t mask;
        ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &mask)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        narrowedAllowed = allowedProcessors();
        narrowedDefault = idleProcessors();
    }).join();
    EXPECT_EQ(narrowedAllowed, 1);
    EXPECT_EQ(narrowedDefault, 1);
}

}  // namespace
}  // namespace diskmap

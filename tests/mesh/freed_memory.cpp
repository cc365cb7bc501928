#include "tests/mesh/freed_memory.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

namespace {

// Noting allocates nothing: the pointers go into a fixed table. Other
// threads give memory back too (a thread's own state, as it ends), so each
// free takes its own entry.
constexpr std::size_t kNoted = std::size_t{1} << 16;
const void* noted[kNoted];
std::atomic<std::size_t> notedCount{0};
std::atomic<bool> noting{false};

void giveBack(void* p) noexcept {
    if (noting && p != nullptr) {
        if (const std::size_t at = notedCount++; at < kNoted) noted[at] = p;
    }
    std::free(p);
}

}  // namespace

void* operator new(std::size_t bytes) {
    if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { giveBack(p); }

void operator delete(void* p, std::size_t) noexcept { giveBack(p); }

namespace diskmap::test {

void startNotingFrees() {
    notedCount = 0;
    noting = true;
}

std::vector<const void*> stopNotingFrees(const std::vector<const void*>& among) {
    noting = false;
    const std::size_t count = notedCount;
    EXPECT_LE(count, kNoted) << "more frees than the table notes";
    std::vector<const void*> kept;
    for (std::size_t i = 0; i < std::min(count, kNoted); ++i) {
        if (std::find(among.begin(), among.end(), noted[i]) != among.end()) kept.push_back(noted[i]);
    }
    return kept;
}

}  // namespace diskmap::test

// Running one measurement in a child process, so that its peak memory is
// its own and a crash or allocation failure does not end the benchmark.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>

namespace diskmap::bench {

// Runs work in a forked child on a block of shared memory of the given size
// (zeroed) and waits for it. Returns true when the child ended normally with
// status 0; the block then holds what work wrote.
bool runForked(void* shared, std::size_t bytes, const std::function<void(void*)>& work);

// work fills a Figures record in a child process; the record comes back
// only when the child succeeded. Figures must be trivially copyable, and
// pointers in it may refer only to static data.
template <class Figures>
std::optional<Figures> runIsolated(const std::function<void(Figures&)>& work) {
    static_assert(std::is_trivially_copyable_v<Figures>);
    Figures result{};
    bool ok = runForked(&result, sizeof result, [&work](void* block) {
        Figures figures{};
        work(figures);
        *static_cast<Figures*>(block) = figures;
    });
    if (!ok) return std::nullopt;
    return result;
}

}  // namespace diskmap::bench

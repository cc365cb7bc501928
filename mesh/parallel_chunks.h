// Passes over a list of records on a few threads. Each record's value must
// depend on that record's neighbourhood alone, and a chunk must write nothing
// that another chunk reads or writes in the same pass: then every value is
// computed by the same expression as on one thread, and the results are the
// same to the last bit whatever the thread count.
#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

#include "mesh/threads.h"

namespace diskmap {

// The threads of a pass when none are asked for: at most this many, and at
// most allowedProcessors(). Measured at 1M vertices, the edge lengths,
// corner angles and edge weights together took 0.30 s on one thread, 0.17 s
// on two, 0.11 to 0.13 s on four and 0.085 s on eight: past four, twice the
// processors gain a fifth, and the edge lengths, which wait on memory more
// than they compute, hardly gain at all.
constexpr int kChunkThreads = 4;

// A pass gives each thread at least this many records, so a range of fewer
// than twice as many runs on the calling thread alone. A 10k-vertex mesh
// (30k edges, 20k faces), whose three passes take about 2.5 ms, stays there:
// split into chunks of 2k it gained nothing beyond the noise. At 100k the
// passes went from 29 ms to 17 ms on four threads.
constexpr std::size_t kRecordsPerThread = 50000;

// How a pass is split; the defaults are the constants above.
struct ChunkThreads {
    int threads = 0;  // at most this many; 0: kChunkThreads, at most allowedProcessors()
    std::size_t recordsPerThread = kRecordsPerThread;  // at least 1
};

// The number of chunks a range of records is cut into by split: the thread
// count, made smaller until every chunk holds recordsPerThread; at least 1.
int chunkCount(std::size_t records, const ChunkThreads& split);

// Calls body(k, first, last) on contiguous chunks k = 0, 1, ... of range, in
// list order, that together cover it once; with one chunk (see chunkCount)
// that is body(0, begin, end) on the calling thread, otherwise runTasks
// (threads.h) runs the chunks on threads of the default stack. The range
// needs size() and forward iterators; it is walked once to find where the
// chunks start, which depends on its size and split alone.
template <class Range, class Body>
void forEachNumberedChunk(Range& range, const Body& body, const ChunkThreads& split = {}) {
    const int count = chunkCount(range.size(), split);
    if (count == 1) {
        body(0, range.begin(), range.end());
        return;
    }
    // Where each chunk starts, the chunks as even as whole records allow,
    // then range.end().
    std::vector<decltype(range.begin())> starts;
    starts.reserve(static_cast<std::size_t>(count) + 1);
    const std::size_t size = range.size();
    auto at = range.begin();
    starts.push_back(at);
    for (std::size_t k = 1; k < static_cast<std::size_t>(count); ++k) {
        std::advance(at, k * size / count - (k - 1) * size / count);
        starts.push_back(at);
    }
    starts.push_back(range.end());
    runTasks(count, [&](int k) { body(k, starts[k], starts[k + 1]); });
}

// forEachNumberedChunk without the chunk's number: body(first, last).
template <class Range, class Body>
void forEachChunk(Range& range, const Body& body, const ChunkThreads& split = {}) {
    forEachNumberedChunk(
        range, [&](int, auto first, auto last) { body(first, last); }, split);
}

}  // namespace diskmap

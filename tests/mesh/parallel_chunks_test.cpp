// The split of a list into chunks on threads: the chunks cover the list once,
// in order.
#include "mesh/parallel_chunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <vector>

namespace diskmap {
namespace {

TEST(ParallelChunks, CoverTheListOnceInOrder) {
    struct Case {
        std::size_t size;
        ChunkThreads split;
        int chunks;
    };
    // The count is the size divided by the records per thread, rounded down, at most the number of
    // threads and at least 1: 10 records at 3 each give 3 chunks, at 6 each only 1. An empty list
    // still makes one call, with an empty range.
    const Case cases[] = {
        {0, {4, 1}, 1},
        {1, {4, 1}, 1},
        {3, {8, 1}, 3},
        {10, {4, 1}, 4},
        {10, {4, 3}, 3},
        {10, {4, 6}, 1},
        {11, {3, 0}, 3},
        {7, {1, 1}, 1},
        {2 * kRecordsPerThread - 1, {4}, 1},
        {2 * kRecordsPerThread, {4}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " records, " << c.split.threads << " threads of "
                                        << c.split.recordsPerThread);
        EXPECT_EQ(chunkCount(c.size, c.split), c.chunks);
        std::list<std::size_t> records;
        for (std::size_t k = 0; k < c.size; ++k) records.push_back(k);
        std::mutex mutex;
        std::vector<std::vector<std::size_t>> chunks;
        forEachChunk(
            records,
            [&](auto first, auto last) {
                const std::vector<std::size_t> chunk(first, last);
                // Chunks arrive from several threads at once, and the vector they share needs the
                // lock.
                const std::lock_guard<std::mutex> lock(mutex);
                chunks.push_back(chunk);
            },
            c.split);
        ASSERT_EQ(static_cast<int>(chunks.size()), c.chunks);
        // Threads finish in any order. The records count up from 0, so sorting the chunks by their
        // contents restores list order.
        std::sort(chunks.begin(), chunks.end());
        std::vector<std::size_t> visited;
        for (const std::vector<std::size_t>& chunk : chunks) {
            // Chunk sizes differ by at most one: 10 records in 4 chunks give 2 or 3 each.
            EXPECT_LE(chunk.size(), c.size / c.chunks + 1);
            EXPECT_GE(chunk.size(), c.size / c.chunks);
            visited.insert(visited.end(), chunk.begin(), chunk.end());
        }
        std::vector<std::size_t> all(records.begin(), records.end());
        EXPECT_EQ(visited, all);
    }
}

}  // namespace
}  // namespace diskmap

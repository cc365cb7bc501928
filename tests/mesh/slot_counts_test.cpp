#include "mesh/slot_counts.h"

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

namespace diskmap {
namespace {

// Places on either side of where the counts move from the heap to the first
// block and from it to the second, and the first and last of a word: each
// edge's count is its own, and stops at two.
TEST(SlotCounts, EachPlaceCountsItsOwnHalfedgesUpToTwo) {
    const std::size_t firstBlock = 1024 * 32;
    const std::size_t secondBlock = firstBlock + (std::size_t{1} << 23);
    const std::vector<std::size_t> places = {0,
                                             1,
                                             31,
                                             32,
                                             firstBlock - 1,
                                             firstBlock,
                                             firstBlock + 1,
                                             secondBlock - 1,
                                             secondBlock,
                                             secondBlock + 33};
    SlotCounts counts;
    for (const std::size_t place : places) counts.addEdge(place);
    for (std::size_t k = 0; k < places.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "place " << places[k]);
        // Place k takes k % 4 halfedges before the checks below.
        for (std::size_t i = 0; i < k % 4; ++i) counts.take(places[k]);
    }
    for (std::size_t k = 0; k < places.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "place " << places[k]);
        const unsigned before = k % 4 < 2 ? static_cast<unsigned>(k % 4) : 2U;
        EXPECT_EQ(counts.take(places[k]), before);
        EXPECT_EQ(counts.take(places[k]), before < 1 ? 1U : 2U);
    }
}

// A place in a block given its count first gives every place below it one.
TEST(SlotCounts, APlaceBeyondTheHeapCountsEveryPlaceBelowIt) {
    SlotCounts counts;
    counts.addEdge(std::size_t{1} << 16);
    for (const std::size_t place : {std::size_t{0}, std::size_t{1023}, std::size_t{1} << 15}) {
        EXPECT_EQ(counts.take(place), 0U) << "place " << place;
    }
}

}  // namespace
}  // namespace diskmap

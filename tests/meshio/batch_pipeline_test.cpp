#include <pthread.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "meshio/batch_pipeline.h"

namespace diskmap {
namespace {

struct Numbered {
    int number = -1;
};

// What a run of numbered batches gave.
struct Outcome {
    int produced = 0;
    std::vector<int> consumed;
    std::string failure;  // the message of the exception that ended the run
};

// Batches numbered 0, 1, ...: produce ends the sequence after count and
// throws at failAt (-1: never), consume throws at stopAt (-1: never).
Outcome runNumbered(int count, int failAt = -1, int stopAt = -1, std::size_t slots = 4) {
    Outcome outcome;
    try {
        runBatchPipeline<Numbered>(
            [&](Numbered& batch) {
                if (outcome.produced == failAt) throw std::runtime_error("produce");
                batch.number = outcome.produced++;
                return outcome.produced < count;
            },
            [&](const Numbered& batch) {
                if (batch.number == stopAt) throw std::runtime_error("consume");
                outcome.consumed.push_back(batch.number);
            },
            slots);
    } catch (const std::runtime_error& e) {
        outcome.failure = e.what();
    }
    return outcome;
}

std::vector<int> upTo(int n) {
    std::vector<int> numbers;
    for (int i = 0; i < n; ++i) numbers.push_back(i);
    return numbers;
}

TEST(BatchPipeline, ConsumesEveryBatchOnceInOrder) {
    for (const int count : {1, 2, 3, 5, 200}) {
        for (const std::size_t slots : {std::size_t{2}, std::size_t{4}}) {
            SCOPED_TRACE(testing::Message() << count << " batches, " << slots << " slots");
            const Outcome outcome = runNumbered(count, -1, -1, slots);
            EXPECT_EQ(outcome.produced, count);
            EXPECT_EQ(outcome.consumed, upTo(count));
            EXPECT_EQ(outcome.failure, "");
        }
    }
}

TEST(BatchPipeline, AFailureOfProduceComesAfterTheBatchesBeforeIt) {
    for (const int failAt : {0, 1, 2, 150}) {
        SCOPED_TRACE(failAt);
        const Outcome outcome = runNumbered(1000, failAt);
        EXPECT_EQ(outcome.failure, "produce");
        EXPECT_EQ(outcome.consumed, upTo(failAt));
    }
}

TEST(BatchPipeline, AFailureOfConsumeStopsProduceAndLeaves) {
    constexpr std::size_t kSlots = 4;
    for (const int stopAt : {0, 1, 7}) {
        SCOPED_TRACE(stopAt);
        const Outcome outcome = runNumbered(1 << 30, -1, stopAt, kSlots);
        EXPECT_EQ(outcome.failure, "consume");
        EXPECT_EQ(outcome.consumed, upTo(stopAt));
        // The producer is at most its slots ahead of the failed batch.
        EXPECT_LE(outcome.produced, stopAt + 1 + static_cast<int>(kSlots));
    }
}

// The batches after the first are made on a second thread whose stack is
// kProducerStackBytes, not the default of several megabytes.
TEST(BatchPipeline, ProducesOnASecondThreadWithItsSmallStack) {
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::size_t> stacks;  // of the batches made off the calling thread
    int produced = 0;
    int consumed = 0;
    runBatchPipeline<Numbered>(
        [&](Numbered& batch) {
            if (std::this_thread::get_id() != caller) {
                pthread_attr_t attributes;
                std::size_t bytes = 0;
                if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
                    pthread_attr_getstacksize(&attributes, &bytes);
                    pthread_attr_destroy(&attributes);
                }
                stacks.push_back(bytes);
            }
            batch.number = produced++;
            return produced < 5;
        },
        [&](const Numbered&) { ++consumed; });
    EXPECT_EQ(consumed, 5);
    EXPECT_EQ(stacks, std::vector<std::size_t>(4, kProducerStackBytes));
}

}  // namespace
}  // namespace diskmap

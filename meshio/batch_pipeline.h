// Two stages over a sequence of batches: one makes them, the other takes
// them in the order they were made, each on a thread of its own once the
// sequence is long enough to be worth a second thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "mesh/threads.h"

namespace diskmap {

// The stack of the producing thread: it takes lines apart and reads, with
// no deep calls, and a default stack of several megabytes would count
// against a memory limit as much as the batches do.
inline constexpr std::size_t kProducerStackBytes = std::size_t{512} << 10;

// Runs produce and consume over batches of type Batch (default-constructed,
// then reused): produce(batch) fills the next batch and returns false when
// it is the last; consume(batch) takes every batch produce filled, in that
// order, on the calling thread. The first batch is produced on the calling
// thread; when it is not the last, the others are produced on a second
// thread (startThread, with a stack of kProducerStackBytes), at most
// `slots` - 1 batches ahead of consume, while the calling thread consumes. When no second thread can be
// started, the calling thread does both in turn. What consume sees is the same either way: produce and
// consume must not share state beyond the batch (and what produce alone
// reads, such as a stream the caller leaves alone meanwhile).
//
// An exception from produce ends the sequence: the batches before it are
// consumed, then it propagates. An exception from consume stops produce at
// its next batch, the second thread is joined, and it propagates.
template <class Batch, class Produce, class Consume>
void runBatchPipeline(Produce&& produce, Consume&& consume, std::size_t slots = 3) {
    if (slots < 2) slots = 2;
    std::vector<std::unique_ptr<Batch>> batches;
    batches.push_back(std::make_unique<Batch>());
    if (!produce(*batches[0])) {
        consume(*batches[0]);
        return;
    }
    while (batches.size() < slots) batches.push_back(std::make_unique<Batch>());

    // Batch k lies in batches[k % slots]; produced counts the filled ones,
    // consumed the ones given back.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t produced = 1;
        std::size_t consumed = 0;
        bool finished = false;  // the batch produced last is the last one
        bool stop = false;      // consume has failed
        std::exception_ptr failure;
    } shared;

    auto producer = [&] {
        for (;;) {
            std::size_t next;
            {
                std::unique_lock lock(shared.mutex);
                shared.changed.wait(lock,
                                    [&] { return shared.stop || shared.produced - shared.consumed < slots; });
                if (shared.stop) return;
                next = shared.produced;
            }
            bool more = false;
            std::exception_ptr failure;
            try {
                more = produce(*batches[next % slots]);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(shared.mutex);
            if (failure) {
                shared.failure = failure;
                shared.finished = true;
            } else {
                ++shared.produced;
                shared.finished = !more;
            }
            shared.changed.notify_all();
            if (shared.finished) return;
        }
    };

    StartedThread thread = startThread(std::ref(producer), kProducerStackBytes);
    if (!thread.started()) {
        // No second thread: one batch at a time, made and taken in turn.
        Batch& batch = *batches[0];
        consume(batch);
        while (produce(batch)) consume(batch);
        consume(batch);
        return;
    }

    // Stops the producer and joins it however the consumer leaves.
    struct Join {
        Shared& shared;
        StartedThread& thread;
        ~Join() {
            {
                std::lock_guard lock(shared.mutex);
                shared.stop = true;
            }
            shared.changed.notify_all();
            thread.join();
        }
    } join{shared, thread};

    for (std::size_t k = 0;; ++k) {
        {
            std::unique_lock lock(shared.mutex);
            shared.changed.wait(lock, [&] { return k < shared.produced || shared.finished; });
            if (k == shared.produced) {
                if (shared.failure) std::rethrow_exception(shared.failure);
                return;
            }
        }
        consume(*batches[k % slots]);
        std::lock_guard lock(shared.mutex);
        ++shared.consumed;
        shared.changed.notify_all();
    }
}

}  // namespace diskmap

// Two stages over a sequence of batches: one makes them, the other takes
// them in the order they were made, each on a thread of its own once the
// sequence is long enough to be worth a second thread.
#pragma once

#include <pthread.h>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace diskmap {

namespace batch_pipeline_detail {

// The stack of the producing thread: it takes lines apart and reads, with
// no deep calls, and a default stack of several megabytes would count
// against a memory limit as much as the batches do.
inline constexpr std::size_t kProducerStackBytes = std::size_t{512} << 10;

template <class Fn>
void* runOnThread(void* fn) {
    (*static_cast<Fn*>(fn))();
    return nullptr;
}

// Starts fn, which must outlive the thread, on a new thread with the stack
// above; false when no thread can be started.
template <class Fn>
bool startThread(pthread_t& thread, Fn& fn) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    const bool started = pthread_attr_setstacksize(&attributes, kProducerStackBytes) == 0 &&
                         pthread_create(&thread, &attributes, &runOnThread<Fn>, &fn) == 0;
    pthread_attr_destroy(&attributes);
    return started;
}

}  // namespace batch_pipeline_detail

// Runs produce and consume over batches of type Batch (default-constructed,
// then reused): produce(batch) fills the next batch and returns false when
// it is the last; consume(batch) takes every batch produce filled, in that
// order, on the calling thread. The first batch is produced on the calling
// thread; when it is not the last, the others are produced on a second
// thread, at most `slots` - 1 batches ahead of consume, while the calling
// thread consumes. When no second thread can be started, the calling thread
// does both in turn. What consume sees is the same either way: produce and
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

    pthread_t thread;
    if (!batch_pipeline_detail::startThread(thread, producer)) {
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
        pthread_t thread;
        ~Join() {
            {
                std::lock_guard lock(shared.mutex);
                shared.stop = true;
            }
            shared.changed.notify_all();
            pthread_join(thread, nullptr);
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

// The one home of starting threads: every thread diskmap's own code starts
// comes from startThread, with the stack its caller chooses, and a start
// that fails is told to the caller, who does the work on its own thread
// instead.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace diskmap {

// The processors this process may run on (its affinity mask), at least 1.
int allowedProcessors();

// The processors of allowedProcessors() that other work leaves idle now, at
// least 1: busy are the system's runnable tasks besides the caller (or its
// one-minute load average when that is higher), in proportion to the share
// of the system's processors that the mask holds.
int idleProcessors();

// The stack size that gives a thread the system's default stack, as
// std::thread does (several megabytes of address space, from the stack
// limit).
inline constexpr std::size_t kDefaultStackBytes = 0;

// A thread started by startThread, or none. It can be moved, not copied;
// one still running when destroyed or assigned over is joined first.
class StartedThread {
public:
    StartedThread() = default;
    StartedThread(StartedThread&& other) noexcept;
    StartedThread& operator=(StartedThread&& other) noexcept;
    ~StartedThread();

    // True from a successful start until join.
    bool started() const { return started_; }
    // Waits for the thread to end; nothing when it is not started.
    void join();

private:
    friend StartedThread startThread(std::function<void()> body, std::size_t stackBytes);
    pthread_t thread_{};
    bool started_ = false;
};

// Starts body on a new thread whose stack is stackBytes (kDefaultStackBytes:
// the system's default). Gives a StartedThread that is not started, and body
// is not run, when the thread cannot be started: no memory for its state or
// stack (as under an address-space limit), no thread left under the
// system's limits, or a stack size the system refuses. body must not throw:
// an exception leaving it ends the process, as on a std::thread. Making the
// std::function may itself need memory, before the call; one made of
// std::ref(callable) needs none, and the callable must then outlive the
// thread.
StartedThread startThread(std::function<void()> body, std::size_t stackBytes = kDefaultStackBytes);

// Runs task(0) to task(count - 1): task(0) on the calling thread, each other
// one on a thread of its own with a stack of stackBytes (see startThread),
// or, where that thread cannot be started, on the calling thread after
// task(0), in order. Returns when all have ended; then rethrows the
// exception of the lowest-numbered task that threw one, if any.
void runTasks(int count, const std::function<void(int)>& task, std::size_t stackBytes = kDefaultStackBytes);

}  // namespace diskmap

#include "mesh/threads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include <sched.h>

namespace diskmap {

namespace {

// The tasks of the system that keep a processor busy besides the caller:
// the runnable ones other than the caller, or the one-minute load average
// when it is higher; 0 when /proc/loadavg cannot be read.
double otherBusyTasks() {
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    if (file == nullptr) return 0.0;
    double load = 0.0;
    int runnable = 0;
    const int read = std::fscanf(file, "%lf %*f %*f %d", &load, &runnable);
    std::fclose(file);
    if (read != 2) return 0.0;
    return std::max(load, static_cast<double>(runnable - 1));
}

}  // namespace

int allowedProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int idleProcessors() {
    const int allowed = allowedProcessors();
    const int online = std::max(allowed, static_cast<int>(std::thread::hardware_concurrency()));
    const double busy = otherBusyTasks() * allowed / online;
    return std::clamp(allowed - static_cast<int>(std::lround(busy)), 1, allowed);
}

namespace {

// The new thread's start: it owns the body from here on. An exception that
// leaves the body meets noexcept and ends the process.
void* runBody(void* body) noexcept {
    const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(body));
    (*owned)();
    return nullptr;
}

// pthread_create with a stack of stackBytes (kDefaultStackBytes: no
// attributes, so the default); 0 when started.
int createThread(pthread_t& thread, std::size_t stackBytes, void* body) {
    if (stackBytes == kDefaultStackBytes) return pthread_create(&thread, nullptr, &runBody, body);
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error != 0) return error;
    error = pthread_attr_setstacksize(&attributes, stackBytes);
    if (error == 0) error = pthread_create(&thread, &attributes, &runBody, body);
    pthread_attr_destroy(&attributes);
    return error;
}

}  // namespace

StartedThread::StartedThread(StartedThread&& other) noexcept
    : thread_(other.thread_), started_(std::exchange(other.started_, false)) {}

StartedThread& StartedThread::operator=(StartedThread&& other) noexcept {
    if (this != &other) {
        join();
        thread_ = other.thread_;
        started_ = std::exchange(other.started_, false);
    }
    return *this;
}

StartedThread::~StartedThread() { join(); }

void StartedThread::join() {
    if (!started_) return;
    pthread_join(thread_, nullptr);
    started_ = false;
}

StartedThread startThread(std::function<void()> body, std::size_t stackBytes) {
    StartedThread started;
    std::unique_ptr<std::function<void()>> owned;
    try {
        owned = std::make_unique<std::function<void()>>(std::move(body));
    } catch (const std::bad_alloc&) {
        return started;
    }
    if (createThread(started.thread_, stackBytes, owned.get()) == 0) {
        static_cast<void>(owned.release());  // runBody owns it now
        started.started_ = true;
    }
    return started;
}

void runTasks(int count, const std::function<void(int)>& task, std::size_t stackBytes) {
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(count));
    const auto run = [&](int k) {
        try {
            task(k);
        } catch (...) {
            errors[k] = std::current_exception();
        }
    };
    std::vector<StartedThread> threads;
    threads.reserve(static_cast<std::size_t>(count));
    int started = 1;
    for (; started < count; ++started) {
        StartedThread thread;
        try {
            thread = startThread([&run, started] { run(started); }, stackBytes);
        } catch (const std::bad_alloc&) {  // no memory for the body
            break;
        }
        if (!thread.started()) break;
        threads.push_back(std::move(thread));
    }
    run(0);
    for (int k = started; k < count; ++k) run(k);
    for (StartedThread& thread : threads) thread.join();
    for (const std::exception_ptr& error : errors) {
        if (error) std::rethrow_exception(error);
    }
}

}  // namespace diskmap

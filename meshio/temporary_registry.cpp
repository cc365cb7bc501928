#include "meshio/temporary_registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <vector>

namespace diskmap {

// What the handler reads of a temporary file. An entry is filled while it is
// free, under the registry's lock, and then armed. Armed, it is freed by its
// owner or claimed by the handler, each by one exchange, so the handler never
// reads an entry that is being filled again; a claimed entry is never
// reused. Entries are never destroyed: the list only grows, to the largest
// number of temporary files that existed at one time.
struct TemporaryEntry {
    enum State : int { kFree, kArmed, kClaimed };
    std::atomic<int> state{kFree};
    std::atomic<int> creator{0};  // the thread creating the file, until it has looked for the end
    int folderFd = -1;
    char name[NAME_MAX + 1] = {};
    TemporaryEntry* next = nullptr;  // set before the entry is listed, never changed
};

namespace {

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<TemporaryEntry*>::is_always_lock_free,
              "the signal handler needs atomics without locks");

// The signals whose default action ends the process. The faults are raised
// by the program itself: they remove the temporary files but are never held.
bool isFault(int signalNumber) {
    switch (signalNumber) {
        case SIGABRT:
        case SIGBUS:
        case SIGFPE:
        case SIGILL:
        case SIGSEGV:
        case SIGSYS:
            return true;
        default:
            return false;
    }
}

std::vector<int> endingSignals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,  SIGUSR2,
                                SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT};
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
    for (int s : {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS}) signals.push_back(s);
    return signals;
}

// Read by the handler.
std::atomic<TemporaryEntry*> entries{nullptr};
// One word for the commits running now and the signal's state, so that a
// signal ends the process only while no commit runs, a commit begins only
// while no signal ends it, and the last commit to end finds a signal held.
std::atomic<int> commitState{0};
constexpr int kEnding = 1;     // a signal is ending the process
constexpr int kHeld = 2;       // a signal arrived during a commit, its number in heldSignal
constexpr int kOneCommit = 4;  // the count of commits, in steps of this
std::atomic<int> heldSignal{0};
std::atomic<bool> committedForGood{false};  // holdSignalsOnceCommitted, and a commit has ended

bool isEnding() { return (commitState.load() & kEnding) != 0; }

// Used under the lock only.
std::mutex registryLock;
bool holdsOnceCommitted = false;
struct sigaction savedActions[NSIG];
bool caught[NSIG];
bool handlerInstalled = false;
int armedEntries = 0;

// Marks the process as ending, or, for an asynchronous signal during a
// commit, holds the signal; false when it is held or ignored.
bool beginEnding(int signalNumber) {
    if (isFault(signalNumber)) {
        commitState.fetch_or(kEnding);
        return true;
    }
    if (committedForGood.load()) return false;
    int none = 0;
    heldSignal.compare_exchange_strong(none, signalNumber);
    for (int now = commitState.load();;) {
        const int next = now < kOneCommit ? now | kEnding : now | kHeld;
        if (commitState.compare_exchange_weak(now, next)) return next & kEnding;
    }
}

extern "C" void onEndingSignal(int signalNumber) {
    const int savedErrno = errno;
    if (!beginEnding(signalNumber)) {
        errno = savedErrno;
        return;
    }
    // A second signal of this number ends the process at once, even while
    // the wait below lasts.
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
    // The process was marked as ending before the entries are read: a thread
    // that arms an entry after this creates no file (createTemporary). A
    // creation already under way on another thread is waited for, so that
    // the end does not come between the file's creation and its owner's
    // look at the mark.
    const pid_t self = ::gettid();
    const struct timespec aMoment = {0, 1000000};
    for (TemporaryEntry* entry = entries.load(); entry != nullptr; entry = entry->next) {
        for (pid_t creator; (creator = entry->creator.load()) != 0 && creator != self;)
            ::nanosleep(&aMoment, nullptr);
        int armed = TemporaryEntry::kArmed;
        if (entry->state.compare_exchange_strong(armed, TemporaryEntry::kClaimed))
            ::unlinkat(entry->folderFd, entry->name, 0);
    }
    ::raise(signalNumber);  // delivered once the handler returns
    errno = savedErrno;
}

void installHandler() {
    if (handlerInstalled) return;
    handlerInstalled = true;
    struct sigaction action = {};
    action.sa_handler = onEndingSignal;
    sigfillset(&action.sa_mask);
    for (int s : endingSignals()) {
        caught[s] = ::sigaction(s, nullptr, &savedActions[s]) == 0 &&
                    !(savedActions[s].sa_flags & SA_SIGINFO) && savedActions[s].sa_handler == SIG_DFL &&
                    ::sigaction(s, &action, nullptr) == 0;
    }
}

void uninstallHandlerWhenIdle() {
    if (!handlerInstalled || armedEntries > 0 || commitState.load() >= kOneCommit || committedForGood.load())
        return;
    for (int s = 1; s < NSIG; ++s) {
        if (caught[s]) ::sigaction(s, &savedActions[s], nullptr);
        caught[s] = false;
    }
    handlerInstalled = false;
}

// A free entry, armed for name in folderFd; nullptr when no memory is left.
TemporaryEntry* armEntry(int folderFd, const std::string& name) {
    const std::lock_guard<std::mutex> lock(registryLock);
    TemporaryEntry* entry = entries.load();
    while (entry != nullptr && entry->state.load() != TemporaryEntry::kFree) entry = entry->next;
    if (entry == nullptr) {
        entry = new (std::nothrow) TemporaryEntry;
        if (entry == nullptr) return nullptr;
        entry->next = entries.load();
        entries.store(entry);
    }
    entry->folderFd = folderFd;
    std::memcpy(entry->name, name.c_str(), name.size() + 1);
    entry->creator.store(::gettid());
    installHandler();
    entry->state.store(TemporaryEntry::kArmed);
    ++armedEntries;
    return entry;
}

}  // namespace

int createTemporary(int folderFd, const std::string& name, int flags, mode_t mode, TemporaryEntry*& entry) {
    entry = nullptr;
    if (name.size() > NAME_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // Armed before the file exists, so that no signal finds it unregistered.
    TemporaryEntry* armed = armEntry(folderFd, name);
    if (armed == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    // A signal on another thread may be ending the process: looked at before
    // the creation, when its handler may have passed this entry, and after
    // it, when its handler may have looked for the file before it existed.
    bool ended = isEnding();
    const int fd = ended ? -1 : ::openat(folderFd, name.c_str(), flags | O_CREAT | O_EXCL, mode);
    const int reason = errno;
    ended = ended || isEnding();
    if (fd >= 0 && ended) ::unlinkat(folderFd, name.c_str(), 0);
    armed->creator.store(0);
    if (ended) {
        for (;;) ::pause();  // the end of the process
    }
    if (fd < 0) {
        unregisterTemporary(armed);
        errno = reason;
        return -1;
    }
    entry = armed;
    return fd;
}

void unregisterTemporary(TemporaryEntry*& entry) {
    if (entry == nullptr) return;
    const std::lock_guard<std::mutex> lock(registryLock);
    int armed = TemporaryEntry::kArmed;
    entry->state.compare_exchange_strong(armed, TemporaryEntry::kFree);  // claimed: the handler keeps it
    entry = nullptr;
    --armedEntries;
    uninstallHandlerWhenIdle();
}

void beginCommit() {
    std::unique_lock<std::mutex> lock(registryLock);
    installHandler();
    if (commitState.fetch_add(kOneCommit) & kEnding) {
        // A signal is ending the process: nothing more is put in place.
        lock.unlock();
        for (;;) ::pause();
    }
}

void endCommit() {
    const std::lock_guard<std::mutex> lock(registryLock);
    if (holdsOnceCommitted) {
        committedForGood.store(true);  // the signals stay held for good
        commitState.fetch_sub(kOneCommit);
        return;
    }
    const int before = commitState.fetch_sub(kOneCommit);
    if (before >= 2 * kOneCommit) return;  // another commit still holds them
    if (before & kHeld) {
        commitState.fetch_and(~kHeld);
        // Sent again to the process, so that a thread that may take it does,
        // through the handler, which stays installed.
        ::kill(::getpid(), heldSignal.exchange(0));
        return;
    }
    uninstallHandlerWhenIdle();
}

void holdSignalsOnceCommitted() {
    const std::lock_guard<std::mutex> lock(registryLock);
    holdsOnceCommitted = true;
}

}  // namespace diskmap

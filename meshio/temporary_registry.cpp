#include "meshio/temporary_registry.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <vector>

namespace diskmap {
namespace {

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

// What the handler may use: plain objects only. A slot is filled before it
// is armed and disarmed before its folder descriptor is closed.
struct TempSlot {
    volatile std::sig_atomic_t armed = 0;
    int folderFd = -1;
    char name[NAME_MAX + 1] = {};
};
constexpr int kSlots = 16;
TempSlot tempSlots[kSlots];

enum Phase : int { kWriting = 0, kCommitting = 1, kCommitted = 2 };
volatile std::sig_atomic_t phase = kWriting;
volatile std::sig_atomic_t heldSignal = 0;  // the first signal that arrived while committing
bool holdsOnceCommitted = false;

struct sigaction savedActions[NSIG];
bool caught[NSIG];
bool handlerInstalled = false;
int armedSlots = 0;

extern "C" void onEndingSignal(int signalNumber) {
    const int savedErrno = errno;
    if (phase != kWriting && !isFault(signalNumber)) {
        if (phase == kCommitting && heldSignal == 0) heldSignal = signalNumber;
        errno = savedErrno;
        return;
    }
    for (TempSlot& slot : tempSlots) {
        if (slot.armed) ::unlinkat(slot.folderFd, slot.name, 0);
    }
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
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
    if (!handlerInstalled || armedSlots > 0 || phase != kWriting) return;
    for (int s = 1; s < NSIG; ++s) {
        if (caught[s]) ::sigaction(s, &savedActions[s], nullptr);
        caught[s] = false;
    }
    handlerInstalled = false;
}

}  // namespace

int registerTemporary(int folderFd, const std::string& name) {
    for (int i = 0; i < kSlots; ++i) {
        TempSlot& slot = tempSlots[i];
        if (slot.armed || name.size() >= sizeof slot.name) continue;
        slot.folderFd = folderFd;
        std::memcpy(slot.name, name.c_str(), name.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        installHandler();
        slot.armed = 1;
        ++armedSlots;
        return i;
    }
    return -1;
}

void unregisterTemporary(int& slot) {
    if (slot < 0) return;
    tempSlots[slot].armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot = -1;
    --armedSlots;
    uninstallHandlerWhenIdle();
}

void beginCommit() {
    installHandler();
    if (phase == kWriting) phase = kCommitting;
}

void endCommit() {
    if (phase != kCommitting) return;  // the signals stay held for good
    if (holdsOnceCommitted) {
        phase = kCommitted;
        return;
    }
    phase = kWriting;
    const int signalNumber = heldSignal;
    heldSignal = 0;
    if (signalNumber != 0) onEndingSignal(signalNumber);
    uninstallHandlerWhenIdle();
}

void holdSignalsOnceCommitted() { holdsOnceCommitted = true; }

}  // namespace diskmap

/*
 * Keeps a pointer per thread to the check in force; each scope saves the previous one and restores
 * it, so scopes must end innermost first.
 */
#include "mesh/interruption.h"

namespace diskmap {
namespace {

thread_local const std::function<bool()>* threadCheck = nullptr;

}  // namespace

InterruptionScope::InterruptionScope(const std::function<bool()>& check) : outer_(threadCheck) {
    threadCheck = &check;
}

InterruptionScope::~InterruptionScope() { threadCheck = outer_; }

void checkInterruption() {
    if (threadCheck != nullptr && *threadCheck && (*threadCheck)()) throw Interruption();
}

}  // namespace diskmap

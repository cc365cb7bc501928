// Ending a long computation early from outside, at the points where it
// checks: between the steps of the map and between the iterations of the
// conjugate gradient. The check belongs to the calling thread, so that
// computations on other threads go on.
#pragma once

#include <exception>
#include <functional>

namespace diskmap {

// Thrown by checkInterruption when the calling thread's check asks for the
// end. What the computation had built is released as the exception unwinds.
struct Interruption : std::exception {
    const char* what() const noexcept override { return "interrupted"; }
};

// While alive, checkInterruption on the thread that made it calls check;
// an inner scope hides an outer one until it ends. check must outlive the
// scope.
class InterruptionScope {
public:
    explicit InterruptionScope(const std::function<bool()>& check);
    ~InterruptionScope();
    InterruptionScope(const InterruptionScope&) = delete;
    InterruptionScope& operator=(const InterruptionScope&) = delete;

private:
    const std::function<bool()>* outer_;
};

// Throws Interruption when the calling thread's check returns true; does
// nothing on a thread without one or with an empty check.
void checkInterruption();

}  // namespace diskmap

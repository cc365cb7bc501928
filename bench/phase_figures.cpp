/*
 * Keeps a road's phases in a fixed array and sums them by their flags. lap measures from the last
 * start, stores the row through add and restarts the clock, while add alone leaves the clock as it
 * was. Rows are returned by reference, so a caller sets the flags after the row is stored.
 */
#include "bench/phase_figures.h"

#include <algorithm>

#include "bench/process_memory.h"

namespace diskmap::bench {

double PhaseFigures::solveSeconds() const {
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        if (phases[i].solve && !phases[i].reference) sum += phases[i].seconds;
    }
    return sum;
}

double PhaseFigures::restSeconds() const {
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        if (!phases[i].solve && !phases[i].reference) sum += phases[i].seconds;
    }
    return sum;
}

long long PhaseFigures::peakBytes() const {
    long long peak = 0;
    for (int i = 0; i < count; ++i) peak = std::max(peak, phases[i].peakBytes);
    return peak;
}

PhaseClock::PhaseClock(PhaseFigures& figures) : figures_(figures), start_(std::chrono::steady_clock::now()) {}

PhaseFigure& PhaseClock::add(const char* name, double seconds) {
    static PhaseFigure overflow;
    // A full table hands out a scratch row, cleared each time, so the caller can still set flags;
    // that phase is not recorded.
    if (figures_.count == PhaseFigures::kMaxPhases) return overflow = PhaseFigure{};
    PhaseFigure& phase = figures_.phases[figures_.count++];
    phase.name = name;
    phase.seconds = seconds;
    phase.peakBytes = peakResidentBytes();
    return phase;
}

void PhaseClock::restart() { start_ = std::chrono::steady_clock::now(); }

PhaseFigure& PhaseClock::lap(const char* name) {
    const auto now = std::chrono::steady_clock::now();
    // The time was taken first, so reading the memory figure in add stays out of this phase too.
    PhaseFigure& phase = add(name, std::chrono::duration<double>(now - start_).count());
    // The memory figure is read outside the next phase's time.
    restart();
    return phase;
}

}  // namespace diskmap::bench

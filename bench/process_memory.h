// The resident memory and the processor time of the running process, as
// the kernel counts them.
#pragma once

#include <sys/time.h>

namespace diskmap::bench {

// Peak resident set size of this process so far, in bytes (VmHWM of
// /proc/self/status); 0 when the figure cannot be read.
long long peakResidentBytes();

// Processor time of all the threads of this process so far, in seconds: in
// the program, and in the kernel for it (such as zeroing its fresh pages).
struct ProcessorTime {
    double program = 0.0;
    double kernel = 0.0;
};
ProcessorTime processorTime();

// A time of the kernel's accounting in seconds.
double secondsOf(const timeval& t);

}  // namespace diskmap::bench

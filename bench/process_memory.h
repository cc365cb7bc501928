// The resident memory of the running process, as the kernel counts it.
#pragma once

namespace diskmap::bench {

// Peak resident set size of this process so far, in bytes (VmHWM of
// /proc/self/status); 0 when the figure cannot be read.
long long peakResidentBytes();

}  // namespace diskmap::bench

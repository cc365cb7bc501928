// A memory-bandwidth reference: the triad a[i] = b[i] + s * c[i].
#pragma once

namespace diskmap::bench {

struct TriadFigures {
    double bytesPerSecond = 0.0;  // best pass: 24 bytes per element (two reads, one write)
    long long elements = 0;       // length of each of the three arrays
    int passes = 0;
    int threads = 1;  // the threads each pass was shared out to
};

// Runs the triad over three arrays whose total size is workingSetBytes (at
// least 3 * 4096 elements), each pass shared out in contiguous parts to
// threads threads (at least 1; each part first touched by its own thread, as
// the solve's vectors are by theirs), repeated for about minSeconds and at
// least five times; reports the fastest pass.
TriadFigures measureTriad(double workingSetBytes, int threads = 1, double minSeconds = 0.5);

}  // namespace diskmap::bench

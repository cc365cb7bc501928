// A program run as a process of its own, timed from its start to its end,
// with its peak memory.
#pragma once

#include <string>
#include <vector>

namespace diskmap::bench {

struct ProcessFigures {
    bool ran = false;            // it started and ended with status 0
    double seconds = 0.0;        // from the start to the end, wall clock
    double userSeconds = 0.0;    // processor time of its threads in the program
    double systemSeconds = 0.0;  // and in the kernel for it (such as zeroing its fresh pages)
    long long peakBytes = 0;     // its maximum resident set
};

// Runs args[0] with args, its standard output and error going to
// outputPath (appended; empty: the benchmark's own), and waits for it.
ProcessFigures runProcess(const std::vector<std::string>& args, const std::string& outputPath = {});

}  // namespace diskmap::bench

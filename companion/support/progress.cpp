/*
 * Keeps one line on standard error, erased and rewritten by each step. shown_ lets done() write
 * only after a step, so a second call does nothing.
 */
#include "companion/support/progress.h"

#include <cstdio>

#include <unistd.h>

namespace diskmap::companion {

Progress::Progress() : terminal_(isatty(STDERR_FILENO) == 1) {}

void Progress::step(const std::string& what) {
    if (!terminal_) return;
    std::fprintf(stderr, "\r\033[Kdiskmap-tools: %s...", what.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void Progress::done() {
    if (!shown_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace diskmap::companion

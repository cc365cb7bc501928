// The memory given back through the global operator delete, noted in order:
// this test binary replaces the global operator new and delete
// (freed_memory.cpp) with ones that take memory from malloc, give it back
// to free and, between startNotingFrees and stopNotingFrees, note every
// pointer given back.
#pragma once

#include <vector>

namespace diskmap::test {

void startNotingFrees();

// The pointers given back since startNotingFrees, in order, keeping only
// those in among.
std::vector<const void*> stopNotingFrees(const std::vector<const void*>& among);

}  // namespace diskmap::test

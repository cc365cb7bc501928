// The reader's worst cases for looking records up, timed in pairs: each
// pair reads as many lines, and a lookup that walked a hub's edge list or a
// large polygon's ring for every line would make the first of the pair
// hundreds of times slower than the second.
#pragma once

#include <iosfwd>

namespace diskmap::bench {

// Reads, from memory, a fan of n triangles around vertex 1 against one
// around its last vertex (every spoke named by an Edge line and every
// corner at the hub by a Corner line), and n Corner lines on one polygon
// against n on as many triangles, and prints each read's seconds and each
// pair's ratio on out. Returns false, after saying so on out, when a read
// gave a message.
bool printReaderLookups(std::ostream& out, int n);

}  // namespace diskmap::bench

/*
 * Weighs every edge 1 in both directions, whatever the arguments.
 */
#include "param/uniform_weights.h"

namespace diskmap {

double uniformWeight(const Vertex*, const Edge*) { return 1.0; }

}  // namespace diskmap

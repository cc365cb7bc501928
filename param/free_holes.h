// The numbering of a map whose other boundary loops are free: solved for
// like interior vertices, each row taking its whole fan (a natural
// boundary), only the longest loop fixed.
#pragma once

#include "param/harmonic_parameterizer.h"
#include "param/harmonic_system.h"

namespace diskmap {

// Renumbers Vertex::index on a parameterizer whose refusal() is empty and
// whose mesh has a boundary loop: the longest loop's vertices among
// themselves (the fixed ones, fixedCount of them), all others among
// themselves (unknownCount), each in Mesh::vertices order. Returns the walk
// that fixes the longest loop. Free loops need every vertex connected to
// the longest loop (see findOtherBoundaries); a part that is not makes A
// singular.
SystemWalk numberForFreeHoles(HarmonicParameterizer& parameterizer, int& unknownCount, int& fixedCount);

}  // namespace diskmap

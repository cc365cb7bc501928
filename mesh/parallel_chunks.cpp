/*
 * Caps the chunks of a pass by both its thread limit and its record count.
 */
#include "mesh/parallel_chunks.h"

#include <algorithm>

namespace diskmap {

int chunkCount(std::size_t records, const ChunkThreads& split) {
    const int threads = split.threads > 0 ? split.threads : std::min(kChunkThreads, allowedProcessors());
    // Rounding down keeps chunks from falling short: 120000 records at 50000 each fit 2, not 3.
    const std::size_t fit = records / std::max<std::size_t>(split.recordsPerThread, 1);
    return static_cast<int>(std::clamp<std::size_t>(fit, 1, static_cast<std::size_t>(threads)));
}

}  // namespace diskmap

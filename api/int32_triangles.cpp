/*
 * Widens 32-bit triangle indices into a temporary 64-bit copy, which lives until the mapToDisk
 * overload it calls has returned.
 */
#include <cstdint>
#include <span>
#include <vector>

#include <diskmap/diskmap.h>

namespace diskmap {

MapResult mapToDisk(std::span<const double> positions, std::span<const std::int32_t> triangles,
                    const MapOptions& options) {
    const std::vector<std::int64_t> wide(triangles.begin(), triangles.end());
    return mapToDisk(positions, std::span<const std::int64_t>(wide), options);
}

}  // namespace diskmap

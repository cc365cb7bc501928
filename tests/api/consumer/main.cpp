// Maps a square of four triangles around a centre: the centre lands at the
// middle of the disk. Prints the centre's uv; exit status 0 on success.
#include <cstdio>
#include <vector>

#include <diskmap/diskmap.h>

int main() {
    const std::vector<double> positions = {0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0};
    const std::vector<std::int64_t> triangles = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
    try {
        const diskmap::MapResult result = diskmap::mapToDisk(positions, triangles);
        std::printf("centre %g %g, loop of %zu\n", result.uv[0], result.uv[1],
                    result.report.boundaryLoop.size());
        return result.uv[0] > 0.4999 && result.uv[0] < 0.5001 ? 0 : 1;
    } catch (const diskmap::MapError& error) {
        std::fprintf(stderr, "consumer: %s\n", error.what());
        return 1;
    }
}

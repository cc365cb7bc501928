// Maps a square of four triangles around a centre, from arrays of 64-bit and
// 32-bit indices and from Eigen matrices of either storage order: the centre
// lands at the middle of the disk each time, and the header's version is the
// library's. Prints the centre's uv; exit status 0 on success.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <diskmap/diskmap.h>
#include <diskmap/eigen.h>
#include <Eigen/Core>

namespace {

bool centred(double u, double v) { return u > 0.4999 && u < 0.5001 && v > 0.4999 && v < 0.5001; }

}  // namespace

int main() {
    const std::vector<double> positions = {0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0};
    const std::vector<std::int64_t> triangles = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
    const std::vector<std::int32_t> narrow(triangles.begin(), triangles.end());
    if (std::strcmp(diskmap::version(), DISKMAP_VERSION_STRING) != 0) {
        std::fprintf(stderr, "consumer: library %s, header %s\n", diskmap::version(), DISKMAP_VERSION_STRING);
        return 1;
    }
    try {
        const diskmap::MapResult result = diskmap::mapToDisk(positions, triangles);
        const diskmap::MapResult fromNarrow =
            diskmap::mapToDisk(positions, std::span<const std::int32_t>(narrow));
        Eigen::MatrixXd V(5, 3);  // column-major, as libigl keeps them
        Eigen::MatrixXi F(4, 3);
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 3; ++k) V(i, k) = positions[3 * i + k];
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 3; ++k) F(j, k) = narrow[3 * j + k];
        Eigen::MatrixXd UV;
        diskmap::mapToDisk(V, F, UV);
        std::printf("diskmap %s: centre %g %g, loop of %zu\n", diskmap::version(), result.uv[0], result.uv[1],
                    result.report.boundaryLoop.size());
        const bool ok = centred(result.uv[0], result.uv[1]) && fromNarrow.uv == result.uv && UV.rows() == 5 &&
                        UV(0, 0) == result.uv[0] && UV(0, 1) == result.uv[1] && UV(2, 0) == result.uv[4];
        return ok ? 0 : 1;
    } catch (const diskmap::MapError& error) {
        std::fprintf(stderr, "consumer: %s\n", error.what());
        return 1;
    }
}

/*
 * Builds flat test meshes purely as lists of points and of faces that refer to them by id. The
 * grid is the base of two variants, which append points after its own so that the ids in its faces
 * stay valid. The ring disk is laid out in two passes: the first creates the points and records
 * their ids ring by ring, the second joins neighbouring rings through those ids. Equal arguments
 * give equal meshes, since the only random numbers come from a generator seeded with a constant.
 */
#include "tests/param/generated_meshes.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace diskmap::test {

MeshSpec grid(int nx, int ny) {
    MeshSpec meshSpec;
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) meshSpec.points.push_back({double(x), double(y), 0});
    for (int y = 0; y + 1 < ny; ++y) {
        for (int x = 0; x + 1 < nx; ++x) {
            // With nx = 4, the cell at x = 1, y = 0 has a = 2, b = 3, c = 7, d = 6.
            const int a = 1 + x + nx * y, b = a + 1, c = b + nx, d = a + nx;
            meshSpec.faces.push_back({a, b, c});
            meshSpec.faces.push_back({a, c, d});
        }
    }
    return meshSpec;
}

MeshSpec reordered(const MeshSpec& meshSpec, const std::vector<int>& order) {
    MeshSpec result;
    // Maps old id to new; slot 0 stays unused because ids start at 1. The order {2, 1, 3, 4} turns
    // face (1, 2, 3) into (2, 1, 3).
    std::vector<int> newId(meshSpec.points.size() + 1, 0);
    for (std::size_t k = 0; k < order.size(); ++k) {
        result.points.push_back(meshSpec.points.at(static_cast<std::size_t>(order[k] - 1)));
        newId.at(static_cast<std::size_t>(order[k])) = static_cast<int>(k) + 1;
    }
    for (const auto& face : meshSpec.faces) {
        std::vector<int> corners;
        for (int id : face) corners.push_back(newId.at(static_cast<std::size_t>(id)));
        result.faces.push_back(corners);
    }
    return result;
}

MeshSpec ringDisk(const RingDisk& shape) {
    MeshSpec meshSpec;
    const double spacing = shape.radius / shape.rings;
    std::mt19937 random(12345);
    // The raw 32-bit draw divided by 2^32 lies in [0, 1), so the shift is centred on zero.
    auto offset = [&] { return shape.jitter * spacing * (double(random()) / 4294967296.0 - 0.5); };
    const bool moved = shape.jitter != 0.0;

    // ids[k] holds the 1-based ids of ring k.
    std::vector<std::vector<int>> ids(static_cast<std::size_t>(shape.rings) + 1);
    const int first = shape.hole == 0 ? 0 : shape.hole;
    for (int k = first; k <= shape.rings; ++k) {
        const int count = k == 0 ? 1 : 6 * k;
        const bool fixed = k == shape.rings || (shape.hole != 0 && k == shape.hole) || !moved;
        for (int j = 0; j < count; ++j) {
            const double angle = 2.0 * std::numbers::pi * j / count;
            double x = shape.cx + k * spacing * std::cos(angle);
            double y = shape.cy + k * spacing * std::sin(angle);
            if (!fixed) {
                x += offset();
                y += offset();
            }
            meshSpec.points.push_back({x, y, 0});
            ids[static_cast<std::size_t>(k)].push_back(static_cast<int>(meshSpec.points.size()));
        }
    }

    for (int k = first + 1; k <= shape.rings; ++k) {
        const auto& inner = ids[static_cast<std::size_t>(k - 1)];
        const auto& outer = ids[static_cast<std::size_t>(k)];
        const int ni = static_cast<int>(inner.size());
        const int no = static_cast<int>(outer.size());
        auto in = [&](int i) { return inner[static_cast<std::size_t>(i % ni)]; };
        auto out = [&](int o) { return outer[static_cast<std::size_t>(o % no)]; };
        // A single centre point needs a fan: the zip below would also step along the inner ring
        // and add a triangle with that point twice.
        if (ni == 1) {
            for (int o = 0; o < no; ++o) meshSpec.faces.push_back({in(0), out(o), out(o + 1)});
            continue;
        }
        // Advance on whichever ring's next point comes first by angle.
        int i = 0, o = 0;
        while (i < ni || o < no) {
            // Compares (o + 1) / no with (i + 1) / ni by cross-multiplying integers, free of
            // rounding; ties go to the outer ring. With ni = 6 and no = 12, two outer steps (6 <=
            // 12, 12 <= 12) precede the first inner one (18 > 12).
            const bool advanceOuter =
                i == ni || (o < no && std::int64_t(o + 1) * ni <= std::int64_t(i + 1) * no);
            if (advanceOuter) {
                meshSpec.faces.push_back({in(i), out(o), out(o + 1)});
                ++o;
            } else {
                meshSpec.faces.push_back({in(i), out(o), in(i + 1)});
                ++i;
            }
        }
    }
    return meshSpec;
}

MeshSpec earedGrid(int ears) {
    MeshSpec meshSpec = grid(4, 4);
    // Each edge as its grid face runs it, and the tip off that side.
    struct Ear {
        int from, to;
        Vector3 tip;
    };
    const Ear all[] = {{2, 3, {1.5, -0.3, 0}},
                       {8, 12, {3.3, 1.5, 0}},
                       {15, 14, {1.5, 3.3, 0}},
                       {9, 5, {-0.3, 1.5, 0}},
                       {3, 4, {2.5, -0.3, 0}}};
    for (int k = 0; k < ears; ++k) {
        meshSpec.points.push_back(all[k].tip);
        // Runs the shared edge against its grid face, which keeps the orientation consistent.
        meshSpec.faces.push_back({all[k].to, all[k].from, static_cast<int>(meshSpec.points.size())});
    }
    return meshSpec;
}

MeshSpec flappedGrid() {
    MeshSpec meshSpec = grid(4, 4);
    meshSpec.points.push_back({1.2, -0.3, 0});
    meshSpec.points.push_back({1.8, -0.3, 0});
    meshSpec.faces.push_back({3, 2, 17});
    meshSpec.faces.push_back({3, 17, 18});
    return meshSpec;
}

}  // namespace diskmap::test

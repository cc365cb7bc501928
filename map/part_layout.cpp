/*
 * Packs the parts' boxes into rows and rewrites the uv in place. layOutParts measures each part
 * with boxOf, derives the gap and row width from all the boxes, and places them by falling height.
 * The points move only once every box has its place, because the final scale depends on the whole
 * extent. Boxes stay indexed by part; only the order of placing is sorted.
 */
#include "map/part_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace diskmap {
namespace {

struct Box {
    double minU = 0.0, minV = 0.0;
    double width = 0.0, height = 0.0;  // of the scaled box
    double scale = 1.0;
    double x = 0.0, y = 0.0;  // of its lower left corner in the layout
};

Box boxOf(const PartMap& part) {
    Box box;
    // front() needs at least one point; a part without uv keeps a box of zero size.
    if (part.uv.empty()) return box;
    double maxU = part.uv.front().u, maxV = part.uv.front().v;
    box.minU = maxU;
    box.minV = maxV;
    for (const Vector2& p : part.uv) {
        box.minU = std::min(box.minU, p.u);
        box.minV = std::min(box.minV, p.v);
        maxU = std::max(maxU, p.u);
        maxV = std::max(maxV, p.v);
    }
    box.scale = std::sqrt(part.area);
    box.width = (maxU - box.minU) * box.scale;
    box.height = (maxV - box.minV) * box.scale;
    return box;
}

}  // namespace

void layOutParts(std::span<PartMap> parts) {
    std::vector<Box> boxes;
    boxes.reserve(parts.size());
    for (const PartMap& part : parts) boxes.push_back(boxOf(part));
    double largest = 0.0, total = 0.0, widest = 0.0;
    for (const Box& b : boxes) {
        largest = std::max({largest, b.width, b.height});
        widest = std::max(widest, b.width);
    }
    const double gap = largest / 50;
    for (const Box& b : boxes) total += (b.width + gap) * (b.height + gap);
    // At least the widest box, so that any box fits a row. Two boxes of side 1 have gap 0.02 and
    // total 2.0808, so rows are about 1.44 wide and the second box starts a new row at y = 1.02.
    const double rowWidth = std::max(widest, std::sqrt(total));

    std::vector<std::size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return boxes[a].height > boxes[b].height; });
    double x = 0.0, y = 0.0, rowHeight = 0.0, usedWidth = 0.0;
    for (const std::size_t k : order) {
        Box& b = boxes[k];
        if (x > 0.0 && x + b.width > rowWidth) {
            y += rowHeight + gap;
            x = 0.0;
            rowHeight = 0.0;
        }
        b.x = x;
        b.y = y;
        usedWidth = std::max(usedWidth, x + b.width);
        rowHeight = std::max(rowHeight, b.height);
        x += b.width + gap;
    }
    const double side = std::max(usedWidth, y + rowHeight);
    // The side is zero when no box has any extent; a factor of 1 then avoids dividing by it.
    const double fit = side > 0.0 ? 1.0 / side : 1.0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const Box& b = boxes[k];
        for (Vector2& p : parts[k].uv) {
            p.u = (b.x + (p.u - b.minU) * b.scale) * fit;
            p.v = (b.y + (p.v - b.minV) * b.scale) * fit;
        }
    }
}

}  // namespace diskmap

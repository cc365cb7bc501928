/*
 * Produces a map's output file in two steps: the text is prepared from the mesh with holes for the
 * uv, then filled and handed out in order. The same MapOutputForm must go to both steps, since it
 * selects the kind of holes and the digits their size was reckoned with. Large outputs are filled
 * in rounds of blocks on several threads, while the caller's thread does the writing.
 */
#include "companion/formats/map_output.h"

#include <algorithm>
#include <vector>

#include "companion/formats/export_obj.h"
#include "mesh/threads.h"
#include "meshio/writer.h"

namespace diskmap::companion {
namespace {

// Vertex lines of a mesh file filled as one block: about 4 MB of text.
constexpr std::size_t kHolesPerBlock = std::size_t{1} << 15;

// Has to choose by form.obj just as prepareMapOutput does: one fill writes the whole "vt" block,
// the other serves a hole per vertex.
HoleFill uvFill(const MapOutputForm& form, std::span<const Vector2> uv) {
    return form.obj ? objTextUvFill(uv, form.digits) : meshTextUvFill(uv, {.uv = form.digits});
}

}  // namespace

PendingText prepareMapOutput(const Mesh& mesh, const MapOutputForm& form) {
    if (!form.obj)
        return prepareMeshText(
            mesh, {.coordinates = form.doubles ? form.digits : kGeneralDigits, .uv = form.digits});
    ObjOptions asExported;
    asExported.writerCornerOrder = true;
    asExported.pointDigits = form.doubles ? form.digits : kShortestDigits;
    asExported.uvDigits = form.digits;
    return prepareObjText(mesh, asExported);
}

void appendFilledMapOutput(std::string& out, const PendingText& pending, const MapOutputForm& form,
                           std::span<const Vector2> uv) {
    appendFilled(out, pending, uvFill(form, uv));
}

void writeFilledMapOutput(const PendingText& pending, const MapOutputForm& form, std::span<const Vector2> uv,
                          int threads, const std::function<void(std::string_view)>& write) {
    const HoleFill fill = uvFill(form, uv);
    const std::size_t holes = pending.holes.size();
    // Rounds up: 70000 holes make 3 blocks of at most 32768. Without holes there are no blocks,
    // and only the closing text is written.
    const std::size_t blocks = (holes + kHolesPerBlock - 1) / kHolesPerBlock;
    // The largest block: its text and the most its holes' fills append.
    std::size_t largest = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t first = b * kHolesPerBlock, end = std::min(holes, first + kHolesPerBlock);
        // A block's text begins at the last hole of the block before it, or at the start of the
        // text for the first.
        const std::size_t from = first == 0 ? 0 : pending.holes[first - 1];
        largest = std::max(largest, pending.holes[end - 1] - from + (end - first) * pending.holeSize);
    }
    // The inner max keeps the upper bound at 1 when there are no blocks, as clamp needs bounds in
    // order.
    const std::size_t count = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), 1,
                                                      std::max<std::size_t>(blocks, 1));
    std::vector<std::string> filled(count);
    for (std::string& block : filled) block.reserve(largest);
    // With 10 blocks and a count of 4 the rounds take 4, 4 and 2 blocks. Each task fills only its
    // own string, so the tasks need no lock, and the strings are reused by the next round.
    for (std::size_t round = 0; round < blocks; round += count) {
        const std::size_t tasks = std::min(count, blocks - round);
        runTasks(static_cast<int>(tasks), [&](int task) {
            const std::size_t first = (round + static_cast<std::size_t>(task)) * kHolesPerBlock;
            std::string& block = filled[static_cast<std::size_t>(task)];
            block.clear();
            appendFilledPart(block, pending, fill, {first, first + kHolesPerBlock});
        });
        for (std::size_t task = 0; task < tasks; ++task) write(filled[task]);
    }
    write(textAfterHoles(pending));
}

void writeMapOutput(const MapRecord& record, const PendingText& pending, const MapOutputForm& form,
                    std::span<const Vector2> uv, const std::function<void(std::string_view)>& write) {
    // Must come first, because readMapRecord looks only at the comment lines that open a file. For
    // a default map this part is empty.
    write(mapRecordLine(record));
    writeFilledMapOutput(pending, form, uv, std::min(kMapOutputThreads, idleProcessors()), write);
}

}  // namespace diskmap::companion

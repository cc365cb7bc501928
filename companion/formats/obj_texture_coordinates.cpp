/*
 * Scans OBJ text for v, vt and f lines and gives one uv per vertex, or an empty vector as soon as
 * the pairing turns out to be incomplete or contradictory. Every v line adds an unpaired slot, and
 * face corners fill the slots, so a corner can use only entries that stand above it.
 */
#include "companion/formats/obj_texture_coordinates.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace diskmap::companion {
namespace {

// The integer at the start of text, or 0 when there is none.
long leadingInteger(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// Resolves a 1-based or negative OBJ index against count entries read so
// far; -1 when out of range.
long resolve(long index, std::size_t count) {
    const long n = static_cast<long>(count);
    // Also catches text without digits, for which leadingInteger gives 0.
    if (index == 0) return -1;
    // With 8 entries, 8 gives 7, -1 gives 7, and 9 gives 8, which the next line turns into -1.
    const long i = index < 0 ? n + index : index - 1;
    return i >= 0 && i < n ? i : -1;
}

}  // namespace

std::vector<Vector2> objVertexUvs(std::istream& in) {
    std::vector<Vector2> texture;
    std::vector<long> pairedWith;  // per vertex: its texture index, -1 when none yet
    std::string line, keyword;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        if (!(fields >> keyword)) continue;
        if (keyword == "v") {
            pairedWith.push_back(-1);
        } else if (keyword == "vt") {
            Vector2 t;
            fields >> t.u >> t.v;
            texture.push_back(t);
        } else if (keyword == "f") {
            std::string corner;
            while (fields >> corner) {
                const std::size_t slash = corner.find('/');
                // Rejects "7", "7/" and "7//5", the forms without a texture index.
                if (slash == std::string::npos || slash + 1 >= corner.size() || corner[slash + 1] == '/')
                    return {};
                const long v = resolve(leadingInteger(corner.substr(0, slash)), pairedWith.size());
                // The number ends at the next slash, so "7/2/5" yields 2.
                const long t = resolve(leadingInteger(corner.substr(slash + 1)), texture.size());
                if (v < 0 || t < 0) return {};
                long& paired = pairedWith[static_cast<std::size_t>(v)];
                if (paired >= 0 && paired != t) {
                    const Vector2& a = texture[static_cast<std::size_t>(paired)];
                    const Vector2& b = texture[static_cast<std::size_t>(t)];
                    if (a.u != b.u || a.v != b.v) return {};
                }
                paired = t;
            }
        }
    }
    if (texture.empty()) return {};
    std::vector<Vector2> uvs(pairedWith.size());
    for (std::size_t i = 0; i < pairedWith.size(); ++i)
        if (pairedWith[i] >= 0) uvs[i] = texture[static_cast<std::size_t>(pairedWith[i])];
    return uvs;
}

}  // namespace diskmap::companion

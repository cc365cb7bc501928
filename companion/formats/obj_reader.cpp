#include "companion/formats/obj_reader.h"

#include <cstdint>
#include <vector>

#include "companion/formats/text_lines.h"
#include "companion/formats/text_numbers.h"
#include "companion/support/tool_error.h"

namespace diskmap::companion {
namespace {

struct ObjState {
    const std::string& fileName;
    std::size_t line = 0;
    PolygonSoup soup;
    std::vector<Vector2> texture;
    std::vector<long long> pairedWith;  // per point: its texture index, -1 when none yet
    bool uvUsable = true;
    // Every corner's texture index in file order, while every corner so far
    // names one (cornersComplete); the uv per corner when a point has two.
    std::vector<std::uint32_t> cornerTexture;
    bool cornersComplete = true;
    std::size_t cornersWithoutUv = 0;
    bool unreadableTexture = false;

    [[noreturn]] void fail(const std::string& what) const {
        throw ToolError(fileName + ":" + std::to_string(line) + ": " + what);
    }
};

// Resolves an OBJ index field against count entries read so far to a
// 0-based index; a positive index is not checked against count. Returns the
// status of the field, notANumber also for 0 and for a negative index
// reaching before the first entry.
NumberStatus resolveIndex(std::string_view field, std::size_t count, long long& index) {
    const NumberStatus status = parseInteger(field, index);
    if (status != NumberStatus::ok) return status;
    if (index > 0) {
        --index;
        return NumberStatus::ok;
    }
    // Counts back from the entries read so far: with 8 entries, -1 gives 7 and -8 gives 0, while
    // -9 gives -1 and fails. A field of 0 becomes 8 and fails the upper bound.
    index += static_cast<long long>(count);
    return index >= 0 && index < static_cast<long long>(count) ? NumberStatus::ok : NumberStatus::notANumber;
}

long long vertexIndex(const ObjState& state, std::string_view field) {
    long long index = 0;
    const NumberStatus status = resolveIndex(field, state.soup.points.size(), index);
    if (status == NumberStatus::ok) return index;
    // readFace adds its polygon before reading corners, so the size is already this face's number,
    // counted from 1.
    const std::string face = "face " + std::to_string(state.soup.polygons.size());
    if (status == NumberStatus::outOfRange)
        state.fail(face + ": vertex index " + quotedField(field) + " is too large to read");
    // resolveIndex returns notANumber for three cases; parsing the field again tells apart plain
    // text, 0 and a negative index reaching too far.
    long long written = 0;
    if (parseInteger(field, written) != NumberStatus::ok)
        state.fail(face + ": vertex index " + quotedField(field) + " is not a number");
    if (written == 0)
        state.fail(face + ": vertex index 0 is not valid; OBJ indices count from 1, or back from -1");
    state.fail(face + " uses vertex index " + std::to_string(written) + " but only " +
               std::to_string(state.soup.points.size()) + " vertices come before it");
}

void readVertex(ObjState& state, FieldSplitter& fields) {
    double xyz[3];
    for (double& x : xyz) {
        const std::string_view field = fields.next();
        if (field.empty()) state.fail("not a readable OBJ file: a v line needs three coordinates");
        if (parseDouble(field, x) != NumberStatus::ok)
            state.fail("not a readable OBJ file: coordinate " + quotedField(field) +
                       " is not a finite number");
    }
    state.soup.points.push_back(Vector3{xyz[0], xyz[1], xyz[2]});
    state.pairedWith.push_back(-1);
}

void readTexture(ObjState& state, FieldSplitter& fields) {
    Vector2 t;
    for (int i = 0; i < 2; ++i) {
        const std::string_view field = fields.next();
        if (!field.empty() && parseDouble(field, t[i]) != NumberStatus::ok) {
            state.uvUsable = false;
            state.cornersComplete = false;
            state.cornerTexture = {};
            state.unreadableTexture = true;
        }
    }
    state.texture.push_back(t);
}

// Pairs the point with the texture coordinate of a corner; a second,
// different value, a missing or unreadable one, or one not read yet makes
// the uvs unusable.
void pairUv(ObjState& state, long long point, std::string_view textureField) {
    long long t = 0;
    if (textureField.empty() || point >= static_cast<long long>(state.pairedWith.size()) ||
        resolveIndex(textureField, state.texture.size(), t) != NumberStatus::ok ||
        t >= static_cast<long long>(state.texture.size())) {
        state.uvUsable = false;
        state.cornersComplete = false;
        state.cornerTexture = {};
        ++state.cornersWithoutUv;
        return;
    }
    if (state.cornersComplete) state.cornerTexture.push_back(static_cast<std::uint32_t>(t));
    if (!state.uvUsable) return;
    long long& paired = state.pairedWith[static_cast<std::size_t>(point)];
    if (paired >= 0 && paired != t) {
        const Vector2& a = state.texture[static_cast<std::size_t>(paired)];
        const Vector2& b = state.texture[static_cast<std::size_t>(t)];
        if (a.u != b.u || a.v != b.v) state.uvUsable = false;
    }
    paired = t;
}

void readFace(ObjState& state, FieldSplitter& fields) {
    state.soup.polygons.emplace_back();
    std::vector<std::size_t>& polygon = state.soup.polygons.back();
    for (std::string_view corner = fields.next(); !corner.empty() && corner[0] != '#';
         corner = fields.next()) {
        const std::size_t slash = corner.find('/');
        const std::string_view vertexField = corner.substr(0, slash);
        std::string_view textureField;
        if (slash != std::string_view::npos) {
            textureField = corner.substr(slash + 1);
            // For "7/2/5" this leaves "2"; for "7//5" it leaves an empty field, which pairUv takes
            // as missing.
            textureField = textureField.substr(0, textureField.find('/'));
        }
        const long long point = vertexIndex(state, vertexField);
        polygon.push_back(static_cast<std::size_t>(point));
        pairUv(state, point, textureField);
    }
}

// What a long line needs to be read: all of it, unless its first field shows
// that it is not a line the reader reads; then that field and a separator
// (or a field's first 64 bytes, which no keyword is as long as), which a
// backslash at its end may continue as it would the whole line.
std::size_t neededOfLongLine(std::string_view start) {
    const std::size_t begin = start.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return std::string_view::npos;
    const std::size_t end = start.find_first_of(" \t", begin);
    if (end == std::string_view::npos) return begin + 64 < start.size() ? begin + 64 : std::string_view::npos;
    const std::string_view keyword = start.substr(begin, end - begin);
    if (keyword == "v" || keyword == "vt" || keyword == "f") return std::string_view::npos;
    return end + 1;
}

}  // namespace

PolygonSoup readObj(InputFile& file, const std::string& fileName) {
    ObjState state{fileName, 0, {}, {}, {}, true, {}, true, 0, false};
    TextLines lines(file, fileName, neededOfLongLine);
    std::string joined;  // a line continued with "\\" at its end, and what follows
    while (lines.next()) {
        if (joined.empty()) state.line = lines.number();
        if (!lines.line().empty() && lines.line().back() == '\\' && lines.more()) {
            const std::string_view line = lines.line();
            joined.append(line.substr(0, line.size() - 1)).append(" ");
            continue;
        }
        std::string_view line = lines.line();
        if (!joined.empty()) line = joined.append(line);
        FieldSplitter fields(line);
        const std::string_view keyword = fields.next();
        if (keyword == "v") {
            readVertex(state, fields);
        } else if (keyword == "vt") {
            readTexture(state, fields);
        } else if (keyword == "f") {
            readFace(state, fields);
        }
        joined.clear();
    }
    PolygonSoup soup = std::move(state.soup);
    if (state.texture.empty()) return soup;
    if (state.uvUsable) {
        soup.uvs.resize(soup.points.size());
        for (std::size_t i = 0; i < soup.points.size(); ++i)
            if (state.pairedWith[i] >= 0)
                soup.uvs[i] = state.texture[static_cast<std::size_t>(state.pairedWith[i])];
    } else if (state.cornersComplete) {
        std::size_t corner = 0;
        soup.cornerUvs.reserve(soup.polygons.size());
        for (const std::vector<std::size_t>& polygon : soup.polygons) {
            std::vector<Vector2>& uvs = soup.cornerUvs.emplace_back();
            uvs.reserve(polygon.size());
            for (std::size_t i = 0; i < polygon.size(); ++i)
                uvs.push_back(state.texture[state.cornerTexture[corner++]]);
        }
    } else if (state.unreadableTexture) {
        soup.uvDropped = "a vt line holds a value that is not a finite number";
    } else {
        soup.uvDropped = std::to_string(state.cornersWithoutUv) +
                         " face corners name no texture coordinate read before them";
    }
    return soup;
}

}  // namespace diskmap::companion

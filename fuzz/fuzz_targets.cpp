/*
 * Drives the attribute parser, the reader and writer, and the mapping stages with arbitrary bytes,
 * and aborts when a property does not hold. The attribute body works on the text itself; the
 * others first build a mesh through readText and end by writing or comparing it. A broken property
 * goes through fail, whose abort is what a fuzzer records as a crash, while a refused mesh or map
 * is an ordinary result.
 */
#include "fuzz/fuzz_targets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cut/disk_check.h"
#include "map/cut_map.h"
#include "map/map_road.h"
#include "meshio/attributes.h"
#include "meshio/reader.h"
#include "meshio/writer.h"
#include "param/harmonic_parameterizer.h"

namespace diskmap::fuzz {
namespace {

// A stream that drops everything written to it, for the messages and
// reports of the stages under test.
struct DiscardedStream : std::ostringstream {
    // With badbit set, each insertion gives up before it formats or stores anything, so long
    // reports cost no memory.
    DiscardedStream() { setstate(std::ios::badbit); }
};

[[noreturn]] void fail(const char* property) {
    std::fprintf(stderr, "fuzz property broken: %s\n", property);
    // abort need not flush open streams, so the line is pushed out first.
    std::fflush(stderr);
    std::abort();
}

void check(bool holds, const char* property) {
    if (!holds) fail(property);
}

// The view borrows the bytes, so it must not outlive the caller's buffer. A size of 0 gives an
// empty view.
std::string_view textOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The form of std::equal with both ends compares lengths too, so a lost or added last entry counts
// as a difference. Order matters as well.
bool sameEntries(const AttributeList& a, const AttributeList& b) {
    return std::equal(a.entries.begin(), a.entries.end(), b.entries.begin(), b.entries.end(),
                      [](const AttributeEntry& x, const AttributeEntry& y) {
                          return x.key == y.key && x.value == y.value;
                      });
}

long uvCount(const AttributeList& list) {
    return std::count_if(list.entries.begin(), list.entries.end(),
                         [](const AttributeEntry& e) { return e.key == "uv"; });
}

struct MeshCounts {
    std::size_t vertices, faces, edges;
    bool operator==(const MeshCounts&) const = default;
};

MeshCounts countsOf(const Mesh& mesh) { return {mesh.vertices.size(), mesh.faces.size(), mesh.edges.size()}; }

// Reads text into mesh, discarding the reader's messages and reports.
void readText(Mesh& mesh, const std::string& text) {
    std::istringstream in(text);
    DiscardedStream discarded;
    static_cast<void>(readMesh(mesh, in, "fuzz.m", discarded, discarded));  // a string has no read error
}

std::string writtenText(Mesh& mesh) {
    std::ostringstream out;
    writeMesh(mesh, out);
    check(static_cast<bool>(out), "writing to a string stream succeeds");
    return out.str();
}

}  // namespace

void fuzzAttributes(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = textOf(data, size);
    const AttributeList parsed(text);
    std::string joined;
    parsed.toString(joined);
    // Entries are compared, not characters, so the joined text may differ from the input in its
    // layout.
    check(sameEntries(parsed, AttributeList(joined)), "a joined attribute string parses to the same entries");

    Edge edge;
    edge.attributes.assign(text);
    readSharpAttribute(edge);
    const bool hasSharp = std::any_of(parsed.entries.begin(), parsed.entries.end(),
                                      [](const AttributeEntry& e) { return e.key == "sharp"; });
    check(edge.sharp == hasSharp, "the sharp flag is set exactly when a sharp key is parsed");

    Vertex vertex;
    vertex.attributes.assign(text);
    // One value prints in plain form and the other, negative, in exponent form, so the token
    // expected below covers both.
    vertex.uv = {0.25, -1e-5};
    updateUvAttribute(vertex);
    const AttributeList updated(vertex.attributes);
    // This must come before back(), which is undefined on an empty list.
    check(!updated.entries.empty(), "the uv rewrite leaves an entry");
    const AttributeEntry& last = updated.entries.back();
    check(last.key == "uv" && last.value == "(0.25 -1e-05)", "the uv rewrite ends in its own uv token");
    // With two uv entries in the input the count stays 2 - 1 + 1 = 2; with none it becomes 0 - 0 +
    // 1 = 1.
    check(uvCount(updated) == uvCount(parsed) - (uvCount(parsed) > 0 ? 1 : 0) + 1,
          "the uv rewrite replaces exactly the first uv entry");
}

void fuzzReader(const std::uint8_t* data, std::size_t size) {
    const std::string text(textOf(data, size));
    Mesh mesh;
    readText(mesh, text);
    const PendingText pending = prepareMeshText(mesh);
    std::vector<Vector2> uv;
    // One uv per vertex, in the order of mesh.vertices.
    for (const Vertex* v : mesh.vertices) uv.push_back(v->uv);
    std::string filled;
    appendFilledMeshText(filled, pending, uv);
    const std::string written = writtenText(mesh);
    check(filled == written, "the prepared mesh text filled with the uv is the written text");

    Mesh reread;
    readText(reread, written);
    // Only the counts are compared, so a coordinate that changes in writing does not break this
    // property.
    check(countsOf(reread) == countsOf(mesh),
          "a written mesh reads back with as many vertices, faces and edges");
}

void fuzzRoad(const std::uint8_t* data, std::size_t size) {
    Mesh mesh;
    readText(mesh, std::string(textOf(data, size)));
    // The limit is inclusive: 2000 vertices are still mapped, 2001 are not.
    if (mesh.vertices.size() <= kRoadMaxSolvedVertices) {
        DiscardedStream progress;
        StreamListener listener(progress);
        static_cast<void>(mapMesh(mesh, MapPlan::harmonicMap(), listener));
    } else {
        // Too large to solve quickly: the passes and checks alone.
        const HarmonicParameterizer parameterizer(mesh);
    }
    writtenText(mesh);
}

void fuzzCut(const std::uint8_t* data, std::size_t size) {
    Mesh mesh;
    readText(mesh, std::string(textOf(data, size)));
    if (mesh.vertices.size() > kRoadMaxSolvedVertices) return;
    DiscardedStream discarded;
    StreamListener listener(discarded);
    const CutMeshMap map = mapCutMesh(mesh, MapPlan::harmonicMap(), listener, discarded);
    // The cut itself is examined, not the outcome: mapCutSoup turns a bad cut into a refused
    // outcome, which would otherwise pass here as an ordinary refusal.
    if (const std::string problem = diskProblem(map.soup.cut); !problem.empty()) {
        std::fprintf(stderr, "cut: %s\n", problem.c_str());
        fail("every part of the cut is a disk");
    }
    writtenText(mesh);
}

}  // namespace diskmap::fuzz

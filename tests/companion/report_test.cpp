#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "companion_test_support.h"

namespace diskmap::companion::test {
namespace {

// A JSON value from a small recursive-descent parser: enough to check that
// the report is well-formed and to read its fields.
struct Json {
    // The kinds as JSON names them; 'number' and 'string' are members.
    // NOLINTNEXTLINE(readability-identifier-naming)
    enum Kind { Null, Number, String, Bool, Object, Array } kind = Null;
    double number = 0.0;  // also 1 for true, 0 for false
    std::string text;
    std::map<std::string, Json> members;
    std::vector<Json> items;
};

// A cursor over the text that the methods move forward. A failed parse leaves the cursor and the
// output value partly advanced, so neither is of use after false, and one parser serves one parse.
class JsonParser {
public:
    explicit JsonParser(const std::string& text) : s_(text) {}

    // Parses the whole text; false when it is not one JSON value.
    bool parse(Json& out) {
        // Trailing white space is allowed, such as the final newline, but other text is not: "{}
        // x" stops at the x and gives false.
        if (!value(out)) return false;
        space();
        return i_ == s_.size();
    }

private:
    void space() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    // The cursor moves on a match alone, so callers can try one word after another at the same
    // place. Near the end of the text compare sees a shorter piece, which counts as a mismatch.
    bool literal(const char* word) {
        const std::string w = word;
        if (s_.compare(i_, w.size(), w) != 0) return false;
        i_ += w.size();
        return true;
    }
    // Reads up to the next quote and decodes no escapes; a backslash stays in the text as it is.
    bool string(std::string& out) {
        if (i_ >= s_.size() || s_[i_] != '"') return false;
        const std::size_t end = s_.find('"', i_ + 1);
        if (end == std::string::npos) return false;
        out = s_.substr(i_ + 1, end - i_ - 1);
        i_ = end + 1;
        return true;
    }
    // The first character decides the kind, and objects and arrays call back into this method for
    // their contents. What matches no other kind is tried as a number.
    bool value(Json& out) {
        space();
        if (i_ >= s_.size()) return false;
        if (literal("null")) return out.kind = Json::Null, true;
        if (literal("true")) return out.kind = Json::Bool, out.number = 1, true;
        if (literal("false")) return out.kind = Json::Bool, out.number = 0, true;
        if (s_[i_] == '"') return out.kind = Json::String, string(out.text);
        if (s_[i_] == '{') {
            out.kind = Json::Object;
            ++i_;
            space();
            // The empty object needs its own exit, because the loop below demands a key first.
            if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
            for (;;) {
                std::string key;
                space();
                if (!string(key)) return false;
                space();
                if (!literal(":")) return false;
                // The entry is created before its value is parsed, straight into place. A repeated
                // key lands in the same entry, so the size of members counts distinct names.
                if (!value(out.members[key])) return false;
                space();
                if (literal("}")) return true;
                // After a comma the loop wants another key, so {"a": 1,} fails at the closing
                // brace.
                if (!literal(",")) return false;
            }
        }
        if (s_[i_] == '[') {
            out.kind = Json::Array;
            ++i_;
            space();
            if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
            for (;;) {
                // The item is added first and filled in place. The reference stays good during the
                // recursion, which adds only to the lists of nested values, not to this one.
                out.items.emplace_back();
                if (!value(out.items.back())) return false;
                space();
                if (literal("]")) return true;
                if (!literal(",")) return false;
            }
        }
        char* end = nullptr;
        out.kind = Json::Number;
        out.number = std::strtod(s_.c_str() + i_, &end);
        // strtod leaves end at the start when it finds no number; this also rejects a missing
        // value, as in "[1,]".
        if (end == s_.c_str() + i_) return false;
        i_ = static_cast<std::size_t>(end - s_.c_str());
        return true;
    }

    // A reference, not a copy: the text must outlive the parser, as r.out does in the calls below.
    const std::string& s_;
    std::size_t i_ = 0;
};

// GoogleTest's ASSERT macros need a function that returns void, so the checks here are EXPECT.
// After a failure the caller still gets a value, perhaps an incomplete one.
Json reportJsonOf(const MappedSpec& meshSpec) {
    TempDir dir;
    writeFile(pathIn(dir, "in.m"), mappedMeshText(meshSpec));
    const RunResult r = runTool(dir, "report --json '" + pathIn(dir, "in.m") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    Json json;
    EXPECT_TRUE(JsonParser(r.out).parse(json)) << r.out;
    return json;
}

// Follows one name per call: "angleDistortion.mean" looks up "angleDistortion" and then "mean"
// inside it. Without a dot, substr up to npos takes the whole path. A missing name records a
// failure as well as returning 0, so a check that expects 0 cannot pass by accident.
double field(const Json& object, const std::string& path) {
    const std::size_t dot = path.find('.');
    const auto it = object.members.find(path.substr(0, dot));
    if (it == object.members.end()) {
        ADD_FAILURE() << "no field " << path;
        return 0.0;
    }
    return dot == std::string::npos ? it->second.number : field(it->second, path.substr(dot + 1));
}

TEST(Report, JsonHasEveryFieldAndASimilarityHasNoDistortion) {
    const Json json = reportJsonOf(similarityDisk(4));
    ASSERT_EQ(json.kind, Json::Object);
    const std::vector<std::pair<std::string, Json::Kind>> fields = {
        {"vertices", Json::Number},
        {"faces", Json::Number},
        {"interiorVertices", Json::Number},
        {"boundaryVertices", Json::Number},
        {"unplacedBoundaryVertices", Json::Number},
        {"boundaryLoops", Json::Array},
        {"flippedFaces", Json::Number},
        {"flippedFaceIds", Json::Array},
        {"degenerateFaces", Json::Number},
        {"angleDistortion", Json::Object},
        {"areaDistortion", Json::Object},
        {"maxBoundaryDistanceFromCircle", Json::Number},
        {"maxBoundaryDistanceFromSquare", Json::Null},  // the border is the circle
        {"negativeCotangentWeights", Json::Number},
        {"weights", Json::String},
        {"boundary", Json::String},
        {"recorded", Json::Bool}};
    ASSERT_EQ(json.members.size(), fields.size());
    for (const auto& [name, kind] : fields) {
        SCOPED_TRACE(name);
        ASSERT_EQ(json.members.count(name), 1u);
        EXPECT_EQ(json.members.at(name).kind, kind);
    }
    for (const char* name : {"mean", "areaWeightedMean", "percentile95", "max"})
        EXPECT_EQ(json.members.at("angleDistortion").members.at(name).kind, Json::Number) << name;
    for (const char* name : {"mean", "standardDeviation", "min", "max"})
        EXPECT_EQ(json.members.at("areaDistortion").members.at(name).kind, Json::Number) << name;

    // 61 vertices: the centre and rings of 6, 12, 18 and 24; 96 faces.
    EXPECT_EQ(field(json, "vertices"), 61);
    EXPECT_EQ(field(json, "faces"), 96);
    EXPECT_EQ(field(json, "boundaryVertices"), 24);
    EXPECT_EQ(field(json, "interiorVertices"), 37);
    EXPECT_EQ(field(json, "unplacedBoundaryVertices"), 0);
    ASSERT_EQ(json.members.at("boundaryLoops").items.size(), 1u);
    EXPECT_EQ(field(json.members.at("boundaryLoops").items[0], "edges"), 24);
    EXPECT_EQ(field(json, "flippedFaces"), 0);
    EXPECT_TRUE(json.members.at("flippedFaceIds").items.empty());
    EXPECT_EQ(field(json, "degenerateFaces"), 0);
    // The file keeps six digits, so "exact" is to about 1e-5.
    EXPECT_NEAR(field(json, "angleDistortion.mean"), 1.0, 1e-4);
    EXPECT_NEAR(field(json, "angleDistortion.max"), 1.0, 1e-4);
    EXPECT_GE(field(json, "angleDistortion.mean"), 1.0);
    EXPECT_NEAR(field(json, "areaDistortion.max"), 0.0, 1e-4);
    EXPECT_NEAR(field(json, "areaDistortion.min"), 0.0, 1e-4);
    EXPECT_NEAR(field(json, "areaDistortion.standardDeviation"), 0.0, 1e-4);
    EXPECT_LT(field(json, "maxBoundaryDistanceFromCircle"), 1e-5);
}

TEST(Report, NamesTheOneFlippedFace) {
    const Json json = reportJsonOf(hexagonWithFlippedEar());
    EXPECT_EQ(field(json, "flippedFaces"), 1);
    ASSERT_EQ(json.members.at("flippedFaceIds").items.size(), 1u);
    EXPECT_EQ(json.members.at("flippedFaceIds").items[0].number, 7);

    TempDir dir;
    writeFile(pathIn(dir, "in.m"), mappedMeshText(hexagonWithFlippedEar()));
    const RunResult r = runTool(dir, "report '" + pathIn(dir, "in.m") + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("flipped faces               1 (first: 7)\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "report: 7 faces, 1 flipped in " + pathIn(dir, "in.m") + "\n");
}

// A cone's frustum cut open along one side into the rectangle [0, 1] x
// [0.1, 0.9]: every face keeps its orientation. Its longest loop, the wide
// bottom, runs left to right along v = 0.1 and, being cut by the seam, does
// not close in uv: its shoelace sum is negative although the map is not
// turned over, so the faces' own areas must decide the orientation.
TEST(Report, ASeamAcrossTheLongestLoopLeavesEveryFaceUnflipped) {
    const int n = 8;
    const double pi = std::acos(-1.0);
    std::string text;
    for (int ring = 0; ring < 2; ++ring)
        for (int k = 0; k < n; ++k) {
            const double radius = ring == 0 ? 2.0 : 1.0, a = 2 * pi * k / n;
            text += "Vertex " + std::to_string(ring * n + k + 1) + " " +
                    std::to_string(radius * std::cos(a)) + " " + std::to_string(radius * std::sin(a)) + " " +
                    std::to_string(ring) + " {uv=(" + std::to_string(static_cast<double>(k) / n) +
                    (ring == 0 ? " 0.1" : " 0.9") + ")}\n";
        }
    for (int k = 0; k < n; ++k) {
        const int b = k + 1, bNext = (k + 1) % n + 1, t = n + k + 1, tNext = n + (k + 1) % n + 1;
        text += "Face " + std::to_string(2 * k + 1) + " " + std::to_string(b) + " " + std::to_string(bNext) +
                " " + std::to_string(tNext) + "\n";
        text += "Face " + std::to_string(2 * k + 2) + " " + std::to_string(b) + " " + std::to_string(tNext) +
                " " + std::to_string(t) + "\n";
    }
    // The last column's corners at the seam take the rectangle's right side.
    text += "Corner 1 15 {uv=(1 0.1)}\nCorner 9 15 {uv=(1 0.9)}\nCorner 9 16 {uv=(1 0.9)}\n";
    TempDir dir;
    writeFile(pathIn(dir, "cone.m"), text);
    const RunResult r = runTool(dir, "report '" + pathIn(dir, "cone.m") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("flipped faces               0\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "report: 16 faces, 0 flipped in " + pathIn(dir, "cone.m") + "\n");
}

// The JSON names every flipped face, the text the first ten: a disk whose
// middle is mirrored folds over dozens of faces.
TEST(Report, JsonNamesEveryFlippedFace) {
    MappedSpec folded = similarityDisk(6);
    for (std::size_t i = 0; i < folded.points.size(); ++i)
        if (folded.points[i].norm() < 0.6) folded.uvs[i].u = 1.0 - folded.uvs[i].u;
    const Json json = reportJsonOf(folded);
    const std::vector<Json>& ids = json.members.at("flippedFaceIds").items;
    EXPECT_GT(ids.size(), 20u);
    EXPECT_EQ(static_cast<double>(ids.size()), field(json, "flippedFaces"));
    for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_LT(ids[i - 1].number, ids[i].number);

    TempDir dir;
    writeFile(pathIn(dir, "in.m"), mappedMeshText(folded));
    const RunResult r = runTool(dir, "report '" + pathIn(dir, "in.m") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string first = "(first: ";
    for (std::size_t i = 0; i < 10; ++i)
        first += (i > 0 ? ", " : "") + std::to_string(static_cast<int>(ids[i].number));
    EXPECT_NE(r.out.find(first + ", ...)\n"), std::string::npos) << r.out;
}

// The border's distance is measured from the border the map used: the
// square for a map that records it, the circle for diskmap's, both when the
// file does not tell.
TEST(Report, MeasuresTheBorderThatTheMapUsed) {
    TempDir dir;
    const std::string in = pathIn(dir, "in.m");
    writeFile(in, mappedMeshText(similarityDisk(3)));
    const RunResult square = runTool(
        dir, "map '" + in + "' '" + pathIn(dir, "square.m") + "' --weights uniform --boundary square");
    ASSERT_EQ(square.status, 0) << square.err;
    // A file of another program with the square map but no record.
    const std::string squareText = readFile(pathIn(dir, "square.m"));
    writeFile(pathIn(dir, "unrecorded.m"), squareText.substr(squareText.find('\n') + 1));
    const struct {
        const char* file;
        bool circle, square;
    } cases[] = {{"in.m", true, false}, {"square.m", false, true}, {"unrecorded.m", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult text = runTool(dir, std::string("report '") + pathIn(dir, c.file) + "'");
        ASSERT_EQ(text.status, 0) << text.err;
        EXPECT_EQ(text.out.find("boundary off the circle") != std::string::npos, c.circle) << text.out;
        EXPECT_EQ(text.out.find("boundary off the square") != std::string::npos, c.square) << text.out;
        const RunResult json = runTool(dir, std::string("report --json '") + pathIn(dir, c.file) + "'");
        ASSERT_EQ(json.status, 0) << json.err;
        Json parsed;
        ASSERT_TRUE(JsonParser(json.out).parse(parsed)) << json.out;
        EXPECT_EQ(parsed.members.at("maxBoundaryDistanceFromCircle").kind,
                  c.circle ? Json::Number : Json::Null);
        EXPECT_EQ(parsed.members.at("maxBoundaryDistanceFromSquare").kind,
                  c.square ? Json::Number : Json::Null);
        if (c.square) {
            EXPECT_LT(field(parsed, "maxBoundaryDistanceFromSquare"), 1e-6);
        }
    }
    const RunResult mapped = runTool(dir, "report '" + pathIn(dir, "square.m") + "'");
    EXPECT_NE(mapped.out.find("boundary off the square     0 at most\n"), std::string::npos) << mapped.out;
}

TEST(Report, CountsTheVerticesOfOtherLoopsAsUnplaced) {
    // Without its six central faces the disk is an annulus: the centre is
    // dropped and ring 1 becomes a hole of 6 edges inside the rim of 18.
    MappedSpec annulus = similarityDisk(3);
    annulus.faces.erase(annulus.faces.begin(), annulus.faces.begin() + 6);
    const Json json = reportJsonOf(annulus);
    // The full disk has 1 + 6 + 12 + 18 = 37 vertices, and the centre goes with its faces. The
    // boundary count takes both loops, 18 + 6 = 24, while the unplaced ones are the 6 of the hole.
    EXPECT_EQ(field(json, "vertices"), 36);
    EXPECT_EQ(field(json, "boundaryVertices"), 24);
    EXPECT_EQ(field(json, "unplacedBoundaryVertices"), 6);
    const std::vector<Json>& loops = json.members.at("boundaryLoops").items;
    ASSERT_EQ(loops.size(), 2u);
    // The longer loop comes first, which is the rim here.
    EXPECT_EQ(field(loops[0], "edges"), 18);
    EXPECT_EQ(field(loops[1], "edges"), 6);
    EXPECT_EQ(field(json, "flippedFaces"), 0);
}

// A third face on an edge makes the reader print "Illegal Face Construction"
// lines; diskmap-tools gathers them into one warning on standard error, so
// standard output holds the JSON alone.
TEST(Report, JsonStaysValidWhenFacesLieOnAFullEdge) {
    MappedSpec ear = hexagonWithFlippedEar();
    struct Case {
        std::vector<std::vector<int>> extraFaces;  // faces 8, 9, ...
        std::string warning;
    };
    const std::string full = " on an edge that already has two faces (Illegal Face Construction): face ";
    // The mesh has seven faces, so added faces are numbered from 8. One face gives the singular
    // wording; six faces, 8 to 13, show that the list stops after five numbers and ends in dots.
    const Case cases[] = {
        {{{1, 3, 2}}, "1 face lies" + full + "8; each takes the edge's second slot"},
        {{{1, 3, 2}, {2, 1, 7}, {3, 2, 1}, {4, 3, 1}, {5, 4, 1}, {6, 5, 1}},
         "6 faces lie" + full + "8, 9, 10, 11, 12, ...; each takes the edge's second slot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        MappedSpec meshSpec = ear;
        meshSpec.faces.insert(meshSpec.faces.end(), c.extraFaces.begin(), c.extraFaces.end());
        TempDir dir;
        const std::string in = pathIn(dir, "in.m");
        writeFile(in, mappedMeshText(meshSpec));
        const RunResult r = runTool(dir, "report --json '" + in + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        Json json;
        EXPECT_TRUE(JsonParser(r.out).parse(json)) << r.out;
        // Takes the first line with its newline. Without a newline npos + 1 wraps to 0, the piece
        // is empty and the comparison fails.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
                  "diskmap-tools: " + in + ": warning: " + c.warning + "\n");
        // The warning and one more line, also for six faces: they share a single warning.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    }
}

// A report that cannot reach its reader is a failed run: a full device and a
// closed standard output, for both forms; one line naming the reason.
TEST(Report, UnwritableStandardOutputExitsOneWithOneLine) {
    TempDir dir;
    writeFile(pathIn(dir, "disk.m"), mappedMeshText(similarityDisk(3)));
    const std::string full = pathIn(dir, "full");
    const bool haveFull = diskmap::test::makeFullDevice(full);
    struct Case {
        std::string standardOutput;
        std::string reason;
    };
    // "-" asks for a closed standard output, whose write fails with a bad descriptor. The full
    // device joins the list only where it could be made.
    std::vector<Case> cases{{"-", "Bad file descriptor"}};
    if (haveFull) cases.push_back({full, "No space left on device"});
    for (const Case& c : cases) {
        for (const char* form : {"", " --json"}) {
            SCOPED_TRACE(c.standardOutput + form);
            diskmap::test::ProcessLimits limits;
            limits.standardOutput = c.standardOutput;
            limits.timeoutSeconds = 60;
            const RunResult r = runTool(dir, "report '" + pathIn(dir, "disk.m") + "'" + form, limits);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "diskmap-tools: standard output: cannot write the report: " + c.reason + "\n");
        }
    }
    // The skip stands last so that the closed output has been tested by then; placed earlier it
    // would end the test before that.
    if (!haveFull) GTEST_SKIP() << "cannot make a full device here; the closed standard output was tested";
}

}  // namespace
}  // namespace diskmap::companion::test

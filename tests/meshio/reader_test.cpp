#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "mesh/face_ring.h"
#include "mesh/navigation.h"
#include "meshio/gzip_compress.h"
#include "meshio/line_records.h"
#include "meshio/reader.h"
#include "tests/support/fixtures.h"
#include "tests/support/output_capture.h"
#include "tests/support/run_process.h"

namespace diskmap {
namespace {

using test::OutputCapture;
using test::TempDir;

// Everything the reader sets, one line per record: vertices with their
// attributes in braces, faces as rings from Face::halfedge, and the edges
// and corners that carry attributes (or the sharp flag).
std::string dump(const Mesh& mesh) {
    // The records follow the order of the mesh's own lists, not that of the input, so an expected
    // text depends on how the reader builds the mesh.
    std::ostringstream out;
    // Nine significant digits are enough to tell any two different floats apart.
    out << std::setprecision(9);
    for (const Vertex* v : mesh.vertices) {
        out << "V " << v->id << ' ' << v->point.x << ' ' << v->point.y << ' ' << v->point.z << " {"
            << v->attributes << "}\n";
    }
    for (const Face* f : mesh.faces) {
        out << "F " << f->id;
        // The ring starts at the target of Face::halfedge, the last corner listed: "Face 1 1 2 3"
        // is dumped as "F 1 3 1 2".
        for (const Halfedge* h : faceHalfedges(f)) out << ' ' << target(h)->id;
        out << " {" << f->attributes << "}\n";
    }
    for (const Edge* e : mesh.edges) {
        if (e->attributes.empty() && !e->sharp) continue;
        // The ends come in the direction of the first halfedge, whatever order the Edge line used:
        // "Edge 2 1" shows up as "E 1 2" in the triangle.
        out << "E " << source(e->halfedges[0])->id << ' ' << target(e->halfedges[0])->id << " {"
            << e->attributes << "}" << (e->sharp ? " sharp" : "") << "\n";
    }
    for (const Face* f : mesh.faces) {
        for (const Halfedge* h : faceHalfedges(f)) {
            // A corner's attributes sit on the halfedge of the face that points at the vertex.
            if (!h->attributes.empty())
                out << "C " << target(h)->id << ' ' << f->id << " {" << h->attributes << "}\n";
        }
    }
    return out.str();
}

struct ReadResult {
    std::string mesh;      // dump of the mesh read
    std::string messages;  // what the reader reported
    std::string output;    // what reached standard output
};

ReadResult readText(const std::string& text) {
    Mesh mesh;
    std::istringstream in(text);
    std::ostringstream messages;
    std::ostringstream output;
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(readMesh(mesh, in, "t.m", messages, output));
    // Thus each table case also checks the connectivity of its mesh, including those with skipped
    // lines.
    test::expectValidConnectivity(mesh);
    return {dump(mesh), messages.str(), output.str()};
}

const std::string kTriangleVertices = "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\n";
// Globals of one source file are initialized from top to bottom, so this has to stay below
// kTriangleVertices.
const std::string kTriangle = kTriangleVertices + "Face 1 1 2 3\n";
const std::string kTriangleDump = "V 1 0 0 0 {}\nV 2 1 0 0 {}\nV 3 0 1 0 {}\nF 1 3 1 2 {}\n";

TEST(ReadMesh, GrammarCases) {
    struct Case {
        const char* name;
        std::string input;
        std::string dump;
    };
    const std::string longAttribute(5000, 'a');
    const std::string hugeAttribute(3 << 20, 'h');
    const std::vector<Case> cases = {
        {"ignored lines",
         "\n   \n\t\n# Vertex 9 0 0 0\nvertex 9 0 0 0\nVertex\t9 0 0 0\nFace\t2 1 2 3\nVERTEX 9 0 0 0\n"
         "Vertices 9 0 0 0\n" +
             kTriangle + "Faces 2 1 2 3\n#" + std::string(5000, '#') + "\n",
         kTriangleDump},
        {"runs of spaces, carriage returns, edge whitespace",
         "Vertex   1  0   0 0\r\n  Vertex 2 1 0 0 \r\n\tVertex 3 0 1 0\t\r\nFace 1   1 2\r3\r\n",
         kTriangleDump},
        {"last line without end of line", kTriangle.substr(0, kTriangle.size() - 1), kTriangleDump},
        {"number prefixes", "Vertex 1 0.5abc 0 0\nVertex 2 1 0 0\nVertex 3 0 1e0 0\nFace 1x 1 2x 3z\n",
         "V 1 0.5 0 0 {}\nV 2 1 0 0 {}\nV 3 0 1 0 {}\nF 1 3 1 2 {}\n"},
        {"vertex attribute fields",
         "Vertex 1 0 0 0 {uv=(0.1 0.2)}\nVertex 2 1 0 0 {a\nVertex 3 0 1 0  }x{y z\n"
         "Vertex 4 0 0 1 x{a}y{b}\t{c}\nVertex 5 1 1 0\t{t}\nVertex 6 2 2 0 {}\n"
         "Face 1 1 2 3\nFace 2 3 4 5 6\n",
         "V 1 0 0 0 {uv=(0.1 0.2)}\nV 2 1 0 0 {}\nV 3 0 1 0 {y z}\nV 4 0 0 1 {a}\nV 5 1 1 0 {}\n"
         "V 6 2 2 0 {}\nF 1 3 1 2 {}\nF 2 6 3 4 5 {}\n"},
        {"face attribute words",
         kTriangleVertices + "Vertex 4 1 1 0\nVertex 5 2 0 0\n"
                             "Face 1 1 2 3 {a=1 b=2} 4\nFace 2 2 4 3 {}\nFace 3 2 5 4 {{x}}}\n",
         "V 1 0 0 0 {}\nV 2 1 0 0 {}\nV 3 0 1 0 {}\nV 4 1 1 0 {}\nV 5 2 0 0 {}\n"
         "F 1 3 1 2 {a=1}\nF 2 3 2 4 {}\nF 3 4 2 5 {x}\n"},
        {"edge and corner attributes",
         kTriangle + "Edge 2 1 {sharp}\nEdge 3 1\nEdge 2 3 no braces\nEdge 1 3 {x=(sharp)}\n"
                     "Corner 2 1 {c=(1 2)}\nCorner 3 1 {k}\tjunk\nCorner 1 1\n",
         kTriangleDump + "E 3 1 {x=(sharp)}\nE 1 2 {sharp} sharp\nC 3 1 {k}\nC 2 1 {c=(1 2)}\n"},
        {"a 5000-character line, then more lines",
         "Vertex 1 0 0 0 {" + longAttribute + "}\n" + kTriangle.substr(kTriangle.find('\n') + 1),
         "V 1 0 0 0 {" + longAttribute + "}\n" + kTriangleDump.substr(kTriangleDump.find('\n') + 1)},
        {"a line across the end of the reader's first block",
         "c" + std::string((1 << 20) - 10, 'x') + "\n" + kTriangle, kTriangleDump},
        {"a 3 MiB attribute, longer than a block",
         "Vertex 1 0 0 0 {" + hugeAttribute + "}\n" + kTriangle.substr(kTriangle.find('\n') + 1),
         "V 1 0 0 0 {" + hugeAttribute + "}\n" + kTriangleDump.substr(kTriangleDump.find('\n') + 1)},
        {"vertex lines only", "Vertex 1 0 0 0\nVertex 2 1 1 1\n", ""},
        {"empty file", "", ""},
        {"duplicate vertex id: the first one counts",
         "Vertex 1 0 0 0\nVertex 1 5 5 5\nVertex 2 1 0 0\nVertex 3 0 1 0\nFace 1 1 2 3\n", kTriangleDump},
        {"duplicate vertex id: the first counts also when its id was large for the line it came on",
         "Vertex 5000 0 0 0\n" + std::string(1000, '\n') +
             "Vertex 5000 5 5 5\nVertex 2 1 0 0\nVertex 3 0 1 0\nFace 1 5000 2 3\n",
         "V 5000 0 0 0 {}\nV 2 1 0 0 {}\nV 3 0 1 0 {}\nF 1 3 5000 2 {}\n"},
        {"ids in any order, duplicates included: the first of each id counts",
         "Vertex 3 0 1 0\nVertex 1 0 0 0\nVertex 4 1 1 0\nVertex 2 1 0 0\nVertex 1 9 9 9\n"
         "Face 2 2 4 3\nFace 1 1 2 3\nFace 2 2 1 4\nCorner 4 2 {c}\nEdge 4 3 {e}\nVertex 0 2 2 0\n"
         "Face 7 0 3 4\nCorner 0 7 {d}\n",
         "V 3 0 1 0 {}\nV 1 0 0 0 {}\nV 4 1 1 0 {}\nV 2 1 0 0 {}\nV 0 2 2 0 {}\nF 2 3 2 4 {}\n"
         "F 1 3 1 2 {}\nF 2 4 2 1 {}\nF 7 4 0 3 {}\nE 3 4 {e}\nC 4 2 {c}\nC 0 7 {d}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult result = readText(c.input);
        EXPECT_EQ(result.mesh, c.dump);
        EXPECT_EQ(result.messages, "");
        EXPECT_EQ(result.output, "");
    }
}

TEST(ReadMesh, SkipsLinesItCannotApplyWithOneMessageEach) {
    // Line 6 is the faulty one; the lines after it are read.
    const std::string before = kTriangleVertices + "Vertex 4 1 1 0\nFace 1 1 2 3\n";
    // These lines need vertex 4, face 1 and the mesh state from before the faulty line, so they
    // show that skipping it disturbed nothing.
    const std::string after = "Face 2 2 4 3 {after}\nEdge 3 2 {e}\n";
    const std::string expectedDump =
        "V 1 0 0 0 {}\nV 2 1 0 0 {}\nV 3 0 1 0 {}\nV 4 1 1 0 {}\nF 1 3 1 2 {}\nF 2 3 2 4 {after}\nE 2 3 "
        "{e}\n";
    // A message quotes the first 40 characters of an overlong field, followed by dots.
    const std::string longField(5000, 'x');
    struct Case {
        std::string line;
        std::string problem;  // the message without "t.m:6: " and "; line skipped"
    };
    // A line is judged from left to right and the first problem is the one reported: "Face 5 9 x
    // 2" names the undefined vertex 9, "Face 5 x 9 2" the unreadable id x. References look
    // backwards only, so "Corner 4 2" fails although face 2 follows on the next line.
    const std::vector<Case> cases = {
        {"Vertex", "Vertex line: missing vertex id"},
        {"Vertex 5 0 0", "Vertex 5: missing z coordinate"},
        {"Vertex x5 0 0 0", "Vertex line: vertex id \"x5\" is not a number"},
        {"Vertex 5 0 abc 0", "Vertex 5: y coordinate \"abc\" is not a number"},
        {"Vertex 5 0 0 inf", "Vertex 5: z coordinate \"inf\" is not a number"},
        {"Vertex 5 1e {a}", "Vertex 5: x coordinate \"1e\" is not a number"},
        {"Vertex 99999999999 0 0 0", "Vertex line: vertex id \"99999999999\" is out of range"},
        {"Vertex 5 0 1e39 0", "Vertex 5: y coordinate \"1e39\" is out of range"},
        {"Vertex 5 0 0 " + longField,
         "Vertex 5: z coordinate \"" + longField.substr(0, 40) + "...\" is not a number"},
        {"Face", "Face line: missing face id"},
        {"Face {a} 1 2 3", "Face line: face id \"{a}\" is not a number"},
        {"Face 5", "Face 5: no vertex id"},
        {"Face 5 {a} 1 2 3", "Face 5: no vertex id"},
        {"Face 5 1 x 2", "Face 5: vertex id \"x\" is not a number"},
        {"Face 5 1 3 3000000000", "Face 5: vertex id \"3000000000\" is out of range"},
        {"Face 5 1 4 9", "Face 5: vertex 9 is not defined by an earlier Vertex line"},
        {"Face 5 9 x 2", "Face 5: vertex 9 is not defined by an earlier Vertex line"},
        {"Face 5 x 9 2", "Face 5: vertex id \"x\" is not a number"},
        {"Edge 1", "Edge 1: missing second vertex id"},
        {"Edge 1 b {a}", "Edge 1: second vertex id \"b\" is not a number"},
        {"Edge 1 9 {a}", "Edge 1 9: vertex 9 is not defined by an earlier Vertex line"},
        {"Edge 9 1 {a}", "Edge 9 1: vertex 9 is not defined by an earlier Vertex line"},
        {"Edge 1 4 {a}", "Edge 1 4: no face joins vertices 1 and 4"},
        {"Edge 2 4 {a}", "Edge 2 4: no face joins vertices 2 and 4"},  // face 2 comes later
        {"Edge 1 1 {a}", "Edge 1 1: no face joins vertices 1 and 1"},
        {"Corner", "Corner line: missing vertex id"},
        {"Corner 1 x {a}", "Corner 1: face id \"x\" is not a number"},
        {"Corner 9 1 {a}", "Corner 9 1: vertex 9 is not defined by an earlier Vertex line"},
        {"Corner 1 7 {a}", "Corner 1 7: face 7 is not defined by an earlier Face line"},
        {"Corner 4 1 {a}", "Corner 4 1: vertex 4 is not a corner of face 1"},
        {"Corner 4 2 {a}", "Corner 4 2: face 2 is not defined by an earlier Face line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        // The faulty line ends in a carriage return and a newline, and the carriage return must
        // not turn up in the message.
        const ReadResult result = readText(before + c.line + "\r\n" + after);
        EXPECT_EQ(result.mesh, expectedDump);
        EXPECT_EQ(result.messages, "t.m:6: " + c.problem + "; line skipped\n");
        EXPECT_EQ(result.output, "");
    }
}

// Serves text, then fails the way a device does: its next read throws.
class FailingBuffer : public std::streambuf {
public:
    // The get area points into text_, so it is set after the move into the member, and text_ must
    // stay unchanged afterwards.
    explicit FailingBuffer(std::string text) : text_(std::move(text)) {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

protected:
    // Called once the text is used up. An istream catches the exception and sets badbit, or passes
    // it on if its exceptions mask includes badbit; the tests use both ways.
    int_type underflow() override { throw std::ios_base::failure("device error"); }

private:
    std::string text_;
};

TEST(ReadMesh, AReadErrorEndsReadingAndLosesTheLineItCut) {
    FailingBuffer buffer(kTriangle + "Edge 1 2 {sharp}\nVertex 4 1 1");
    std::istream in(&buffer);
    Mesh mesh;
    std::ostringstream messages;
    EXPECT_FALSE(readMesh(mesh, in, "t.m", messages));
    EXPECT_EQ(messages.str(), "t.m:6: read error; this line and the rest of the file are not read\n");
    // The mesh is finished in spite of the error: the lines before it are kept in full.
    EXPECT_EQ(dump(mesh), kTriangleDump + "E 1 2 {sharp} sharp\n");
}

// Lines that lie where batches and blocks of the reader meet. Every case is
// the triangle's vertices, a run of comment lines, then the face, an edge
// and a corner with attributes and a faulty line at the case's place: the
// records made in one batch are applied with the state the earlier batches
// left.
TEST(ReadMesh, LinesWhereBatchesAndBlocksMeet) {
    constexpr long long kBatch = LineBatchReader::kBatchLines;
    const std::string tail = "Face 1 1 2 3 {f}\nEdge 1 2 {sharp}\nCorner 3 1 {c}\n";
    const std::string bad = "Vertex 8 0 x 0";
    const std::string badProblem = "Vertex 8: y coordinate \"x\" is not a number; line skipped\n";
    struct Case {
        const char* name;
        long long comments;  // comment lines after the three vertex lines
        std::string eol;     // every line's end
        bool badLast;        // the faulty line last, without an end of line; else right after the comments
    };
    // The three vertex lines and the comments come first, so the faulty line has number 4 +
    // comments. With kBatch - 4 comments it is line kBatch, the last of the first batch; one
    // comment more makes it the first line of the second.
    const std::vector<Case> cases = {
        {"the faulty line last in the first batch", kBatch - 4, "\n", false},
        {"the faulty line first in the second batch", kBatch - 3, "\n", false},
        {"the faulty line first in the third batch", 2 * kBatch - 3, "\n", false},
        {"carriage returns, the faulty line first in the second batch", kBatch - 3, "\r\n", false},
        {"a file cut in its last line, many batches on", 5 * kBatch, "\n", true},
        {"a file cut in its last line, carriage returns", 3 * kBatch + 7, "\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "Vertex 1 0 0 0" + c.eol + "Vertex 2 1 0 0" + c.eol + "Vertex 3 0 1 0" + c.eol;
        for (long long i = 0; i < c.comments; ++i) text += "# comment " + std::to_string(i) + c.eol;
        long long badLine = 4 + c.comments;
        if (c.badLast) {
            for (const char* line : {"Face 1 1 2 3 {f}", "Edge 1 2 {sharp}", "Corner 3 1 {c}"})
                text += line + c.eol;
            // Here the face, edge and corner lines stand before the faulty one and push it down by
            // three.
            badLine += 3;
            // Without a line end, the last line has to be taken at the end of the input.
            text += bad;
        } else {
            text += bad + c.eol + tail;
        }
        const ReadResult result = readText(text);
        // The line number has to count across batches, not start again in each.
        EXPECT_EQ(result.messages, "t.m:" + std::to_string(badLine) + ": " + badProblem);
        EXPECT_EQ(result.mesh,
                  "V 1 0 0 0 {}\nV 2 1 0 0 {}\nV 3 0 1 0 {}\nF 1 3 1 2 {f}\nE 1 2 {sharp} sharp\n"
                  "C 3 1 {c}\n");
    }

    // A faulty line across the end of the reader's first block of a
    // megabyte, with a field longer than a message shows.
    const std::string field(100, 'y');
    std::string text = kTriangleVertices;
    long long lines = 3;
    while (text.size() < (1 << 20) - 40) {
        text += "# " + std::string(50, 'c') + "\n";
        ++lines;
    }
    text += "Vertex 9 0 0 " + field + "\n" + "Face 1 1 2 3\n";
    const ReadResult across = readText(text);
    EXPECT_EQ(across.messages, "t.m:" + std::to_string(lines + 1) + ": Vertex 9: z coordinate \"" +
                                   field.substr(0, 40) + "...\" is not a number; line skipped\n");
    EXPECT_EQ(across.mesh, kTriangleDump);
}

// Lines longer than half the reader's block, whose start the reader looks
// at before their end to pass over what it need not keep: each reads as
// parseLine takes it, and counts as one line.
TEST(ReadMesh, LongLinesReadAsTheirTextSays) {
    const std::size_t kLong = 5 << 19;  // two and a half blocks
    const std::string spaces(kLong, ' '), tabs(kLong, '\t'), letters(kLong, 'c');
    const std::string noVertex4 =
        "t.m:6: Face 2: vertex 4 is not defined by an earlier Vertex line; line skipped\n";
    const std::string missingId = "t.m:4: Vertex line: missing vertex id; line skipped\n";
    struct Case {
        const char* name;
        std::string line;
        std::string vertex4;   // its attribute string, when the line defines vertex 4
        std::string messages;  // before the faulty line's
    };
    const std::string nul(1, '\0');
    const std::vector<Case> cases = {
        {"a comment", "# " + letters, "", noVertex4},
        {"a word that no keyword begins with", "Vertexx" + letters, "", noVertex4},
        {"spaces and then a vertex", spaces + "\t\r Vertex 4 1 1 1 {a}", "a", ""},
        {"spaces, a NUL and then a vertex", spaces + nul + "Vertex 4 1 1 1", "", noVertex4},
        {"a keyword cut by a NUL", "Vert" + nul + "ex 4 1 1 1" + letters, "", noVertex4},
        {"a keyword and a NUL", "Vertex" + nul + letters, "", missingId + noVertex4},
        {"a keyword and tabs to the end", "Vertex" + tabs, "", missingId + noVertex4},
        {"a keyword, tabs and more", "Vertex" + tabs + " 4 1 1 1", "", noVertex4},
        {"a vertex with a long attribute", "Vertex 4 1 1 1 {" + letters + "}", letters, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult result =
            readText(kTriangleVertices + c.line + "\nFace 1 1 2 3\nFace 2 2 1 4\nVertex 9 x\n");
        std::string dump = "V 1 0 0 0 {}\nV 2 1 0 0 {}\nV 3 0 1 0 {}\n";
        if (!c.vertex4.empty()) dump += "V 4 1 1 1 {" + c.vertex4 + "}\n";
        dump += "F 1 3 1 2 {}\n";
        if (!c.vertex4.empty()) dump += "F 2 4 2 1 {}\n";
        EXPECT_TRUE(result.mesh == dump) << result.mesh.substr(0, 200);
        EXPECT_EQ(result.messages,
                  c.messages + "t.m:7: Vertex 9: x coordinate \"x\" is not a number; line skipped\n");
    }
}

// A line whose attribute string is longer than a batch's texts ends its
// batch, kept in the memory it was read into, and its attribute string is
// moved out of that memory into the record, not copied to the batch's texts
// on the way; the lines after it come as ever.
TEST(LineBatchReader, HandsALongAttributeOverInTheMemoryItWasReadInto) {
    const std::string huge(3 << 20, 'h');
    std::istringstream in("Vertex 1 0 0 0 {" + huge + "}\nVertex 2 1 0 0 {short}\n");
    LineBatchReader reader(in);
    LineBatch batch;
    ASSERT_TRUE(reader.fill(batch));
    ASSERT_EQ(batch.records.size(), 1u);
    EXPECT_EQ(batch.longRecord, 0u);
    EXPECT_LT(batch.texts.size(), 100u);
    EXPECT_EQ(batch.longLine.view().size(), huge.size() + 18) << "the line and its line feed";
    std::string attributes = "held before";
    batch.storeAttributes(batch.records[0], attributes);
    EXPECT_TRUE(attributes == huge) << attributes.size();
    EXPECT_TRUE(batch.longLine.view().empty());
    EXPECT_FALSE(reader.fill(batch));
    ASSERT_EQ(batch.records.size(), 1u);
    EXPECT_EQ(batch.longRecord, LineBatch::kNoRecord);
    batch.storeAttributes(batch.records[0], attributes);
    EXPECT_EQ(attributes, "short");
}

// Long attribute strings, shorter and longer than a block, on every kind of
// line, the last line without a line feed too, each land whole on their
// record; a skipped line's goes with its batch.
TEST(ReadMesh, LongAttributesOfEveryKindOfLineLandWhole) {
    const std::string a(600 << 10, 'a'), b(3 << 20, 'b'), c(600 << 10, 'c'), d(2 << 20, 'd'),
        e(600 << 10, 'e'), f(2 << 20, 'f');
    const ReadResult result = readText(kTriangleVertices + "Vertex 4 1 1 1 {" + a + "}\nFace 1 1 2 3 {" + b +
                                       "}\nFace 2 2 1 4\nEdge 2 1 {" + c + "}\nCorner 3 1 {" + d +
                                       "}\nFace 3 1 2 9 {" + e + "}\nCorner 1 2 {" + f + "}");
    const std::string expected = "V 1 0 0 0 {}\nV 2 1 0 0 {}\nV 3 0 1 0 {}\nV 4 1 1 1 {" + a +
                                 "}\nF 1 3 1 2 {" + b + "}\nF 2 4 2 1 {}\nE 1 2 {" + c + "}\nC 3 1 {" + d +
                                 "}\nC 1 2 {" + f + "}\n";
    EXPECT_TRUE(result.mesh == expected) << result.mesh.size() << " bytes instead of " << expected.size();
    EXPECT_EQ(result.messages,
              "t.m:9: Face 3: vertex 9 is not defined by an earlier Vertex line; line skipped\n");
}

// Writes the triangle with a comment line of about megabytes MB between its
// vertices and its face, plain or as gzip members of a megabyte each.
void writeLongComment(const std::string& path, int megabytes, bool compressed) {
    std::ofstream out(path, std::ios::binary);
    const std::string block(std::size_t{1} << 20, 'c');
    const std::string member = compressed ? gzipCompressed(block) : block;
    out << (compressed ? gzipCompressed(kTriangleVertices + "#") : kTriangleVertices + "#");
    for (int i = 0; i < megabytes; ++i) out << member;
    out << (compressed ? gzipCompressed("\nFace 1 1 2 3\n") : "\nFace 1 1 2 3\n");
}

// A comment line costs no memory: one of 300 MB, plain or compressed, reads
// within an address space of 512 MB.
TEST(ReadMesh, ALongCommentLinePassesByWithinLittleMemory) {
    if (!test::kMemoryBounded) GTEST_SKIP() << "no address-space limit under the sanitizer";
    TempDir dir;
    test::ProcessLimits limits;
    limits.addressSpaceBytes = 512ll << 20;
    for (const char* name : {"comment.m", "comment.m.gz"}) {
        SCOPED_TRACE(name);
        const std::string in = (dir / name).string(), out = (dir / "out.m").string();
        writeLongComment(in, 300, std::string(name).ends_with(".gz"));
        const test::ProcessResult result = test::runDiskmap(in, out, limits);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(test::readFile(out).find("\nFace 1 "), std::string::npos);
        std::filesystem::remove(in);
    }
}

TEST(ReadMesh, AReadErrorManyBatchesOnEndsReadingAfterTheLinesBefore) {
    std::string text = kTriangle + "Edge 1 2 {sharp}\n";
    const long long comments = 3 * LineBatchReader::kBatchLines + 5;
    for (long long i = 0; i < comments; ++i) text += "# comment\n";
    text += "Vertex 4 1 1";
    {
        FailingBuffer buffer(text);
        std::istream in(&buffer);
        Mesh mesh;
        std::ostringstream messages;
        EXPECT_FALSE(readMesh(mesh, in, "t.m", messages));
        // Five lines precede the comments, so the cut line has number comments + 6.
        EXPECT_EQ(messages.str(), "t.m:" + std::to_string(comments + 6) +
                                      ": read error; this line and the rest of the file are not read\n");
        EXPECT_EQ(dump(mesh), kTriangleDump + "E 1 2 {sharp} sharp\n");
    }
    // A stream that throws on a failed read: the exception leaves the
    // reader after the lines before it, the mesh not finished.
    FailingBuffer buffer(text + " 0\nVertex 5 0 0");
    std::istream in(&buffer);
    // With badbit in the mask, the stream throws the buffer's exception again instead of just
    // recording the failure.
    in.exceptions(std::ios_base::badbit);
    Mesh mesh;
    std::ostringstream messages;
    EXPECT_THROW((void)readMesh(mesh, in, "t.m", messages), std::ios_base::failure);
    EXPECT_EQ(messages.str(), "");
    // Vertex 4 belongs to no face and would be removed on finishing, so its presence shows that
    // the mesh was left unfinished.
    EXPECT_EQ(mesh.vertices.size(), 4u);
    EXPECT_EQ(mesh.faces.size(), 1u);
    EXPECT_EQ(Mesh::edgeBetween(mesh.vertexById.at(1), mesh.vertexById.at(2))->attributes, "sharp");
}

// A fan of n triangles around a hub (vertex 1 or the last), every spoke
// named by an Edge line and every corner at the hub by a Corner line; or n
// Corner lines on one polygon. Hubs and polygons this large are looked up
// through the reader's and the mesh's tables, not by walking: every line
// must land on its record all the same. (How long such reads take is
// measured by diskmap-bench --fan.)
TEST(ReadMesh, EveryEdgeAndCornerLineOfAHubOrALargePolygonLands) {
    constexpr int n = 300;
    // The hub has the lowest id or the highest, 301, so its place among the ids changes while its
    // line stays first.
    for (const int hub : {1, n + 1}) {
        SCOPED_TRACE("hub " + std::to_string(hub));
        std::string text = "Vertex " + std::to_string(hub) + " 0 0 0\n";
        // Holds the ids around the hub in order; for hub 1 these are 2 to 301.
        std::vector<int> rim;
        for (int id = 1; id <= n + 1; ++id) {
            if (id == hub) continue;
            rim.push_back(id);
            // The id was added just before, so the angles start at one step, 1.2 degrees, and end
            // at the full turn.
            const double angle = 6.283185307179586 * static_cast<double>(rim.size()) / n;
            text += "Vertex " + std::to_string(id) + ' ' + std::to_string(std::cos(angle)) + ' ' +
                    std::to_string(std::sin(angle)) + " 0\n";
        }
        for (int f = 0; f < n; ++f) {
            // The remainder closes the fan: with hub 1 the first face is 1 2 3 and the last, face
            // 300, is 1 301 2.
            text += "Face " + std::to_string(f + 1) + ' ' + std::to_string(hub) + ' ' +
                    std::to_string(rim[f]) + ' ' + std::to_string(rim[(f + 1) % n]) + '\n';
        }
        for (int f = 0; f < n; ++f) {
            // Text f goes to the spoke of rim[f] and to the hub's corner in face f + 1. The
            // numbers make the texts distinct, so one landing on a neighbour would be noticed
            // below. Edge and Corner lines alternate, so the two kinds of lookup are mixed.
            text += "Edge " + std::to_string(rim[f]) + ' ' + std::to_string(hub) + " {s" + std::to_string(f) +
                    "}\n";
            text += "Corner " + std::to_string(hub) + ' ' + std::to_string(f + 1) + " {c" +
                    std::to_string(f) + "}\n";
        }
        Mesh mesh;
        std::istringstream in(text);
        std::ostringstream messages;
        ASSERT_TRUE(readMesh(mesh, in, "t.m", messages));
        EXPECT_EQ(messages.str(), "");
        Vertex* centre = mesh.vertexById.at(hub);
        for (int f = 0; f < n; ++f) {
            // The lookup starts from the hub, although the Edge line named the rim vertex first.
            const Edge* spoke = Mesh::edgeBetween(centre, mesh.vertexById.at(rim[f]));
            ASSERT_NE(spoke, nullptr);
            EXPECT_EQ(spoke->attributes, "s" + std::to_string(f));
            const Halfedge* corner = Mesh::faceCorner(mesh.faceById.at(f + 1), centre);
            ASSERT_NE(corner, nullptr);
            EXPECT_EQ(corner->attributes, "c" + std::to_string(f));
        }
    }

    std::string text;
    // All points coincide, which does no harm because the test concerns how vertices are joined
    // and not where they lie.
    for (int id = 1; id <= n; ++id) text += "Vertex " + std::to_string(id) + " 0 0 0\n";
    text += "Face 1";
    for (int id = 1; id <= n; ++id) text += ' ' + std::to_string(id);
    text += '\n';
    // The lines run against the order of the polygon, so a reader that handed out corners in
    // sequence would fail.
    for (int id = n; id >= 1; --id)
        text += "Corner " + std::to_string(id) + " 1 {c" + std::to_string(id) + "}\n";
    Mesh mesh;
    std::istringstream in(text);
    std::ostringstream messages;
    ASSERT_TRUE(readMesh(mesh, in, "t.m", messages));
    EXPECT_EQ(messages.str(), "");
    for (const Halfedge* h : faceHalfedges(mesh.faceById.at(1)))
        EXPECT_EQ(h->attributes, "c" + std::to_string(target(h)->id));
}

TEST(ReadMesh, CornerLinesOnALargeFaceTakeTheFirstMatchingCorner) {
    // A polygon large enough for the reader's corner table, visiting vertex
    // 3 twice: the Corner line lands on the corner met first from
    // Face::halfedge, which targets the last listed corner.
    std::string text;
    for (int id = 1; id <= 31; ++id) text += "Vertex " + std::to_string(id) + " 0 0 0\n";
    text += "Face 1 3";
    // The face lists 3, 1, 2, 3, 4 and so on up to 30, which makes 31 corners. Vertex 31 is
    // defined but not among them.
    for (int id = 1; id <= 30; ++id) text += ' ' + std::to_string(id);
    text += "\nCorner 3 1 {first}\nCorner 30 1 {last}\nCorner 31 1 {none}\n";
    Mesh mesh;
    std::istringstream in(text);
    std::ostringstream messages;
    EXPECT_TRUE(readMesh(mesh, in, "t.m", messages));
    EXPECT_EQ(messages.str(), "t.m:35: Corner 31 1: vertex 31 is not a corner of face 1; line skipped\n");
    const Face* face = test::face(mesh, 1);
    EXPECT_EQ(face->halfedge->attributes, "last");  // Face::halfedge targets 30
    const Halfedge* h = face->halfedge->next;       // targets the listed 3
    EXPECT_EQ(target(h)->id, 3);
    EXPECT_EQ(h->attributes, "first");
    // Three steps on from the listed 3 come 1, 2 and the second 3, which must have stayed without
    // attributes.
    EXPECT_EQ(h->next->next->next->attributes, "");  // the second 3
}

TEST(ReadMesh, CoordinatesCarrySinglePrecision) {
    Mesh mesh;
    // The values try rounding, a negative zero, and a number below the smallest normal float,
    // about 1.2e-38.
    std::istringstream in("Vertex 1 0.1 -0 1e-40\nVertex 2 1 0 0\nVertex 3 0 1 0\nFace 1 1 2 3\n");
    EXPECT_TRUE(readMesh(mesh, in, "t.m"));
    const Vertex* v = test::vertex(mesh, 1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->point.x, static_cast<double>(0.1f));
    // The point is stored as double, so reading 0.1 directly as a double would give a different
    // value and fail here.
    EXPECT_NE(v->point.x, 0.1);
    EXPECT_TRUE(std::signbit(v->point.y));
    EXPECT_EQ(v->point.z, static_cast<double>(1e-40f));  // subnormal, as the stream reads it
}

TEST(ReadMesh, FromPath) {
    TempDir folder;
    const std::string path = (folder / "in.m").string();
    test::writeFile(path, kTriangle + "Edge 1 2 {sharp}\nFace 2 1 9 2\n");
    {
        Mesh mesh;
        // Without streams passed in, the reader's messages go to standard error, which is captured
        // at the descriptor.
        OutputCapture stderrCapture(2, folder.path());
        EXPECT_TRUE(readMesh(mesh, path.c_str()).ok());
        EXPECT_EQ(stderrCapture.finish(),
                  path + ":6: Face 2: vertex 9 is not defined by an earlier Vertex line; line skipped\n");
        EXPECT_EQ(dump(mesh), kTriangleDump + "E 1 2 {sharp} sharp\n");
    }
    // A file that cannot be opened is reported through the result alone: nothing is printed, and
    // the mesh stays as the caller left it.
    for (const auto& [unreadable, reason] :
         {std::pair{(folder / "missing.m").string(), ENOENT}, std::pair{folder.path().string(), EISDIR}}) {
        SCOPED_TRACE(unreadable);
        Mesh mesh;
        mesh.createVertex(42);  // an unfinished mesh: finishing would remove the isolated vertex
        OutputCapture stderrCapture(2, folder.path());
        const PathResult read = readMesh(mesh, unreadable.c_str());
        EXPECT_EQ(stderrCapture.finish(), "");
        // The system's reason stands on a second line, without a newline at the end.
        EXPECT_EQ(read.message, "Error in opening file " + unreadable + "\n" + std::strerror(reason));
        EXPECT_EQ(read.errorNumber, reason);
        EXPECT_EQ(mesh.vertices.size(), 1u);
        EXPECT_EQ(mesh.vertexById.count(42), 1u);
    }
}

}  // namespace
}  // namespace diskmap

// The output of map written as it is filled: the parts of its text in
// order, whatever the number of threads that fill them, and the output
// file that takes them, which a failure leaves as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "companion/formats/map_output.h"
#include "companion/support/output_files.h"
#include "companion/support/tool_error.h"
#include "meshio/attributes.h"
#include "meshio/input_file.h"
#include "tests/support/run_process.h"

namespace diskmap::companion {
namespace {

using diskmap::test::readFile;
using diskmap::test::TempDir;
using diskmap::test::writeFile;

// A mesh file's text prepared for vertices uv: one line per vertex with its
// hole, then face lines, as prepareMeshText lays them out.
PendingText vertexLines(std::size_t vertices, int digits) {
    PendingText pending;
    for (std::size_t i = 0; i < vertices; ++i) {
        pending.text += "Vertex " + std::to_string(i + 1) + " 0 0 0 {uv=(";
        pending.holes.push_back(pending.text.size());
        pending.text += ")}\n";
    }
    for (std::size_t i = 0; i + 2 < vertices; i += 3)
        pending.text += "Face " + std::to_string(i) + " 1 2 3\n";
    pending.holeSize = uvNumbersMaxSize(digits);
    return pending;
}

std::vector<Vector2> someUv(std::size_t count) {
    std::vector<Vector2> uv;
    for (std::size_t i = 0; i < count; ++i)
        uv.push_back({0.1 * static_cast<double>(i) / 3.0, -1.0 / static_cast<double>(i + 7)});
    return uv;
}

std::string writtenInParts(const PendingText& pending, const MapOutputForm& form,
                           const std::vector<Vector2>& uv, int threads) {
    std::string joined;
    writeFilledMapOutput(pending, form, uv, threads, [&joined](std::string_view part) { joined += part; });
    return joined;
}

TEST(WriteFilledMapOutput, GivesTheFilledTextOnAnyNumberOfThreads) {
    struct Case {
        const char* name;
        std::size_t vertices;
        MapOutputForm form;
    };
    // More vertices than a block holds, and a last block that is not full.
    const std::size_t blocks = 100000;
    const std::vector<Case> cases = {
        {"no vertices", 0, {}},
        {"a few vertices, shortest digits", 5, {}},
        {"several blocks, shortest digits", blocks, {}},
        {"several blocks, six digits", blocks, {.digits = 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PendingText pending = vertexLines(c.vertices, c.form.digits);
        const std::vector<Vector2> uv = someUv(c.vertices);
        std::string whole;
        appendFilledMapOutput(whole, pending, c.form, uv);
        for (const int threads : {0, 1, 3, 4}) {
            SCOPED_TRACE(threads);
            EXPECT_EQ(writtenInParts(pending, c.form, uv, threads), whole);
        }
    }
}

TEST(WriteFilledMapOutput, FillsAnObjsOneHoleOfTextureLines) {
    PendingText pending;
    pending.text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/2 3/3\n";
    pending.holes = {24};
    const std::vector<Vector2> uv = {{0, 0}, {1, 0}, {0.5, 1.0 / 3.0}};
    const MapOutputForm form{.obj = true};
    std::string whole;
    appendFilledMapOutput(whole, pending, form, uv);
    EXPECT_NE(whole.find("vt 0.5 0.3333333333333333\nf 1/1"), std::string::npos) << whole;
    for (const int threads : {1, 4}) EXPECT_EQ(writtenInParts(pending, form, uv, threads), whole);
}

TEST(WriteOutputFileInParts, WritesThePartsInOrderAndLeavesTheTargetOnAFailure) {
    TempDir dir;
    const std::vector<std::string> parts = {"Vertex 1 ", "", "0 0 0\n", std::string(100000, 'x')};
    const OutputParts produce = [&parts](const std::function<void(std::string_view)>& write) {
        for (const std::string& part : parts) write(part);
    };
    std::string whole;
    for (const std::string& part : parts) whole += part;

    const std::string plain = (dir / "out.m").string();
    writeFile(plain, "old");
    writeOutputFileInParts(plain, produce);
    EXPECT_EQ(readFile(plain), whole);

    const std::string gz = (dir / "out.m.gz").string();
    writeOutputFileInParts(gz, produce);
    InputFile compressed;
    std::string read;
    ASSERT_TRUE(compressed.open(gz.c_str()));
    ASSERT_TRUE(compressed.readAll(read));
    EXPECT_EQ(read, whole);

    // A failure after a part was written: the old file stays, and so does
    // nothing else.
    for (const std::string& target : {plain, gz}) {
        SCOPED_TRACE(target);
        writeFile(target, "old");
        EXPECT_THROW(writeOutputFileInParts(target,
                                            [](const std::function<void(std::string_view)>& write) {
                                                write("Vertex 1 0 0 0\n");
                                                throw std::runtime_error("out of numbers");
                                            }),
                     std::runtime_error);
        EXPECT_EQ(readFile(target), "old");
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2u);

    const std::string folder = (dir / "missing" / "out.m").string();
    EXPECT_THROW(writeOutputFileInParts(folder, produce), ToolError);

    // A write that fails asks for no more parts to be written.
    const std::string full = (dir / "full").string();
    if (diskmap::test::makeFullDevice(full)) {
        try {
            writeOutputFileInParts(full, produce);
            ADD_FAILURE() << "a full device took the parts";
        } catch (const ToolError& e) {
            EXPECT_NE(std::string(e.what()).find("No space left"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace diskmap::companion

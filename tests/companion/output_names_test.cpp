// Output names that would replace the input, name a folder, or name a
// format the subcommand does not write: refused before anything is read.
#include <gtest/gtest.h>

#include <filesystem>

#include "companion_test_support.h"

namespace diskmap::companion::test {
namespace {

// Each case runs the tool once in a fresh folder holding the same five entries, then compares the
// exit status, the whole error text and the folder's contents, so a refusal that still wrote
// something fails too.
TEST(OutputNames, AreRefusedWhenTheyWouldReplaceTheInputOrCannotBeWritten) {
    struct Case {
        std::string arguments;  // IN and OUT, relative to the folder
        std::string message;    // after "diskmap-tools: " and the folder
        int status = 2;         // a wrong command line, but for a folder, which cannot be written
    };
    // link.obj is a symlink to v.obj, so comparing names alone would miss that case. The --texture
    // case names x.obj as output, yet the refusal is about x.mtl, the input.
    const std::vector<Case> cases = {
        {"import v.obj v.obj", "v.obj: is the input file; name another output so that the input is kept"},
        {"import v.obj link.obj",
         "link.obj: is the input file; name another output so that the input is kept"},
        {"import v.obj v-copy.obj", "v-copy.obj: import writes mesh files (.m) only, not .obj"},
        {"import v.obj folder.m", "folder.m: is a folder; name a file to write", 1},
        {"map in.m in.m", "in.m: is the input file; name another output so that the input is kept"},
        {"map in.m folder.m", "folder.m: is a folder; name a file to write", 1},
        {"draw in.m in.m", "in.m: is the input file; name another output so that the input is kept"},
        {"draw in.m picture.jpg",
         "picture.jpg: draw writes PNG, SVG and PDF pictures (.png, .svg, .pdf) only; name the output with "
         "one of them"},
        {"export in.m in.m", "in.m: is the input file; name another output so that the input is kept"},
        {"export in.m x.ply", "x.ply: export writes OBJ files (.obj) only; name the output with .obj"},
        {"export in.m folder.m", "folder.m: is a folder; name a file to write", 1},
        {"export x.mtl x.obj --texture",
         "x.mtl: is the input file; name another output so that the input is kept"},
    };
    const std::string mapped = mappedMeshText(similarityDisk(2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        TempDir dir;
        writeFile(pathIn(dir, "in.m"), mapped);
        writeFile(pathIn(dir, "x.mtl"), mapped);
        writeFile(pathIn(dir, "v.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
        // The relative target resolves against the link's own folder, so it reaches this case's
        // v.obj.
        std::filesystem::create_symlink("v.obj", dir / "link.obj");
        std::filesystem::create_directory(dir / "folder.m");
        // The subcommand keeps its trailing space: "import v.obj v.obj" gives "import ", and the
        // loop starts at 7, the first file name.
        std::string command = c.arguments.substr(0, c.arguments.find(' ') + 1);
        for (std::size_t at = command.size(); at < c.arguments.size();) {
            // The last word has no space after it, so find gives npos and min brings the end back
            // to the text's length. In "import v.obj v.obj" the words are [7, 12) and [13, 18),
            // then at becomes 19 and the loop stops.
            const std::size_t end = std::min(c.arguments.find(' ', at), c.arguments.size());
            const std::string word = c.arguments.substr(at, end - at);
            // Options go in as they are; a folder in front would turn them into file names.
            if (word.rfind("--", 0) == 0) {
                command.append(word).append(" ");
            } else {
                command.append("'").append(pathIn(dir, word)).append("' ");
            }
            at = end + 1;
        }
        const RunResult r = runTool(dir, command);
        EXPECT_EQ(r.status, c.status);
        // Joining an empty name ends the folder with a separator, so c.message can begin with the
        // bare file name.
        EXPECT_EQ(r.err, "diskmap-tools: " + (dir.path() / "").string() + c.message + "\n");
        EXPECT_EQ(readFile(pathIn(dir, "in.m")), mapped);
        EXPECT_EQ(readFile(pathIn(dir, "x.mtl")), mapped);
        EXPECT_EQ(readFile(pathIn(dir, "v.obj")), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
        // The five are in.m, x.mtl, v.obj, link.obj and folder.m; a stray output such as x.ply
        // would make six. The iterator does not descend, so folder.m is checked separately.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 5);
        EXPECT_TRUE(std::filesystem::is_empty(dir / "folder.m"));
    }
}

TEST(OutputNames, VersionIsPrinted) {
    TempDir dir;
    const RunResult r = runTool(dir, "--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("diskmap-tools ") + DISKMAP_VERSION + "\n");
}

}  // namespace
}  // namespace diskmap::companion::test

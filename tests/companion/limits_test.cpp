// diskmap-tools where the system fails it: an input with a read error midway,
// and every subcommand under address-space limits. Each run is a child
// process under a timeout; a failed run is exit 1 with its lines, never a
// prefix taken for the whole, a hang or a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "companion_test_support.h"

namespace diskmap::companion::test {
namespace {

using diskmap::test::ProcessResult;

constexpr int kTimeoutSeconds = 60;

std::vector<std::string> wordsOf(const std::string& commandLine) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < commandLine.size()) {
        const std::size_t end = std::min(commandLine.find(' ', start), commandLine.size());
        words.push_back(commandLine.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// Every subcommand that reads a mesh file, reading a whole mapped mesh and
// then a read error: the reader's line, one line of the tool, nothing
// written, nothing printed on standard output.
TEST(Limits, ReadErrorMidwayFailsEveryCommandThatReadsAMeshFile) {
    const std::string prefix = mappedMeshText(similarityDisk(2));
    const std::size_t lines = std::count(prefix.begin(), prefix.end(), '\n');
    for (const char* command : {"map IN OUT.m", "map --solver cg IN OUT.m", "export IN OUT.obj", "report IN",
                                "report --json IN", "draw IN OUT.png"}) {
        SCOPED_TRACE(command);
        TempDir dir;
        std::vector<std::string> words = wordsOf(command);
        std::string output;
        for (std::string& word : words) {
            if (word.rfind("OUT", 0) == 0) word = output = pathIn(dir, word);
        }
        const ProcessResult r = diskmap::test::runOnFailingInput(DISKMAP_TOOLS_EXE, "diskmap-tools", words, prefix,
                                                                 kTimeoutSeconds);
        if (r.exitStatus == -1) GTEST_SKIP() << "no pseudo-terminal here";
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitStatus, 1) << r.err;
        std::string line = std::to_string(lines + 1);
        line.insert(0, 1, ':');
        line += ": read error; this line and the rest of the file are not read\n";
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("; nothing written\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        if (!output.empty()) {
            EXPECT_FALSE(fileExists(output));
        }
    }
}

}  // namespace
}  // namespace diskmap::companion::test

// diskmap-tools where the system fails it: an input with a read error midway,
// and every subcommand under address-space limits. Each run is a child
// process under a timeout; a failed run is exit 1 with its lines, never a
// prefix taken for the whole, a hang or a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "companion_test_support.h"
#include "tests/support/awkward_meshes.h"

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
        const ProcessResult r = diskmap::test::runOnFailingInput(DISKMAP_TOOLS_EXE, "diskmap-tools", words,
                                                                 prefix, kTimeoutSeconds, {output});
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

// import of a PLY (read through the check of its counts as it comes) or of
// an ASCII STL that meets a read error: one line naming the file and the
// error, not a count or a format that the bytes before it would suggest.
TEST(Limits, ReadErrorMidwayOfAPlyOrStlIsOneLineNamingTheFile) {
    const std::string ply =
        "ply\nformat ascii 1.0\nelement vertex 100\nproperty float x\nproperty float y\nproperty float z\n"
        "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n";
    const std::string stl = "solid part\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n";
    for (const std::string& bytes : {ply, stl}) {
        SCOPED_TRACE(bytes.substr(0, 3));
        TempDir dir;
        const std::string output = pathIn(dir, "out.m");
        const ProcessResult r = diskmap::test::runOnFailingInput(
            DISKMAP_TOOLS_EXE, "diskmap-tools", {"import", "IN", output}, bytes, kTimeoutSeconds, {output});
        if (r.exitStatus == -1) GTEST_SKIP() << "no pseudo-terminal here";
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitStatus, 1) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("diskmap-tools: /proc/self/fd/", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(": read error: "), std::string::npos) << r.err;
        EXPECT_FALSE(fileExists(output));
    }
}

diskmap::test::ProcessLimits addressSpaceLimit(long megabytes, const std::vector<std::string>& environment) {
    diskmap::test::ProcessLimits limits;
    limits.addressSpaceBytes = megabytes << 20;
    limits.timeoutSeconds = kTimeoutSeconds;
    limits.environment = environment;
    return limits;
}

// Every subcommand, with OpenBLAS's thread count left to it and set by its
// variable, at three address-space limits: just above what the executable
// needs to start (no room for a BLAS work buffer), room for one BLAS thread,
// and room for several. Each run ends by itself with exit 0, or exit 1 and
// one line of the tool; never OpenBLAS's or OpenMP's own text, a crash or a
// hang. The factorisation that does not fit falls back to the conjugate
// gradient, or fails with --no-fallback.
TEST(Limits, EverySubcommandUnderAddressSpaceLimitsEndsByItself) {
    if (!diskmap::test::kMemoryBounded) GTEST_SKIP() << "no address-space limit under the sanitizer";
    TempDir dir;
    writeFile(pathIn(dir, "disk.m"), mappedMeshText(similarityDisk(6)));
    writeFile(pathIn(dir, "t.off"), "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    const std::string disk = quoted(dir, "disk.m");
    // The smallest limit, in steps of 8 MiB, under which the tool starts and reports.
    long startMb = 16;
    while (startMb < 1024 && runTool(dir, "report " + disk, addressSpaceLimit(startMb, {})).status != 0)
        startMb += 8;
    ASSERT_LT(startMb, 1024) << "diskmap-tools does not run under any address-space limit up to 1 GiB";

    const std::vector<std::string> commands{
        "import " + quoted(dir, "t.off") + " OUT.m",
        "export " + disk + " OUT.obj",
        "export --texture " + disk + " OUT.obj",
        "report " + disk,
        "report --json " + disk,
        "draw " + disk + " OUT.png",
        "draw --mode checker " + disk + " OUT.png",
        "map " + disk + " OUT.m",
        "map --threads 4 " + disk + " OUT.obj",
        "map --no-fallback " + disk + " OUT.m",
        "map --solver cg " + disk + " OUT.m",
    };
    bool factorised = false, refused = false;
    for (const long extraMb : {16L, 200L, 700L}) {
        for (const std::vector<std::string>& environment :
             {std::vector<std::string>{"OPENBLAS_NUM_THREADS"},
              std::vector<std::string>{"OPENBLAS_NUM_THREADS=2"}}) {
            for (std::string command : commands) {
                if (const std::size_t out = command.find("OUT"); out != std::string::npos)
                    command.replace(out, 3, quoted(dir, "out"));
                SCOPED_TRACE(std::to_string(startMb + extraMb) + " MiB, " + environment[0] + ": " + command);
                const RunResult r = runTool(dir, command, addressSpaceLimit(startMb + extraMb, environment));
                EXPECT_FALSE(r.timedOut);
                EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.err;
                for (const char* foreign : {"OpenBLAS", "libgomp", "terminate", "error while loading"})
                    EXPECT_EQ(r.err.find(foreign), std::string::npos) << r.err;
                if (r.status == 1) {
                    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
                    EXPECT_EQ(r.err.rfind("diskmap-tools: ", 0), 0u) << r.err;
                }
                factorised = factorised || r.err.find("(sparse Cholesky)") != std::string::npos;
                refused = refused || r.err.find("the factorisation ran out of memory") != std::string::npos;
            }
        }
    }
    EXPECT_TRUE(factorised) << "no limit left room for the factorisation";
    EXPECT_TRUE(refused) << "every limit left room for the factorisation";
}

// map --weights mean-value, solved by the sparse LU factorisation, on a mesh
// of 90601 vertices under address-space and data limits across the range
// where the factorisation starts to fit: the BLAS's work buffer is taken
// while there is room for it, as the Cholesky factorisation's is. Each run
// ends by itself, mapped, or exit 1 with the tool's one out-of-memory line
// and nothing left in the folder.
TEST(Limits, TheSparseLuFactorisationEndsByItselfUnderMemoryLimits) {
    if (!diskmap::test::kMemoryBounded) GTEST_SKIP() << "no memory limit under the sanitizer";
    TempDir dir;
    const std::string in = pathIn(dir, "grid.m"), out = pathIn(dir, "out.m");
    writeFile(in, diskmap::test::gridMeshText(300));
    struct Sweep {
        const char* limit;
        long long diskmap::test::ProcessLimits::*bytes;
        long firstMb, lastMb, stepMb;
    };
    bool mapped = false, refused = false;
    for (const Sweep& sweep :
         {Sweep{"address space", &diskmap::test::ProcessLimits::addressSpaceBytes, 300, 620, 32},
          Sweep{"data", &diskmap::test::ProcessLimits::dataBytes, 200, 300, 16}}) {
        for (long mb = sweep.firstMb; mb <= sweep.lastMb; mb += sweep.stepMb) {
            SCOPED_TRACE(std::string(sweep.limit) + " limit of " + std::to_string(mb) + " MiB");
            diskmap::test::ProcessLimits limits;
            limits.*sweep.bytes = static_cast<long long>(mb) << 20;
            limits.timeoutSeconds = 300;  // a hang, not a slow machine
            limits.environment = {"OPENBLAS_NUM_THREADS"};
            const RunResult r =
                runTool(dir, "map --weights mean-value " + quoted(dir, "grid.m") + " " + quoted(dir, "out.m"),
                        limits);
            ASSERT_FALSE(r.timedOut);
            if (r.status == 0) {
                mapped = true;
                EXPECT_TRUE(fileExists(out));
                std::filesystem::remove(out);
            } else {
                EXPECT_EQ(r.status, 1) << r.err;
                EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
                EXPECT_EQ(r.err.rfind("diskmap-tools: " + in + ": ", 0), 0u) << r.err;
                EXPECT_NE(r.err.find("out of memory"), std::string::npos) << r.err;
                refused = refused || r.err.find(
                                         "the sparse LU factorisation failed: the factorisation ran out of "
                                         "memory; nothing written") != std::string::npos;
            }
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
        }
    }
    EXPECT_TRUE(mapped) << "no limit left room for the map";
    EXPECT_TRUE(refused) << "every limit left room for the factorisation or none for the analysis";
}

// The tool's one line stays one line when a file name has a line feed.
TEST(Limits, NamesWithALineFeedAreEscapedInTheToolsLine) {
    TempDir dir;
    const RunResult r = runTool(dir, "report " + quoted(dir, "no\nsuch.m"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "diskmap-tools: " + pathIn(dir, "no\\nsuch.m") + ": cannot open: No such file or directory\n");
}

}  // namespace
}  // namespace diskmap::companion::test

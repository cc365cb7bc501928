/*
 * Runs the diskmap executable on malformed command lines and checks that each gets the usage text
 * on standard output, nothing on standard error and exit status 2.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_process.h"

namespace diskmap {
namespace {

using test::runProcess;

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
};

TEST(CommandLine, WrongCommandLinesPrintTheUsageAndExitTwo) {
    const CommandLineCase cases[] = {
        {"no arguments", {}},
        {"capitalised option", {"-Harmonic_map", "in.m", "out.m"}},
        {"two hyphens", {"--harmonic_map", "in.m", "out.m"}},
        {"prefix of the option", {"-harmonic", "in.m", "out.m"}},
        {"one path", {"-harmonic_map", "in.m"}},
        {"three paths", {"-harmonic_map", "in.m", "out.m", "extra.m"}},
        {"paths only", {"in.m", "out.m", "x.m"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the name the program is started under. The usage text must repeat
        // it, so the expected output holds ./my-diskmap and not the executable's path.
        const auto result = runProcess(test::diskmapExecutable(), "./my-diskmap", c.arguments);
        EXPECT_EQ(result.out, "Usage:\n./my-diskmap -harmonic_map  input_mesh output_mesh_with_uv\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.exitStatus, 2);
    }
}

}  // namespace
}  // namespace diskmap

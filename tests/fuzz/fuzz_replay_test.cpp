// Runs each fuzz target's body over its seed corpus (corpus/attributes/ for
// the attribute parser, corpus/mesh/ for those that read a mesh) and over
// every input that once made it fail (regressions/<target>/). A body
// aborts on a broken property, and the sanitizer build catches what the
// fuzzer's sanitizers catch.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/fuzz_targets.h"
#include "tests/support/run_process.h"

namespace diskmap {
namespace {

struct Target {
    const char* name;
    const char* corpus;
    void (*body)(const std::uint8_t*, std::size_t);
};

void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

class FuzzReplay : public ::testing::TestWithParam<Target> {};

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    if (!std::filesystem::is_directory(folder)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
}

TEST_P(FuzzReplay, EveryCorpusAndRegressionInputPasses) {
    const std::filesystem::path inputs = DISKMAP_FUZZ_INPUTS;
    const auto corpus = filesIn(inputs / "corpus" / GetParam().corpus);
    EXPECT_FALSE(corpus.empty()) << "no seed corpus for " << GetParam().name;
    auto all = corpus;
    const auto regressions = filesIn(inputs / "regressions" / GetParam().name);
    all.insert(all.end(), regressions.begin(), regressions.end());
    for (const auto& file : all) {
        SCOPED_TRACE(file.string());
        const std::string bytes = test::readFile(file);
        GetParam().body(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         ::testing::Values(Target{"attributes", "attributes", fuzz::fuzzAttributes},
                                           Target{"reader", "mesh", fuzz::fuzzReader},
                                           Target{"road", "mesh", fuzz::fuzzRoad},
                                           Target{"cut", "mesh", fuzz::fuzzCut}),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace diskmap

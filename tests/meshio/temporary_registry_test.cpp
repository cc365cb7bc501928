// The temporary files of many threads writing at once, in a child process
// ended by SIGTERM: none is left behind. Every file is written in the test's
// own temporary folder.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "meshio/output_file.h"
#include "tests/support/run_process.h"

namespace diskmap {
namespace {

constexpr int kTargets = 8;  // threads share targets, so their temporary files' names collide

// In the child: threadCount threads write 4 KiB to their target in folder,
// each sending one byte on ready once it has a temporary file (held: and
// keeps it open, waiting) or has put its first file in place (else: and
// writes on and on).
[[noreturn]] void writeOnAllThreads(const std::filesystem::path& folder, int threadCount, bool held,
                                    int ready) {
    const std::string bytes(4096, 'x');
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&, i] {
            const std::string target = (folder / ("out-" + std::to_string(i % kTargets) + ".m")).string();
            for (bool first = true;; first = false) {
                OutputFile file;
                if (!file.open(target.c_str()) || !file.write(bytes)) ::_exit(3);
                if (held) {
                    if (::write(ready, "h", 1) != 1) ::_exit(3);
                    for (;;) ::pause();
                }
                if (!file.commit()) ::_exit(3);
                if (first && ::write(ready, "w", 1) != 1) ::_exit(3);
            }
        });
    }
    for (;;) ::pause();
}

TEST(TemporaryRegistry, SigtermRemovesTheTemporaryFilesOfEveryThread) {
    struct Case {
        const char* name;
        int threads;
        bool held;  // every thread keeps a temporary file open when the signal comes
        int runs;
    };
    // Many more than a table of 16 slots would hold; and enough writing on
    // (and syncing, which a busy disk makes slow to end) to meet each other.
    for (const Case& c : {Case{"held", 40, true, 3}, Case{"writing on", 12, false, 12}}) {
        for (int run = 0; run < c.runs; ++run) {
            SCOPED_TRACE(std::string(c.name) + " run " + std::to_string(run));
            const test::TempDir folder;
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(ready[0]);
                writeOnAllThreads(folder.path(), c.threads, c.held, ready[1]);
            }
            ::close(ready[1]);
            int readyThreads = 0;
            char byte;
            while (readyThreads < c.threads && ::read(ready[0], &byte, 1) == 1) ++readyThreads;
            ::close(ready[0]);
            EXPECT_EQ(readyThreads, c.threads);
            ::kill(child, SIGTERM);

            // A guard against a child that does not end, not a measure of time.
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (::waitpid(child, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    ::kill(child, SIGKILL);
                    ::waitpid(child, &status, 0);
                    FAIL() << "the child did not end on SIGTERM";
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
            for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
                EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path().filename();
        }
    }
}

}  // namespace
}  // namespace diskmap

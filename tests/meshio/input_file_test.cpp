// The input layer on its own: plain and gzip content, several members, a
// cut-short or corrupt stream, the head kept aside, the stream and
// whole-content reads giving the same bytes, and seeks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "meshio/format_guess.h"
#include "meshio/gzip_compress.h"
#include "meshio/input_file.h"
#include "tests/support/run_process.h"

namespace diskmap {
namespace {

using test::TempDir;
using test::writeFile;

// One file to read: the bytes put on disk and what reading them must give. A row with an error has
// its content ignored, since the text read before the failure is not compared.
struct InputCase {
    const char* name;
    std::string bytes;
    std::string content;    // when error is empty
    std::string error;      // part of InputFile::error
    std::string warning{};  // part of InputFile::warning; none when empty
};

TEST(InputFile, GivesTheContentOrSaysWhyNot) {
    // Three mebibytes and 17 bytes, so the end falls on no round block size. The letters step by 7
    // modulo 26 (a, h, o, v, c, ...) and repeat only after 26 bytes, so a lost or repeated piece
    // shows up unless its length is a multiple of 26. There is no newline in it.
    std::string big(3 * (1 << 20) + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i * 7 % 26);
    const std::string gz = gzipCompressed(big);
    // Compressed piece by piece, in pieces of uneven sizes: the same member.
    GzipCompressor compressor;
    std::string pieces;
    // The pieces have 1, 4, 13, 40, ... bytes and start at 0, 1, 5, 18, ...: at moves on by the
    // old size before size grows. substr cuts the last piece at the end of big.
    for (std::size_t at = 0, size = 1; at < big.size(); at += size, size = size * 3 + 1)
        compressor.compress(std::string_view(big).substr(at, size), pieces);
    compressor.finish(pieces);
    // Compared inside EXPECT_TRUE so that a failure prints two sizes instead of megabytes of data.
    EXPECT_TRUE(pieces == gz) << pieces.size() << " bytes instead of " << gz.size();
    // Zeros after a member are padding and pass silently. Other bytes end the content with a
    // warning, even when a valid member follows them. A lone first magic byte directly after a
    // member counts as the start of another one, hence an error. The corrupt row needs its
    // explicit length of 17 because it contains zero bytes.
    const std::vector<InputCase> cases = {
        {"empty", "", "", ""},
        {"one byte", "V", "V", ""},
        {"plain, longer than the buffers", big, big, ""},
        {"gzip, longer than the buffers", gz, big, ""},
        {"gzip of nothing", gzipCompressed(""), "", ""},
        {"two members", gzipCompressed("Vertex 1") + gzipCompressed(" 0 0 0\n"), "Vertex 1 0 0 0\n", ""},
        {"cut short", gz.substr(0, gz.size() / 3), "", "the gzip data ends early"},
        {"corrupt after the magic", std::string("\x1f\x8b\x09\x00\x00\x00\x00\x00\x00\x03garbage", 17), "",
         "not valid gzip data"},
        {"magic byte alone", "\x1f", "\x1f", ""},
        {"gzip padded with zeros", gzipCompressed("Vertex") + std::string(5000, '\0'), "Vertex", ""},
        {"gzip and then other bytes", gzipCompressed("Vertex") + "junk" + gzipCompressed("Face"), "Vertex",
         "", "trailing garbage"},
        {"gzip, zeros and then other bytes", gzipCompressed("Vertex") + std::string(3, '\0') + "\x1f\x8b",
         "Vertex", "", "trailing garbage"},
        {"gzip and a magic byte", gzipCompressed("Vertex") + "\x1f", "", "the gzip data ends early"},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = (dir / "in").string();
        writeFile(path, c.bytes);
        for (bool whole : {true, false}) {
            // A new InputFile for each way of reading, so the second starts from the first byte
            // with no head, error or warning left over.
            InputFile file;
            ASSERT_TRUE(file.open(path.c_str()));
            std::string text;
            bool ok = true;
            if (whole) {
                ok = file.readAll(text);
            } else {
                for (std::string line; std::getline(file.stream(), line);) text += line + '\n';
                // The loop above adds a newline to every line, one too many when the content does
                // not end in one.
                if (!c.content.empty() && c.content.back() != '\n') text.pop_back();
                // getline also sets the fail bit at a normal end, so only the bad bit tells a read
                // that failed.
                ok = !file.stream().bad();
            }
            EXPECT_EQ(ok, c.error.empty()) << file.error();
            if (c.error.empty()) {
                EXPECT_TRUE(text == c.content) << text.size() << " bytes instead of " << c.content.size();
                // The head holds content, not file bytes: for gzip it is the decompressed text,
                // and for short content all of it.
                EXPECT_EQ(file.head(), std::string_view(c.content).substr(0, InputFile::kHeadSize));
                EXPECT_EQ(file.warning().empty(), c.warning.empty()) << file.warning();
                // Searching for an empty string succeeds, so rows without a warning pass here and
                // are held to that by the line above.
                EXPECT_NE(file.warning().find(c.warning), std::string::npos) << file.warning();
            } else {
                EXPECT_NE(file.error().find(c.error), std::string::npos) << file.error();
            }
        }
    }
}

// What is left of the stream from where it is.
std::string restOf(std::istream& in) {
    std::string rest;
    char block[1 << 16];
    // The last block is usually short: read then reports failure although gcount is above zero,
    // and those bytes still belong to the result. With 100000 bytes left the reads give 65536,
    // 34464 and then 0, which ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        rest.append(block, static_cast<std::size_t>(in.gcount()));
    return rest;
}

// A regular file, plain or gzip, seeks anywhere by its content's positions,
// back past the block it holds by reading the content again, and keeps its
// head as it was; a pipe seeks back only within the block it holds.
TEST(InputFile, SeeksBackInARegularFileAndWithinTheBlockOfAPipe) {
    std::string big(3 * (1 << 20) + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i * 7 % 26);
    for (const bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        TempDir dir;
        const std::string path = (dir / "in").string();
        writeFile(path, gzip ? gzipCompressed(big) : big);
        InputFile file;
        ASSERT_TRUE(file.open(path.c_str()));
        EXPECT_TRUE(file.seekable());
        std::istream& in = file.stream();
        std::string part(2'500'000, '\0');
        ASSERT_TRUE(in.read(part.data(), static_cast<std::streamsize>(part.size())));
        EXPECT_EQ(in.tellg(), std::streampos(2'500'000));
        // The first seek starts from 2500000 and the others from the end, where restOf stopped, so
        // all but the last go backwards. Seeking to the end itself is allowed and leaves nothing
        // to read.
        for (const std::size_t to : {std::size_t{0}, std::size_t{1000}, std::size_t{2'400'000}, big.size()}) {
            SCOPED_TRACE(to);
            // restOf leaves the fail bit set, and seekg would refuse to move with it.
            in.clear();
            ASSERT_TRUE(in.seekg(static_cast<std::streamoff>(to)));
            EXPECT_EQ(in.tellg(), std::streampos(static_cast<std::streamoff>(to)));
            EXPECT_TRUE(restOf(in) == big.substr(to));
        }
        // Bytes put back across the start of a block.
        in.clear();
        ASSERT_TRUE(in.seekg(100));
        // in_avail counts the bytes still buffered from position 100 on, so blockEnd is the
        // position just past the block in memory.
        const auto blockEnd = static_cast<std::size_t>(100 + in.rdbuf()->in_avail());
        ASSERT_TRUE(in.seekg(static_cast<std::streamoff>(blockEnd)));
        // Reading this byte brings in the next block. The three steps back then end at blockEnd,
        // blockEnd - 1 and blockEnd - 2, the last two in the block before.
        ASSERT_EQ(in.get(), big[blockEnd]);
        EXPECT_TRUE(in.unget());
        EXPECT_TRUE(in.unget());
        EXPECT_TRUE(in.putback(big[blockEnd - 2]));
        // No byte of big is '#', so accepting it would change the content. The refusal sets the
        // bad bit, cleared below.
        EXPECT_FALSE(in.putback('#'));
        in.clear();
        EXPECT_EQ(in.tellg(), std::streampos(static_cast<std::streamoff>(blockEnd - 2)));
        EXPECT_EQ(in.get(), big[blockEnd - 2]);
        EXPECT_EQ(file.head(), std::string_view(big).substr(0, InputFile::kHeadSize));
        in.clear();
        // One position past the end is refused, but as a failed seek only: the file reports no
        // error for it.
        EXPECT_FALSE(in.seekg(static_cast<std::streamoff>(big.size() + 1)));
        EXPECT_TRUE(file.error().empty()) << file.error();
    }

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // A pipe holds far less than big, so writing needs its own thread while this one reads.
    // Closing the write end is what lets the reader see the end of the content.
    std::thread writer([&] {
        for (std::size_t at = 0; at < big.size();) {
            // write may take only part of what is offered, so at moves on by what was taken.
            const ssize_t n = ::write(ends[1], big.data() + at, big.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::close(ends[1]);
    });
    {
        InputFile pipe;
        // open takes a path, so the pipe is reached through its name under /proc, which gives the
        // InputFile a descriptor of its own beside ends[0].
        ASSERT_TRUE(pipe.open(("/proc/self/fd/" + std::to_string(ends[0])).c_str()));
        EXPECT_FALSE(pipe.seekable());
        std::istream& in = pipe.stream();
        char first[2];
        ASSERT_TRUE(in.read(first, sizeof first));
        EXPECT_TRUE(in.seekg(0));
        std::string part(2'500'000, '\0');
        ASSERT_TRUE(in.read(part.data(), static_cast<std::streamsize>(part.size())));
        EXPECT_TRUE(part == big.substr(0, part.size()));
        // By now 2500000 bytes have gone by and the first block with them, whereas the same seek
        // after two bytes succeeded.
        EXPECT_FALSE(in.seekg(0));
        in.clear();
        // Forward seeks work on a pipe too, as the bytes in between can be read and dropped;
        // 145745 remain.
        EXPECT_TRUE(in.seekg(3'000'000));
        EXPECT_TRUE(restOf(in) == big.substr(3'000'000));
    }
    // ends[0] is closed only after the join, so the pipe has a reader for as long as the writer
    // runs.
    writer.join();
    ::close(ends[0]);
}

TEST(InputFile, RefusesAFolderAndAMissingFile) {
    TempDir dir;
    InputFile folder;
    EXPECT_FALSE(folder.open(dir.path().c_str()));
    // Linux lets a folder be opened for reading, so this EISDIR has to come from a later step
    // inside InputFile::open. errno is checked before another call can change it.
    EXPECT_EQ(errno, EISDIR);
    InputFile missing;
    EXPECT_FALSE(missing.open((dir / "none").c_str()));
    EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
}

TEST(FormatGuess, TellsTheCommonFormatsFromTheirFirstBytes) {
    // Comment and blank lines before the first word are skipped. The letters before OFF must come
    // in a fixed order, so "STC4nOFF" counts and "CSTOFF" does not, and "ply" must be a whole
    // word. The mesh format read here and gzip bytes give an empty name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"# exported\n\nv 0 0 0\n", "OBJ"},
        {"mtllib a.mtl\no thing\n", "OBJ"},
        {"OFF\n3 1 0\n", "OFF"},
        {"# c\nCOFF BINARY\n", "OFF"},
        {"STC4nOFF\n", "OFF"},
        {"CSTOFF\n", ""},
        {"4OFF\n", "OFF"},
        {"ply\r\nformat ascii 1.0\n", "PLY"},
        {"plyx\n", ""},
        {"solid part\nfacet normal 0 0 1\n", "STL"},
        {"# a mesh\nVertex 1 0 0 0\n", ""},
        {"Face 1 1 2 3\n", ""},
        {"", ""},
        {"\x1f\x8b", ""},
    };
    for (const auto& [head, format] : cases) EXPECT_EQ(guessMeshFormat(head), format) << head;
    EXPECT_EQ(
        foreignFormatProblem("ply\n"),
        "no Vertex or Face line; it looks like a PLY file: map it with diskmap-tools map, or convert it "
        "with diskmap-tools import");
    EXPECT_EQ(foreignFormatProblem("Vertex 1 0 0 0\n"), "");
}

}  // namespace
}  // namespace diskmap

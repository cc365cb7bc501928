// Reading an input file through one open, whether it is plain or
// gzip-compressed, so that a pipe or a FIFO is read once from its start.
//
// The content is what the file holds, or what its gzip members decompress
// to when its first two bytes are the gzip magic 1f 8b. After the members,
// as gzip -d takes them, zero bytes (padding) are passed over in silence,
// and other bytes are left unread with a warning. The first bytes of
// the content are kept aside from the start (head), so that the kind of a
// file can be told before and after it is read.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace diskmap {

class InputFile {
public:
    // How many bytes of the content head() holds at most.
    static constexpr std::size_t kHeadSize = 4096;

    InputFile();
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens path for reading and reads its first block. Returns false when
    // the file cannot be opened or is a folder (error() gives the system's
    // reason, errno is set). A failure of that first read is kept for the
    // stream's first read.
    bool open(const char* path);

    // True when the file is gzip-compressed.
    bool compressed() const;

    // True when the stream can seek back before the block it holds: the
    // file is a regular file (plain or gzip), which it then reads again from
    // where the content starts. A pipe, a FIFO or a device cannot.
    bool seekable() const;

    // The first bytes of the content (up to kHeadSize, fewer when the file
    // is shorter), available from a successful open on.
    std::string_view head() const;

    // The content from its start. A failed read or invalid compressed data
    // sets the stream's badbit, and error() then says what went wrong. It
    // seeks (seekg, tellg) by content position: within the block of up to
    // 1 MiB it holds, forward by reading on, and back before that block
    // only when seekable(); another seek, or one past the end, fails
    // (failbit). A byte put back (unget, putback) before the block held is
    // reached as such a seek.
    std::istream& stream();

    // Appends the whole content to text. Returns false, with error() set,
    // when a read fails or the compressed data is invalid or cut short.
    bool readAll(std::string& text);

    // The reason of the last failure, without the path; empty when none.
    const std::string& error() const;

    // "trailing garbage after the gzip data ignored" once the content has
    // ended before bytes that are neither another member nor zeros; empty
    // otherwise.
    const std::string& warning() const;

private:
    class Buffer;
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::istream> stream_;
};

}  // namespace diskmap

// Compressing bytes into one gzip member, for output files named *.gz.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace diskmap {

// One gzip member (default compression level) made piece by piece, so that a
// long text is compressed as it is written. Throws std::bad_alloc when zlib
// runs out of memory.
class GzipCompressor {
public:
    GzipCompressor();
    ~GzipCompressor();
    GzipCompressor(const GzipCompressor&) = delete;
    GzipCompressor& operator=(const GzipCompressor&) = delete;

    // Appends to out the compressed bytes that bytes, after all the bytes
    // given before, have made ready; zlib may keep some back until finish.
    void compress(std::string_view bytes, std::string& out);
    // Appends the rest of the member to out; nothing more may be compressed.
    void finish(std::string& out);

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
};

// bytes as a gzip file (one member, default compression level) that gzip -d
// and InputFile decompress back to bytes. Throws std::bad_alloc when zlib
// runs out of memory.
std::string gzipCompressed(std::string_view bytes);

// True when the file name of path ends in ".gz" (any letter case).
bool hasGzipSuffix(std::string_view path);

}  // namespace diskmap

// Compressing bytes into one gzip member, for output files named *.gz.
#pragma once

#include <string>
#include <string_view>

namespace diskmap {

// bytes as a gzip file (one member, default compression level) that gzip -d
// and InputFile decompress back to bytes. Throws std::bad_alloc when zlib
// runs out of memory.
std::string gzipCompressed(std::string_view bytes);

// True when the file name of path ends in ".gz" (any letter case).
bool hasGzipSuffix(std::string_view path);

}  // namespace diskmap

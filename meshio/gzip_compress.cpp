/*
 * Deflates a byte string in memory into gzip form, growing the output as needed, and recognises
 * the file suffix that goes with it.
 */
#include "meshio/gzip_compress.h"

#include <cstring>
#include <new>

#include <zlib.h>

namespace diskmap {

std::string gzipCompressed(std::string_view bytes) {
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    // Adding 16 to the window size of 15 bits makes zlib write a gzip header and trailer instead
    // of its own.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 64, '\0');
    // deflate takes at most uInt bytes a call, so large inputs go in slices.
    std::size_t taken = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        const std::size_t slice = std::min<std::size_t>(bytes.size() - taken, 1u << 30);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + taken));
        stream.avail_in = static_cast<uInt>(slice);
        if (stream.total_out + 1024 > out.size()) out.resize(out.size() * 2);
        // Set afresh each round, because the resize above can move the buffer.
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
        stream.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - stream.total_out, 1u << 30));
        // Z_FINISH goes only with the slice that reaches the end: given enough output room, 2.5
        // GiB goes as 1, 1 and 0.5 GiB, and only the third finishes. Empty input asks to finish on
        // the first call.
        const bool last = taken + slice == bytes.size();
        status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        taken += slice - stream.avail_in;
        if (status == Z_STREAM_ERROR) {
            deflateEnd(&stream);
            throw std::bad_alloc();
        }
    }
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

bool hasGzipSuffix(std::string_view path) {
    if (path.size() < 3) return false;
    const std::string_view end = path.substr(path.size() - 3);
    return end[0] == '.' && (end[1] == 'g' || end[1] == 'G') && (end[2] == 'z' || end[2] == 'Z');
}

}  // namespace diskmap

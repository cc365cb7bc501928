/*
 * Compresses bytes into a gzip member with zlib, in pieces or in a single call. GzipCompressor
 * keeps the deflate state between calls: compress feeds it, finish ends the member, and both
 * append to the caller's string through deflateInto. gzipCompressed runs that sequence once over a
 * whole text.
 */
#include "meshio/gzip_compress.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <zlib.h>

namespace diskmap {

struct GzipCompressor::Stream {
    z_stream z;
};

GzipCompressor::GzipCompressor() : stream_(std::make_unique<Stream>()) {
    std::memset(&stream_->z, 0, sizeof stream_->z);
    // Adding 16 to the 15 window bits asks zlib for a gzip header and trailer instead of its own
    // wrapper.
    if (deflateInit2(&stream_->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
}

GzipCompressor::~GzipCompressor() { deflateEnd(&stream_->z); }

namespace {

// Runs deflate over bytes with flush (Z_NO_FLUSH or Z_FINISH), appending what
// it gives to out, until it has taken every byte (and, for Z_FINISH, ended
// the member).
void deflateInto(z_stream& z, std::string_view bytes, int flush, std::string& out) {
    std::size_t taken = 0;
    for (;;) {
        // deflate takes at most uInt bytes a call, so large inputs go in slices.
        const std::size_t slice = std::min<std::size_t>(bytes.size() - taken, 1u << 30);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + taken));
        z.avail_in = static_cast<uInt>(slice);
        // Z_FINISH may go only with the slice that reaches the end; given earlier, it would end
        // the member before the remaining bytes.
        const bool last = taken + slice == bytes.size();
        const std::size_t room = std::max<std::size_t>(deflateBound(&z, static_cast<uLong>(slice)), 1024);
        const std::size_t start = out.size();
        out.resize(start + std::min<std::size_t>(room, 1u << 30));
        z.next_out = reinterpret_cast<Bytef*>(out.data() + start);
        z.avail_out = static_cast<uInt>(out.size() - start);
        const int status = deflate(&z, last ? flush : Z_NO_FLUSH);
        // Cuts off the room deflate left unused, so out ends at the last compressed byte.
        out.resize(out.size() - z.avail_out);
        if (status == Z_STREAM_ERROR) throw std::bad_alloc();
        taken += slice - z.avail_in;
        // Without Z_FINISH, room left over shows that deflate has no more output to give now; a
        // full buffer may mean more is waiting, so the loop goes round again.
        if (flush == Z_FINISH ? status == Z_STREAM_END : last && z.avail_in == 0 && z.avail_out > 0) return;
    }
}

}  // namespace

void GzipCompressor::compress(std::string_view bytes, std::string& out) {
    if (!bytes.empty()) deflateInto(stream_->z, bytes, Z_NO_FLUSH, out);
}

// No compress may follow: deflate refuses further input with Z_STREAM_ERROR, which deflateInto
// throws as std::bad_alloc.
void GzipCompressor::finish(std::string& out) { deflateInto(stream_->z, {}, Z_FINISH, out); }

std::string gzipCompressed(std::string_view bytes) {
    GzipCompressor compressor;
    std::string out;
    out.reserve(bytes.size() / 4 + 64);
    compressor.compress(bytes, out);
    compressor.finish(out);
    return out;
}

bool hasGzipSuffix(std::string_view path) {
    if (path.size() < 3) return false;
    const std::string_view end = path.substr(path.size() - 3);
    return end[0] == '.' && (end[1] == 'g' || end[1] == 'G') && (end[2] == 'z' || end[2] == 'Z');
}

}  // namespace diskmap

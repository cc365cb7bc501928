/*
 * Keeps a stream's unread bytes between begin_ and end_ of one malloc'd block. fill compacts,
 * resizes and reads; take only advances begin_, leaving the space for the next fill to reclaim;
 * detach gives the block away and starts another. Since fill and detach move bytes or change the
 * block, a view from pending() must not be used after either.
 */
#include "meshio/read_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace diskmap {

void detail::FreeBytes::operator()(char* bytes) const { std::free(bytes); }

void DetachedBytes::moveInto(std::size_t begin, std::size_t count, std::string& out) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::string moved;
    moved.reserve(count);
    char* from = data_.get() + begin_ + begin;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(from) % page;
    // Where the pages not yet given back begin, as offsets from from: a
    // page wholly copied is written no more, only freed.
    std::size_t released = (page - misalignment) % page;
    for (std::size_t at = 0; at < count; at += kPiece) {
        const std::size_t n = std::min(kPiece, count - at);
        moved.append(from + at, n);
        const std::size_t copied = (misalignment + at + n) / page * page - misalignment;
        // When the copy has not reached the end of its first page, the subtraction can wrap to a
        // huge value, which the second test rejects.
        if (copied > released && copied <= at + n) {
            ::madvise(from + released, copied - released, MADV_DONTNEED);
            released = copied;
        }
    }
    out.swap(moved);
    data_.reset();
    begin_ = 0;
    size_ = 0;
}

ReadBuffer::ReadBuffer() { resize(kBlockSize); }

// realloc, where a large block is remapped rather than copied, so that
// growing costs neither the time of a copy nor the memory of both blocks.
void ReadBuffer::resize(std::size_t capacity) {
    void* bytes = std::realloc(data_.get(), capacity);
    // A failed realloc leaves the old block owned by data_; a successful one has already freed it,
    // so data_ must release it without freeing.
    if (bytes == nullptr) throw std::bad_alloc();
    (void)data_.release();
    data_.reset(static_cast<char*>(bytes));
    capacity_ = capacity;
}

void ReadBuffer::take(std::size_t count) { begin_ += std::min(count, end_ - begin_); }

DetachedBytes ReadBuffer::detach(std::size_t count) {
    count = std::min(count, end_ - begin_);
    const std::size_t rest = end_ - begin_ - count;
    // Leaves at least half a block free, so the next fill need not grow: 700 KiB left over gets
    // 1212 KiB.
    const std::size_t capacity = std::max(kBlockSize, rest + kBlockSize / 2);
    std::unique_ptr<char[], detail::FreeBytes> fresh(static_cast<char*>(std::malloc(capacity)));
    if (fresh == nullptr) throw std::bad_alloc();
    if (rest > 0) std::memcpy(fresh.get(), data_.get() + begin_ + count, rest);
    DetachedBytes bytes;
    bytes.data_ = std::move(data_);
    bytes.begin_ = begin_;
    bytes.size_ = count;
    data_ = std::move(fresh);
    capacity_ = capacity;
    begin_ = 0;
    end_ = rest;
    return bytes;
}

std::size_t ReadBuffer::fill(std::istream& in) {
    const std::size_t kept = end_ - begin_;
    if (begin_ > 0 && kept > 0) std::memmove(data_.get(), data_.get() + begin_, kept);
    begin_ = 0;
    end_ = kept;
    if (capacity_ - kept < kBlockSize / 2) {
        // A full 1 MiB buffer grows to 2 MiB, a full 8 MiB one to 10 MiB.
        resize(std::max(capacity_ + capacity_ / 4, kept + kBlockSize));
    } else if (capacity_ > 4 * kBlockSize && kept < kBlockSize / 2) {
        resize(kBlockSize);
    }
    char* free = data_.get() + kept;
    std::streamsize got = in.readsome(free, static_cast<std::streamsize>(capacity_ - kept));
    // readsome takes only what the stream has buffered; reading one byte waits for more and lets
    // the stream refill its buffer.
    if (got == 0 && in) {
        in.read(free, 1);
        got = in.gcount();
    }
    end_ += static_cast<std::size_t>(got);
    return static_cast<std::size_t>(got);
}

}  // namespace diskmap

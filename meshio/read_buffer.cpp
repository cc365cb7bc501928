#include "meshio/read_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace diskmap {

void ReadBuffer::Free::operator()(char* bytes) const { std::free(bytes); }

ReadBuffer::ReadBuffer() { resize(kBlockSize); }

// realloc, where a large block is remapped rather than copied, so that
// growing costs neither the time of a copy nor the memory of both blocks.
void ReadBuffer::resize(std::size_t capacity) {
    void* bytes = std::realloc(data_.get(), capacity);
    if (bytes == nullptr) throw std::bad_alloc();
    (void)data_.release();
    data_.reset(static_cast<char*>(bytes));
    capacity_ = capacity;
}

void ReadBuffer::take(std::size_t count) { begin_ += std::min(count, end_ - begin_); }

std::size_t ReadBuffer::fill(std::istream& in) {
    const std::size_t kept = end_ - begin_;
    if (begin_ > 0 && kept > 0) std::memmove(data_.get(), data_.get() + begin_, kept);
    begin_ = 0;
    end_ = kept;
    if (capacity_ - kept < kBlockSize / 2) {
        resize(std::max(capacity_ + capacity_ / 4, kept + kBlockSize));
    } else if (capacity_ > 4 * kBlockSize && kept < kBlockSize / 2) {
        resize(kBlockSize);
    }
    char* free = data_.get() + kept;
    std::streamsize got = in.readsome(free, static_cast<std::streamsize>(capacity_ - kept));
    if (got == 0 && in) {
        in.read(free, 1);
        got = in.gcount();
    }
    end_ += static_cast<std::size_t>(got);
    return static_cast<std::size_t>(got);
}

}  // namespace diskmap

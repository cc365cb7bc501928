// The bytes of a stream taken in blocks into one buffer, for readers that
// take lines apart where they lie: the buffer grows for a line longer than
// a block by about a quarter of its length at a time, and gives the memory
// back once such a line is taken, or hands it over with the line.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace diskmap {

namespace detail {
struct FreeBytes {
    void operator()(char* bytes) const;
};
}  // namespace detail

// Bytes taken out of a ReadBuffer (ReadBuffer::detach) with the memory they
// were read into; empty when default-constructed.
class DetachedBytes {
public:
    std::string_view view() const { return {data_.get() + begin_, size_}; }

    // Copies the count bytes of view() from offset begin into out, in place
    // of what it held, giving back the memory of the bytes copied as the copy
    // goes (whole pages of it), so that the bytes cost about their length
    // once, not twice; then frees the memory, and view() is empty. Throws
    // std::bad_alloc when out's memory cannot be had, out unchanged.
    void moveInto(std::size_t begin, std::size_t count, std::string& out);

private:
    friend class ReadBuffer;
    std::unique_ptr<char[], detail::FreeBytes> data_;
    std::size_t begin_ = 0;
    std::size_t size_ = 0;
};

class ReadBuffer {
public:
    static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

    // A buffer of one block; throws std::bad_alloc when it cannot be had.
    ReadBuffer();

    // The bytes read and not yet taken, in stream order.
    std::string_view pending() const { return {data_.get() + begin_, end_ - begin_}; }

    // Takes the first count bytes of pending() (at most all of them).
    void take(std::size_t count);

    // Takes the first count bytes of pending() (at most all of them) as
    // take does, but hands them over in the memory that holds them, without
    // a copy; the buffer goes on in a new block with the bytes after them.
    // Throws std::bad_alloc when the new block cannot be had, the buffer
    // unchanged.
    DetachedBytes detach(std::size_t count);

    // Moves pending() to the front of the buffer, and makes room: the buffer
    // grows (by a quarter, or a block, whichever is more) when less than
    // half a block is free, and a buffer of several blocks that holds less
    // than half a block shrinks back to one. Then appends what in holds
    // without waiting, or one byte read from in when that is nothing, so a
    // failing read loses no byte that came before it. Returns how many
    // bytes it appended (0 at the end of in, or after a failed read). An
    // exception of in propagates; growing throws std::bad_alloc when the
    // memory cannot be had, pending() unchanged.
    std::size_t fill(std::istream& in);

private:
    std::unique_ptr<char[], detail::FreeBytes> data_;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;

    void resize(std::size_t capacity);
};

}  // namespace diskmap

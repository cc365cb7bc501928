// The lines of an import file's text (OBJ, ASCII OFF), read from the input
// as they come, so that only the line being read is in memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "meshio/input_file.h"
#include "meshio/read_buffer.h"

namespace diskmap::companion {

class TextLines {
public:
    // For a line longer than half a block, told its first bytes: how many of
    // them the reader needs, or npos for the whole line.
    using NeededBytes = std::size_t (*)(std::string_view start);

    // Lines of the opened file; failures name fileName.
    TextLines(InputFile& file, const std::string& fileName, NeededBytes needed);

    // Moves to the next line: true when there is one. A line ends at a line
    // feed, a carriage return, or a carriage return and a line feed, and the
    // last one needs none. A long line of which needed says the reader
    // needs n bytes is passed over as it streams by: line() then gives its
    // first n bytes and its last byte. Throws ToolError "<fileName>: <the
    // input's reason>" when a read fails or the gzip data is invalid.
    bool next();

    // The line moved to last, without its end; valid until next() or
    // readRest().
    std::string_view line() const;

    // The number of that line, counted from 1.
    std::size_t number() const { return number_; }

    // Whether anything follows that line's end. Throws as next() does.
    bool more();

    // Appends everything after that line's end to rest (or the whole text
    // before the first next()). Throws as next() does.
    void readRest(std::string& rest);

private:
    InputFile& file_;
    const std::string& fileName_;
    NeededBytes needed_;
    ReadBuffer buffer_;
    bool ended_ = false;         // the input has no more bytes
    std::size_t lineSize_ = 0;   // of the line in pending(), when not cut
    std::size_t lineTaken_ = 0;  // the bytes of pending() that the line and its end take
    std::size_t number_ = 0;
    bool cut_ = false;
    std::string cutLine_;  // a long line passed over: the bytes it needs and its last byte

    // Reads more of the input into the buffer; false when none came.
    bool fill();
    // Passes over the long line that pending() begins with, keeping its
    // first kept bytes; leaves pending() at its end.
    void passOver(std::size_t kept);
    // The index in pending() of the first line end from index from, or its size.
    std::size_t findEnd(std::size_t from) const;
    // Sets lineTaken_ for a line ending at index end of pending(); reads
    // on when a carriage return ends what is pending.
    void endLineAt(std::size_t end);
};

}  // namespace diskmap::companion

/*
 * Cuts a stream into lines while holding little more than the current one. next() drops the
 * previous line from the buffer, then searches and fills in turn until it finds a line end, and
 * hands a long line to passOver() if the reader needs just its start. lineTaken_ links the calls:
 * it counts the bytes at the front of the buffer that next() or readRest() must drop first.
 */
#include "companion/formats/text_lines.h"

#include <algorithm>
#include <cstring>

#include "companion/support/tool_error.h"

namespace diskmap::companion {
namespace {

// A line longer than this is shown to NeededBytes before its end is read.
constexpr std::size_t kLongLine = ReadBuffer::kBlockSize / 2;

}  // namespace

// file and fileName are kept by reference and must outlive this object.
TextLines::TextLines(InputFile& file, const std::string& fileName, NeededBytes needed)
    : file_(file), fileName_(fileName), needed_(needed) {}

bool TextLines::fill() {
    if (ended_) return false;
    const std::size_t got = buffer_.fill(file_.stream());
    if (file_.stream().bad()) throw ToolError(fileName_ + ": " + file_.error());
    // The last read can bring bytes and end the stream at once, so ended_ may be set while true is
    // returned.
    if (!file_.stream()) ended_ = true;
    return got > 0;
}

std::size_t TextLines::findEnd(std::size_t from) const {
    const std::string_view pending = buffer_.pending();
    const char* begin = pending.data() + from;
    const void* feed = std::memchr(begin, '\n', pending.size() - from);
    const std::size_t feedAt =
        feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - pending.data()) : pending.size();
    // Only the bytes before the line feed are searched: in "ab\rcd\n" the feed is at 5 and the
    // return at 2, which wins.
    const void* ret = std::memchr(begin, '\r', feedAt - from);
    return ret ? static_cast<std::size_t>(static_cast<const char*>(ret) - pending.data()) : feedAt;
}

void TextLines::endLineAt(std::size_t end) {
    lineTaken_ = end + 1;
    if (buffer_.pending()[end] != '\r') return;
    // A line feed after the carriage return belongs to the same line end.
    while (end + 1 >= buffer_.pending().size() && fill()) {
    }
    // Filling changes the buffer, so pending() is fetched again. Without the look ahead, a line
    // feed in the next block would count as an empty line.
    const std::string_view pending = buffer_.pending();
    if (end + 1 < pending.size() && pending[end + 1] == '\n') lineTaken_ = end + 2;
}

void TextLines::passOver(std::size_t kept) {
    std::string_view pending = buffer_.pending();
    cutLine_.assign(pending.substr(0, std::min(kept, pending.size())));
    char last = pending.back();
    cut_ = true;
    for (;;) {
        buffer_.take(pending.size());
        if (!fill()) {
            cutLine_ += last;
            lineTaken_ = 0;
            return;
        }
        pending = buffer_.pending();
        const std::size_t end = findEnd(0);
        if (end < pending.size()) {
            // When the line end opens this block, last still holds the final byte of the block
            // before.
            if (end > 0) last = pending[end - 1];
            cutLine_ += last;
            endLineAt(end);
            return;
        }
        last = pending.back();
    }
}

bool TextLines::next() {
    // The previous line is dropped only now, so that line() could show it until this call.
    buffer_.take(lineTaken_);
    lineTaken_ = 0;
    cut_ = false;
    bool asked = false;
    for (std::size_t searched = 0;;) {
        const std::size_t end = findEnd(searched);
        const std::size_t size = buffer_.pending().size();
        if (end < size) {
            lineSize_ = end;
            endLineAt(end);
            break;
        }
        // Tested after the search, because the final fill may have brought several lines. What
        // remains is a last line without an end.
        if (ended_) {
            if (size == 0) return false;
            lineSize_ = lineTaken_ = size;
            break;
        }
        searched = size;
        if (size >= kLongLine && !asked) {
            asked = true;
            const std::size_t kept = needed_(buffer_.pending());
            if (kept != std::string_view::npos) {
                passOver(kept);
                break;
            }
        }
        fill();
    }
    ++number_;
    return true;
}

std::string_view TextLines::line() const {
    if (cut_) return cutLine_;
    return buffer_.pending().substr(0, lineSize_);
}

bool TextLines::more() {
    while (buffer_.pending().size() <= lineTaken_ && fill()) {
    }
    return buffer_.pending().size() > lineTaken_;
}

void TextLines::readRest(std::string& rest) {
    buffer_.take(lineTaken_);
    lineTaken_ = lineSize_ = 0;
    cut_ = false;
    // The body runs before the first fill because the buffer may already hold text past the line.
    do {
        const std::string_view pending = buffer_.pending();
        rest.append(pending);
        buffer_.take(pending.size());
    } while (fill());
}

}  // namespace diskmap::companion

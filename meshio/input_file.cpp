#include "meshio/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <streambuf>
#include <vector>

#include <zlib.h>

namespace diskmap {
namespace {

constexpr std::size_t kRawSize = 1 << 18;
constexpr std::size_t kContentSize = 1 << 20;

}  // namespace

// A read-only stream buffer over a file descriptor that inflates gzip
// members as it goes. A failure is thrown from underflow, which the stream
// turns into its badbit. It seeks within the block it holds, and elsewhere
// in a regular file by reading the file again from where the content starts.
class InputFile::Buffer : public std::streambuf {
public:
    ~Buffer() override {
        if (inflating_) inflateEnd(&zstream_);
        if (fd_ >= 0) ::close(fd_);
    }

    bool open(const char* path) {
        do fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) return fail(std::strerror(errno));
        struct stat status;
        if (::fstat(fd_, &status) == 0 && S_ISDIR(status.st_mode)) {
            errno = EISDIR;
            return fail("is a folder, not a file");
        }
        if (S_ISREG(status.st_mode)) start_ = ::lseek(fd_, 0, SEEK_CUR);
        try {
            // Two bytes tell the magic; a pipe may give them one at a time.
            while (rawEnd_ < 2 && readRaw()) {
            }
            compressed_ = rawEnd_ >= 2 && static_cast<unsigned char>(raw_[0]) == 0x1f &&
                          static_cast<unsigned char>(raw_[1]) == 0x8b;
            if (compressed_) startInflate();
            underflow();
        } catch (const std::runtime_error&) {
            // The stream raises the failure again on its first read.
        }
        return true;
    }

    bool compressed() const { return compressed_; }
    bool seekable() const { return start_ >= 0; }
    std::string_view head() const { return head_; }
    const std::string& error() const { return error_; }
    const std::string& warning() const { return warning_; }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (!error_.empty()) throw std::runtime_error(error_);
        const std::size_t n = compressed_ ? inflateSome() : copySome();
        if (n == 0) return traits_type::eof();
        // Content read again after a seek back is in the head already.
        if (head_.size() == blockEnd_ && head_.size() < kHeadSize)
            head_.append(content_.data(), std::min(n, kHeadSize - head_.size()));
        blockEnd_ += n;
        setg(content_.data(), content_.data(), content_.data() + n);
        return traits_type::to_int_type(*gptr());
    }

    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override {
        const off_type here = static_cast<off_type>(blockEnd_) - (egptr() - gptr());
        if (way == std::ios_base::cur) return seekpos(pos_type(here + offset), which);
        if (way == std::ios_base::beg) return seekpos(pos_type(offset), which);
        return pos_type(off_type(-1));
    }

    // A position in the block held is set at once, a later one by reading on
    // to it, an earlier one, when the file can seek, by reading the content
    // again from its start.
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
        const off_type target = position;
        if ((which & std::ios_base::in) == 0 || target < 0) return pos_type(off_type(-1));
        const auto wanted = static_cast<std::size_t>(target);
        try {
            const std::size_t blockBegin = blockEnd_ - static_cast<std::size_t>(egptr() - eback());
            if (wanted < blockBegin && !restart()) return pos_type(off_type(-1));
            while (blockEnd_ < wanted) {
                setg(egptr(), egptr(), egptr());
                if (traits_type::eq_int_type(underflow(), traits_type::eof())) return pos_type(off_type(-1));
            }
            setg(eback(), egptr() - static_cast<std::ptrdiff_t>(blockEnd_ - wanted), egptr());
        } catch (const std::runtime_error&) {
            return pos_type(off_type(-1));
        }
        return position;
    }

    // A byte put back before the block held, as seekpos reaches it; only
    // the byte the content holds there.
    int_type pbackfail(int_type c) override {
        const off_type here = static_cast<off_type>(blockEnd_) - (egptr() - gptr());
        const pos_type failed(off_type(-1));
        if (here == 0 || seekpos(pos_type(here - 1), std::ios_base::in) == failed) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (traits_type::eq(traits_type::to_char_type(c), *gptr())) return c;
        seekpos(pos_type(here), std::ios_base::in);
        return traits_type::eof();
    }

private:
    bool fail(const std::string& why) {
        if (error_.empty()) error_ = why;
        return false;
    }

    [[noreturn]] void raise(const std::string& why) {
        fail(why);
        throw std::runtime_error(error_);
    }

    // Appends one read of the file to the raw bytes; false at the end of the file.
    bool readRaw() {
        if (atEnd_) return false;
        if (rawBegin_ == rawEnd_) rawBegin_ = rawEnd_ = 0;
        ssize_t n;
        // There must be room behind rawEnd_, since a read of zero bytes would pass for the end of
        // the file. The callers see to it: open asks with fewer than two bytes held, inflateSome
        // only when the raw bytes are used up and have just been rewound.
        do n = ::read(fd_, raw_.data() + rawEnd_, raw_.size() - rawEnd_);
        while (n < 0 && errno == EINTR);
        if (n < 0) raise(std::string("read error: ") + std::strerror(errno));
        if (n == 0) atEnd_ = true;
        rawEnd_ += static_cast<std::size_t>(n);
        return n > 0;
    }

    // Reads until count raw bytes are at hand, moving what is left to the
    // front first; false when the file ends before.
    bool haveRaw(std::size_t count) {
        if (rawEnd_ - rawBegin_ >= count) return true;
        std::memmove(raw_.data(), raw_.data() + rawBegin_, rawEnd_ - rawBegin_);
        rawEnd_ -= rawBegin_;
        rawBegin_ = 0;
        while (rawEnd_ < count && readRaw()) {
        }
        return rawEnd_ >= count;
    }

    // After a member's end, as gzip -d reads on: true when another member
    // follows (its magic, or a magic byte the file ends with, which inflate
    // then finds cut short). Zero bytes up to the end of the file are passed
    // over in silence; anything else after the members ends the content
    // with a warning, and the rest of the file is not read.
    bool anotherMember() {
        if (!haveRaw(1)) return false;
        if (static_cast<unsigned char>(raw_[rawBegin_]) == 0x1f &&
            (!haveRaw(2) || static_cast<unsigned char>(raw_[rawBegin_ + 1]) == 0x8b))
            return true;
        while (haveRaw(1) && raw_[rawBegin_] == '\0') ++rawBegin_;
        if (rawBegin_ < rawEnd_) {
            warning_ = "trailing garbage after the gzip data ignored";
            rawBegin_ = rawEnd_;
            atEnd_ = true;
        }
        return false;
    }

    // Plain content: what is left of the first read, then reads straight
    // into the content buffer.
    std::size_t copySome() {
        // The bytes read to check the magic are content too and go out first.
        if (rawBegin_ < rawEnd_) {
            const std::size_t n = std::min(rawEnd_ - rawBegin_, content_.size());
            std::memcpy(content_.data(), raw_.data() + rawBegin_, n);
            rawBegin_ += n;
            return n;
        }
        if (atEnd_) return 0;
        ssize_t n;
        do n = ::read(fd_, content_.data(), content_.size());
        while (n < 0 && errno == EINTR);
        if (n < 0) raise(std::string("read error: ") + std::strerror(errno));
        if (n == 0) atEnd_ = true;
        return static_cast<std::size_t>(n);
    }

    // Starts the content again from its first byte; false when the file
    // cannot seek, or has failed.
    bool restart() {
        if (start_ < 0 || !error_.empty()) return false;
        if (::lseek(fd_, start_, SEEK_SET) < 0) return false;
        rawBegin_ = rawEnd_ = 0;
        atEnd_ = false;
        blockEnd_ = 0;
        setg(content_.data(), content_.data(), content_.data());
        if (compressed_) {
            if (inflateReset(&zstream_) != Z_OK) raise("cannot restart gzip decompression");
            memberOpen_ = false;
            memberEnded_ = false;
        }
        return true;
    }

    void startInflate() {
        std::memset(&zstream_, 0, sizeof zstream_);
        // 15 + 16 accepts gzip framing only. inflating_ is set after success, so the destructor
        // does not end a stream that was not started.
        if (inflateInit2(&zstream_, 15 + 16) != Z_OK) raise("cannot start gzip decompression");
        inflating_ = true;
    }

    // Inflates into the content buffer until it holds something or the last
    // member has ended with the file.
    std::size_t inflateSome() {
        zstream_.next_out = reinterpret_cast<Bytef*>(content_.data());
        zstream_.avail_out = static_cast<uInt>(content_.size());
        while (zstream_.avail_out == content_.size()) {
            if (rawBegin_ == rawEnd_ && !readRaw()) {
                if (memberOpen_) raise("the gzip data ends early; the file is cut short");
                break;
            }
            if (memberEnded_) {
                if (!anotherMember()) break;
                memberEnded_ = false;
            }
            zstream_.next_in = reinterpret_cast<Bytef*>(raw_.data() + rawBegin_);
            zstream_.avail_in = static_cast<uInt>(rawEnd_ - rawBegin_);
            const int status = inflate(&zstream_, Z_NO_FLUSH);
            rawBegin_ = rawEnd_ - zstream_.avail_in;
            if (status == Z_STREAM_END) {
                // Another member may follow, as gzip -d reads them.
                memberOpen_ = false;
                memberEnded_ = true;
                if (inflateReset(&zstream_) != Z_OK) raise("cannot restart gzip decompression");
                continue;
            }
            memberOpen_ = true;
            if (status == Z_MEM_ERROR) raise("out of memory while decompressing");
            if (status != Z_OK && status != Z_BUF_ERROR)
                raise(std::string("not valid gzip data: ") + (zstream_.msg ? zstream_.msg : "corrupt"));
        }
        return content_.size() - zstream_.avail_out;
    }

    int fd_ = -1;
    off_t start_ = -1;  // where the content starts in a regular file; -1 for others
    std::vector<char> raw_ = std::vector<char>(kRawSize);
    std::size_t rawBegin_ = 0;
    std::size_t rawEnd_ = 0;
    bool atEnd_ = false;
    std::vector<char> content_ = std::vector<char>(kContentSize);
    std::size_t blockEnd_ = 0;  // the bytes of the content up to the end of the block held
    bool compressed_ = false;
    z_stream zstream_;
    bool inflating_ = false;
    bool memberOpen_ = false;
    bool memberEnded_ = false;  // a member has ended, and nothing of the next is read
    std::string head_;
    std::string error_;
    std::string warning_;
};

// The stream holds a bare pointer to the buffer, so the buffer has to be built first and outlive
// it.
InputFile::InputFile()
    : buffer_(std::make_unique<Buffer>()), stream_(std::make_unique<std::istream>(buffer_.get())) {}

InputFile::~InputFile() = default;

bool InputFile::open(const char* path) { return buffer_->open(path); }

bool InputFile::compressed() const { return buffer_->compressed(); }

bool InputFile::seekable() const { return buffer_->seekable(); }

std::string_view InputFile::head() const { return buffer_->head(); }

std::istream& InputFile::stream() { return *stream_; }

bool InputFile::readAll(std::string& text) {
    std::istream& in = *stream_;
    char block[1 << 16];
    // The last block is usually short: read then fails, but gcount still counts its bytes. End of
    // file sets no badbit, so bad() tells a failure from a normal end.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        text.append(block, static_cast<std::size_t>(in.gcount()));
    return !in.bad();
}

const std::string& InputFile::error() const { return buffer_->error(); }

const std::string& InputFile::warning() const { return buffer_->warning(); }

}  // namespace diskmap

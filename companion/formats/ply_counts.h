// The counts of a PLY file checked against the bytes that hold them, as
// CGAL's PLY reader (import_formats.cpp) takes the file: that reader sizes
// a list by its count before it reads the entries, so no count reaches it
// before the bytes after it are known to hold what it claims.
#pragma once

#include <istream>
#include <memory>
#include <streambuf>
#include <string>

namespace diskmap::companion {

// A stream buffer over the content of a PLY file (source, read as it goes)
// that gives a reader each byte only once the check has passed it.
//
// The check reads the header as CGAL's reader takes it: the elements with
// their counts, the properties of the types that reader knows (others it
// leaves out, and so does this), the body from the line after "end_header".
// Then it walks the body as that reader will: an element's count against the
// bytes left after the elements before it (an item takes at least one byte,
// in binary the sizes of its numbers and list counts, in ASCII two bytes a
// property), and each list's count against the bytes left after it (its
// entries' size each in binary, two bytes each in ASCII), before the list's
// entries are passed over. In ASCII every number must be a whole field of its
// type (an integer field digits with an optional sign), so that this walk and
// that reader's agree on where each number lies. A header not one that
// reader takes is not checked: that reader refuses it itself.
//
// A byte is given once the item it belongs to has passed, and an element of
// no property that reader knows once its count has: the buffer holds the
// item or header line being checked, and for a list the bytes its count
// claims (at most the rest of the file), beyond what the reader has taken.
// Where the check fails, the reader's next read throws what finish throws,
// so that the stream must be one whose exceptions() include badbit: a reader
// that took it for the end of the file would go on with a count it never
// read (CGAL's sizes a list by it).
class PlyCountCheck : public std::streambuf {
public:
    PlyCountCheck(std::istream& source, const std::string& fileName);
    ~PlyCountCheck() override;
    PlyCountCheck(const PlyCountCheck&) = delete;
    PlyCountCheck& operator=(const PlyCountCheck&) = delete;

    // Checks what the reader left of the content and reads source to its end.
    // Throws ToolError "<fileName>: not a readable PLY file: element <name>,
    // item <n>: <what is wrong>" (items counted from 1; without the item for
    // an element count) for a count beyond what the bytes hold, a negative
    // list count, a file that ends inside an item, and a field that is not a
    // number; and for a property line before any element line; the first in
    // the file, as a check of the whole file before the reader would find.
    // Throws std::bad_alloc when the buffer could not grow. A failed read of
    // source ends the content as its end would (and the check with it):
    // source's state tells it.
    void finish();

protected:
    int_type underflow() override;

private:
    class Walk;
    std::unique_ptr<Walk> walk_;
};

}  // namespace diskmap::companion

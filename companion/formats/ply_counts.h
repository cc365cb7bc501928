// The counts of a PLY file checked against the bytes that hold them, before
// CGAL's PLY reader (import_formats.cpp) takes the file: that reader sizes
// a list by its count before it reads the entries.
#pragma once

#include <string>
#include <string_view>

namespace diskmap::companion {

// Reads the header of the PLY content text as CGAL's reader takes it: the
// elements with their counts, the properties of the types that reader
// knows (others it leaves out, and so does this), the body from the line
// after "end_header". Then walks the body as that reader will: an element's
// count against the bytes left after the elements before it (an item takes
// at least one byte, in binary the sizes of its numbers and list counts, in
// ASCII two bytes a property), and each list's count against the bytes left
// after it (its entries' size each in binary, two bytes each in ASCII),
// before the list's entries are passed over. In ASCII every number must be a
// whole field of its type (an integer field digits with an optional sign),
// so that this walk and that reader's agree on where each number lies.
// Throws ToolError "<fileName>: not a readable PLY file: element <name>,
// item <n>: <what is wrong>" (items counted from 1; without the item for an
// element count) for a count beyond what the bytes hold, a negative list
// count, a file that ends inside an item, and a field that is not a number;
// and for a property line before any element line. Returns without a word
// when the header is not one that reader takes, which then refuses the file
// itself.
void checkPlyCounts(std::string_view text, const std::string& fileName);

}  // namespace diskmap::companion

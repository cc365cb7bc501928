// Attribute strings: the free text between the braces of a mesh file line,
// read as a sequence of key and key=(value) tokens.
//
// Syntax, as AttributeList reads it:
//  - tokens are separated by runs of spaces (character 32 only; a tab is an
//    ordinary character);
//  - a key runs up to a space, an "=" or the end, and may be empty;
//  - after "=", everything up to the next "(" is skipped, and the value is
//    that "(" through the first ")" after it (parentheses do not nest), or to
//    the end of the text when no ")" follows;
//  - an "=" at the end of the text, or with no "(" anywhere after it, ends
//    the parse and its key gets no entry;
//  - the text ends at its first NUL character.
// Malformed text is never an error: it gives whatever entries these rules
// give. Strings, keys and values of any length are parsed.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>

#include "mesh/records.h"
#include "meshio/number_format.h"

namespace diskmap {

struct AttributeEntry {
    std::string key;
    std::string value;  // empty for a bare key; otherwise begins with "("
};

class AttributeList {
public:
    std::list<AttributeEntry> entries;  // in the order of their tokens

    // Parses attributes; the entries are ready on return.
    explicit AttributeList(std::string_view attributes);

    // Removes the first entry whose key equals key exactly; later entries
    // with that key stay.
    void removeKey(std::string_view key);

    // Replaces out with the entries joined by single spaces, each as key or
    // key=value.
    void toString(std::string& out) const;

    // Appends the entries to out, joined as toString joins them.
    void appendTo(std::string& out) const;
};

// Sets edge.sharp when edge.attributes holds the key "sharp" (any value);
// never clears it.
void readSharpAttribute(Edge& edge);

// The uv of an attribute string's first "uv" entry; false when it has none
// or its value is not two numbers in parentheses.
bool readUvAttribute(const std::string& attributes, Vector2& uv);

// Rewrites vertex.attributes in joined form, its first "uv" entry removed
// and the token uv=(u v) for vertex.uv appended last; u and v are written as
// a default-configured output stream writes a double. A last value that the
// end of the text closed ("a=(1") gets its ")", so that the uv token stays a
// token of its own. The result is appendAttributesBeforeUv of the old
// string, appendUvNumbers of vertex.uv, then ")".
void updateUvAttribute(Vertex& vertex);

// Rewrites a corner's attribute string as updateUvAttribute rewrites a
// vertex's, with the token uv=(u v) of uv, its numbers as appendUvNumbers
// writes them with digits: the uv of one side of a seam.
void updateCornerUvAttribute(Halfedge& corner, const Vector2& uv, int digits = kGeneralDigits);

// Removes every "uv" entry of a corner's attribute string and rewrites the
// rest in joined form (empty when nothing else was there, so that the
// corner has no Corner line); a string without a "uv" entry stays as it is.
// For a map that gives the corner its vertex's uv.
void removeCornerUvAttribute(Halfedge& corner);

// Appends to out what updateUvAttribute makes of attributes up to the
// numbers of the uv token: the joined entries without the first "uv" entry,
// a space when there are any, then "uv=(". An empty string gives "uv=("
// without being parsed.
void appendAttributesBeforeUv(std::string& out, std::string_view attributes);

// Appends uv as the numbers of a uv token, "u v", each as appendWithDigits
// writes it (number_format.h): by default as appendGeneral does.
void appendUvNumbers(std::string& out, const Vector2& uv, int digits = kGeneralDigits);

// The longest text appendUvNumbers appends with digits.
constexpr std::size_t uvNumbersMaxSize(int digits) { return 2 * maxSizeWithDigits(digits) + 1; }
inline constexpr std::size_t kUvNumbersMaxSize = uvNumbersMaxSize(kGeneralDigits);

}  // namespace diskmap

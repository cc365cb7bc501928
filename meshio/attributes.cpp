/*
 * Turns attribute text into a list of key and value entries and joins such a list back into text.
 * The readers parse a string afresh and look for one key; the updaters drop "uv" entries and write
 * the rest back with single spaces. Both uv updaters call appendAttributesBeforeUv, then
 * appendUvNumbers, then add the closing parenthesis themselves. Entries hold copies of their text,
 * so a string can be overwritten from its own parse.
 */
#include "meshio/attributes.h"

#include <algorithm>
#include <sstream>

#include "meshio/number_format.h"

namespace diskmap {

// Each pass of the outer loop takes one token: "a=(1 2) sharp" gives key "a" with value "(1 2)",
// then key "sharp" with an empty value.
AttributeList::AttributeList(std::string_view attributes) {
    const std::string_view text = attributes.substr(0, attributes.find('\0'));
    const std::size_t size = text.size();
    std::size_t cursor = 0;
    while (cursor < size) {
        while (cursor < size && text[cursor] == ' ') ++cursor;
        if (cursor == size) return;

        const std::size_t keyStart = cursor;
        while (cursor < size && text[cursor] != ' ' && text[cursor] != '=') ++cursor;
        const std::string_view key = text.substr(keyStart, cursor - keyStart);
        if (cursor == size) {
            entries.push_back({std::string(key), {}});
            return;
        }
        // Steps past the delimiter in either case, so after "=" the search for "(" starts just
        // behind it.
        if (text[cursor++] == ' ') {
            while (cursor < size && text[cursor] == ' ') ++cursor;
            entries.push_back({std::string(key), {}});
            continue;
        }

        // The key ended at "=": the value is the next parenthesised group.
        const std::size_t open = text.find('(', cursor);
        if (open == std::string_view::npos) return;
        const std::size_t close = text.find(')', open + 1);
        const std::size_t end = close == std::string_view::npos ? size : close + 1;
        entries.push_back({std::string(key), std::string(text.substr(open, end - open))});
        cursor = end;
    }
}

void AttributeList::removeKey(std::string_view key) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->key == key) {
            // The erase invalidates the iterator, so the loop must end here.
            entries.erase(it);
            return;
        }
    }
}

void AttributeList::toString(std::string& out) const {
    out.clear();
    appendTo(out);
}

void AttributeList::appendTo(std::string& out) const {
    const std::size_t start = out.size();
    for (const AttributeEntry& entry : entries) {
        // Compared with the length at the call, not with zero: out may already hold text, and the
        // first entry gets no space before it.
        if (out.size() > start) out += ' ';
        out += entry.key;
        if (!entry.value.empty()) {
            out += '=';
            out += entry.value;
        }
    }
}

void readSharpAttribute(Edge& edge) {
    const AttributeList list(edge.attributes);
    for (const AttributeEntry& entry : list.entries) {
        if (entry.key == "sharp") edge.sharp = true;
    }
}

bool readUvAttribute(const std::string& attributes, Vector2& uv) {
    // Spares most work when the letters are absent; a hit still needs the parse, as "uv" may be
    // part of another key or of a value.
    if (attributes.find("uv") == std::string::npos) return false;
    const AttributeList list(attributes);
    for (const AttributeEntry& entry : list.entries) {
        if (entry.key != "uv") continue;
        if (entry.value.empty()) return false;         // a bare key
        std::istringstream in(entry.value.substr(1));  // past "("
        char close = 0;
        // uv may be written even when the result is false: "(1 x)" sets u to 1 and then fails. "(1
        // 2 3)" fails as well, because close takes the "3".
        return static_cast<bool>(in >> uv.u >> uv.v >> close) && close == ')';
    }
    return false;
}

void updateCornerUvAttribute(Halfedge& corner, const Vector2& uv, int digits) {
    std::string rewritten;
    appendAttributesBeforeUv(rewritten, corner.attributes);
    appendUvNumbers(rewritten, uv, digits);
    rewritten += ')';
    corner.attributes = std::move(rewritten);
}

void removeCornerUvAttribute(Halfedge& corner) {
    if (corner.attributes.empty()) return;
    AttributeList list(corner.attributes);
    const auto isUv = [](const AttributeEntry& entry) { return entry.key == "uv"; };
    if (std::none_of(list.entries.begin(), list.entries.end(), isUv)) return;
    list.entries.remove_if(isUv);
    list.toString(corner.attributes);
}

// With vertex.uv at (0.5, 0.25), "uv=(0 0) a" becomes "a uv=(0.5 0.25)". The text is built apart
// because the old string is read meanwhile.
void updateUvAttribute(Vertex& vertex) {
    std::string updated;
    appendAttributesBeforeUv(updated, vertex.attributes);
    appendUvNumbers(updated, vertex.uv);
    updated += ')';
    vertex.attributes = std::move(updated);
}

void appendAttributesBeforeUv(std::string& out, std::string_view attributes) {
    if (!attributes.empty()) {
        AttributeList list(attributes);
        list.removeKey("uv");
        // A value left open by the end of the text would take in the uv token.
        if (!list.entries.empty()) {
            // Only the last value can be open, since a value without ")" runs to the end of the
            // text: "a=(1" gives "a=(1) uv=(".
            std::string& value = list.entries.back().value;
            if (!value.empty() && value.back() != ')') value += ')';
        }
        const std::size_t start = out.size();
        list.appendTo(out);
        if (out.size() > start) out += ' ';
    }
    out += "uv=(";
}

void appendUvNumbers(std::string& out, const Vector2& uv, int digits) {
    appendWithDigits(out, uv.u, digits);
    out += ' ';
    appendWithDigits(out, uv.v, digits);
}

}  // namespace diskmap

// The first few edges each vertex owns, side by side in one small entry per
// vertex, for the edge lookups of a mesh under construction.
//
// A lookup that walks an owner's edge list reads a list node, the edge, its
// halfedge and an end point for every edge listed; in a file whose faces
// come in no order of their place on the surface, each of those reads lands
// somewhere else in memory. The entry of the owner holds the same answers
// in one read: for each edge, the place of its other end among the mesh's
// vertices and the place of the edge among its edges (RecordArena::placeOf),
// in the order of the owner's list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mesh/placed_blocks.h"

namespace diskmap {

class OwnedEdgeTable {
public:
    // The edges an entry holds; an owner with more is looked up another way.
    static constexpr std::size_t kEdges = 4;

    // What an entry says of an owner's edge to a vertex.
    enum class Answer {
        found,     // the edge's place is in the answer
        none,      // the owner has no edge to it
        unlisted,  // the entry cannot tell: look it up another way
    };
    struct Lookup {
        Answer answer;
        std::size_t edge;  // the edge's place, when found
    };

    // The number of vertices with an entry: those of places below it.
    std::size_t size() const { return size_; }

    // Gives the vertex of place vertex an entry with no edges, and every
    // place below it one it does not have yet.
    void addVertex(std::size_t vertex);

    // Files the edge of place edge, to the vertex of place other, as the
    // listed-th edge of the owner of place owner (listed counting from 0,
    // in the order of the owner's list). The places of vertices not in the
    // mesh's pool, or too large for the entry, are RecordArena::kNoPlace
    // or any place it cannot hold: the entry then answers unlisted from now
    // on. Needs owner below size().
    void add(std::size_t owner, std::size_t listed, std::size_t other, std::size_t edge);

    // The first edge of owner's list to the vertex of place other, for an
    // owner of listed edges, all of them filed by add. Needs owner below
    // size().
    Lookup find(std::size_t owner, std::size_t listed, std::size_t other) const;

    // Asks the processor to bring the entry of owner into its cache, for a
    // lookup soon; reads nothing. Any owner: one without an entry is left.
    void prefetch(std::size_t owner) const {
        if (owner < size_) __builtin_prefetch(&entry(owner), 1);
    }

    // Empties the table and gives its memory back.
    void clear();

private:
    // other holds the other end's place + 1 (0: no edge filed there), or
    // kUnlisted for an owner that must be looked up another way.
    struct alignas(32) Entry {
        std::array<std::uint32_t, kEdges> other;
        std::array<std::uint32_t, kEdges> edge;
    };
    static constexpr std::uint32_t kUnlisted = UINT32_MAX;

    // The entries, taken as the places reach them: 2048 from the heap, then
    // blocks of 4 MiB.
    PlacedBlocks<Entry, 2048, 17> entries_;
    std::size_t size_ = 0;

    Entry& entry(std::size_t k) const { return entries_[k]; }
};

}  // namespace diskmap

// The memory a mesh keeps its records and container nodes in.
//
// Each kind of record, and the nodes of each container, is carved from
// large blocks of its own, one after the other: records made one after the
// other lie one after the other, so a walk over the edges, say, reads edge
// after edge and nothing in between. Every block is returned at once when
// the arena goes; a record that is destroyed earlier keeps its place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "mesh/records.h"

namespace diskmap {

// Empties container c without visiting its elements: c starts over as a new,
// empty container on the same resource and its old nodes stay where they
// are, for the arena that holds them to release.
template <class Container>
void abandonNodes(Container& c) {
    std::pmr::memory_resource* resource = c.get_allocator().resource();
    ::new (static_cast<void*>(std::addressof(c))) Container(resource);
}

class RecordArena {
public:
    // The pools: one per kind of record, one per container's nodes.
    enum Pool {
        vertexRecords,
        halfedgeRecords,
        edgeRecords,
        faceRecords,
        vertexListNodes,
        edgeListNodes,
        faceListNodes,
        vertexIdNodes,
        faceIdNodes,
        vertexEdgeNodes,  // the nodes of every Vertex::edges
        kPools
    };

    RecordArena() = default;
    RecordArena(const RecordArena&) = delete;
    RecordArena& operator=(const RecordArena&) = delete;

    // The resource for containers whose nodes belong to pool.
    std::pmr::memory_resource* resource(Pool pool) { return &pools_[pool]; }

    // A new T (a record type) constructed from args in its pool.
    template <class T, class... Args>
    T* create(Args&&... args) {
        void* p = pools_[poolOf<T>()].allocate(sizeof(T), alignof(T));
        return ::new (p) T(std::forward<Args>(args)...);
    }

    // Ends a record: destroyed in place when its pool holds it (a vertex's
    // edge list leaves its nodes to the arena), deleted when it was
    // allocated with new (a record made outside the mesh and handed to it).
    template <class T>
    void destroy(T* record) {
        if (owns(record)) {
            if constexpr (std::is_same_v<T, Vertex>) abandonNodes(record->edges);
            std::destroy_at(record);
        } else {
            delete record;
        }
    }

    // Whether ending record would do nothing: it lies in its pool and its
    // attribute string owns no memory, so all it holds is its own bytes and
    // nodes of the arena, which go when the arena goes.
    template <class T>
    bool inert(const T* record) const {
        return owns(record) && !ownsMemory(record->attributes);
    }

    // destroy, for a record that is not inert; an inert record is left to
    // the release of its block, unread beyond its string. For the teardown,
    // after which the arena goes.
    template <class T>
    void end(T* record) {
        if (!inert(record)) destroy(record);
    }

    // Gives back to the system the rest of the huge page each pool is
    // filling, past what the pool has handed out: a huge page is faulted in
    // whole, however little of it is used. For a mesh that takes no more
    // records; memory handed out there later is faulted in again.
    void giveBackSpare() {
        for (Blocks& pool : pools_) pool.giveBackSpare();
    }

    // Whether record lies in the pool of its type.
    template <class T>
    bool owns(const T* record) const {
        return pools_[poolOf<T>()].holds(record);
    }

private:
    template <class T>
    static constexpr Pool poolOf() {
        if constexpr (std::is_same_v<T, Vertex>) return vertexRecords;
        if constexpr (std::is_same_v<T, Halfedge>) return halfedgeRecords;
        if constexpr (std::is_same_v<T, Edge>) return edgeRecords;
        if constexpr (std::is_same_v<T, Face>) return faceRecords;
    }

    // Whether s keeps its characters outside itself, in memory of its own;
    // a short string keeps them inside.
    static bool ownsMemory(const std::string& s) {
        const auto data = reinterpret_cast<std::uintptr_t>(s.data());
        const auto self = reinterpret_cast<std::uintptr_t>(&s);
        return data - self >= sizeof(std::string);
    }

    // One pool: hands its memory out from the current block, one
    // allocation after the other, and takes a new, larger block when that
    // one is full. Memory given back earlier stays in place until the pool
    // goes, which releases every block at once.
    class Blocks final : public std::pmr::memory_resource {
    public:
        Blocks() = default;
        ~Blocks() override;

        // Whether p lies in one of the blocks. Constant time when p lies in
        // the block of the last answer, as in a walk in creation order.
        bool holds(const void* p) const { return hot_.holds(p) || holdsElsewhere(p); }

        void giveBackSpare();

    private:
        struct Block {
            char* begin = nullptr;
            std::size_t bytes = 0;

            bool holds(const void* p) const {
                return reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(begin) < bytes;
            }
        };
        std::vector<Block> blocks_;  // in the order taken
        char* next_ = nullptr;       // the free part of the newest block
        char* end_ = nullptr;
        mutable Block hot_;

        bool holdsElsewhere(const void* p) const;
        void grow(std::size_t bytes, std::size_t alignment);

        void* do_allocate(std::size_t bytes, std::size_t alignment) override;
        void do_deallocate(void*, std::size_t, std::size_t) override {}
        bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
            return this == &other;
        }
    };

    std::array<Blocks, kPools> pools_;
};

}  // namespace diskmap

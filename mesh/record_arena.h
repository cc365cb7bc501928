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
#include <memory>
#include <memory_resource>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "mesh/records.h"

namespace diskmap {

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
    std::pmr::memory_resource* resource(Pool pool) { return &pools_[pool].buffer; }

    // A new T (a record type) constructed from args in its pool.
    template <class T, class... Args>
    T* create(Args&&... args) {
        void* p = pools_[poolOf<T>()].buffer.allocate(sizeof(T), alignof(T));
        return ::new (p) T(std::forward<Args>(args)...);
    }

    // Ends a record: destroyed in place when its pool holds it, deleted when
    // it was allocated with new (a record made outside the mesh and handed to
    // it).
    template <class T>
    void destroy(T* record) {
        if (owns(record)) {
            std::destroy_at(record);
        } else {
            delete record;
        }
    }

    // Whether record lies in the pool of its type.
    template <class T>
    bool owns(const T* record) const {
        return pools_[poolOf<T>()].blocks.holds(record);
    }

private:
    template <class T>
    static constexpr Pool poolOf() {
        if constexpr (std::is_same_v<T, Vertex>) return vertexRecords;
        if constexpr (std::is_same_v<T, Halfedge>) return halfedgeRecords;
        if constexpr (std::is_same_v<T, Edge>) return edgeRecords;
        if constexpr (std::is_same_v<T, Face>) return faceRecords;
    }

    // Hands a pool's blocks out from the global heap and remembers where
    // they lie.
    class Blocks : public std::pmr::memory_resource {
    public:
        bool holds(const void* p) const;

    private:
        struct Range {
            const char* begin;
            const char* end;
        };
        std::vector<Range> ranges_;  // in the order given out
        mutable std::size_t lastHit_ = 0;

        void* do_allocate(std::size_t bytes, std::size_t alignment) override;
        void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
        bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
            return this == &other;
        }
    };

    // The first block of a pool; each further block is larger by the
    // resource's growth factor, so a mesh of any size needs a few dozen.
    static constexpr std::size_t kFirstBlockBytes = 4096;

    struct PoolResources {
        Blocks blocks;
        std::pmr::monotonic_buffer_resource buffer{kFirstBlockBytes, &blocks};
    };
    std::array<PoolResources, kPools> pools_;
};

// Empties container c without visiting its elements: c starts over as a new,
// empty container on the same resource and its old nodes stay where they
// are, for the arena that holds them to release.
template <class Container>
void abandonNodes(Container& c) {
    std::pmr::memory_resource* resource = c.get_allocator().resource();
    ::new (static_cast<void*>(std::addressof(c))) Container(resource);
}

}  // namespace diskmap

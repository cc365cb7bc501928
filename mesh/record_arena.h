// The memory a mesh keeps its records and container nodes in.
//
// Each kind of record, and the nodes of each container, is carved from
// large blocks of its own, one after the other: records made one after the
// other lie one after the other, so a walk over the edges, say, reads edge
// after edge and nothing in between. Every block is returned at once when
// the arena goes; a record that is destroyed earlier keeps its place.
#pragma once

#include <array>
#include <cassert>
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

    // The resource for containers whose nodes belong to pool, one of the
    // pools of nodes: a pool of records holds records of its kind and
    // nothing else (see Run).
    std::pmr::memory_resource* resource(Pool pool) {
        assert(pool >= vertexListNodes && pool < kPools);
        return &pools_[pool];
    }

    // A new T (a record type) constructed from args in its pool.
    template <class T, class... Args>
    T* create(Args&&... args) {
        void* p = pools_[poolOf<T>()].allocate(sizeof(T), alignof(T));
        return ::new (p) T(std::forward<Args>(args)...);
    }

    // Ends a record: destroyed in place when its pool holds it (a vertex's
    // edge list leaves its nodes to the arena), deleted when it was
    // allocated with new (a record made outside the mesh and handed to it).
    // The place of a destroyed record keeps a new, default one, which owns
    // nothing, so that every place of a pool holds a record to read.
    template <class T>
    void destroy(T* record) {
        if (owns(record)) {
            if constexpr (std::is_same_v<T, Vertex>) abandonNodes(record->edges);
            std::destroy_at(record);
            ::new (static_cast<void*>(record)) T();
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

    // Whether s keeps its characters outside itself, in memory of its own;
    // a short string keeps them inside.
    static bool ownsMemory(const std::string& s) {
        const auto data = reinterpret_cast<std::uintptr_t>(s.data());
        const auto self = reinterpret_cast<std::uintptr_t>(&s);
        return data - self >= sizeof(std::string);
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

    // Gives every block of pool, one of the pools of nodes, back to the
    // system and starts the pool over empty. Needs every container whose
    // nodes it holds to have been abandoned (abandonNodes) or emptied:
    // nothing may refer to its memory any more.
    void releaseNodes(Pool pool) {
        assert(pool >= vertexListNodes && pool < kPools);
        pools_[pool].release();
    }

    // Whether record lies in the pool of its type.
    template <class T>
    bool owns(const T* record) const {
        return pools_[poolOf<T>()].holds(record);
    }

    // Records of one kind that lie one after the other.
    template <class T>
    struct Run {
        T* first = nullptr;
        std::size_t count = 0;
    };

    // The records of T's pool, every one it has made (a destroyed one has a
    // default record in its place), in creation order: how many, and cut
    // into runs of at most maxRecords (at least 1) that end where a block
    // ends, run(k) for k below runCount. Each call walks the pool's list of
    // blocks: about 20 for the first 100 MiB, then one per 64 MiB.
    template <class T>
    std::size_t recordCount() const {
        return pools_[poolOf<T>()].handedOut() / sizeof(T);
    }
    template <class T>
    std::size_t runCount(std::size_t maxRecords) const {
        return pools_[poolOf<T>()].pieceCount(maxRecords * sizeof(T));
    }
    template <class T>
    Run<T> run(std::size_t k, std::size_t maxRecords) const {
        const auto [first, bytes] = pools_[poolOf<T>()].piece(k, maxRecords * sizeof(T));
        return {reinterpret_cast<T*>(first), bytes / sizeof(T)};
    }

    // The place of record in creation order among every record of its pool
    // (0 for the first made), or kNoPlace when it lies outside the pool. A
    // search of the pool's blocks, newest first, without touching record.
    static constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);
    template <class T>
    std::size_t placeOf(const T* record) const {
        const std::size_t offset = pools_[poolOf<T>()].offsetOf(record);
        return offset == kNoPlace ? kNoPlace : offset / sizeof(T);
    }
    // The record of T's pool at place k (below recordCount<T>()).
    template <class T>
    T* recordAt(std::size_t k) const {
        return reinterpret_cast<T*>(pools_[poolOf<T>()].at(k * sizeof(T)));
    }

private:
    template <class T>
    static constexpr Pool poolOf() {
        if constexpr (std::is_same_v<T, Vertex>) return vertexRecords;
        if constexpr (std::is_same_v<T, Halfedge>) return halfedgeRecords;
        if constexpr (std::is_same_v<T, Edge>) return edgeRecords;
        if constexpr (std::is_same_v<T, Face>) return faceRecords;
    }

    // One block of a pool: the first used bytes have been handed out.
    struct Block {
        char* begin = nullptr;
        std::size_t bytes = 0;
        std::size_t used = 0;    // kept up to date once the pool has moved on to a newer block
        std::size_t before = 0;  // the bytes handed out from the blocks taken earlier

        bool holds(const void* p) const {
            return reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(begin) < bytes;
        }
    };

    // One pool: hands its memory out from the current block, one
    // allocation after the other, and takes a new, larger block when that
    // one is full. Memory given back earlier stays in place until the pool
    // goes, which releases every block at once.
    class Blocks final : public std::pmr::memory_resource {
    public:
        Blocks() = default;
        ~Blocks() override;

        // Whether p lies in one of the blocks. Constant time when p lies in
        // the block of the last answer (kept in hint), as in a walk in
        // creation order.
        bool holds(const void* p) const { return holds(p, hot_); }
        bool holds(const void* p, Block& hint) const { return hint.holds(p) || holdsElsewhere(p, hint); }

        // The memory handed out, block by block in the order taken: how many
        // bytes, and cut into pieces of at most pieceBytes, how many pieces
        // and piece k.
        std::size_t handedOut() const;
        std::size_t pieceCount(std::size_t pieceBytes) const;
        std::pair<char*, std::size_t> piece(std::size_t k, std::size_t pieceBytes) const;

        // The number of bytes handed out before p, the start of something
        // handed out, or kNoPlace when p lies outside the blocks; and the
        // memory offset bytes into what was handed out (below handedOut()).
        std::size_t offsetOf(const void* p) const;
        char* at(std::size_t offset) const;

        void giveBackSpare();
        // Gives back every block; the pool starts over as a new one.
        void release();

    private:
        std::vector<Block> blocks_;  // in the order taken
        char* next_ = nullptr;       // the free part of the newest block
        char* end_ = nullptr;
        mutable Block hot_;

        std::size_t used(std::size_t block) const;
        bool holdsElsewhere(const void* p, Block& hint) const;
        void grow(std::size_t bytes, std::size_t alignment);

        void* do_allocate(std::size_t bytes, std::size_t alignment) override;
        void do_deallocate(void*, std::size_t, std::size_t) override {}
        bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
            return this == &other;
        }
    };

    std::array<Blocks, kPools> pools_;

public:
    // owns, for one of several threads that ask at once: a probe keeps the
    // block of its last answer itself, where owns keeps it in the arena.
    // The arena must take no new block while probes ask.
    template <class T>
    class Probe {
    public:
        explicit Probe(const RecordArena& arena) : pool_(arena.pools_[poolOf<T>()]) {}
        bool owns(const T* record) { return pool_.holds(record, hint_); }

    private:
        const Blocks& pool_;
        Block hint_;
    };
};

}  // namespace diskmap

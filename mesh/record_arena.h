// The memory a mesh keeps its records and container nodes in.
//
// Records are carved from large blocks one after the other, so records made
// one after the other lie one after the other, and every block is returned at
// once when the arena goes. Nothing is given back earlier: a record that is
// destroyed keeps its place until the end.
#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <new>
#include <utility>
#include <vector>

namespace diskmap {

class RecordArena {
public:
    RecordArena();
    RecordArena(const RecordArena&) = delete;
    RecordArena& operator=(const RecordArena&) = delete;

    // The resource for containers whose nodes belong to the arena.
    std::pmr::memory_resource* resource() { return &buffer_; }

    // A new T constructed from args in the arena.
    template <class T, class... Args>
    T* create(Args&&... args) {
        return ::new (buffer_.allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    }

    // Ends a record: destroyed in place when the arena holds it, deleted when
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

    // Whether p points into one of the arena's blocks.
    bool owns(const void* p) const;

private:
    // Hands the arena's blocks out from the global heap and remembers where
    // they lie.
    class Blocks : public std::pmr::memory_resource {
    public:
        struct Range {
            const char* begin;
            const char* end;
        };
        std::vector<Range> ranges;  // in the order given out
        mutable std::size_t lastHit = 0;

    private:
        void* do_allocate(std::size_t bytes, std::size_t alignment) override;
        void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
        bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
    };

    Blocks blocks_;
    std::pmr::monotonic_buffer_resource buffer_;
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

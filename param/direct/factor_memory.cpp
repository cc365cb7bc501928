/*
 * Replaces SuiteSparse's process-wide allocation functions with the C library's, followed by
 * huge-page advice on large blocks.
 */
#include "param/direct/factor_memory.h"

#include <SuiteSparse_config.h>

#include <cstdlib>
#include <mutex>

#include "mesh/huge_pages.h"

namespace diskmap {
namespace {

// Returns the block's address unchanged, so free and realloc still accept it.
void* advised(void* block, std::size_t bytes) {
    if (bytes >= kHugePageBytes) adviseHugePages(block, bytes);
    return block;
}

void* allocate(std::size_t bytes) { return advised(std::malloc(bytes), bytes); }

void* allocateZeroed(std::size_t count, std::size_t size) {
    // calloc has checked count * size for overflow when it succeeds.
    void* block = std::calloc(count, size);
    return block == nullptr ? nullptr : advised(block, count * size);
}

// The block may have moved or grown, so the advice is given again.
void* reallocate(void* block, std::size_t bytes) { return advised(std::realloc(block, bytes), bytes); }

}  // namespace

void layFactorsOnHugePages() {
    static std::once_flag installed;
    // Concurrent callers wait here until all four pointers are set.
    std::call_once(installed, [] {
        SuiteSparse_config.malloc_func = allocate;
        SuiteSparse_config.calloc_func = allocateZeroed;
        SuiteSparse_config.realloc_func = reallocate;
        SuiteSparse_config.free_func = [](void* block) { std::free(block); };
    });
}

}  // namespace diskmap

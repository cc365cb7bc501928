/*
 * Gives callers the library version as the C string behind DISKMAP_VERSION_STRING.
 */
#include <diskmap/diskmap.h>

namespace diskmap {

const char* version() noexcept { return DISKMAP_VERSION_STRING; }

}  // namespace diskmap

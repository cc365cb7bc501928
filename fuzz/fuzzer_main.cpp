// The libFuzzer entry of one target; DISKMAP_FUZZ_BODY names its body in
// fuzz_targets.h (fuzz/CMakeLists.txt builds this file once per target).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    diskmap::fuzz::DISKMAP_FUZZ_BODY(data, size);
    return 0;
}

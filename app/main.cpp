#include <csignal>
#include <cstdio>
#include <cstring>

#include "app/run_harmonic_map.h"
#include "meshio/output_file.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "-harmonic_map") == 0) {
        // Beyond a file size limit a write then fails with EFBIG and is
        // reported like any other write error, instead of killing the run.
        std::signal(SIGXFSZ, SIG_IGN);
        // Writing the output is the last step: a signal after it is in place
        // does not turn the finished run into a failed one.
        diskmap::holdSignalsOnceCommitted();
        return diskmap::runHarmonicMap(argv[2], argv[3]);
    }
    // The usage text, with the two spaces after the option, is part of the tool's output contract.
    std::printf("Usage:\n");
    std::printf("%s -harmonic_map  input_mesh output_mesh_with_uv\n", argc > 0 ? argv[0] : "diskmap");
    return diskmap::kExitUsage;
}

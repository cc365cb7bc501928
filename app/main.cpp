#include <csignal>
#include <cstdio>
#include <cstring>

#include "app/run_harmonic_map.h"
#include "meshio/output_file.h"

namespace {

// The usage text, with the two spaces after the option, is part of the tool's output contract.
void printUsage(const char* program) {
    std::printf("Usage:\n");
    std::printf("%s -harmonic_map  input_mesh output_mesh_with_uv\n", program);
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "diskmap";
    if (argc == 4 && std::strcmp(argv[1], "-harmonic_map") == 0) {
        // Beyond a file size limit a write then fails with EFBIG and is
        // reported like any other write error, instead of killing the run.
        std::signal(SIGXFSZ, SIG_IGN);
        // Writing the output is the last step: a signal after it is in place
        // does not turn the finished run into a failed one.
        diskmap::holdSignalsOnceCommitted();
        // The paths are taken as they are ("-" is a file of that name);
        // /dev/stdin and /dev/stdout name the streams.
        return diskmap::runHarmonicMap(argv[2], argv[3]);
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("diskmap " DISKMAP_VERSION "\n");
        return diskmap::kExitSuccess;
    }
    printUsage(program);
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf(
            "\n"
            "Maps a triangle mesh of disk topology harmonically onto the disk of centre (0.5, 0.5) and\n"
            "radius 0.5, and writes the mesh with uv=(u v) in the attributes of every vertex.\n"
            "\n"
            "Arguments:\n"
            "  input_mesh            mesh file (.m), plain or gzip-compressed; /dev/stdin reads standard\n"
            "                        input\n"
            "  output_mesh_with_uv   mesh file; a name ending in .gz is written gzip-compressed;\n"
            "                        /dev/stdout writes standard output\n"
            "  --help                print this text and exit\n"
            "  --version             print the version and exit\n"
            "\n"
            "Exit status:\n"
            "  0  the output was written (also after a warning of the solve)\n"
            "  1  the work failed: the input cannot be read, the mesh cannot be mapped, or the output\n"
            "     cannot be written; one line on standard error says why\n"
            "  2  a wrong command line; the usage text is printed\n");
        return diskmap::kExitSuccess;
    }
    return diskmap::kExitUsage;
}

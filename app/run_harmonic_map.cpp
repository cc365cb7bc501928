#include "app/run_harmonic_map.h"

#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "map/map_road.h"
#include "mesh/mesh.h"
#include "meshio/reader.h"
#include "meshio/text.h"
#include "meshio/writer.h"

namespace diskmap {

namespace {

// A message that may span lines, as one line.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

}  // namespace

ExitStatus runHarmonicMap(const char* inputPath, const char* outputPath) {
    // The file and the step at work, for a failure that arrives as an exception.
    const char* file = inputPath;
    const char* step = "reading";
    try {
        Mesh mesh;
        if (const PathResult read = readMesh(mesh, inputPath); !read) {
            std::cerr << read.message << '\n';
            return kExitFailure;
        }
        // Nothing from here on looks a record up by its id.
        mesh.releaseIdMaps();
        step = "mapping";
        StreamListener listener(std::cerr);
        const MapOutcome outcome = mapMesh(mesh, MapPlan::harmonicMap(), listener);
        if (!outcome.mapped()) {
            std::cerr << printableName(inputPath) << ": " << outcome.why << '\n';
            return kExitFailure;
        }
        warnAboutOtherBoundaries(outcome.other, std::cerr);
        file = outputPath;
        step = "writing";
        // The lines printed so far come before the mesh when the output is
        // the standard output itself (/dev/stdout).
        std::cout.flush();
        if (const PathResult written = writeMesh(mesh, outputPath); !written) {
            std::cerr << written.message << '\n';
            return kExitFailure;
        }
        return kExitSuccess;
    } catch (const std::bad_alloc&) {
        std::cerr << printableName(file) << ": out of memory while " << step << std::endl;
    } catch (const std::exception& e) {
        std::cerr << printableName(file) << ": " << oneLine(e.what()) << " while " << step << std::endl;
    }
    return kExitFailure;
}

}  // namespace diskmap

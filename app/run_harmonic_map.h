// The one command of the tool: read a mesh, map it harmonically onto the
// disk of centre (0.5, 0.5) and radius 0.5, write it with a uv entry on
// every vertex.
#pragma once

namespace diskmap {

// Process exit statuses of the tool.
enum ExitStatus : int {
    kExitSuccess = 0,  // the map was written (also when a solve warned)
    kExitFailure = 1,  // input unreadable, mesh unmappable, or output not written
    kExitUsage = 2,    // wrong command line
};

// Runs the command on the two paths as given on the command line. Every
// failure has been reported on standard error by the stage that met it; the
// result says only whether the output file was written. A map that holds
// other boundary loops at (0, 0) warns after the progress lines. Running out
// of memory, or any other exception, ends the run with one line naming the
// file and the step ("in.m: out of memory while reading"; "mapping" for the
// input, "writing" for the output), the output left as it was.
ExitStatus runHarmonicMap(const char* inputPath, const char* outputPath);

}  // namespace diskmap

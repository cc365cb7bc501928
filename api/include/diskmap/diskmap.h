// diskmap as a library: the harmonic map of a disk-topology triangle mesh
// onto the disk of centre (0.5, 0.5) and radius 0.5, on arrays or on mesh
// text files.
//
// Arrays are row-major: positions n x 3 doubles (x, y, z of vertex row i),
// triangles m x 3 zero-based vertex rows, uv n x 2 doubles. The map runs on
// the positions as given, in double precision. The mesh text reader reads
// coordinates at single precision, so a file maps to the same uv as arrays
// holding those float-rounded coordinates (which is what readMeshFile
// returns). The messages of mapToDisk name vertex and triangle rows,
// counted from 0 ("face 12 repeats vertex 7": triangle row 12, vertex row
// 7); those of mapFile name the file's ids.
//
// Calls print nothing: what the executables would print is collected into
// the report. Calls from several threads are safe; MapOptions::threads is
// the one setting they share (it is the process's).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <diskmap/version.h>

#if defined(DISKMAP_API_BUILD)
#define DISKMAP_API __attribute__((visibility("default")))
#else
#define DISKMAP_API
#endif

namespace diskmap {

// The library's version, "major.minor.patch": the one it was built as, which
// DISKMAP_VERSION_STRING of <diskmap/version.h> gives for the header.
DISKMAP_API const char* version() noexcept;

enum class Solver {
    cholesky,           // one sparse Cholesky factorisation for u and v (as diskmap-tools map)
    conjugateGradient,  // the conjugate gradient of diskmap -harmonic_map
    multigrid,          // hypre's multigrid-preconditioned conjugate gradient (diskmap-tools map
                        // --solver amg): the Cholesky map to about 1e-10, for symmetric weights on a
                        // fixed border; one that does not converge, or a program built without
                        // hypre, is followed by the Cholesky factorisation, with a warning
    automatic,          // as diskmap-tools map's default: cholesky, or multigrid from 2,500,000 vertices
                        // off the border on, for symmetric weights on a fixed border
};

// Vertices of the boundary loops other than the longest one (holes).
enum class Holes {
    pin,   // kept where they start, at uv (0, 0), as diskmap -harmonic_map does
    free,  // solved with the interior (a natural boundary), as diskmap-tools map --holes free;
           // sparse Cholesky only, and refused when parts of the mesh are not joined to the
           // longest loop
};

// The edge weights of the Laplace system, as diskmap-tools map --weights.
enum class Weights {
    cotan,      // the cotangent weights of diskmap's map
    meanValue,  // Floater's mean-value weights; A is not symmetric, so solved by sparse LU
    uniform,    // Tutte's barycentric map
};

// The border the longest boundary loop is placed on, as diskmap-tools map --boundary.
enum class Boundary {
    circle,  // the circle of centre (0.5, 0.5), radius 0.5
    square,  // the square [0, 1] x [0, 1]
    free,    // none: the conformal map whose border keeps its lengths (with holes, a least-squares
             // conformal map), scaled into the unit square keeping its aspect
};

// Which connected parts are mapped, as diskmap-tools map --parts.
enum class Parts {
    longest,  // the part of the longest boundary loop; the others stay at uv (0, 0), with a warning
    each,     // every part on its own disk, the disks laid side by side in the unit square
};

struct MapOptions {
    Solver solver = Solver::automatic;
    Holes holes = Holes::pin;
    // Threads of the factorisation when the BLAS is OpenBLAS (at most the
    // processors the process may run on); 0 takes, as each factorisation
    // starts, the processors that other work leaves idle. The last digits of
    // the map depend on the count, hence the default of one. Set for the
    // whole process, when a call asks for another count than the last: calls
    // in parallel should ask for the same.
    int threads = 1;
    // Weights and border other than cotan on the circle need Solver::cholesky
    // and Holes::pin.
    Weights weights = Weights::cotan;
    Boundary boundary = Boundary::circle;
    Parts parts = Parts::longest;
    // Cut the mesh into topological disks first, as diskmap-tools map --cut:
    // any mesh then maps (closed, holed, of any genus, with edges of more
    // than two triangles or pinched vertices, with points at zero distance
    // along an edge), and a vertex on a cut gets one uv per side, in
    // MapResult::uvRows and triangleUvRows. mapToDisk only: mapFile refuses
    // it (std::invalid_argument).
    bool cut = false;
    // Asked on the calling thread between the steps of the call and between
    // the iterations of the conjugate gradient (not inside a factorisation);
    // when it returns true, the call ends by throwing Interrupted. It should
    // be cheap: a flag set by a signal handler, say. Empty: never asked.
    std::function<bool()> interrupted;
    // Vertices of one's own fixed at given uv, in place of the border (as
    // igl::harmonic takes b and bc): vertex rows for mapToDisk, vertex ids
    // for mapFile, and fixedUv the u and v of each (2 values per vertex).
    // Every other vertex is solved for, boundary vertices with their whole
    // fan (a natural boundary). Needs Solver::cholesky, the circle and
    // Holes::pin (the defaults; the border and the holes' rule do not
    // apply), any weights. The map refuses a vertex that no triangle uses,
    // one given twice, or all of them given (MapError).
    std::vector<std::int64_t> fixedVertices;
    std::vector<double> fixedUv;
};

// Sets the field of options that the command line's option --name sets
// ("solver", "weights", "boundary", "holes" or "parts") to the choice that
// the command line calls value ("auto", "cholesky", "cg", "amg"; "cotan", "mean-value",
// "uniform"; "circle", "square", "free"; "pin", "free"; "longest",
// "each"). Throws
// std::invalid_argument naming the choices for another name or value.
DISKMAP_API void setOption(MapOptions& options, const std::string& name, const std::string& value);

// One step of the sparse Cholesky solve and its duration.
struct SolverStep {
    std::string name;  // "placement", "assembly + matrices", "analysis", "factorisation", "solve"
    double seconds = 0.0;
};

struct MapReport {
    std::string solver;        // "sparse Cholesky", "sparse LU", "multigrid" or "conjugate gradient"
    std::size_t vertices = 0;  // vertices used by a triangle
    std::size_t faces = 0;
    std::size_t interiorVertices = 0;
    std::size_t boundaryVertices = 0;
    // Vertices that no triangle uses: not mapped, their uv is NaN (arrays)
    // or they are left out of the output (files).
    std::size_t unusedVertices = 0;
    // The loop placed on the circle, in loop order (counter-clockwise in
    // uv): vertex rows for mapToDisk, vertex ids for mapFile.
    std::vector<std::int64_t> boundaryLoop;
    double boundaryLength = 0.0;         // of that loop, in 3D
    std::size_t otherBoundaryLoops = 0;  // holes, handled as MapOptions::holes says
    // Triangles whose signed uv area has the wrong sign or is zero, as
    // diskmap-tools report counts them.
    std::size_t flippedFaces = 0;
    // Lines the run printed as warnings, without end of line: the
    // conjugate gradient's "Waring: Eigen decomposition failed", a face
    // construction's "Illegal Face Construction <id>", the reader's
    // skipped lines of mapFile.
    std::vector<std::string> warnings;
    // The disks mapped (Parts::each: every part; otherwise 1), and with
    // MapOptions::cut the seams: edges cut, their length in 3D.
    std::size_t parts = 1;
    std::size_t seamEdges = 0;
    double seamLength = 0.0;
    std::array<long, 2> iterations = {0, 0};  // conjugate gradient, for u and for v
    std::vector<SolverStep> steps;            // sparse Cholesky
    double seconds = 0.0;                     // the whole call
};

// A mesh that cannot be mapped, or a factorisation that failed. what() is
// the line diskmap prints: from mapFile the whole line "<input>: <why>",
// from mapToDisk the part after "<input>: ".
class DISKMAP_API MapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be read or written; what() names the file and gives
// the reason. errorNumber() is the system's error number (errno) of the
// failure: ENOENT, EACCES, EISDIR, ENOSPC, ...; 0 when the system reported
// nothing, the file's content being at fault (invalid gzip data, a file of
// a format that cannot be read). path() is the file as the caller named it,
// reason() the part of what() that says what went wrong ("No such file or
// directory").
class DISKMAP_API FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    FileError(const std::string& what, std::string path, int errorNumber, std::string reason)
        : std::runtime_error(what),
          detail_(std::make_shared<const Detail>(Detail{std::move(path), errorNumber, std::move(reason)})) {}

    int errorNumber() const noexcept { return detail_ ? detail_->errorNumber : 0; }
    const std::string& path() const noexcept { return detail_ ? detail_->path : empty(); }
    const std::string& reason() const noexcept { return detail_ ? detail_->reason : empty(); }

private:
    struct Detail {
        std::string path;
        int errorNumber = 0;
        std::string reason;
    };
    static const std::string& empty() noexcept {
        static const std::string none;
        return none;
    }
    std::shared_ptr<const Detail> detail_;  // shared, so that copying the exception cannot throw
};

// A call ended early because MapOptions::interrupted returned true; nothing
// was written.
class DISKMAP_API Interrupted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MapResult {
    // n x 2. With MapOptions::cut, each vertex's uv on the side of its first
    // corner (in triangle order); its other sides are in uvRows.
    std::vector<double> uv;
    // With MapOptions::cut, as libigl's UV and FUV: the uv of every vertex of
    // the cut, k x 2 (a vertex on a seam has a row per side), and for each
    // triangle the rows of its three corners in uvRows, m x 3. A triangle
    // without area whose corners the cut made one point has the rows of
    // that point. Empty without cut.
    std::vector<double> uvRows;
    std::vector<std::int64_t> triangleUvRows;
    MapReport report;
};

// Maps the mesh of the arrays. Throws std::invalid_argument for bad arrays
// (a size that is not a multiple of 3, more rows than ids, a coordinate
// that is not a finite number, an index out of range; the message names the
// row), std::invalid_argument for bad options, MapError when the mesh
// cannot be mapped or the factorisation fails, and Interrupted.
DISKMAP_API MapResult mapToDisk(std::span<const double> positions, std::span<const std::int64_t> triangles,
                                const MapOptions& options = {});

// As above, for triangles of 32-bit indices, as many programs keep them
// (copied to 64-bit ones first). <diskmap/eigen.h> takes Eigen matrices.
DISKMAP_API MapResult mapToDisk(std::span<const double> positions, std::span<const std::int32_t> triangles,
                                const MapOptions& options = {});

struct MeshArrays {
    std::vector<double> positions;        // n x 3, as read (single precision, widened)
    std::vector<std::int64_t> triangles;  // m x 3 zero-based rows, corners in file order
    std::vector<double> uv;               // n x 2 when every vertex has a uv entry, otherwise empty
    std::vector<std::int64_t> ids;        // vertex id of each row
    std::vector<std::string> warnings;    // the reader's skipped lines
};

// The formats that readMeshFile and mapFile read, as file extensions: "m"
// (mesh text), "obj", "off", and "ply" and "stl" when the library was built
// with CGAL; each also gzip-compressed.
DISKMAP_API std::vector<std::string> readableFormats();

// Reads a mesh file, plain or gzip-compressed (it is decompressed), through
// one open. A file named .obj, .off, .ply or .stl (or, under another name,
// whose first bytes look like one) is read as diskmap-tools map reads it: at
// the file's precision, the points that no face uses left out, ids 1 to n in
// file order, uv from OBJ texture coordinates when every corner of a vertex
// names the same; any other file as mesh text. Vertices that no face uses
// are left out; rows come in the file's vertex order.
// Throws FileError when the file cannot be opened ("Error in opening file
// <path>: <reason>", with the system's error number), fails with a read error
// midway (the reader's "read error" line), holds invalid gzip data, is
// refused by its format's reader (a PLY or STL file when the library was
// built without CGAL, too), or has no Vertex or Face line (the message says
// so, and names the format when the file looks like another one); MapError
// naming the file and the face when a face does not have 3 corners.
DISKMAP_API MeshArrays readMeshFile(const std::string& path);

// The same, asking interrupted as MapOptions::interrupted is asked, between
// the batches of lines of a mesh text file; throws Interrupted when it
// returns true.
DISKMAP_API MeshArrays readMeshFile(const std::string& path, const std::function<bool()>& interrupted);

// Writes a mesh file with ids row + 1 and the uv of every vertex, replacing
// path only once it is complete: an OBJ file (a "vt" line per vertex) when
// the name ends in .obj, otherwise mesh text (a uv entry on every vertex);
// gzip-compressed when the name ends in .gz. Vertices that no triangle uses
// are left out. Throws as mapToDisk does for bad arrays (uv must be n x 2),
// std::invalid_argument for a name of a format it does not write (.off,
// .ply, .stl), and FileError when the file cannot be written ("Error is
// opening file <path>: <reason>", or the writer's line, with the system's
// error number).
DISKMAP_API void writeMeshFile(const std::string& path, std::span<const double> positions,
                               std::span<const std::int64_t> triangles, std::span<const double> uv);

// What `diskmap -harmonic_map input output` does (with the conjugate
// gradient; the sparse Cholesky solve gives what diskmap-tools map gives):
// reads input as readMeshFile does, maps it and writes output as
// writeMeshFile does (by its name), ids and attributes of a mesh text file
// kept, the file replaced only once complete. Throws FileError as
// readMeshFile does, but for a file without any Vertex or Face line that
// does not look like another format: diskmap maps that as an empty mesh,
// refused with a MapError; std::invalid_argument, before reading, for an
// output name writeMeshFile refuses. Throws MapError when the mesh cannot be
// mapped.
DISKMAP_API MapReport mapFile(const std::string& input, const std::string& output,
                              const MapOptions& options = {});

}  // namespace diskmap

// diskmap._diskmap: libdiskmap on numpy arrays. The package diskmap
// (diskmap/__init__.py) re-exports what is here.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <string>
#include <vector>

#include <diskmap/diskmap.h>

namespace py = pybind11;

namespace {

using Positions = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Indices = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

std::string shapeText(const py::array& array) {
    std::string text = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
        if (d > 0) text += ", ";
        text += std::to_string(array.shape(d));
    }
    return text + (array.ndim() == 1 ? ",)" : ")");
}

// array as a C-contiguous 2-D array of `columns` columns of T; a ValueError
// naming the argument for another shape or a dtype that does not convert.
template <typename Array>
Array rows(const py::handle& object, py::ssize_t columns, const char* name, const char* what) {
    const py::array array = py::array::ensure(object);
    if (!array) throw py::value_error(std::string(name) + " must be an array of " + what);
    if (array.ndim() != 2 || array.shape(1) != columns) {
        throw py::value_error(std::string(name) + " must be a 2-D array of " + what + " with " +
                              std::to_string(columns) + " columns, not of shape " + shapeText(array));
    }
    if constexpr (std::is_same_v<Array, Indices>) {
        const char kind = array.dtype().kind();
        if (kind != 'i' && kind != 'u')
            throw py::value_error(std::string(name) + " must hold integers, not dtype " +
                                  py::str(array.dtype()).cast<std::string>());
    } else {
        const char kind = array.dtype().kind();
        if (kind != 'f' && kind != 'i' && kind != 'u')
            throw py::value_error(std::string(name) + " must hold real numbers, not dtype " +
                                  py::str(array.dtype()).cast<std::string>());
    }
    return Array::ensure(array);
}

template <typename T, typename Array>
std::span<const T> values(const Array& array) {
    return {array.data(), static_cast<std::size_t>(array.size())};
}

diskmap::MapOptions mapOptions(const std::string& solver, const std::string& holes, int threads) {
    diskmap::MapOptions options;
    if (solver == "cholesky") {
        options.solver = diskmap::Solver::cholesky;
    } else if (solver == "cg") {
        options.solver = diskmap::Solver::conjugateGradient;
    } else {
        throw py::value_error("solver must be \"cholesky\" or \"cg\", not \"" + solver + "\"");
    }
    if (holes == "pin") {
        options.holes = diskmap::Holes::pin;
    } else if (holes == "free") {
        options.holes = diskmap::Holes::free;
    } else {
        throw py::value_error("holes must be \"pin\" or \"free\", not \"" + holes + "\"");
    }
    options.threads = threads;
    return options;
}

template <typename T>
py::array_t<T> matrix(const std::vector<T>& data, std::size_t columns) {
    py::array_t<T> array(
        {static_cast<py::ssize_t>(data.size() / columns), static_cast<py::ssize_t>(columns)});
    std::copy(data.begin(), data.end(), array.mutable_data());
    return array;
}

py::dict reportDict(const diskmap::MapReport& report) {
    py::dict steps;
    for (const diskmap::SolverStep& step : report.steps) steps[py::str(step.name)] = step.seconds;
    py::array_t<std::int64_t> loop(static_cast<py::ssize_t>(report.boundaryLoop.size()));
    std::copy(report.boundaryLoop.begin(), report.boundaryLoop.end(), loop.mutable_data());
    py::dict dict;
    dict["solver"] = report.solver;
    dict["vertices"] = report.vertices;
    dict["faces"] = report.faces;
    dict["interior_vertices"] = report.interiorVertices;
    dict["boundary_vertices"] = report.boundaryVertices;
    dict["unused_vertices"] = report.unusedVertices;
    dict["boundary_loop"] = loop;
    dict["boundary_length"] = report.boundaryLength;
    dict["other_boundary_loops"] = report.otherBoundaryLoops;
    dict["flipped_faces"] = report.flippedFaces;
    dict["warnings"] = report.warnings;
    dict["iterations"] = py::make_tuple(report.iterations[0], report.iterations[1]);
    dict["steps"] = steps;
    dict["seconds"] = report.seconds;
    return dict;
}

py::tuple mapToDisk(const py::handle& v, const py::handle& f, const std::string& solver,
                    const std::string& holes, int threads) {
    const Positions positions = rows<Positions>(v, 3, "V", "vertex positions");
    const Indices triangles = rows<Indices>(f, 3, "F", "zero-based vertex indices");
    const diskmap::MapOptions options = mapOptions(solver, holes, threads);
    diskmap::MapResult result;
    {
        py::gil_scoped_release release;
        result = diskmap::mapToDisk(values<double>(positions), values<std::int64_t>(triangles), options);
    }
    return py::make_tuple(matrix(result.uv, 2), reportDict(result.report));
}

py::tuple readMesh(const std::string& path) {
    diskmap::MeshArrays arrays;
    {
        py::gil_scoped_release release;
        arrays = diskmap::readMeshFile(path);
    }
    for (const std::string& line : arrays.warnings) {
        if (PyErr_WarnEx(PyExc_RuntimeWarning, line.c_str(), 2) != 0) throw py::error_already_set();
    }
    const py::object uv = arrays.uv.empty() ? py::object(py::none()) : py::object(matrix(arrays.uv, 2));
    return py::make_tuple(matrix(arrays.positions, 3), matrix(arrays.triangles, 3), uv);
}

void writeMesh(const std::string& path, const py::handle& v, const py::handle& f, const py::handle& uv) {
    const Positions positions = rows<Positions>(v, 3, "V", "vertex positions");
    const Indices triangles = rows<Indices>(f, 3, "F", "zero-based vertex indices");
    const Positions coordinates = rows<Positions>(uv, 2, "uv", "uv coordinates");
    py::gil_scoped_release release;
    diskmap::writeMeshFile(path, values<double>(positions), values<std::int64_t>(triangles),
                           values<double>(coordinates));
}

py::dict mapFile(const std::string& input, const std::string& output, const std::string& solver,
                 const std::string& holes, int threads) {
    const diskmap::MapOptions options = mapOptions(solver, holes, threads);
    diskmap::MapReport report;
    {
        py::gil_scoped_release release;
        report = diskmap::mapFile(input, output, options);
    }
    return reportDict(report);
}

}  // namespace

PYBIND11_MODULE(_diskmap, m) {
    m.doc() =
        "The harmonic map of a disk-topology triangle mesh onto the disk of centre (0.5, 0.5), radius 0.5.";
    py::register_exception<diskmap::MapError>(m, "MapError", PyExc_ValueError);
    py::register_exception<diskmap::FileError>(m, "FileError", PyExc_OSError);

    m.def("map_to_disk", &mapToDisk, py::arg("V"), py::arg("F"), py::arg("solver") = "cholesky",
          py::arg("holes") = "pin", py::arg("threads") = 1,
          R"(Maps a triangle mesh onto the disk; returns (uv, report).

V: n x 3 vertex positions (any real dtype, used as float64).
F: m x 3 zero-based vertex indices (any integer dtype).
solver: "cholesky" (one sparse Cholesky factorisation, as diskmap-tools map)
    or "cg" (the conjugate gradient of diskmap -harmonic_map).
holes: "pin" keeps the vertices of the other boundary loops at (0, 0), as
    diskmap does; "free" solves for them with the interior (a natural
    boundary), as diskmap-tools map --holes free: sparse Cholesky only.
threads: threads of the factorisation when the BLAS is OpenBLAS (default
    1: the last digits of the map depend on the count); 0 takes the
    processors that other work leaves idle when the factorisation starts.
    Set for the whole process.

uv is an n x 2 float64 array; rows of vertices that no triangle uses are NaN
(counted in report["unused_vertices"]). report is a dict: solver, vertices,
faces, interior_vertices, boundary_vertices, unused_vertices, boundary_loop
(the rows placed on the circle, in order), boundary_length,
other_boundary_loops, flipped_faces, warnings, iterations (conjugate
gradient, u and v), steps (seconds per step of the factorisation), seconds.

Raises MapError (a ValueError) with diskmap's message when the mesh cannot
be mapped (closed, not manifold, orientations that disagree, ...), and
ValueError naming the row for bad arrays. The GIL is released while the map
is computed; V and F must not change meanwhile.)");

    m.attr("READABLE_FORMATS") = py::tuple(py::cast(diskmap::readableFormats()));

    m.def("read_mesh", &readMesh, py::arg("path"),
          R"(Reads a mesh text file; returns (V, F, uv).

V: n x 3 float64 positions as the file holds them at single precision;
F: m x 3 int64 zero-based rows; uv: n x 2 float64 from the vertices'
uv=(u v) entries, or None unless every vertex has one. Vertices that no face
uses are left out. Lines the reader skips are issued as RuntimeWarning.
A gzip-compressed file is decompressed. Raises FileError (an OSError) when
the file cannot be opened or read, or holds no Vertex or Face line (naming
the format when it looks like an OBJ, OFF, PLY or STL file), and MapError
when a face is not a triangle.)");

    m.def("write_mesh", &writeMesh, py::arg("path"), py::arg("V"), py::arg("F"), py::arg("uv"),
          R"(Writes a mesh text file: vertex ids row + 1, a uv=(u v) entry on every vertex.

The file is replaced only once it is complete. Vertices that no triangle uses
are left out. Raises ValueError for bad arrays and FileError (an OSError)
when the file cannot be written.)");

    m.def("map_file", &mapFile, py::arg("input"), py::arg("output"), py::arg("solver") = "cholesky",
          py::arg("holes") = "pin", py::arg("threads") = 1,
          R"(Maps the mesh file input into the mesh file output; returns the report.

What diskmap -harmonic_map does with solver="cg", and diskmap-tools map with
"cholesky": ids and attributes kept, output replaced only once complete.
report["boundary_loop"] holds vertex ids. Raises FileError and MapError (whose
message begins with the input path, as diskmap prints it).)");
}

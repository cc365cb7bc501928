// diskmap._diskmap: libdiskmap on numpy arrays. The package diskmap
// (diskmap/__init__.py) wraps what is here in the functions users call,
// with their signatures, docstrings, paths, warnings and errors.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <diskmap/diskmap.h>

namespace py = pybind11;

namespace {

using Positions = py::array_t<double, py::array::c_style>;
using Indices = py::array_t<std::int64_t, py::array::c_style>;

// The shape as Python writes a tuple: (5, 3) for two dimensions, (5,) with its comma for one, ()
// for a scalar.
std::string shapeText(const py::array& array) {
    std::string text = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
        if (d > 0) text += ", ";
        text += std::to_string(array.shape(d));
    }
    return text + (array.ndim() == 1 ? ",)" : ")");
}

// The first index of a uint64 array that is not below vertexCount, with
// the library's message for the triangles (what names the array), so that a value beyond the range of int64
// is named as itself rather than as the negative number it would become.
void checkUnsignedIndices(const py::array& array, std::size_t vertexCount, const char* what) {
    const py::array_t<std::uint64_t, py::array::c_style | py::array::forcecast> values(array);
    const std::uint64_t* data = values.data();
    const py::ssize_t columns = array.shape(1);
    for (py::ssize_t i = 0; i < values.size(); ++i) {
        if (data[i] < vertexCount) continue;
        throw py::value_error("row " + std::to_string(i / columns) + " of " + what + ": vertex index " +
                              std::to_string(data[i]) + " is out of range; indices are 0 to " +
                              std::to_string(vertexCount) + " - 1 (zero-based rows of the vertex positions)");
    }
}

// object as a C-contiguous 2-D array of `columns` columns of T, always a
// copy of its own: the GIL is released while the library reads it, and
// another thread may change the caller's array meanwhile. A ValueError
// naming the argument for another shape or a dtype that does not convert.
template <typename Array>
Array rows(const py::handle& object, py::ssize_t columns, const char* name, const char* what,
           std::size_t vertexCount = 0, const char* indexArray = "the triangles") {
    const py::array array = py::array::ensure(object);
    if (!array) throw py::value_error(std::string(name) + " must be an array of " + what);
    if (array.ndim() != 2 || array.shape(1) != columns) {
        throw py::value_error(std::string(name) + " must be a 2-D array of " + what + " with " +
                              std::to_string(columns) + " columns, not of shape " + shapeText(array));
    }
    const char kind = array.dtype().kind();
    if constexpr (std::is_same_v<Array, Indices>) {
        if (kind != 'i' && kind != 'u')
            throw py::value_error(std::string(name) + " must hold integers, not dtype " +
                                  py::str(array.dtype()).cast<std::string>());
        if (kind == 'u' && array.itemsize() == 8) checkUnsignedIndices(array, vertexCount, indexArray);
    } else {
        if (kind != 'f' && kind != 'i' && kind != 'u')
            throw py::value_error(std::string(name) + " must hold real numbers, not dtype " +
                                  py::str(array.dtype()).cast<std::string>());
    }
    using Converted = py::array_t<typename Array::value_type, py::array::c_style | py::array::forcecast>;
    const Converted converted(array);
    return Array({array.shape(0), columns}, converted.data());  // copied: no base is given
}

// A view of the elements row after row, without a copy, so array must outlive it. Its length
// counts values, not rows: a 5 x 3 array gives 15.
template <typename T, typename Array>
std::span<const T> values(const Array& array) {
    return {array.data(), static_cast<std::size_t>(array.size())};
}

// Ctrl-C during a call. check(), given to the library as
// MapOptions::interrupted and asked between the steps, iterations and
// batches of lines on the thread that released the GIL, takes the GIL at most
// every tenth of a second and lets Python run its signal handlers; an
// exception one of them raises (KeyboardInterrupt) is kept, the library
// ends the call, and run() raises it again. Only the main thread handles
// signals, so calls on other threads are not asked.
class Interruptions {
public:
    Interruptions() {
        const py::object mainThread = py::module_::import("threading").attr("main_thread")();
        if (mainThread.attr("ident").cast<unsigned long>() != PyThread_get_thread_ident()) return;
        check_ = [this] {
            const Clock::time_point now = Clock::now();
            if (now - lastCheck_ < std::chrono::milliseconds(100)) return false;
            lastCheck_ = now;
            py::gil_scoped_acquire gil;
            if (PyErr_CheckSignals() == 0) return false;
            raised_ = std::make_unique<py::error_already_set>();
            return true;
        };
    }
    Interruptions(const Interruptions&) = delete;
    Interruptions& operator=(const Interruptions&) = delete;

    // The check to give the library; empty on a thread other than the main one.
    const std::function<bool()>& check() const { return check_; }

    // Runs call with the GIL released; raises the signal handler's exception
    // when the call ended because of it.
    template <typename Call>
    auto run(Call&& call) {
        try {
            py::gil_scoped_release release;
            return call();
        } catch (const diskmap::Interrupted&) {
            if (raised_) throw py::error_already_set(*raised_);
            throw;
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    std::function<bool()> check_;
    Clock::time_point lastCheck_ = Clock::now();
    std::unique_ptr<py::error_already_set> raised_;
};

// The options of the choices, the threads and the fixed vertices (None, or
// a 1-D array of k integers, with fixedUv k x 2).
diskmap::MapOptions mapOptions(const py::dict& choices, int threads, const py::handle& fixed,
                               const py::handle& fixedUv) {
    diskmap::MapOptions options;
    for (const auto& [name, value] : choices)
        diskmap::setOption(options, py::str(name).cast<std::string>(), py::str(value).cast<std::string>());
    options.threads = threads;
    if (fixed.is_none() && fixedUv.is_none()) return options;
    if (fixed.is_none() || fixedUv.is_none()) throw py::value_error("fixed and fixed_uv go together");
    py::array vertices = py::array::ensure(fixed);
    if (!vertices || vertices.ndim() != 1 ||
        (vertices.dtype().kind() != 'i' && vertices.dtype().kind() != 'u'))
        throw py::value_error("fixed must be a 1-D array of vertex indices");
    const Indices indices =
        rows<Indices>(vertices.reshape({vertices.size(), py::ssize_t{1}}), 1, "fixed", "vertex indices",
                      static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()), "fixed");
    const Positions uv = rows<Positions>(fixedUv, 2, "fixed_uv", "uv coordinates");
    if (uv.shape(0) != indices.shape(0)) {
        throw py::value_error("fixed_uv has " + std::to_string(uv.shape(0)) + " rows for " +
                              std::to_string(indices.shape(0)) + " fixed vertices");
    }
    options.fixedVertices.assign(indices.data(), indices.data() + indices.size());
    options.fixedUv.assign(uv.data(), uv.data() + uv.size());
    return options;
}

// Copies a flat row-major vector into a new numpy array: 10 values in 2 columns give 5 x 2. The
// size must be a multiple of columns, since the division rounds down while the copy writes each
// value. Call with the GIL held, as the array is a Python object.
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
    dict["parts"] = report.parts;
    dict["seam_edges"] = report.seamEdges;
    dict["seam_length"] = report.seamLength;
    dict["warnings"] = report.warnings;
    dict["iterations"] = py::make_tuple(report.iterations[0], report.iterations[1]);
    dict["steps"] = steps;
    dict["seconds"] = report.seconds;
    return dict;
}

py::tuple mapToDisk(const py::handle& v, const py::handle& f, const py::dict& choices, int threads,
                    const py::handle& fixed, const py::handle& fixedUv, bool cut) {
    diskmap::MapOptions options = mapOptions(choices, threads, fixed, fixedUv);
    options.cut = cut;
    const Positions positions = rows<Positions>(v, 3, "V", "vertex positions");
    const Indices triangles =
        rows<Indices>(f, 3, "F", "zero-based vertex indices", static_cast<std::size_t>(positions.shape(0)));
    Interruptions interruptions;
    options.interrupted = interruptions.check();
    diskmap::MapResult result = interruptions.run([&] {
        return diskmap::mapToDisk(values<double>(positions), values<std::int64_t>(triangles), options);
    });
    py::dict report = reportDict(result.report);
    if (cut) {
        report["uv_rows"] = matrix(result.uvRows, 2);
        report["triangle_uv_rows"] = matrix(result.triangleUvRows, 3);
    }
    return py::make_tuple(matrix(result.uv, 2), report);
}

py::tuple readMesh(const std::string& path) {
    Interruptions interruptions;
    diskmap::MeshArrays arrays =
        interruptions.run([&] { return diskmap::readMeshFile(path, interruptions.check()); });
    const py::object uv = arrays.uv.empty() ? py::object(py::none()) : py::object(matrix(arrays.uv, 2));
    return py::make_tuple(matrix(arrays.positions, 3), matrix(arrays.triangles, 3), uv, arrays.warnings);
}

void writeMesh(const std::string& path, const py::handle& v, const py::handle& f, const py::handle& uv) {
    const Positions positions = rows<Positions>(v, 3, "V", "vertex positions");
    const Indices triangles =
        rows<Indices>(f, 3, "F", "zero-based vertex indices", static_cast<std::size_t>(positions.shape(0)));
    const Positions coordinates = rows<Positions>(uv, 2, "uv", "uv coordinates");
    py::gil_scoped_release release;
    diskmap::writeMeshFile(path, values<double>(positions), values<std::int64_t>(triangles),
                           values<double>(coordinates));
}

py::dict mapFile(const std::string& input, const std::string& output, const py::dict& choices, int threads,
                 const py::handle& fixed, const py::handle& fixedUv) {
    diskmap::MapOptions options = mapOptions(choices, threads, fixed, fixedUv);
    Interruptions interruptions;
    options.interrupted = interruptions.check();
    return reportDict(interruptions.run([&] { return diskmap::mapFile(input, output, options); }));
}

}  // namespace

// The functions take paths as bytes, already checked for NUL bytes, and
// choices as a dict of option names to names of choices (setOption).
PYBIND11_MODULE(_diskmap, m) {
    m.doc() = "libdiskmap on numpy arrays; use the package diskmap.";
    py::register_exception<diskmap::MapError>(m, "MapError", PyExc_ValueError);
    // A FileError reaches the package as _FileFailure with the arguments
    // (message, errno, reason, path); diskmap/__init__.py raises it as the
    // OSError that the errno calls for.
    static py::exception<diskmap::FileError> fileFailure(m, "_FileFailure", PyExc_Exception);
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const diskmap::FileError& error) {
            const py::tuple arguments =
                py::make_tuple(error.what(), error.errorNumber(), error.reason(), py::bytes(error.path()));
            PyErr_SetObject(fileFailure.ptr(), arguments.ptr());
        }
    });
    m.attr("READABLE_FORMATS") = py::tuple(py::cast(diskmap::readableFormats()));
    m.def("map_to_disk", &mapToDisk, py::arg("V"), py::arg("F"), py::arg("choices"), py::arg("threads"),
          py::arg("fixed"), py::arg("fixed_uv"), py::arg("cut"));
    m.def("read_mesh", &readMesh, py::arg("path"));
    m.def("write_mesh", &writeMesh, py::arg("path"), py::arg("V"), py::arg("F"), py::arg("uv"));
    m.def("map_file", &mapFile, py::arg("input"), py::arg("output"), py::arg("choices"), py::arg("threads"),
          py::arg("fixed"), py::arg("fixed_uv"));
}

#include "companion/formats/import_formats.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <istream>
#include <new>
#include <sstream>

#ifdef DISKMAP_HAVE_CGAL
#include <CGAL/IO/PLY.h>
#include <CGAL/IO/STL.h>
#include <CGAL/Simple_cartesian.h>
#endif

#include "companion/formats/obj_reader.h"
#include "companion/formats/off_reader.h"
#include "companion/formats/ply_counts.h"
#include "companion/formats/read_input.h"
#include "companion/support/tool_error.h"
#include "meshio/format_guess.h"
#include "meshio/gzip_compress.h"
#include "meshio/path_names.h"

namespace diskmap::companion {
namespace {

std::string upper(std::string text) {
    // The parameter is an unsigned char because std::toupper is undefined for negative values
    // other than EOF, which a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

#ifdef DISKMAP_HAVE_CGAL
// Reads what is left of in, so that its failure or its warning of trailing
// data shows as a read of the whole file shows it.
void readToEnd(std::istream& in) {
    in.clear(in.rdstate() & std::ios::badbit);
    char block[1 << 16];
    while (in.read(block, sizeof block)) {
    }
}

// PLY and STL through CGAL, straight into the soup's polygons. PLY indices
// are taken back as signed 64-bit numbers, so that a negative index in the
// file shows as itself. PLY is read through the check of its counts; STL from
// the file's stream, which CGAL's reader seeks back to the start (twice when
// its first guess of ASCII or binary fails), and so whole into memory first
// when the file cannot seek (a pipe).
PolygonSoup readByCgal(InputFile& file, const std::string& path, const std::string& format) {
    using Point = CGAL::Simple_cartesian<double>::Point_3;
    std::vector<Point> points;
    PolygonSoup soup;
    bool ok = false;
    std::exception_ptr failure;
    auto read = [&](std::istream& in) {
        try {
            if (format == "ply") {
                ok = CGAL::IO::read_PLY(in, points, soup.polygons);
            } else {
                ok = CGAL::IO::read_STL(in, points, soup.polygons);
            }
        } catch (const std::ios_base::failure&) {
            // The PLY reader sets badbit where a number cannot be read;
            // without the exception it reads on and then gives false.
            ok = false;
        } catch (...) {
            failure = std::current_exception();
            std::vector<Point>().swap(points);
            decltype(soup.polygons)().swap(soup.polygons);
        }
    };
    std::exception_ptr countFailure;
    if (format == "ply") {
        PlyCountCheck check(file.stream(), path);
        std::istream in(&check);
        in.exceptions(std::ios::badbit);
        read(in);
        try {
            check.finish();
        } catch (...) {
            countFailure = std::current_exception();
        }
    } else if (file.seekable()) {
        read(file.stream());
        readToEnd(file.stream());
    } else {
        std::string text;
        if (file.readAll(text)) {
            std::istringstream in(std::move(text));
            read(in);
        }
    }
    // As a read of the whole file before CGAL's: the read's failure first,
    // then the counts, then what CGAL found.
    if (file.stream().bad() || !file.error().empty()) throw ToolError(path + ": " + file.error());
    if (countFailure) std::rethrow_exception(countFailure);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            throw ToolError(path + ": not a readable " + upper(format) + " file: " + e.what());
        }
    }
    if (!ok || soup.polygons.empty())
        throw ToolError(path + ": not a readable " + upper(format) + " file, or it has no faces");
    soup.points.reserve(points.size());
    for (const Point& p : points) soup.points.push_back(Vector3{p.x(), p.y(), p.z()});
    for (std::size_t f = 0; f < soup.polygons.size(); ++f) {
        for (const std::size_t corner : soup.polygons[f]) {
            const auto index = static_cast<std::int64_t>(corner);
            if (index < 0 || static_cast<std::uint64_t>(index) >= soup.points.size())
                throw ToolError(path + ": face " + std::to_string(f + 1) + " uses vertex index " +
                                std::to_string(index) + " but the file has " +
                                std::to_string(soup.points.size()) + " vertices, numbered from 0");
        }
    }
    return soup;
}
#else
PolygonSoup readByCgal(InputFile&, const std::string& path, const std::string& format) {
    throw ToolError(path + ": this build reads no " + upper(format) +
                    " files: it was built without CGAL (libcgal-dev)");
}
#endif

}  // namespace

std::string lowerExtension(const std::string& path) {
    const std::string name = hasGzipSuffix(path) ? path.substr(0, path.size() - 3) : path;
    return lower(extensionOf(name));
}

bool isImportFormat(const std::string& path) {
    const std::string ext = lowerExtension(path);
    return ext == "obj" || ext == "off" || ext == "ply" || ext == "stl";
}

bool readsImportFormat(const std::string& format) {
#ifdef DISKMAP_HAVE_CGAL
    if (format == "ply" || format == "stl") return true;
#endif
    return format == "obj" || format == "off";
}

std::string importFormat(const std::string& path, std::string_view head) {
    // The extension wins over the content, so head matters only for a path without one of the four
    // extensions.
    if (isImportFormat(path)) return lowerExtension(path);
    return lower(guessMeshFormat(head));
}

PolygonSoup readPolygonSoup(InputFile& file, const std::string& path, const std::string& format) {
    PolygonSoup soup;
    try {
        if (format == "obj") {
            soup = readObj(file, path);
        } else if (format == "off") {
            soup = readOff(file, path);
        } else {
            soup = readByCgal(file, path, format);
        }
    } catch (const std::bad_alloc&) {
        throw ToolError(path + ": out of memory while reading the " + upper(format) + " file");
    }
    reportInputWarning(file, path);
    if (soup.polygons.empty()) throw ToolError(path + ": no faces in this " + upper(format) + " file");
    checkPolygons(soup, path);
    return soup;
}

PolygonSoup readPolygonSoup(const std::string& path) {
    InputFile file;
    openInput(file, path);
    const std::string format = importFormat(path, file.head());
    if (format.empty())
        throw ToolError(path + ": unknown format; import reads .obj, .off, .ply and .stl files");
    return readPolygonSoup(file, path, format);
}

}  // namespace diskmap::companion

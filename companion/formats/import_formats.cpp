#include "companion/formats/import_formats.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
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
// PLY and STL through CGAL. PLY indices are read as signed 64-bit numbers,
// so that a negative index in the file shows as itself.
PolygonSoup readByCgal(std::string text, const std::string& path, const std::string& format) {
    using Point = CGAL::Simple_cartesian<double>::Point_3;
    std::vector<Point> points;
    std::vector<std::vector<std::int64_t>> polygons;
    if (format == "ply") checkPlyCounts(text, path);
    std::istringstream in(std::move(text));
    bool ok = false;
    try {
        if (format == "ply") {
            ok = CGAL::IO::read_PLY(in, points, polygons);
        } else {
            std::vector<std::vector<std::size_t>> triangles;
            ok = CGAL::IO::read_STL(in, points, triangles);
            for (const std::vector<std::size_t>& t : triangles) polygons.emplace_back(t.begin(), t.end());
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw ToolError(path + ": not a readable " + upper(format) + " file: " + e.what());
    }
    if (!ok || polygons.empty())
        throw ToolError(path + ": not a readable " + upper(format) + " file, or it has no faces");
    PolygonSoup soup;
    soup.points.reserve(points.size());
    for (const Point& p : points) soup.points.push_back(Vector3{p.x(), p.y(), p.z()});
    soup.polygons.reserve(polygons.size());
    for (std::size_t f = 0; f < polygons.size(); ++f) {
        for (std::int64_t index : polygons[f])
            if (index < 0 || static_cast<std::uint64_t>(index) >= soup.points.size())
                throw ToolError(path + ": face " + std::to_string(f + 1) + " uses vertex index " +
                                std::to_string(index) + " but the file has " +
                                std::to_string(soup.points.size()) + " vertices, numbered from 0");
        soup.polygons.emplace_back(polygons[f].begin(), polygons[f].end());
    }
    return soup;
}
#else
PolygonSoup readByCgal(std::string, const std::string& path, const std::string& format) {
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
            std::string text;
            if (!file.readAll(text)) throw ToolError(path + ": " + file.error());
            soup = readByCgal(std::move(text), path, format);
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

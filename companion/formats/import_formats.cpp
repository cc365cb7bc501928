#include "companion/formats/import_formats.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <CGAL/IO/polygon_soup_io.h>
#include <CGAL/Simple_cartesian.h>

#include "companion/formats/obj_texture_coordinates.h"
#include "companion/support/tool_error.h"

namespace diskmap::companion {
namespace {

template <typename Point, typename Polygons>
bool readByExtension(const std::string& ext, std::istream& in, std::vector<Point>& points,
                     Polygons& polygons) {
    if (ext == "obj") return CGAL::IO::read_OBJ(in, points, polygons);
    if (ext == "off") return CGAL::IO::read_OFF(in, points, polygons);
    if (ext == "ply") return CGAL::IO::read_PLY(in, points, polygons);
    return CGAL::IO::read_STL(in, points, polygons);
}

}  // namespace

std::string lowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool isImportFormat(const std::string& path) {
    const std::string ext = lowerExtension(path);
    return ext == "obj" || ext == "off" || ext == "ply" || ext == "stl";
}

PolygonSoup readPolygonSoup(const std::string& path) {
    if (!isImportFormat(path))
        throw ToolError(path + ": unknown format; import reads .obj, .off, .ply and .stl files");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError(path + ": cannot open: " + std::strerror(errno));

    using Point = CGAL::Simple_cartesian<double>::Point_3;
    std::vector<Point> points;
    std::vector<std::vector<std::size_t>> polygons;
    const std::string ext = lowerExtension(path);
    const bool ok = readByExtension(ext, in, points, polygons);
    if (!ok || polygons.empty()) {
        std::string format = ext;
        std::transform(format.begin(), format.end(), format.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        throw ToolError(path + ": not a readable " + format + " file, or it has no faces");
    }

    PolygonSoup soup;
    soup.points.reserve(points.size());
    for (const Point& p : points) soup.points.push_back(Vector3{p.x(), p.y(), p.z()});
    soup.polygons = std::move(polygons);
    checkPolygons(soup, path);
    if (ext == "obj") {
        in.clear();
        in.seekg(0);
        soup.uvs = objVertexUvs(in);
        if (soup.uvs.size() != soup.points.size()) soup.uvs.clear();
    }
    return soup;
}

}  // namespace diskmap::companion

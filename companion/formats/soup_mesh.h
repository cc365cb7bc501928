// Building a mesh from a polygon soup directly, at the soup's precision.
#pragma once

#include <iostream>
#include <string>

#include "companion/formats/polygon_soup.h"
#include "mesh/mesh.h"

namespace diskmap::companion {

// Builds into the empty mesh what reading meshText(soup) would give, except
// that every coordinate keeps its double: point i becomes vertex id i + 1,
// polygon j face id j + 1, created in soup order through Mesh::createFace
// (its "Illegal Face Construction" lines on output), then finishConstruction. With uvs, each vertex's
// attribute string is uvAttribute(uv). The soup's polygons must pass
// checkPolygons. Throws ToolError naming fileName when the soup has more
// points or polygons than ids can number.
void buildMesh(Mesh& mesh, const PolygonSoup& soup, const std::string& fileName,
               std::ostream& output = std::cout);

}  // namespace diskmap::companion

// The map of a finished Mesh as the API runs it: the refusals, the solver of
// the options, and the report.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "diskmap/diskmap.h"
#include "map/cut_map.h"
#include "mesh/mesh.h"

namespace diskmap::api {

// Checks options (std::invalid_argument), refuses a mesh that cannot be
// mapped (MapError with HarmonicParameterizer::refusal()), sets the BLAS
// threads, maps with the chosen solver into Vertex::uv and reports. Throws
// Interrupted when options.interrupted asks for it at a step or an
// iteration. The
// report's boundaryLoop holds vertex ids; unusedVertices, warnings of earlier
// steps and seconds are the caller's.
MapReport mapMesh(Mesh& mesh, const MapOptions& options);

// mapMesh on a mesh it takes over and destroys as early as it can
// (mapMeshReleasing of map/map_road.h, which says when lastLook sees the
// mesh): the uv into uv, one per vertex in Mesh::vertices order, instead of
// the mesh; the flipped faces counted from them and what the last look
// found of the faces. Throws as mapMesh does, and what lastLook throws.
MapReport mapMeshReleasing(std::unique_ptr<Mesh> mesh, const MapOptions& options,
                           const std::function<void(const Mesh&)>& lastLook, std::vector<Vector2>& uv);

// mapMesh on a triangle soup cut into disks first (map/cut_map.h): the cut,
// its uv and its mesh's "Illegal Face Construction" lines into map and
// construction, the report with the seams. Throws as mapMesh does.
MapReport mapCutSoup(std::span<const Vector3> points, std::span<const SoupTriangle> triangles,
                     const MapOptions& options, CutSoupMap& map, std::vector<std::string>& construction);

// Gives the mesh's id maps back (Mesh::releaseIdMaps) when the map of
// options looks no vertex up by its id there, that is when it fixes none
// (MapOptions::fixedVertices): for a mesh read or built for the map, whose
// records are found through the lists from then on.
void releaseIdMapsForTheMap(Mesh& mesh, const MapOptions& options);

// Throws std::invalid_argument for options that cannot be honoured.
void checkOptions(const MapOptions& options);

// Throws std::invalid_argument when options.fixedUv does not hold 2 finite
// numbers per fixed vertex or a fixed vertex is not in [0, end): the rows
// of the arrays, or the range of ids.
void checkGiven(const MapOptions& options, std::int64_t end);

// setOption of diskmap.h.
void setOption(MapOptions& options, const std::string& name, const std::string& value);

// Throws Interrupted when options.interrupted returns true: the check
// between the steps of a call outside the map.
void checkInterruption(const MapOptions& options);

// Runs work with interrupted as the calling thread's check
// (mesh/interruption.h), then checks once more; an Interruption becomes
// Interrupted.
void interruptible(const std::function<bool()>& interrupted, const std::function<void()>& work);

}  // namespace diskmap::api

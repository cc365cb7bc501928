// The records of the halfedge mesh and the two small value types they use.
//
// Records are plain structs with public fields. Every record is owned by its
// Mesh (mesh.h), which creates it in its arena: vertices, edges and faces
// through the mesh's lists, halfedges through the face whose ring holds them.
// Records refer to each other by raw, non-owning pointer; nullptr means "none".
#pragma once

#include <cmath>
#include <limits>
#include <list>
#include <memory_resource>
#include <string>

namespace diskmap {

struct Halfedge;
struct Edge;
struct Face;

struct Vector3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    // Euclidean length, summed as (x*x + y*y) + z*z.
    double norm() const { return std::sqrt((x * x + y * y) + z * z); }
};

inline Vector3 operator-(const Vector3& a, const Vector3& b) {
    return Vector3{a.x - b.x, a.y - b.y, a.z - b.z};
}

// Planar coordinates; component 0 is u, component 1 is v.
struct Vector2 {
    double u = 0.0;
    double v = 0.0;

    double& operator[](int i) { return i == 0 ? u : v; }
    double operator[](int i) const { return i == 0 ? u : v; }
};

struct Vertex {
    Vertex() = default;
    // A vertex whose edge list takes its nodes from resource.
    explicit Vertex(std::pmr::memory_resource* resource) : edges(resource) {}

    // General mesh vertex.
    int id = 0;
    Vector3 point;
    Halfedge* halfedge = nullptr;  // anchoring halfedge: always one whose target is this vertex
    bool boundary = false;         // end point of an edge with only one halfedge
    std::string attributes;
    std::pmr::list<Edge*> edges;  // edges this vertex owns (its lower-id end), in creation order

    // Added by the harmonic parameterisation.
    Vector2 uv;
    int index = 0;  // row/column in the harmonic system; interior and boundary numbered separately
};

struct Halfedge {
    Edge* edge = nullptr;
    Face* face = nullptr;
    Vertex* vertex = nullptr;  // target; the source is prev->vertex
    Halfedge* prev = nullptr;
    Halfedge* next = nullptr;
    std::string attributes;  // the corner's attribute string
    // Interior angle of the face at the target, in radians; NaN until the
    // corner-angle pass has run.
    double angle = std::numeric_limits<double>::quiet_NaN();
};

struct Edge {
    // Slot 1 is empty on a boundary edge.
    Halfedge* halfedges[2] = {nullptr, nullptr};
    std::string attributes;
    double weight = 0.0;
    double length = 0.0;
    bool sharp = false;
};

struct Face {
    int id = 0;
    Halfedge* halfedge = nullptr;  // start of every walk of the ring: the last listed corner's halfedge
    std::string attributes;
};

}  // namespace diskmap

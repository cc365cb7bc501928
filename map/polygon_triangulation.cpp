#include "map/polygon_triangulation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "mesh/face_ring.h"
#include "mesh/vector_ops.h"

namespace diskmap {
namespace {

struct Point2 {
    double x = 0.0;
    double y = 0.0;
};

// Twice the signed area of the triangle a, b, c: positive counter-clockwise.
double orientation(const Point2& a, const Point2& b, const Point2& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// p in the closed triangle a, b, c of positive orientation.
bool inTriangle(const Point2& a, const Point2& b, const Point2& c, const Point2& p) {
    return orientation(a, b, p) >= 0 && orientation(b, c, p) >= 0 && orientation(c, a, p) >= 0;
}

double norm(const Vector3& v) { return v.norm(); }

// The smallest corner angle of the 3D triangle a, b, c; 0 when it has no area.
double smallestAngle(const Vector3& a, const Vector3& b, const Vector3& c) {
    const auto angle = [](const Vector3& p, const Vector3& q, const Vector3& r) {
        const Vector3 u = q - p, w = r - p;
        return std::atan2(norm(cross(u, w)), dot(u, w));
    };
    const double at[3] = {angle(a, b, c), angle(b, c, a), angle(c, a, b)};
    return std::min({at[0], at[1], at[2]});
}

double area(const Vector3& a, const Vector3& b, const Vector3& c) { return norm(cross(b - a, c - a)); }

// Newell's normal of the polygon: its vector area, twice the area of its
// projection onto each coordinate plane. When that vanishes (a polygon
// folded onto itself, or on one line), the largest normal of a triangle of
// the first corner and two neighbours.
Vector3 polygonNormal(std::span<const Vector3> p) {
    Vector3 n;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vector3& a = p[i];
        const Vector3& b = p[(i + 1) % p.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    if (norm(n) > 0) return n;
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        const Vector3 m = cross(p[i] - p[0], p[i + 1] - p[0]);
        if (norm(m) > norm(n)) n = m;
    }
    return n;
}

// The corners in the plane of normal n, counter-clockwise seen from its tip;
// all at the origin when n is zero.
std::vector<Point2> projected(std::span<const Vector3> p, const Vector3& n) {
    std::vector<Point2> q(p.size());
    const double length = norm(n);
    if (length == 0) return q;
    const Vector3 k{n.x / length, n.y / length, n.z / length};
    // Any direction across k, then the third axis of a right-handed frame.
    const Vector3 helper = std::abs(k.x) <= std::abs(k.y) && std::abs(k.x) <= std::abs(k.z) ? Vector3{1, 0, 0}
                           : std::abs(k.y) <= std::abs(k.z)                                 ? Vector3{0, 1, 0}
                                                            : Vector3{0, 0, 1};
    Vector3 e1 = cross(helper, k);
    const double l1 = norm(e1);
    e1 = Vector3{e1.x / l1, e1.y / l1, e1.z / l1};
    const Vector3 e2 = cross(k, e1);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vector3 d = p[i] - p[0];
        q[i] = Point2{dot(d, e1), dot(d, e2)};
    }
    return q;
}

using Triangle = std::array<std::size_t, 3>;

std::vector<Triangle> cutQuadrilateral(std::span<const Vector3> p, const std::vector<Point2>& q) {
    const Triangle splits[2][2] = {{{0, 1, 2}, {0, 2, 3}}, {{1, 2, 3}, {1, 3, 0}}};
    double best = -1.0;
    int chosen = -1;
    for (int s = 0; s < 2; ++s) {
        bool positive = true;
        double smallest = std::numbers::pi;
        for (const Triangle& t : splits[s]) {
            positive = positive && orientation(q[t[0]], q[t[1]], q[t[2]]) > 0;
            smallest = std::min(smallest, smallestAngle(p[t[0]], p[t[1]], p[t[2]]));
        }
        if (positive && smallest > best) {
            best = smallest;
            chosen = s;
        }
    }
    if (chosen < 0) {
        // Neither diagonal lies inside: the one whose smaller triangle is larger.
        const auto smallerArea = [&](int s) {
            return std::min(area(p[splits[s][0][0]], p[splits[s][0][1]], p[splits[s][0][2]]),
                            area(p[splits[s][1][0]], p[splits[s][1][1]], p[splits[s][1][2]]));
        };
        chosen = smallerArea(1) > smallerArea(0) ? 1 : 0;
    }
    return {splits[chosen][0], splits[chosen][1]};
}

// Ear clipping on the ring of remaining corners (prev, next).
class EarClipper {
public:
    EarClipper(std::span<const Vector3> p, std::vector<Point2> q)
        : p_(p), q_(std::move(q)), prev_(p.size()), next_(p.size()), score_(p.size()) {
        const std::size_t n = p.size();
        for (std::size_t i = 0; i < n; ++i) {
            prev_[i] = (i + n - 1) % n;
            next_[i] = (i + 1) % n;
        }
        for (std::size_t i = 0; i < n; ++i) score_[i] = earScore(i);
    }

    std::vector<Triangle> cut() {
        std::vector<Triangle> triangles;
        triangles.reserve(p_.size() - 2);
        std::size_t first = 0, remaining = p_.size();
        while (remaining > 3) {
            std::size_t ear = bestEar(first);
            if (score_[ear] < 0) {
                // Ears blocked by corners clipped since may be free now.
                for (std::size_t i = first, k = 0; k < remaining; i = next_[i], ++k) score_[i] = earScore(i);
                ear = bestEar(first);
                if (score_[ear] < 0) ear = largestCorner(first, remaining);
            }
            const std::size_t before = prev_[ear], after = next_[ear];
            triangles.push_back({before, ear, after});
            next_[before] = after;
            prev_[after] = before;
            if (ear == first) first = after;
            --remaining;
            score_[before] = earScore(before);
            score_[after] = earScore(after);
        }
        triangles.push_back({prev_[first], first, next_[first]});
        // The last triangle in the polygon's order, from its first corner.
        std::rotate(triangles.back().begin(),
                    std::min_element(triangles.back().begin(), triangles.back().end()),
                    triangles.back().end());
        return triangles;
    }

private:
    std::span<const Vector3> p_;
    std::vector<Point2> q_;
    std::vector<std::size_t> prev_, next_;
    std::vector<double> score_;  // the ear's smallest angle, or -1 when the corner is no ear

    double earScore(std::size_t i) const {
        const std::size_t a = prev_[i], c = next_[i];
        if (orientation(q_[a], q_[i], q_[c]) <= 0) return -1.0;
        for (std::size_t j = next_[c]; j != a; j = next_[j])
            if (inTriangle(q_[a], q_[i], q_[c], q_[j])) return -1.0;
        return smallestAngle(p_[a], p_[i], p_[c]);
    }

    // The remaining corner of the highest score, the first from first on a tie.
    std::size_t bestEar(std::size_t first) const {
        std::size_t best = first;
        for (std::size_t i = next_[first]; i != first; i = next_[i])
            if (score_[i] > score_[best]) best = i;
        return best;
    }

    // The remaining corner whose triangle has the largest area in 3D.
    std::size_t largestCorner(std::size_t first, std::size_t remaining) const {
        std::size_t best = first;
        double largest = -1.0;
        for (std::size_t i = first, k = 0; k < remaining; i = next_[i], ++k) {
            const double a = area(p_[prev_[i]], p_[i], p_[next_[i]]);
            if (a > largest) {
                largest = a;
                best = i;
            }
        }
        return best;
    }
};

}  // namespace

std::vector<std::array<std::size_t, 3>> triangulatePolygon(std::span<const Vector3> corners) {
    if (corners.size() == 3) return {{0, 1, 2}};
    std::vector<Point2> q = projected(corners, polygonNormal(corners));
    if (corners.size() == 4) return cutQuadrilateral(corners, q);
    return EarClipper(corners, std::move(q)).cut();
}

std::size_t polygonCount(const Mesh& mesh) {
    std::size_t count = 0;
    for (const Face* f : mesh.faces)
        if (cornerCount(f) > 3) ++count;
    return count;
}

std::size_t triangulateMesh(const Mesh& polygons, Mesh& triangles, std::ostream& out) {
    std::unordered_map<const Vertex*, Vertex*> copyOf;
    copyOf.reserve(polygons.vertices.size());
    for (const Vertex* v : polygons.vertices) {
        Vertex* copy = triangles.createVertex(v->id);
        copy->point = v->point;
        copyOf.emplace(v, copy);
    }
    std::size_t cut = 0;
    std::vector<Vertex*> corners;
    std::vector<Vector3> points;
    std::vector<Vertex*> triangle(3);
    for (const Face* f : polygons.faces) {
        corners.clear();
        points.clear();
        if (f->halfedge == nullptr) continue;
        for (const Halfedge* h : HalfedgeRing(f->halfedge->next)) {
            corners.push_back(copyOf.at(h->vertex));
            points.push_back(h->vertex->point);
        }
        if (corners.size() <= 3) {
            triangles.createFace(corners, f->id, out);
            continue;
        }
        ++cut;
        for (const Triangle& t : triangulatePolygon(points)) {
            for (int k = 0; k < 3; ++k)
                triangle[static_cast<std::size_t>(k)] = corners[t[static_cast<std::size_t>(k)]];
            triangles.createFace(triangle, f->id, out);
        }
    }
    triangles.finishConstruction();
    return cut;
}

}  // namespace diskmap

#include "param/boundary_loops.h"

#include <unordered_map>
#include <utility>

#include "mesh/face_ring.h"
#include "mesh/navigation.h"

namespace diskmap {

namespace {

// The boundary halfedges that no loop holds yet, in creation order: faces in
// Mesh::faces order, each face's halfedges in the order createFace made
// them, from the successor of Face::halfedge round to Face::halfedge. A
// halfedge without twin is exactly the slot-0 halfedge of an edge whose slot
// 1 is empty.
class PendingHalfedges {
public:
    explicit PendingHalfedges(const Mesh& mesh) {
        for (const Face* f : mesh.faces) {
            if (f->halfedge == nullptr) continue;
            for (Halfedge* h : HalfedgeRing(f->halfedge->next)) {
                if (twin(h) == nullptr) {
                    position_.emplace(h, order_.size());
                    order_.push_back(h);
                }
            }
        }
        taken_.assign(order_.size(), false);
        remaining_ = order_.size();
    }

    std::size_t size() const { return remaining_; }

    // The pending halfedge created first, or nullptr when none is left.
    Halfedge* first() {
        while (first_ < order_.size() && taken_[first_]) ++first_;
        return first_ < order_.size() ? order_[first_] : nullptr;
    }

    // Removes h; false if it was not pending.
    bool take(const Halfedge* h) {
        auto found = position_.find(h);
        if (found == position_.end() || taken_[found->second]) return false;
        taken_[found->second] = true;
        --remaining_;
        return true;
    }

private:
    std::vector<Halfedge*> order_;
    std::unordered_map<const Halfedge*, std::size_t> position_;
    std::vector<bool> taken_;
    std::size_t first_ = 0;
    std::size_t remaining_ = 0;
};

}  // namespace

BoundaryLoop::BoundaryLoop(Mesh* mesh, Halfedge* start, std::size_t maxSteps) : mesh(mesh), start(start) {
    Halfedge* h = start;
    for (std::size_t step = 0; step < maxSteps; ++step) {
        h = Mesh::nextBoundaryHalfedge(h);
        if (twin(h) != nullptr) return;
        halfedges.push_back(h);
        const Halfedge* g = h->edge->halfedges[0];
        length = length + (source(g)->point - target(g)->point).norm();
        if (h == start) {
            closed = true;
            return;
        }
    }
}

BoundaryLoops::BoundaryLoops(Mesh* mesh) : mesh(mesh) {
    PendingHalfedges pending(*mesh);
    while (Halfedge* s = pending.first()) {
        auto loop = std::make_unique<BoundaryLoop>(mesh, s, pending.size());
        // A walk is deterministic, so the first halfedge it reaches twice, or
        // reaches after an earlier loop took it, is one where two chains
        // merge: its source is the vertex to blame.
        for (const Halfedge* h : loop->halfedges) {
            if (!pending.take(h)) {
                brokenAt = source(h);
                break;
            }
        }
        if (brokenAt == nullptr && !loop->closed) {
            brokenAt = target(loop->halfedges.empty() ? s : loop->halfedges.back());
        }
        if (brokenAt != nullptr) break;
        loops.push_back(std::move(loop));
    }
    sortByLength();
}

void BoundaryLoops::sortByLength() {
    const std::size_t n = loops.size();
    if (n == 0) return;
    for (std::size_t pass = 0; pass < n; ++pass) {
        bool swapped = false;
        for (std::size_t j = 0; j + 1 < n; ++j) {
            if (loops[j]->length < loops[j + 1]->length) {
                std::swap(loops[j], loops[j + 1]);
                swapped = true;
            }
        }
        if (!swapped) return;
    }
}

}  // namespace diskmap

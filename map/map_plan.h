// Every choice of a map, its names, and the rules of their combinations:
// the one place where a caller's words become the road's enums, and where
// the road learns which factorisation a plan needs.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "param/direct/blas_threads.h"
#include "param/direct/direct_solver.h"

namespace diskmap {

// The edge weights of the Laplace system. cotan: the cotangent weights of
// diskmap's map; meanValue: Floater's mean-value weights
// (param/mean_value_weights.h), whose A is not symmetric; uniform: Tutte's
// barycentric map (param/uniform_weights.h).
enum class MapWeights { cotan, meanValue, uniform };

// The border the longest boundary loop is placed on. circle:
// HarmonicParameterizer::placeBoundary; square: placeSquareBoundary; free:
// where the conformal map whose border keeps its lengths puts it, or on a
// mesh with other loops a least-squares conformal map (param/free_border.h),
// which takes no weights and solves the other loops too, scaled into the
// unit square.
enum class MapBoundary { circle, square, free };

// The vertices of the boundary loops other than the longest. pin: they keep
// their uv, (0, 0) unless set, as diskmap does, and the map folds over them;
// free: solved for like interior vertices (param/free_holes.h).
enum class MapHoles { pin, free };

// The connected parts of the mesh. longest: the map of the part of the
// longest boundary loop, every other part held at (0, 0) with a warning, as
// diskmap does; each: every part mapped on its own disk, as the plan says,
// and the disks laid side by side in the unit square, each scaled by the
// square root of its area in 3D (map/part_layout.h).
enum class MapParts { longest, each };

// How the system is solved. cholesky: one direct factorisation for u and v
// (sparse LU for mean-value weights); cg: diskmap's conjugate gradient;
// amg: hypre's BoomerAMG-preconditioned conjugate gradient
// (param/direct/multigrid_solver.h), for symmetric weights on a fixed
// border, whose map agrees with the Cholesky map to about 1e-11 rather than
// to the bit; automatic: cholesky, or amg by the system's size (see
// MapPlan::factorisationFor).
enum class MapSolver { cholesky, cg, amg, automatic };

// A combination of choices the road cannot honour, in the order plan checks
// them.
enum class PlanConflict {
    none,
    freeHolesNeedCholesky,     // holes free with the conjugate gradient
    cgNeedsTheCircle,          // the conjugate gradient on the square
    cgNeedsCotanWeights,       // the conjugate gradient with other weights
    freeHolesNeedDiskmapsMap,  // holes free with other weights or the square
    freeBorderTakesNoWeights,  // the free border with weights other than cotan
    amgNeedsSymmetricWeights,  // the multigrid solver with mean-value weights
    amgNeedsAFixedBorder,      // the multigrid solver on the free border
    negativeThreads,
    givenUvNeedCholesky,      // given uv with the conjugate gradient
    givenUvReplaceTheBorder,  // given uv with the square or free holes
};

// Whose words a conflict is told in: the command line's options
// ("--solver cg") or the library's fields (solver "cg").
enum class OptionWords { commandLine, library };

// A vertex of the mesh, by its id, and the uv it is fixed at.
struct GivenUv {
    int id;
    double u;
    double v;
};

// See MapPlan::choleskyOrdering.
constexpr std::size_t kNestedDissectionFromUnknowns = 7'000'000;
// See MapPlan::factorisationFor.
constexpr std::size_t kMultigridFromUnknowns = 2'500'000;

struct MapPlan {
    MapWeights weights = MapWeights::cotan;
    MapBoundary boundary = MapBoundary::circle;
    MapHoles holes = MapHoles::pin;
    MapParts parts = MapParts::longest;
    MapSolver solver = MapSolver::automatic;
    CholeskyOrdering ordering = CholeskyOrdering::automatic;
    // After a failed Cholesky factorisation of diskmap's map with pinned
    // holes, solve by the conjugate gradient instead (see fallsBack).
    bool fallback = true;
    // Threads of the factorisation when the BLAS is OpenBLAS; 0: the
    // processors other work leaves idle as it starts (see setBlasThreads).
    int threads = kDefaultBlasThreads;
    // Threads of the conjugate gradient, whose map is the same whatever the
    // count; 0: the processors other work leaves idle, at most four (see
    // solveHarmonicByConjugateGradient).
    int solveThreads = 0;
    // When not empty: the vertices (by id) whose uv is given, in place of
    // the border; every other vertex is solved for, a boundary vertex with
    // its whole fan (a natural boundary), as the library's callers fix
    // vertices of their own. The map then is not diskmap's.
    std::vector<GivenUv> given;

    // What diskmap -harmonic_map runs: cotan weights on the circle, pinned
    // holes, the conjugate gradient.
    static MapPlan harmonicMap();

    // The first rule the plan breaks, or none.
    PlanConflict conflict() const;
    // The factorisation the plan solves by; nothing for the conjugate
    // gradient. automatic is cholesky's (multigrid's stored part too).
    std::optional<Factorisation> factorisation() const;
    // The factorisation of a system of unknowns rows, for a plan that has
    // one: factorisation(), except that automatic is multigrid from
    // kMultigridFromUnknowns rows on when it would be Cholesky and the
    // border is fixed, where the multigrid solver is faster on every family
    // of generated disks measured (in order, shuffled, irregular; whole
    // runs of map on one thread) and its memory stays below the
    // factorisation's.
    Factorisation factorisationFor(std::size_t unknowns) const;
    // The ordering of the Cholesky factorisation of a system of unknowns
    // rows: the plan's, except that automatic is nested dissection from
    // kNestedDissectionFromUnknowns rows on, where AMD's factorisation,
    // whose work grows faster than nested dissection's, costs more than
    // nested dissection's slower analysis (measured on the generated disks
    // with OpenBLAS on one thread); below, automatic is left to the solver
    // (AMD on OpenBLAS, METIS on another BLAS).
    CholeskyOrdering choleskyOrdering(std::size_t unknowns) const;
    // Cotan weights on the circle, no given uv: diskmap's own map, whatever
    // the solver.
    bool isDiskmapsMap() const;
    // A failed factorisation is followed by the conjugate gradient: the
    // fallback asked for, on diskmap's map with pinned holes by Cholesky (or
    // by the multigrid solver, which a failed Cholesky factorisation then
    // follows).
    bool fallsBack() const;
};

// The conflict's message, one line without end of line, in the words asked for.
std::string conflictMessage(PlanConflict conflict, const MapPlan& plan, OptionWords words);

// The names of the choices, as the command line, the library's callers, the
// Python package and the batch spell them: weights "cotan", "mean-value",
// "uniform"; boundary "circle", "square", "free"; holes "pin", "free"; parts
// "longest", "each"; solver
// "cholesky", "cg", "amg" (and "cholmod", an older name of cholesky, read only);
// ordering "auto", "amd", "metis", "nested-dissection".
template <class Choice>
struct NamedChoice {
    Choice choice;
    std::string_view name;
};
std::span<const NamedChoice<MapWeights>> namedChoices(MapWeights);
std::span<const NamedChoice<MapBoundary>> namedChoices(MapBoundary);
std::span<const NamedChoice<MapHoles>> namedChoices(MapHoles);
std::span<const NamedChoice<MapParts>> namedChoices(MapParts);
std::span<const NamedChoice<MapSolver>> namedChoices(MapSolver);
std::span<const NamedChoice<CholeskyOrdering>> namedChoices(CholeskyOrdering);

// The name of a choice (the first of its names).
template <class Choice>
std::string nameOf(Choice choice) {
    for (const NamedChoice<Choice>& named : namedChoices(Choice{}))
        if (named.choice == choice) return std::string(named.name);
    return {};
}

// The choice of a name, or nothing for any other text.
template <class Choice>
std::optional<Choice> choiceNamed(std::string_view name) {
    for (const NamedChoice<Choice>& named : namedChoices(Choice{}))
        if (named.name == name) return named.choice;
    return std::nullopt;
}

// Every name of the kind of choice, in the order above.
template <class Choice>
std::vector<std::string> choiceNames() {
    std::vector<std::string> names;
    for (const NamedChoice<Choice>& named : namedChoices(Choice{})) names.emplace_back(named.name);
    return names;
}

}  // namespace diskmap

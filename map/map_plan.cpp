/*
 * Holds the rules of a map plan: the words for its options, the combinations that cannot be
 * solved, and the choice of solver and ordering by problem size. The methods that choose do not
 * call conflict themselves, so their answers are meant for a plan on which it returned none.
 * conflictMessage then puts a conflict into words, using the plan's own values.
 */
#include "map/map_plan.h"

#include <array>

namespace diskmap {
namespace {

constexpr std::array<NamedChoice<MapWeights>, 3> kWeights{
    {{MapWeights::cotan, "cotan"}, {MapWeights::meanValue, "mean-value"}, {MapWeights::uniform, "uniform"}}};
constexpr std::array<NamedChoice<MapBoundary>, 3> kBoundaries{
    {{MapBoundary::circle, "circle"}, {MapBoundary::square, "square"}, {MapBoundary::free, "free"}}};
constexpr std::array<NamedChoice<MapHoles>, 2> kHoles{{{MapHoles::pin, "pin"}, {MapHoles::free, "free"}}};
constexpr std::array<NamedChoice<MapParts>, 2> kParts{
    {{MapParts::longest, "longest"}, {MapParts::each, "each"}}};
// Five words for four solvers: cholmod is a second word for cholesky, and the plan does not keep
// which of the two was given.
constexpr std::array<NamedChoice<MapSolver>, 5> kSolvers{{{MapSolver::automatic, "auto"},
                                                          {MapSolver::cholesky, "cholesky"},
                                                          {MapSolver::cg, "cg"},
                                                          {MapSolver::amg, "amg"},
                                                          {MapSolver::cholesky, "cholmod"}}};
constexpr std::array<NamedChoice<CholeskyOrdering>, 4> kOrderings{
    {{CholeskyOrdering::automatic, "auto"},
     {CholeskyOrdering::amd, "amd"},
     {CholeskyOrdering::metis, "metis"},
     {CholeskyOrdering::nestedDissection, "nested-dissection"}}};

}  // namespace

// The argument's value is not read; its type alone selects the table, so generic code can pass any
// value of the enum. The spans view constants of static lifetime and stay valid for the whole run.
std::span<const NamedChoice<MapWeights>> namedChoices(MapWeights) { return kWeights; }
std::span<const NamedChoice<MapBoundary>> namedChoices(MapBoundary) { return kBoundaries; }
std::span<const NamedChoice<MapHoles>> namedChoices(MapHoles) { return kHoles; }
std::span<const NamedChoice<MapParts>> namedChoices(MapParts) { return kParts; }
std::span<const NamedChoice<MapSolver>> namedChoices(MapSolver) { return kSolvers; }
std::span<const NamedChoice<CholeskyOrdering>> namedChoices(CholeskyOrdering) { return kOrderings; }

// Only the solver is set; the other fields keep the defaults of MapPlan.
MapPlan MapPlan::harmonicMap() {
    MapPlan plan;
    plan.solver = MapSolver::cg;
    return plan;
}

// Neither the solver nor the holes rule is looked at, so callers that depend on them test them
// separately, as conflict and fallsBack do.
bool MapPlan::isDiskmapsMap() const {
    return weights == MapWeights::cotan && boundary == MapBoundary::circle && given.empty();
}

// The first rule that matches wins, so the order decides which message is shown. Given uv with cg
// and a square boundary report givenUvNeedCholesky; once the solver is changed, the same plan
// reports givenUvReplaceTheBorder.
PlanConflict MapPlan::conflict() const {
    if (!given.empty() && solver == MapSolver::cg) return PlanConflict::givenUvNeedCholesky;
    if (!given.empty() && (boundary != MapBoundary::circle || holes == MapHoles::free))
        return PlanConflict::givenUvReplaceTheBorder;
    if (holes == MapHoles::free && solver == MapSolver::cg) return PlanConflict::freeHolesNeedCholesky;
    if (solver == MapSolver::cg && boundary != MapBoundary::circle) return PlanConflict::cgNeedsTheCircle;
    if (solver == MapSolver::cg && weights != MapWeights::cotan) return PlanConflict::cgNeedsCotanWeights;
    // Given uv with free holes were caught above, so only the weights or the boundary can fail
    // here, and these are the two options the message says to leave out.
    if (holes == MapHoles::free && !isDiskmapsMap()) return PlanConflict::freeHolesNeedDiskmapsMap;
    if (boundary == MapBoundary::free && weights != MapWeights::cotan)
        return PlanConflict::freeBorderTakesNoWeights;
    // Uniform weights pass with amg; of the three choices only mean-value is turned down.
    if (solver == MapSolver::amg && weights == MapWeights::meanValue)
        return PlanConflict::amgNeedsSymmetricWeights;
    if (solver == MapSolver::amg && boundary == MapBoundary::free) return PlanConflict::amgNeedsAFixedBorder;
    // Zero is allowed and stands for the idle processors.
    if (threads < 0) return PlanConflict::negativeThreads;
    return PlanConflict::none;
}

// Empty for cg, which solves without a factorisation. The automatic and cholesky solvers share the
// last line, so either one gets lu with mean-value weights.
std::optional<Factorisation> MapPlan::factorisation() const {
    if (solver == MapSolver::cg) return std::nullopt;
    if (solver == MapSolver::amg) return Factorisation::multigrid;
    // Mean-value weights do not make A symmetric.
    return weights == MapWeights::meanValue ? Factorisation::lu : Factorisation::cholesky;
}

// Only the automatic solver moves to multigrid by size; an explicit cholesky stays at any number
// of unknowns. The conditions mirror the amg rules in conflict: lu, chosen for mean-value weights,
// and the free boundary are both kept away from multigrid. A cg plan, which has no factorisation
// of its own, gets cholesky here.
Factorisation MapPlan::factorisationFor(std::size_t unknowns) const {
    const Factorisation planned = factorisation().value_or(Factorisation::cholesky);
    if (solver == MapSolver::automatic && planned == Factorisation::cholesky &&
        boundary != MapBoundary::free && unknowns >= kMultigridFromUnknowns)
        return Factorisation::multigrid;
    return planned;
}

// An explicit ordering is kept at any size. Below the threshold automatic is returned as it is, so
// the caller must still accept that value.
CholeskyOrdering MapPlan::choleskyOrdering(std::size_t unknowns) const {
    if (ordering == CholeskyOrdering::automatic && unknowns >= kNestedDissectionFromUnknowns)
        return CholeskyOrdering::nestedDissection;
    return ordering;
}

// Asking for the fallback is not enough: it applies only to cotan weights on the circle with
// pinned holes and no given uv, and not when cg is already the solver.
bool MapPlan::fallsBack() const {
    return fallback && solver != MapSolver::cg && isDiskmapsMap() && holes == MapHoles::pin;
}

// Expects the plan that produced the conflict, since the option values and the thread count in the
// text are read from it. With another plan the message could name a value that is not at fault.
std::string conflictMessage(PlanConflict conflict, const MapPlan& plan, OptionWords words) {
    const bool cli = words == OptionWords::commandLine;
    // An option and its value in the words asked for: --solver cg, or solver "cg".
    const auto option = [cli](const char* name, const std::string& value) {
        return cli ? "--" + std::string(name) + " " + value : std::string(name) + " \"" + value + "\"";
    };
    switch (conflict) {
        case PlanConflict::none:
            return {};
        case PlanConflict::freeHolesNeedCholesky:
            if (cli) return "free needs " + option("solver", "cholesky");
            return option("holes", "free") +
                   " is solved by the sparse Cholesky factorisation only; leave out " +
                   option("solver", "cg") + " or use " + option("holes", "pin");
        case PlanConflict::cgNeedsTheCircle:
            return option("solver", "cg") + " maps onto the circle only; leave it out for " +
                   option("boundary", nameOf(plan.boundary));
        case PlanConflict::cgNeedsCotanWeights:
            return option("solver", "cg") + " maps with cotan weights only; leave it out for " +
                   option("weights", nameOf(plan.weights));
        case PlanConflict::freeHolesNeedDiskmapsMap:
            return option("holes", "free") + " maps with cotan weights onto the circle only; leave out " +
                   (cli ? "--weights and --boundary" : "weights and boundary");
        case PlanConflict::freeBorderTakesNoWeights:
            return option("boundary", "free") +
                   " minimises the conformal energy and takes no weights; leave out " +
                   option("weights", nameOf(plan.weights));
        case PlanConflict::givenUvNeedCholesky:
            return "given uv are solved by a factorisation only; leave out " + option("solver", "cg");
        case PlanConflict::givenUvReplaceTheBorder:
            return "given uv replace the border and the holes' rule; leave out " +
                   (cli ? std::string("--boundary and --holes") : std::string("boundary and holes"));
        case PlanConflict::amgNeedsSymmetricWeights:
            return option("solver", "amg") + " needs symmetric weights; leave it out for " +
                   option("weights", nameOf(plan.weights));
        case PlanConflict::amgNeedsAFixedBorder:
            return option("solver", "amg") + " maps onto a fixed border only; leave it out for " +
                   option("boundary", "free");
        case PlanConflict::negativeThreads:
            // The choice between the two literals is a plain pointer, so the text after it has to
            // be a std::string for + to join them.
            return (cli ? "--threads" : "threads") +
                   std::string(" must be 0 (the idle processors) or a positive number, not ") +
                   std::to_string(plan.threads);
    }
    // Reached only by a value outside the cases above. Having no default label lets the compiler
    // warn when a new conflict is added without a message.
    return {};
}

}  // namespace diskmap

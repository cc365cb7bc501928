// The plan: the rules of its combinations, in both words, which
// factorisation it needs and when it falls back; the names of its choices.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "map/map_plan.h"

namespace diskmap {
namespace {

// Each case changes a default plan and states three results: the conflict found, and its message
// as the command line and as the library words it. A plan without a conflict has an empty message
// in both.
TEST(MapPlan, CombinationRulesInTheCommandLinesAndTheLibrarysWords) {
    const struct {
        const char* name;
        // A function instead of a list of fields, so that a case can set a few choices or, as the
        // second one does, replace the whole plan.
        std::function<void(MapPlan&)> choose;
        PlanConflict conflict;
        const char* commandLine;
        const char* library;
    } cases[] = {
        {"defaults", [](MapPlan&) {}, PlanConflict::none, "", ""},
        {"diskmap's", [](MapPlan& p) { p = MapPlan::harmonicMap(); }, PlanConflict::none, "", ""},
        {"every weight and border by factorisation",
         [](MapPlan& p) {
             // Neither choice is a conflict by itself or with the other as long as the solver is
             // left at its default; the cases below show mean-value weights refused with cg and
             // with amg.
             p.weights = MapWeights::meanValue;
             p.boundary = MapBoundary::square;
         },
         PlanConflict::none, "", ""},
        {"free holes by cg",
         [](MapPlan& p) {
             // This plan breaks three rules at once: free holes with cg, cg off the circle, and
             // free holes off the circle. The expected conflict pins the one on free holes with cg
             // as the first to be checked.
             p.holes = MapHoles::free;
             p.solver = MapSolver::cg;
             p.boundary = MapBoundary::square;  // the first rule broken is told
         },
         PlanConflict::freeHolesNeedCholesky, "free needs --solver cholesky",
         "holes \"free\" is solved by the sparse Cholesky factorisation only; leave out solver \"cg\" or use "
         "holes \"pin\""},
        {"cg on the square",
         [](MapPlan& p) {
             // Uniform weights break the cg rule on weights as well, so the case also pins that
             // the border is checked before the weights.
             p.solver = MapSolver::cg;
             p.boundary = MapBoundary::square;
             p.weights = MapWeights::uniform;
         },
         PlanConflict::cgNeedsTheCircle,
         "--solver cg maps onto the circle only; leave it out for --boundary square",
         "solver \"cg\" maps onto the circle only; leave it out for boundary \"square\""},
        {"cg with mean-value weights",
         [](MapPlan& p) {
             // The border stays at its default here, so the rule on the circle is met and the one
             // on weights is reached.
             p.solver = MapSolver::cg;
             p.weights = MapWeights::meanValue;
         },
         PlanConflict::cgNeedsCotanWeights,
         "--solver cg maps with cotan weights only; leave it out for --weights mean-value",
         "solver \"cg\" maps with cotan weights only; leave it out for weights \"mean-value\""},
        {"free holes on the square",
         [](MapPlan& p) {
             // With the solver left alone the rule on free holes and cg does not apply, and the
             // square border is what breaks the plan.
             p.holes = MapHoles::free;
             p.boundary = MapBoundary::square;
         },
         PlanConflict::freeHolesNeedDiskmapsMap,
         "--holes free maps with cotan weights onto the circle only; leave out --weights and --boundary",
         "holes \"free\" maps with cotan weights onto the circle only; leave out weights and boundary"},
        {"the free border with uniform weights",
         [](MapPlan& p) {
             // The message quotes the weights that were chosen, so a plan with other weights would
             // be told its own name in place of uniform.
             p.boundary = MapBoundary::free;
             p.weights = MapWeights::uniform;
         },
         PlanConflict::freeBorderTakesNoWeights,
         "--boundary free minimises the conformal energy and takes no weights; leave out --weights uniform",
         "boundary \"free\" minimises the conformal energy and takes no weights; leave out weights "
         "\"uniform\""},
        {"the free border by cg",
         [](MapPlan& p) {
             // The same conflict as cg on the square, with the name of this border put into the
             // message.
             p.boundary = MapBoundary::free;
             p.solver = MapSolver::cg;
         },
         PlanConflict::cgNeedsTheCircle,
         "--solver cg maps onto the circle only; leave it out for --boundary free",
         "solver \"cg\" maps onto the circle only; leave it out for boundary \"free\""},
        {"amg with mean-value weights",
         [](MapPlan& p) {
             // Mean-value weights give an edge different values from its two ends in general, so
             // the matrix is not symmetric. Uniform weights do not meet this rule: the next test
             // pairs them with amg and expects multigrid.
             p.solver = MapSolver::amg;
             p.weights = MapWeights::meanValue;
         },
         PlanConflict::amgNeedsSymmetricWeights,
         "--solver amg needs symmetric weights; leave it out for --weights mean-value",
         "solver \"amg\" needs symmetric weights; leave it out for weights \"mean-value\""},
        {"amg with free holes on the circle",
         [](MapPlan& p) {
             // The rule that turns cg away from free holes lets amg pass, provided the border is
             // the circle.
             p.solver = MapSolver::amg;
             p.holes = MapHoles::free;
         },
         PlanConflict::none, "", ""},
        {"amg on the free border",
         [](MapPlan& p) {
             // Unlike cg, which is tied to the circle, amg is refused here for the free border
             // alone; the next test has it solve on the square.
             p.solver = MapSolver::amg;
             p.boundary = MapBoundary::free;
         },
         PlanConflict::amgNeedsAFixedBorder,
         "--solver amg maps onto a fixed border only; leave it out for --boundary free",
         "solver \"amg\" maps onto a fixed border only; leave it out for boundary \"free\""},
        {"negative threads", [](MapPlan& p) { p.threads = -2; }, PlanConflict::negativeThreads,
         "--threads must be 0 (the idle processors) or a positive number, not -2",
         "threads must be 0 (the idle processors) or a positive number, not -2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new plan for every case, so the choices of one case cannot leak into the next.
        MapPlan plan;
        c.choose(plan);
        EXPECT_EQ(plan.conflict(), c.conflict);
        // The plan is passed along with the conflict because the messages quote its values, such
        // as the border's name or the -2 of the last case.
        EXPECT_EQ(conflictMessage(plan.conflict(), plan, OptionWords::commandLine), c.commandLine);
        EXPECT_EQ(conflictMessage(plan.conflict(), plan, OptionWords::library), c.library);
    }
}

// Checks the two answers a plan gives without knowing the size of the system. Mean-value weights
// lead to LU, amg to multigrid and cg to no factorisation at all; the other rows, automatic among
// them, expect Cholesky.
TEST(MapPlan, TheFactorisationAndTheFallbackAreDecidedByThePlan) {
    const struct {
        MapWeights weights;
        MapBoundary boundary;
        MapHoles holes;
        MapSolver solver;
        // This is only the permission to fall back. Whether the plan does so is fallsBack below:
        // the third row grants it and still expects false, because its holes are free.
        bool fallback;
        // Empty for cg, which iterates and factorises nothing.
        std::optional<Factorisation> factorisation;
        // True just in the rows that combine the permission, cotan weights, the circle, pinned
        // holes and a solver other than cg. Changing any one of these, as the other rows do, turns
        // it off.
        bool fallsBack;
    } cases[] = {
        {MapWeights::cotan, MapBoundary::circle, MapHoles::pin, MapSolver::cholesky, true,
         Factorisation::cholesky, true},
        {MapWeights::cotan, MapBoundary::circle, MapHoles::pin, MapSolver::cholesky, false,
         Factorisation::cholesky, false},
        {MapWeights::cotan, MapBoundary::circle, MapHoles::free, MapSolver::cholesky, true,
         Factorisation::cholesky, false},
        {MapWeights::cotan, MapBoundary::circle, MapHoles::pin, MapSolver::cg, true, std::nullopt, false},
        {MapWeights::uniform, MapBoundary::circle, MapHoles::pin, MapSolver::cholesky, true,
         Factorisation::cholesky, false},
        {MapWeights::cotan, MapBoundary::square, MapHoles::pin, MapSolver::cholesky, true,
         Factorisation::cholesky, false},
        {MapWeights::meanValue, MapBoundary::circle, MapHoles::pin, MapSolver::cholesky, true,
         Factorisation::lu, false},
        {MapWeights::meanValue, MapBoundary::square, MapHoles::pin, MapSolver::cholesky, false,
         Factorisation::lu, false},
        {MapWeights::cotan, MapBoundary::circle, MapHoles::pin, MapSolver::amg, true,
         Factorisation::multigrid, true},
        {MapWeights::cotan, MapBoundary::circle, MapHoles::free, MapSolver::amg, true,
         Factorisation::multigrid, false},
        {MapWeights::cotan, MapBoundary::circle, MapHoles::pin, MapSolver::automatic, true,
         Factorisation::cholesky, true},
        {MapWeights::uniform, MapBoundary::square, MapHoles::pin, MapSolver::amg, true,
         Factorisation::multigrid, false},
    };
    for (const auto& c : cases) {
        MapPlan plan;
        plan.weights = c.weights;
        plan.boundary = c.boundary;
        plan.holes = c.holes;
        plan.solver = c.solver;
        plan.fallback = c.fallback;
        SCOPED_TRACE(nameOf(c.weights) + ", " + nameOf(c.boundary) + ", " + nameOf(c.holes) + ", " +
                     nameOf(c.solver) + (c.fallback ? ", fallback" : ""));
        EXPECT_EQ(plan.factorisation(), c.factorisation);
        EXPECT_EQ(plan.fallsBack(), c.fallsBack);
    }
    // The preset names cg outright, so its solver does not depend on the size of the system, while
    // a default plan leaves that choice open.
    EXPECT_EQ(MapPlan::harmonicMap().solver, MapSolver::cg);
    EXPECT_EQ(MapPlan{}.threads, kDefaultBlasThreads);
}

// auto turns to nested dissection from the threshold on, and is left to the
// solver below it; an ordering asked for is kept at every size.
TEST(MapPlan, OrderingOfTheFactorisationBySizeOfTheSystem) {
    // The rows are built from the constant, so they follow it when it is tuned. Only the row with
    // 1'000'000 unknowns is fixed: it expects automatic, so the threshold has to stay above that
    // number.
    const std::size_t from = kNestedDissectionFromUnknowns;
    const struct {
        CholeskyOrdering asked;
        std::size_t unknowns;
        CholeskyOrdering used;
    } cases[] = {
        {CholeskyOrdering::automatic, 0, CholeskyOrdering::automatic},
        {CholeskyOrdering::automatic, 1'000'000, CholeskyOrdering::automatic},
        {CholeskyOrdering::automatic, from - 1, CholeskyOrdering::automatic},
        {CholeskyOrdering::automatic, from, CholeskyOrdering::nestedDissection},
        {CholeskyOrdering::automatic, 10 * from, CholeskyOrdering::nestedDissection},
        {CholeskyOrdering::amd, 10 * from, CholeskyOrdering::amd},
        {CholeskyOrdering::metis, from, CholeskyOrdering::metis},
        {CholeskyOrdering::nestedDissection, 3, CholeskyOrdering::nestedDissection},
    };
    for (const auto& c : cases) {
        MapPlan plan;
        plan.ordering = c.asked;
        // With automatic asked for, from - 1 unknowns still give automatic and from gives nested
        // dissection, so the threshold itself belongs to the larger side. Nested dissection asked
        // for at 3 unknowns is kept.
        EXPECT_EQ(plan.choleskyOrdering(c.unknowns), c.used) << nameOf(c.asked) << ", " << c.unknowns;
    }
}

// auto turns to the multigrid solver from the threshold on where the plan
// would factorise by Cholesky on a fixed border; a solver asked for is kept
// at every size.
TEST(MapPlan, SolverOfTheSystemBySize) {
    // The rows at from - 1 and from pin the switch to the exact unknown; those at 10 * from show
    // which plans never switch, however far past the threshold they are.
    const std::size_t from = kMultigridFromUnknowns;
    // Sets all four choices that the solver's selection is tested against, so a row does not lean
    // on the defaults. The first three rows use a bare MapPlan to cover those.
    const auto with = [](MapSolver solver, MapWeights weights, MapBoundary boundary, MapHoles holes) {
        MapPlan plan;
        plan.solver = solver;
        plan.weights = weights;
        plan.boundary = boundary;
        plan.holes = holes;
        return plan;
    };
    const MapSolver automatic = MapSolver::automatic;
    const MapWeights cotan = MapWeights::cotan;
    const MapBoundary circle = MapBoundary::circle;
    const MapHoles pin = MapHoles::pin;
    const struct {
        // Mean-value weights keep LU and the free border keeps Cholesky at ten times the
        // threshold, the same limits that make amg a conflict when it is asked for. The row with
        // free holes on the square shows that the choice by size looks at neither the holes nor
        // the square.
        MapPlan plan;
        std::size_t unknowns;
        Factorisation used;
    } cases[] = {
        {MapPlan{}, 0, Factorisation::cholesky},
        {MapPlan{}, from - 1, Factorisation::cholesky},
        {MapPlan{}, from, Factorisation::multigrid},
        {with(automatic, MapWeights::uniform, MapBoundary::square, MapHoles::free), from,
         Factorisation::multigrid},
        {with(automatic, MapWeights::meanValue, circle, pin), 10 * from, Factorisation::lu},
        {with(automatic, cotan, MapBoundary::free, pin), 10 * from, Factorisation::cholesky},
        {with(MapSolver::cholesky, cotan, circle, pin), 10 * from, Factorisation::cholesky},
        {with(MapSolver::amg, cotan, circle, pin), 3, Factorisation::multigrid},
    };
    for (const auto& c : cases) {
        // The size goes to factorisationFor; factorisation, tested above, takes none and answers
        // Cholesky for an automatic solver.
        EXPECT_EQ(c.plan.factorisationFor(c.unknowns), c.used)
            << nameOf(c.plan.solver) << ", " << nameOf(c.plan.weights) << ", " << nameOf(c.plan.boundary)
            << ", " << c.unknowns;
    }
}

// Every name reads back to its choice; the older name of cholesky is read,
// never written; other texts are no choice.
TEST(MapPlan, NamesReadBackToTheirChoices) {
    // Vectors compare entry by entry, so the order of the names is fixed along with their
    // spelling, and a new choice has to be added here in its place.
    EXPECT_EQ(choiceNames<MapWeights>(), (std::vector<std::string>{"cotan", "mean-value", "uniform"}));
    EXPECT_EQ(choiceNames<MapBoundary>(), (std::vector<std::string>{"circle", "square", "free"}));
    EXPECT_EQ(choiceNames<MapHoles>(), (std::vector<std::string>{"pin", "free"}));
    EXPECT_EQ(choiceNames<MapParts>(), (std::vector<std::string>{"longest", "each"}));
    // Five names for four solvers: cholmod is a second name for cholesky and stands last.
    EXPECT_EQ(choiceNames<MapSolver>(),
              (std::vector<std::string>{"auto", "cholesky", "cg", "amg", "cholmod"}));
    EXPECT_EQ(choiceNames<CholeskyOrdering>(),
              (std::vector<std::string>{"auto", "amd", "metis", "nested-dissection"}));
    // This round trip holds for the weights because each has a single name. Run over the solvers
    // it would fail at cholmod, which reads as cholesky and is written so.
    for (const std::string& name : choiceNames<MapWeights>())
        EXPECT_EQ(nameOf(*choiceNamed<MapWeights>(name)), name);
    EXPECT_EQ(choiceNamed<MapSolver>("cholmod"), MapSolver::cholesky);
    EXPECT_EQ(nameOf(MapSolver::cholesky), "cholesky");
    EXPECT_EQ(nameOf(CholeskyOrdering::automatic), "auto");
    EXPECT_EQ(nameOf(MapPlan().parts), "longest");
    EXPECT_EQ(MapPlan::harmonicMap().parts, MapParts::longest);
    // Near misses show that names are matched exactly: an empty text, a capital letter, an
    // underscore for the hyphen and a trailing space all give no choice.
    for (const char* other : {"", "Cotan", "mean_value", "cholesky "}) {
        EXPECT_FALSE(choiceNamed<MapWeights>(other).has_value()) << other;
        EXPECT_FALSE(choiceNamed<MapSolver>(other).has_value()) << other;
    }
}

}  // namespace
}  // namespace diskmap

// diskmap-tools: common mesh formats in and out, the harmonic map by a
// direct solve, a quality report and pictures of a uv map. Exit status 0 on success, 1 for a failed run, 2
// for a wrong command line.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "companion/cli/commands.h"
#include "companion/support/tool_error.h"
#include "map/map_plan.h"
#include "meshio/output_file.h"
#include "meshio/path_names.h"
#include "meshio/text.h"
#include "param/direct/blas_threads.h"

// Before any shared library initialises, so that OpenBLAS starts no thread
// when it is loaded (see blas_threads.h): only map's factorisation starts them.
[[gnu::section(".preinit_array"),
  gnu::used]] static void (*const kHoldBlasThreads)(int, char**, char**) = diskmap::holdBlasThreadsAtLoad;

using namespace diskmap::companion;

namespace {

// Why the direction named (view, up) cannot be drawn by, or an empty string:
// drawing divides it by its length, which must be a finite number other
// than zero.
std::string directionRefusal(const std::string& name, const diskmap::Vector3& d) {
    // The tests go from the most specific reason to the least: a zero vector and a non-finite
    // component would fail the length test too, but get a message of their own here first.
    const std::string what = "the " + name + " direction ";
    if (d.x == 0 && d.y == 0 && d.z == 0) return what + "must not be zero";
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z))
        return what + "must be three finite numbers";
    // Finite components can still have no usable length. With the length taken from the squares,
    // as the message says, (1e200, 0, 0) squares to 1e400, beyond the largest double of about
    // 1.8e308, and becomes infinite, while (1e-200, 0, 0) squares to 1e-400 and becomes 0.
    // Multiplying the direction by a constant cures both.
    const double length = d.norm();
    if (!std::isfinite(length) || length == 0)
        return what + "cannot be normalised (its squared length overflows or underflows); scale it";
    // The empty string is the accepting answer; the callers in main throw for a non-empty one.
    return {};
}

// An option whose value is one of the names of a choice of the map
// (map_plan.h), turned into the choice as it is parsed; the default shown is
// the choice's name.
template <class Choice>
void addChoiceOption(CLI::App* command, const std::string& name, Choice& choice, const std::string& help) {
    // The IsMember check runs before the callback, so the value that reaches choiceNamed is one of
    // choiceNames and its result can be dereferenced. The callback keeps a reference to choice,
    // which must therefore outlive the parse. Without the option the callback does not run and
    // choice keeps its initial value, which default_str puts in the help text; that name is taken
    // now, so choice must hold its default when the option is added.
    command
        ->add_option_function<std::string>(
            name, [&choice](const std::string& value) { choice = *diskmap::choiceNamed<Choice>(value); },
            help)
        ->check(CLI::IsMember(diskmap::choiceNames<Choice>()))
        ->default_str(diskmap::nameOf(choice));
}

// The end of every --help text.
constexpr const char* kFooter =
    "A file name - stands for the standard input (IN) or output (OUT). An OUT name ending in .gz\n"
    "is written gzip-compressed; an IN file may be gzip-compressed.\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  the work failed: an input that cannot be read, a mesh that cannot be mapped, an output\n"
    "     that cannot be written; one line on standard error says why\n"
    "  2  a wrong command line: an unknown subcommand or option, a missing or wrong argument, an\n"
    "     output name of another format, the input named as OUT; nothing is written";

// The wrong command line that names no subcommand: an unknown word or option
// where the subcommand goes, or none at all, said with the subcommands that
// there are.
void reportMissingSubcommand(const CLI::App& app, int argc, char** argv, const CLI::ParseError& e) {
    // Called with an empty filter, get_subcommands lists the registered subcommands; without an
    // argument, as in main, it lists those found on the command line.
    std::string names;
    for (const CLI::App* command : app.get_subcommands({}))
        names += (names.empty() ? "" : ", ") + command->get_name();
    // The first argument is taken as the culprit, since no subcommand was recognised. One that
    // does not begin with a dash, an empty one included, counts as a mistyped subcommand. With no
    // argument there is nothing to quote, and the parser's own message is used.
    if (argc > 1 && argv[1][0] != '-')
        std::fprintf(stderr, "diskmap-tools: unknown subcommand '%s'; the subcommands are %s\n",
                     diskmap::printableName(argv[1]).c_str(), names.c_str());
    else if (argc > 1)
        std::fprintf(stderr,
                     "diskmap-tools: unknown option '%s' before the subcommand; the subcommands are %s\n",
                     diskmap::printableName(argv[1]).c_str(), names.c_str());
    else
        std::fprintf(stderr, "diskmap-tools: %s; the subcommands are %s\n", e.what(), names.c_str());
    std::fprintf(stderr, "Run with --help for more information.\n");
}

}  // namespace

// Runs in three stages: binds the options of the five subcommands to local structs, parses and
// checks the combinations that the option declarations cannot express, then runs the chosen
// subcommand. Errors of the first two stages give status 2 before a run function is called; those
// of the last are turned into one line and status 1, or 2 for a UsageError.
int main(int argc, char** argv) {
    // Counterpart of the .preinit_array entry above: the libraries loaded at program start have
    // run their initialisers by now, so the hold is no longer needed for them.
    diskmap::releaseBlasThreadsHold();
    CLI::App app{"diskmap-tools: import, export, measure and draw the uv maps of diskmap", "diskmap-tools"};
    // Exactly one subcommand: none is a parse error, and the run stage below can rely on a single
    // one of the command pointers testing true.
    app.require_subcommand(1);
    app.set_version_flag("--version", "diskmap-tools " DISKMAP_VERSION);
    // Must come before the add_subcommand calls: a subcommand copies its parent's footer when it
    // is created, so a footer set later would be missing from the --help of the subcommands.
    app.footer(kFooter);

    // The parser stores values through references into these structs, so they live in main for the
    // whole run. Those of the subcommands not chosen keep their defaults.
    ImportOptions import;
    CLI::App* importCommand = app.add_subcommand(
        "import", "Convert an OBJ, OFF, PLY (ASCII or binary) or STL file into a mesh file");
    importCommand->add_option("IN", import.input, "Input mesh (.obj, .off, .ply, .stl)")->required();
    importCommand->add_option("OUT", import.output, "Output mesh file (.m)")->required();
    importCommand->add_flag("--triangulate", import.triangulate,
                            "Cut faces of more than three corners into triangles, as map cuts them");

    ExportOptions exportOpts;
    CLI::App* exportCommand =
        app.add_subcommand("export", "Write a mapped mesh file as an OBJ with its uv as texture coordinates");
    exportCommand
        ->add_option("IN", exportOpts.input, "Mapped mesh file (.m with uv, or an OBJ as map writes it)")
        ->required();
    exportCommand->add_option("OUT", exportOpts.output, "Output OBJ file")->required();
    exportCommand->add_flag("--texture", exportOpts.texture,
                            "Also write OUT.mtl and a checkerboard OUT-checker.png beside it");
    exportCommand->add_flag("--flat", exportOpts.flat, "Write the planar mesh: positions (u, v, 0)");

    ReportOptions report;
    CLI::App* reportCommand = app.add_subcommand("report", "Measure the quality of a uv map");
    // Not marked as required, because --compare replaces it; that one of the two is given is
    // checked after the parse.
    CLI::Option* reportInput = reportCommand->add_option(
        "IN", report.input, "Mapped mesh file (.m with uv, or an OBJ as map writes it)");
    // Takes exactly two names, and giving IN as well is a parse error, so runReport gets either
    // one input or a pair.
    CLI::Option* compare =
        reportCommand->add_option("--compare", report.compare, "Two mapped mesh files A B, side by side")
            ->expected(2)
            ->excludes(reportInput);
    reportCommand->add_flag("--json", report.json,
                            "Print one JSON object instead of text (two with --compare)");

    DrawOptions draw;
    // The numbers are gathered in a vector and copied to draw.view after the parse, so that the
    // optional stays empty when --view is not given.
    std::vector<double> view;
    CLI::App* drawCommand = app.add_subcommand("draw", "Draw a uv map as a PNG, SVG or PDF picture");
    drawCommand->add_option("IN", draw.input, "Mapped mesh file (.m with uv, or an OBJ as map writes it)")
        ->required();
    drawCommand->add_option("OUT", draw.output, "Output picture: .png, .svg or .pdf")->required();
    drawCommand->add_option("--size", draw.size, "Width and height in pixels")
        ->check(CLI::Range(16, 16384))
        ->capture_default_str();
    drawCommand->add_option("--mode", draw.mode, "layout: the uv layout; checker: the textured 3D mesh")
        ->check(CLI::IsMember({"layout", "checker"}))
        ->capture_default_str();
    // The comma lets one argument such as 0,0,1 carry the three numbers. Another count fails the
    // parse, so afterwards view is either empty or safe to index up to 2. The option pointer is
    // kept for the test against --mode below.
    CLI::Option* viewOption =
        drawCommand->add_option("--view", view, "checker: view direction X,Y,Z (default: least spread axis)")
            ->delimiter(',')
            ->expected(3);
    std::vector<double> up;
    CLI::Option* upOption =
        drawCommand
            ->add_option("--up", up,
                         "checker: direction drawn upwards X,Y,Z (default: Y, or -Z seen along Y)")
            ->delimiter(',')
            ->expected(3);
    // The range starts at 1 although draw.checker starts at 0: the check applies to typed values,
    // not to the default, so 0 stays reserved for deriving the number from the face count.
    CLI::Option* checkerOption =
        drawCommand
            ->add_option("--checker", draw.checker,
                         "checker: squares across the unit square (default: from the face count)")
            ->check(CLI::Range(1, 1024));
    CLI::Option* colourOption =
        drawCommand
            ->add_option("--colour", draw.colour, "layout: colour faces by angle or area distortion, or none")
            ->check(CLI::IsMember({"angle", "area", "none"}))
            ->capture_default_str();
    CLI::Option* rangeOption =
        drawCommand
            ->add_option("--range", draw.range,
                         "layout: the values LO HI at the ends of the colour scale (default: angle from 1 "
                         "to the map's 98th percentile, area from 0.25 to 4)")
            ->expected(2);

    MapOptions map;
    // An alias into map, so the choices parsed below reach runMap without copying.
    diskmap::MapPlan& plan = map.plan;
    // The flag is the negative of the plan's field; it is turned round into plan.fallback after
    // the parse.
    bool noFallback = false;
    CLI::App* mapCommand = app.add_subcommand("map",
                                              "Map a mesh onto the disk as diskmap does, solving by sparse "
                                              "Cholesky factorisation (by multigrid on the largest meshes)");
    mapCommand
        ->add_option(
            "IN", map.input,
            "Mesh file (.m), or any file import reads; faces of more than three corners are cut into "
            "triangles for the solve and written as they were")
        ->required();
    mapCommand->add_option("OUT", map.output, "Mapped mesh file (.m), or OBJ with the map as vt (.obj)")
        ->required();
    // The threshold in the help text is built from the constant, so that the two cannot drift
    // apart; the same is done for --ordering.
    addChoiceOption(
        mapCommand, "--solver", plan.solver,
        "auto: cholesky, and amg from " + std::to_string(diskmap::kMultigridFromUnknowns) +
            " vertices off the border on (symmetric weights, a fixed border), where it is "
            "faster; cholesky: factorise once (cholmod: the same); cg: "
            "diskmap's conjugate gradient; amg: hypre's multigrid-preconditioned conjugate gradient, "
            "within about 1e-11 of cholesky, followed by cholesky if it does not converge");
    addChoiceOption(mapCommand, "--ordering", plan.ordering,
                    "Fill-reducing ordering; auto: AMD on OpenBLAS, METIS on another BLAS, and "
                    "nested-dissection from " +
                        std::to_string(diskmap::kNestedDissectionFromUnknowns) +
                        " vertices off the border on, where it is faster");
    // Here 0 is a value the user may type, with a meaning of its own, so the range includes it.
    mapCommand
        ->add_option("--threads", plan.threads,
                     "Threads of the factorisation (OpenBLAS only; at most the processors it may run on); "
                     "0: the processors other work leaves idle when it starts. The last digits of the "
                     "map depend on the count")
        ->check(CLI::Range(0, 1024))
        ->capture_default_str();
    addChoiceOption(mapCommand, "--weights", plan.weights,
                    "cotan: diskmap's map; mean-value or uniform (Tutte): no fold-overs, solved directly");
    addChoiceOption(
        mapCommand, "--boundary", plan.boundary,
        "Border of the longest loop: circle; square (the unit square, corners at quarter lengths unless an "
        "interior edge joins two vertices of one side); or free "
        "(where the conformal map whose border keeps its lengths puts it, scaled into the unit square; "
        "a mesh with holes: a least-squares conformal map; no --weights)");
    mapCommand->add_flag("--no-fallback", noFallback,
                         "Fail instead of using the conjugate gradient when the factorisation fails");
    addChoiceOption(mapCommand, "--parts", plan.parts,
                    "Parts of the mesh that no face joins; longest: the part of the longest boundary loop, "
                    "the others held at (0, 0) as diskmap does; each: every part on its own disk, the "
                    "disks side by side in the unit square, scaled by the square root of their 3D area");
    // The default is put in words instead of being captured from map.digits, since kShortestDigits
    // selects a form rather than a count. The upper limit of 17 significant digits is enough to
    // tell any two doubles apart.
    mapCommand
        ->add_option("--digits", map.digits,
                     "Significant digits of the uv written (and of coordinates read as doubles, from "
                     "OBJ, OFF, PLY or STL); default: the shortest form that reads back to the same "
                     "double; 6: the digits of diskmap's file")
        ->check(CLI::Range(1, 17));
    addChoiceOption(mapCommand, "--holes", plan.holes,
                    "Boundary loops besides the longest; pin: held at (0, 0) as diskmap does; "
                    "free: solved for (needs --solver cholesky or amg)");
    mapCommand->add_flag("--cut", map.cut,
                         "Cut every part into a disk first: closed parts opened along a cut, holes joined to "
                         "the border, edges of more than two faces and pinched vertices split; a vertex on a "
                         "cut gets one uv per side (Corner lines in a mesh file, vt per corner in an OBJ)");

    // The checks after the parse throw the same exception types as the parser, so that they share
    // its handler and end with status 2.
    try {
        app.parse(argc, argv);
        // Set before conflict() is asked, so that the plan it judges is complete.
        plan.fallback = !noFallback;
        // Neither option can be required on its own, as they exclude each other. RequiredError
        // adds "is required" to this text.
        if (*reportCommand && reportInput->count() == 0 && compare->count() == 0)
            throw CLI::RequiredError("IN (or --compare A B)");
        // Caught here so that the message names the option at fault. Other broken rules of a plan
        // come from runMap as a UsageError, which also ends with status 2.
        if (plan.conflict() == diskmap::PlanConflict::freeHolesNeedCholesky)
            throw CLI::ValidationError(
                "--holes",
                diskmap::conflictMessage(plan.conflict(), plan, diskmap::OptionWords::commandLine));
        // The direction is tested before the mode, so --mode layout --view 0,0,0 is refused for
        // the zero vector and not for the mode.
        if (!view.empty()) {
            draw.view = diskmap::Vector3{view[0], view[1], view[2]};
            if (const std::string refusal = directionRefusal("view", *draw.view); !refusal.empty())
                throw CLI::ValidationError("--view", refusal);
        }
        if (!up.empty()) {
            draw.up = diskmap::Vector3{up[0], up[1], up[2]};
            if (const std::string refusal = directionRefusal("up", *draw.up); !refusal.empty())
                throw CLI::ValidationError("--up", refusal);
        }
        // Refuses options the layout would ignore. Since layout is the default mode, --view
        // without --mode checker is refused too. The test is on count(), whether the option was
        // typed, because the values alone do not tell a typed default from an untouched one.
        if (*drawCommand && draw.mode == "layout") {
            for (const CLI::Option* o : {viewOption, upOption, checkerOption})
                if (o->count() > 0)
                    throw CLI::ValidationError(o->get_name(), "applies to --mode checker only");
        }
        // draw.colour holds "angle" in checker mode as well, so again count() decides.
        if (*drawCommand && draw.mode == "checker" && colourOption->count() > 0)
            throw CLI::ValidationError("--colour", "applies to --mode layout only");
        if (rangeOption->count() > 0) {
            if (draw.mode == "checker" || draw.colour == "none")
                throw CLI::ValidationError("--range", "applies to --colour angle or area only");
            // Written as a negated condition so that NaN, for which comparisons are false, is
            // refused. An infinite LO fails LO < HI, and an infinite HI needs the isfinite test.
            // 0.25 4 passes; 0 4 and 4 4 do not.
            if (!(draw.range[0] > 0 && draw.range[0] < draw.range[1] && std::isfinite(draw.range[1])))
                throw CLI::ValidationError("--range", "needs two finite numbers 0 < LO < HI");
        }
        // This test and the next compare the names as typed, so they stand before the argumentPath
        // calls that overwrite them.
        if (exportOpts.texture && exportOpts.output == "-")
            throw CLI::ValidationError("--texture", "writes files beside OUT; name OUT, not -");
        // One - beside a named file is accepted; two would make the second read find the stream
        // already used up.
        if (report.compare.size() == 2 && report.compare[0] == "-" && report.compare[1] == "-")
            throw CLI::ValidationError("--compare", "the standard input can be read once; name one file");
        // Rewrites the names in place for all subcommands, chosen or not, which saves a case for
        // each. The flag tells inputs (true) from outputs (false). The error messages of the run
        // stage use the rewritten names.
        for (std::string* in : {&import.input, &exportOpts.input, &report.input, &draw.input, &map.input})
            *in = diskmap::argumentPath(*in, true);
        for (std::string& in : report.compare) in = diskmap::argumentPath(in, true);
        // report has no entry here, as it writes to standard output.
        for (std::string* out : {&import.output, &exportOpts.output, &draw.output, &map.output})
            *out = diskmap::argumentPath(*out, false);
    } catch (const CLI::ParseError& e) {
        // CLI11 also delivers --help and --version as a ParseError, with exit code 0; those must
        // go on to app.exit, which prints them. The special message is for a real error with no
        // subcommand recognised.
        if (e.get_exit_code() != 0 && app.get_subcommands().empty()) {
            reportMissingSubcommand(app, argc, argv, e);
            return 2;
        }
        // app.exit prints the message and returns CLI11's own code, such as 105 for a
        // ValidationError; everything but 0 is folded into the documented 2.
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }

    // Beyond a file size limit a write fails with EFBIG and is reported like
    // any other write error; a signal once the outputs are in place does not
    // turn the finished run into a failed one.
    std::signal(SIGXFSZ, SIG_IGN);
    diskmap::holdSignalsOnceCommitted();
    // Every failure is one line naming the file; an exception other than
    // ToolError names the input of the subcommand.
    const std::string& input = *importCommand   ? import.input
                               : *exportCommand ? exportOpts.input
                               : *reportCommand ? report.input
                               : *drawCommand   ? draw.input
                                                : map.input;
    // One of the five conditions holds, as the parser demanded exactly one subcommand. The summary
    // goes to standard error, which keeps it out of a report or an output written to standard
    // output. A run that throws skips the summary and the return of 0.
    try {
        std::string summary;
        if (*importCommand) summary = runImport(import);
        if (*exportCommand) summary = runExport(exportOpts);
        if (*reportCommand) summary = runReport(report);
        if (*drawCommand) summary = runDraw(draw);
        if (*mapCommand) summary = runMap(map);
        std::fprintf(stderr, "%s\n", diskmap::printableName(summary).c_str());
        return 0;
    } catch (const ToolError& e) {
        // One line, whatever the file names in it hold.
        std::fprintf(stderr, "diskmap-tools: %s\n", diskmap::printableName(e.what()).c_str());
        // A UsageError is a wrong command line found during the run, for example a picture format
        // that runDraw does not know. Other ToolErrors leave the handler and reach the return of 1
        // at the end.
        if (dynamic_cast<const UsageError*>(&e) != nullptr) return 2;
    } catch (const std::bad_alloc&) {
        // Has to precede the std::exception handler, which would otherwise take it, as bad_alloc
        // derives from it. Such an exception names no file, so the input's name is added here.
        std::fprintf(stderr, "diskmap-tools: %s: out of memory\n", diskmap::printableName(input).c_str());
    } catch (const std::exception& e) {
        // A library's message may span several lines; its line ends become spaces in a copy, to
        // keep the promise of one line for a failure.
        std::string what = e.what();
        for (char& c : what)
            if (c == '\n' || c == '\r') c = ' ';
        std::fprintf(stderr, "diskmap-tools: %s: %s\n", diskmap::printableName(input).c_str(), what.c_str());
    }
    // Reached from the handlers above except for a UsageError; a successful run has already
    // returned 0.
    return 1;
}

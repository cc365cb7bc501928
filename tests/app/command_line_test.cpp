/*
 * Runs the built programs as child processes and compares their exit status, standard output,
 * standard error and written files with what is expected. Most tests walk a table of cases, with a
 * trace naming the row that failed, and those that need files make them in a temporary folder of
 * their own. Pipes and redirections go through sh, and the completion scripts are sourced in bash.
 * The man pages are only read as text. Checks of diskmap-tools depend on kTools, which is null in
 * a build without that program.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "meshio/input_file.h"
#include "tests/support/run_process.h"

namespace diskmap {
namespace {

using test::runProcess;

// The name appears only in the trace of a failure; the arguments leave out the program's own name,
// which runProcess takes separately.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
};

TEST(CommandLine, WrongCommandLinesPrintTheUsageAndExitTwo) {
    const CommandLineCase cases[] = {
        {"no arguments", {}},
        {"capitalised option", {"-Harmonic_map", "in.m", "out.m"}},
        {"two hyphens", {"--harmonic_map", "in.m", "out.m"}},
        {"prefix of the option", {"-harmonic", "in.m", "out.m"}},
        {"one path", {"-harmonic_map", "in.m"}},
        {"three paths", {"-harmonic_map", "in.m", "out.m", "extra.m"}},
        {"paths only", {"in.m", "out.m", "x.m"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the name the program is started under. It differs from the
        // executable's path, so the expected usage proves that the program prints the name it was
        // called by.
        const auto result = runProcess(test::diskmapExecutable(), "./my-diskmap", c.arguments);
        // The usage goes to standard output and standard error stays empty, although the status
        // reports an error.
        EXPECT_EQ(result.out, "Usage:\n./my-diskmap -harmonic_map  input_mesh output_mesh_with_uv\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.exitStatus, 2);
    }
}

// A square of four triangles around a centre vertex, a closed tetrahedron
// (no boundary loop), and the OBJ of the square.
const char* const kSquare =
    "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 1 1 0\nVertex 4 0 1 0\nVertex 5 0.5 0.5 0\n"
    "Face 1 1 2 5\nFace 2 2 3 5\nFace 3 3 4 5\nFace 4 4 1 5\n";
// Each of the six edges belongs to two faces, so there is no border to lay on the disk and mapping
// has to fail.
const char* const kTetrahedron =
    "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nVertex 4 0 0 1\n"
    "Face 1 1 3 2\nFace 2 1 2 4\nFace 3 2 3 4\nFace 4 3 1 4\n";
const char* const kSquareObj =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 0.5 0\nf 1 2 5\nf 2 3 5\nf 3 4 5\nf 4 1 5\n";

#ifdef DISKMAP_TOOLS_EXE
const char* const kTools = DISKMAP_TOOLS_EXE;
#else
// A null pointer, not an empty name, marks the missing program; test it before building a
// std::string from it or running it.
const char* const kTools = nullptr;
#endif

// One rule for both programs: 0 done, 1 the work failed, 2 a wrong command
// line; --help and --version exit 0 and the help states the rule.
TEST(CommandLine, ExitStatusesFollowOneRule) {
    test::TempDir dir;
    test::writeFile(dir / "square.m", kSquare);
    test::writeFile(dir / "closed.m", kTetrahedron);
    test::writeFile(dir / "square.obj", kSquareObj);
    // This mesh already carries uv, which export, draw and report need; square.m has none and
    // serves as the failing input of report.
    test::writeFile(dir / "mapped.m",
                    "Vertex 1 0 0 0 {uv=(0 0)}\nVertex 2 1 0 0 {uv=(1 0)}\n"
                    "Vertex 3 0 1 0 {uv=(0 1)}\nFace 1 1 2 3\n");
    // Ends in a slash, so that a file name can be appended directly.
    const std::string d = dir.path().string() + "/";
    struct Case {
        bool tools;  // diskmap-tools, or diskmap
        std::vector<std::string> arguments;
        int status;
        std::string said;  // on standard output for status 0, standard error otherwise
    };
    // The folder "no" is never made, so writing no/out.m fails as work (1), while a wrong suffix,
    // an unknown name or an output equal to the input counts as a wrong command line (2). An
    // unknown option gives one message when it stands alone and another when a subcommand follows
    // it.
    const std::vector<Case> cases = {
        {false, {"--help"}, 0, "Exit status:\n  0  the output was written"},
        {false, {"--version"}, 0, "diskmap "},
        {false, {}, 2, ""},
        {false, {"-harmonic_map", d + "square.m", d + "out.m"}, 0, ""},
        {false, {"-harmonic_map", d + "missing.m", d + "out.m"}, 1, "Error in opening file"},
        {false, {"-harmonic_map", d + "closed.m", d + "out.m"}, 1, "closed.m: "},
        {false, {"-harmonic_map", d + "square.m", d + "no/out.m"}, 1, "Error is opening file"},
        {true, {"--help"}, 0, "Exit status:\n  0  done\n  1  the work failed"},
        {true, {"map", "--help"}, 0, "Exit status:"},
        {true, {"--version"}, 0, "diskmap-tools "},
        {true, {}, 2, "the subcommands are import, export, report, draw, map\n"},
        {true,
         {"frobnicate", "a", "b"},
         2,
         "unknown subcommand 'frobnicate'; the subcommands are import, export, report, draw, map\n"},
        {true, {"--frobnicate"}, 2, "unknown option '--frobnicate' before the subcommand"},
        {true, {"--frobnicate", "map", "a", "b"}, 2, "argument was not expected: --frobnicate"},
        {true, {"map", d + "square.m"}, 2, "OUT is required"},
        {true, {"map", d + "square.m", d + "out.m", "--weights", "harmonic"}, 2, "--weights"},
        {true, {"map", d + "square.m", d + "out.ply"}, 2, "map writes mesh files (.m) and OBJ files"},
        {true, {"map", d + "square.m", d + "square.m"}, 2, "is the input file"},
        {true, {"import", d + "square.obj", d + "out.stl"}, 2, "import writes mesh files (.m) only"},
        {true, {"export", d + "mapped.m", d + "out.png"}, 2, "export writes OBJ files (.obj) only"},
        {true, {"export", d + "mapped.m", "-", "--texture"}, 2, "--texture"},
        {true, {"draw", d + "mapped.m", d + "out.jpg"}, 2, "draw writes"},
        {true, {"report", "--compare", "-", "-"}, 2, "the standard input can be read once"},
        {true, {"map", d + "missing.m", d + "out.m"}, 1, "missing.m: cannot open"},
        {true, {"map", d + "closed.m", d + "out.m"}, 1, "closed.m: "},
        {true, {"map", d + "square.m", d + "no/out.m"}, 1, "no/out.m: cannot create"},
        {true, {"report", d + "square.m"}, 1, "have no uv=(u v) entry"},
        {true, {"report", d + "mapped.m"}, 0, "faces "},
    };
    for (const Case& c : cases) {
        std::string line = c.tools ? "diskmap-tools" : "diskmap";
        for (const std::string& a : c.arguments) line += " " + a;
        SCOPED_TRACE(line);
        // Without diskmap-tools only its own rows are passed over; the rows of diskmap still run.
        if (c.tools && kTools == nullptr) continue;
        const test::ProcessResult r = test::runProcess(c.tools ? kTools : test::diskmapExecutable(),
                                                       c.tools ? "diskmap-tools" : "diskmap", c.arguments);
        EXPECT_EQ(r.exitStatus, c.status) << r.err;
        // An empty said is found in any text, so such a row checks the status alone. That is
        // needed for diskmap without arguments, which exits 2 but prints its usage on standard
        // output.
        EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.said), std::string::npos) << r.out << r.err;
    }
}

// The content of a file, decompressed when it is gzip-compressed.
std::string contentOf(const std::filesystem::path& path) {
    InputFile file;
    std::string text;
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failed open nothing is read and the empty text is returned.
    EXPECT_TRUE(file.open(path.c_str()) && file.readAll(text)) << path;
    return text;
}

// diskmap-tools' "-" reads the standard input and writes the standard
// output (diskmap's is a file of that name), and an output named *.gz is
// gzip-compressed, with the same text as a plain one.
TEST(CommandLine, DashIsAStreamAndGzNamesAreCompressed) {
    test::TempDir dir;
    test::writeFile(dir / "square.m", kSquare);
    test::writeFile(dir / "square.obj", kSquareObj);
    // plain.m is the reference for all that follows, so the test stops if it cannot be made.
    ASSERT_EQ(test::runDiskmap((dir / "square.m").string(), (dir / "plain.m").string()).exitStatus, 0);
    const std::string plain = test::readFile(dir / "plain.m");
    // Without this check, outputs that all lacked uv would still agree with each other.
    ASSERT_NE(plain.find("uv=("), std::string::npos);

    const test::ProcessResult gz = test::runDiskmap((dir / "square.m").string(), (dir / "out.m.gz").string());
    EXPECT_EQ(gz.exitStatus, 0) << gz.err;
    // Every gzip file starts with these two bytes; without them a plain file under a .gz name
    // would pass the next check, since contentOf reads both kinds.
    EXPECT_EQ(test::readFile(dir / "out.m.gz").substr(0, 2), "\x1f\x8b");
    EXPECT_EQ(contentOf(dir / "out.m.gz"), plain);

    struct Case {
        std::string shell;     // run by sh in the folder; D: diskmap, T: diskmap-tools
        std::string expected;  // the content of out, decompressed
        bool tools;
    };
    // The map rows of diskmap-tools pass --digits 6 and must then give diskmap's text byte for
    // byte. In the row with a file named "-", standard input is /dev/null, so a program that read
    // the stream would get no mesh. The second row renames its compressed output to out, so
    // contentOf has to recognise gzip without the suffix. The last row leaves the comparison to
    // cmp.
    const std::vector<Case> cases = {
        {"\"$D\" -harmonic_map /dev/stdin /dev/stdout < square.m > out", plain, false},
        {"cat square.m | \"$D\" -harmonic_map /dev/stdin out.gz && mv out.gz out", plain, false},
        // diskmap takes its paths as they are: "-" is a file of that name.
        {"cp square.m ./- && \"$D\" -harmonic_map - out < /dev/null && rm ./-", plain, false},
        {"\"$T\" map --digits 6 - - < square.m > out", plain, true},
        {"\"$T\" import square.obj - | \"$T\" map --digits 6 - - > out", plain, true},
        {"\"$T\" map --digits 6 square.m - | \"$T\" export - - > out && \"$T\" export plain.m out2.obj && "
         "cmp out out2.obj",
         "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shell);
        if (c.tools && kTools == nullptr) continue;
        // Removes the result of the row before, which could otherwise pass for the output of a
        // command that wrote nothing.
        std::filesystem::remove(dir / "out");
        // The folder and the programs arrive as $1, $2 and $3, after the "sh" that becomes $0, so
        // their paths need no quoting inside the script.
        const std::string script = "cd \"$1\" && D=\"$2\" && T=\"$3\" && " + c.shell;
        const test::ProcessResult r =
            test::runProcess("/bin/sh", "sh",
                             {"-c", script, "sh", dir.path().string(), test::diskmapExecutable(),
                              kTools != nullptr ? kTools : ""});
        // The status of a pipeline is that of its last command; a failure further left shows only
        // through the content of out.
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        // An empty expected marks a row whose script does its own comparison and reports it by its
        // status.
        if (!c.expected.empty()) {
            EXPECT_EQ(contentOf(dir / "out"), c.expected);
        }
    }
}

// What the bash completion of a program offers for the words of a command
// line, the last being the one completed, one per line.
std::string completed(const std::string& script, const std::string& function, const std::string& words) {
    // The words are pasted into a bash array, so they are split and unquoted as bash would do it,
    // and '' becomes an empty last word. For "diskmap -h" the array has two words and COMP_CWORD
    // is 1. If nothing is offered, printf still prints one newline, which is what the --size row
    // expects.
    const std::string body = "source \"$1\" && COMP_WORDS=(" + words +
                             ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && " + function +
                             " && printf '%s\\n' \"${COMPREPLY[@]}\"";
    // The word after the body becomes $0, which makes the script's path $1.
    const test::ProcessResult r = test::runProcess("/bin/bash", "bash", {"-c", body, "bash", script});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    return r.out;
}

// The completions offer the subcommands, each one's options and the names
// an option takes, as --help lists them.
TEST(CommandLine, BashCompletesSubcommandsOptionsAndTheirValues) {
    // The two scripts come from different folders: diskmap's from DISKMAP_COMPLETIONS, that of
    // diskmap-tools from DISKMAP_BUILT_COMPLETIONS.
    const std::string diskmap = std::string(DISKMAP_COMPLETIONS) + "/diskmap";
    EXPECT_EQ(completed(diskmap, "_diskmap", "diskmap -h"), "-harmonic_map\n");
    EXPECT_EQ(completed(diskmap, "_diskmap", "diskmap --"), "--help\n--version\n");
    // The skip ends the test here, after diskmap's own completion has been checked.
    if (kTools == nullptr) GTEST_SKIP() << "diskmap-tools is not built";
    const std::string tools = std::string(DISKMAP_BUILT_COMPLETIONS) + "/diskmap-tools";
    ASSERT_TRUE(std::filesystem::exists(tools)) << tools;
    // An empty last word asks for everything possible at that place, and a started one for the
    // names that begin with it. Whole outputs are compared, so the order of the names counts too.
    const struct {
        std::string words;
        std::string offered;
    } cases[] = {
        {"diskmap-tools ''", "import\nexport\nreport\ndraw\nmap\n--help\n--version\n"},
        {"diskmap-tools ma", "map\n"},
        {"diskmap-tools map in.m out.m --w", "--weights\n"},
        {"diskmap-tools map in.m out.m --weights ''", "cotan\nmean-value\nuniform\n"},
        {"diskmap-tools map in.m out.m --holes f", "free\n"},
        {"diskmap-tools draw in.m out.png --mode ''", "layout\nchecker\n"},
        {"diskmap-tools draw in.m out.png --size ''", "\n"},
        {"diskmap-tools draw in.m out.png --r", "--range\n"},
        {"diskmap-tools export in.m out.obj --t", "--texture\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(completed(tools, "_diskmap_tools", c.words), c.offered);
    }
    // Every option that map --help lists is offered after map.
    const test::ProcessResult help = test::runProcess(kTools, "diskmap-tools", {"map", "--help"});
    const std::string offered = completed(tools, "_diskmap_tools", "diskmap-tools map in.m out.m --");
    // Finds the lines of the help that begin with two spaces and a long option; lines indented
    // otherwise, or opening with a short option, are passed over.
    for (std::size_t at = help.out.find("\n  --"); at != std::string::npos;
         at = help.out.find("\n  --", at + 1)) {
        // The match starts at the newline, so at + 3 is the option's first hyphen, after the two
        // spaces. The name ends at the next space or newline: "\n  --weights X" gives "--weights".
        const std::string option = help.out.substr(at + 3, help.out.find_first_of(" \n", at + 3) - at - 3);
        // The newline keeps an option from matching as the mere beginning of a longer one.
        EXPECT_NE(offered.find(option + "\n"), std::string::npos) << option;
    }
}

// The man pages are made from --help: the usage with the program's name,
// the exit statuses, and a section of every subcommand.
TEST(CommandLine, ManPagesHoldTheHelpOfEverySubcommand) {
#ifndef DISKMAP_MAN_PAGES
    GTEST_SKIP() << "help2man was not found when the build was configured: no man pages";
#else
    const std::string diskmap = test::readFile(std::string(DISKMAP_MAN_PAGES) + "/diskmap.1");
    EXPECT_NE(diskmap.find(".TH DISKMAP \"1\""), std::string::npos) << diskmap.substr(0, 300);
    // In the page's source the option is set in bold, between \fB and \fR, and its hyphen is
    // written \-, so the plain text of the usage would not be found.
    EXPECT_NE(diskmap.find("diskmap \\fB\\-harmonic_map\\fR  input_mesh output_mesh_with_uv"),
              std::string::npos);
    EXPECT_NE(diskmap.find("Exit status"), std::string::npos);
    // Only the page of diskmap can be checked when diskmap-tools is not built.
    if (kTools == nullptr) return;
    const std::string tools = test::readFile(std::string(DISKMAP_MAN_PAGES) + "/diskmap-tools.1");
    for (const char* section :
         {".SS diskmap-tools import", ".SS diskmap-tools export", ".SS diskmap-tools report",
          ".SS diskmap-tools draw", ".SS diskmap-tools map", "Exit status"}) {
        EXPECT_NE(tools.find(section), std::string::npos) << section;
    }
    // The closing words of --help are there once, not after every subcommand.
    const std::size_t first = tools.find("Exit status");
    // Searching from one past the first match finds a second one if there is any; that the first
    // exists is checked by the loop above.
    EXPECT_EQ(tools.find("Exit status", first + 1), std::string::npos);
#endif
}

}  // namespace
}  // namespace diskmap

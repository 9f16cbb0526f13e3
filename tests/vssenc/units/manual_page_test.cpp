// The manual page and the bash completion written from an option table:
// groff formats the page without a warning and shows every option in its
// group; bash completes names and values from the script.
#include <gtest/gtest.h>
#include <CLI/CLI.hpp>
#include <cstdio>

#include "tests/fixtures/temp_dir.h"
#include "tools/vssenc/cli/manual_page.h"

namespace vssenc {
namespace {

// Runs the command through the shell and returns what it writes to standard output. Standard error
// is included only when the command redirects it, and the exit status is dropped. If the pipe
// cannot be opened the result is empty, the same as for a command that prints nothing.
std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

bool HaveTool(const char* name)
{
    // The name goes into the shell command unquoted, so it must be a plain word; "command -v"
    // exits with 0 when the shell can find the tool.
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A table in the manner of vssenc's.
struct Table {
    // The line break and the backslash test the escaping: an unescaped backslash would start a
    // groff escape and be lost from the page.
    CLI::App app{"demo encodes things.\nSecond line with a back\\slash.", "demo"};
    std::string out, dir, format;
    std::vector<std::string> inputs;
    double quality = 0;
    bool quiet = false;
    // The options hold references to the members above, so those must live as long as app is used.
    // No command line is parsed here; the table is only described.
    Table()
    {
        app.add_option("FILE", inputs, "inputs");
        app.add_option("-o,--output", out, "output file")->type_name("FILE")->group("Naming");
        // The type name also steers completion: after this option only folders are offered, while
        // FILE offers files and folders.
        app.add_option("--output-dir", dir, "output folder")->type_name("DIR")->group("Naming");
        app.add_option("-f,--format", format, "ogg or wav")->type_name("FMT")->group("Naming");
        app.add_option("-q,--quality", quality, "quality, -1 to 10")->type_name("Q")->group("General");
        // groff reads a line that begins with a dot as a request, so this text vanishes from the
        // page unless it is escaped.
        app.add_flag("-Q,--quiet", quiet, ".starts with a dot")->group("General");
        // CLI11 hides an option whose group is empty; both the page and the completion must leave
        // it out.
        app.add_flag("--secret", quiet, "hidden")->group("");
    }
};

TEST(ManualPage, GroffFormatsEveryOptionInItsGroupWithoutWarnings)
{
    if (!HaveTool("groff"))
        GTEST_SKIP() << "groff not installed";
    Table table;
    ManualText text;
    text.version = "demo 1.2.3";
    text.summary = "encode things";
    text.synopsis = "[options] FILE...";
    // The two indented lines must stay apart, while the line break inside "0 all went\nwell" must
    // be filled into one line.
    text.sections = {{"Examples", "  demo -q 5 a.wav\n  demo -o - a.wav | play -"},
                     {"Exit status", "0 all went\nwell"}};
    TempDir dir;
    WriteTextFile(dir.file("demo.1"), ManualPage(table.app, text));

    // With -ww groff reports every warning and with -z it prints no page, so anything captured
    // here is a complaint.
    const std::string warnings = Output("groff -man -ww -z '" + dir.file("demo.1") + "' 2>&1");
    EXPECT_EQ(warnings, "");
    // The -P-cbou flags turn off colour codes, overstriking and underlining in the terminal
    // output, leaving plain text that find can search.
    const std::string page = Output("groff -man -Tascii -P-cbou '" + dir.file("demo.1") + "' 2>/dev/null");
    for (const char* expected :
         {"demo - encode things", "demo [options] FILE...", "back\\slash", "Naming", "-o, --output FILE",
          "--output-dir DIR", "-f, --format FMT", "General", "-q, --quality Q", "quality, -1 to 10",
          "-Q, --quiet", ".starts with a dot", "EXAMPLES", "demo -o - a.wav | play -", "EXIT STATUS",
          "0 all went well", "demo 1.2.3"})
        EXPECT_NE(page.find(expected), std::string::npos) << expected << "\n" << page;
    // Indented lines stay lines of their own; the others are filled.
    const size_t example = page.find("demo -q 5 a.wav");
    // Must stop here when the example is absent, as the next check searches from this position.
    ASSERT_NE(example, std::string::npos);
    EXPECT_LT(page.find('\n', example), page.find("demo -o - a.wav"));
    EXPECT_EQ(page.find("secret"), std::string::npos);
    EXPECT_LT(page.find("Naming"), page.find("General"));
}

TEST(BashCompletion, CompletesOptionsValuesFilesAndFolders)
{
    if (!HaveTool("bash"))
        GTEST_SKIP() << "bash not installed";
    Table table;
    TempDir dir;
    // The table does not list the values of --format, so they are handed over separately, keyed by
    // the long name; the cases show that -f completes from them too.
    WriteTextFile(dir.file("demo.bash"), BashCompletion(table.app, "demo", {{"--format", "ogg wav"}}));
    WriteTextFile(dir.file("song.wav"), "x");
    WriteTextFile(dir.file("sonnet.flac"), "x");
    std::filesystem::create_directory(dir.path() / "songs");

    // Words typed so far, the last being completed; the completions, sorted.
    const struct {
        const char* words;
        const char* expected;
    } cases[] = {
        {"demo --o", "--output --output-dir"},
        {"demo -f ", "ogg wav"},
        {"demo --format w", "wav"},
        {"demo -q ", ""},
        {"demo --output-dir son", "songs"},
        {"demo -o son", "song.wav songs sonnet.flac"},
        {"demo son", "song.wav songs sonnet.flac"},
        {"demo --se", ""},
    };
    for (const auto& c : cases) {
        // Calls the completion function directly, with the variables bash would set. A trailing
        // space means a new, still empty word: "demo -f " becomes (demo -f ''), so COMP_CWORD is 2
        // and the values of -f are offered. Sorting makes the result independent of the order of
        // the candidates, and the cd makes file names come from the temporary folder.
        const std::string script = "cd '" + dir.str() + "' && source ./demo.bash && COMP_WORDS=(" + c.words +
                                   (std::string(c.words).back() == ' ' ? " ''" : "") +
                                   ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _demo && "
                                   "printf '%s\\n' \"${COMPREPLY[@]}\" | sort | paste -sd ' '";
        // Run from a file because the script has single quotes of its own, which would clash with
        // quoting it on the command line.
        WriteTextFile(dir.file("run.sh"), script);
        std::string got = Output("bash '" + dir.file("run.sh") + "'");
        while (!got.empty() && got.back() == '\n')
            got.pop_back();
        EXPECT_EQ(got, c.expected) << c.words;
    }
}

}  // namespace
}  // namespace vssenc

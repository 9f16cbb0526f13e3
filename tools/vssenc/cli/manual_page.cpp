/*
 * Writes a roff manual page and a bash completion script, each as one string, from a CLI11 app.
 * Both walk the visible options and share Names for the dashed names and TakesValue to tell flags
 * from options with a value. For the page, Roff escapes running text, and Lines and Section add
 * the macros that keep or fill its lines. For the script, one pass over the options sorts their
 * names into case patterns by the kind of value, which are then written into a single shell
 * function.
 */
#include "tools/vssenc/cli/manual_page.h"

#include <CLI/CLI.hpp>
#include <sstream>

namespace vssenc {
namespace {

// Text safe for roff: backslashes and hyphens escaped, a line never starting
// with a control character.
std::string Roff(const std::string& text)
{
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        // The sequence \& has no width: ".wav" at the start of a line becomes "\&.wav" and prints
        // as .wav instead of being read as a request.
        if (lineStart && (c == '.' || c == '\''))
            out += "\\&";
        lineStart = c == '\n';
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// Lines as written, each on its own output line.
std::string Lines(const std::string& text)
{
    std::string out;
    std::istringstream in(text);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        // Roff would otherwise fill neighbouring lines into one, so .br goes between them, but not
        // before the first.
        if (!first)
            out += ".br\n";
        first = false;
        out += Roff(line) + "\n";
    }
    return out;
}

// A section's text: indented lines (examples, tables) kept as written,
// other lines filled into paragraphs.
std::string Section(const std::string& text)
{
    std::string out;
    std::istringstream in(text);
    std::string line;
    bool literal = false;
    while (std::getline(in, line)) {
        const bool indented = !line.empty() && line[0] == ' ';
        // A macro is written only where the kind of line changes, so a run of indented lines
        // shares one .nf block. An empty line counts as not indented and closes the block.
        if (indented != literal)
            out += indented ? ".nf\n" : ".fi\n";
        literal = indented;
        out += Roff(line) + "\n";
    }
    // The loop writes .fi only when another line follows, so a text that ends in indented lines is
    // closed here.
    if (literal)
        out += ".fi\n";
    return out;
}

std::vector<std::string> Names(const CLI::Option& option)
{
    std::vector<std::string> names;
    for (const std::string& s : option.get_snames())
        names.push_back("-" + s);
    for (const std::string& l : option.get_lnames())
        names.push_back("--" + l);
    return names;
}

bool TakesValue(const CLI::Option& option)
{
    // A flag has a type but expects no value.
    return option.get_type_size() != 0 && option.get_expected_max() != 0;
}

// Options with an empty group are hidden; they appear in neither the page nor the script.
std::vector<const CLI::Option*> Visible(const CLI::App& app)
{
    return app.get_options([](const CLI::Option* o) { return !o->get_group().empty(); });
}

}  // namespace

std::string ManualPage(const CLI::App& app, const ManualText& text)
{
    std::string page;
    std::string upper = app.get_name();
    // The cast matters for bytes above 127: where char is signed they would reach toupper as
    // negative values, which is undefined.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The date field of .TH is left empty, so the page depends on app and text alone.
    page += ".TH " + upper + " 1 \"\" \"" + Roff(text.version) + "\" \"User Commands\"\n";
    page += ".SH NAME\n" + Roff(app.get_name()) + " \\- " + Roff(text.summary) + "\n";
    // .B sets only its own line in bold, so the synopsis goes on the next line in the normal font.
    page += ".SH SYNOPSIS\n.B " + Roff(app.get_name()) + "\n" + Roff(text.synopsis) + "\n";
    // The description's lines are wrapped for a terminal: one paragraph here.
    std::string description = app.get_description();
    // Line breaks at the end go first; the loop below would turn them into trailing blanks.
    while (!description.empty() && description.back() == '\n')
        description.pop_back();
    for (char& c : description)
        if (c == '\n')
            c = ' ';
    page += ".SH DESCRIPTION\n" + Roff(description) + "\n";
    page += ".SH OPTIONS\n";
    const std::vector<const CLI::Option*> options = Visible(app);
    for (const std::string& group : app.get_groups()) {
        // The heading waits for the first matching option, so a group without one to show gets no
        // heading.
        bool headed = false;
        for (const CLI::Option* option : options) {
            if (option->get_group() != group || !option->nonpositional())
                continue;
            if (!headed)
                page += ".SS " + Roff(group) + "\n";
            headed = true;
            page += ".TP\n";
            // .TP takes the next line as its tag and what follows as the indented text, so all
            // names and the type must stay on one line, as in "\fB\-q\fR, \fB\-\-quality\fR".
            std::string names;
            for (const std::string& name : Names(*option))
                names += (names.empty() ? "" : ", ") + std::string("\\fB") + Roff(name) + "\\fR";
            if (TakesValue(*option) && !option->get_type_name().empty())
                names += " \\fI" + Roff(option->get_type_name()) + "\\fR";
            page += names + "\n" + Lines(option->get_description());
        }
    }
    for (const auto& [title, body] : text.sections) {
        std::string heading = title;
        for (char& c : heading)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        page += ".SH " + Roff(heading) + "\n" + Section(body);
    }
    return page;
}

std::string BashCompletion(const CLI::App& app, const std::string& program,
                           const std::map<std::string, std::string>& words)
{
    // all gathers the names offered after a dash, flags included; files, folders and plain hold
    // case patterns joined by bars, such as -o|--output.
    std::string all, files, folders, plain;
    std::string listed;  // case branches for options with word lists
    for (const CLI::Option* option : Visible(app)) {
        if (!option->nonpositional())
            continue;
        std::string alternatives;
        for (const std::string& name : Names(*option)) {
            all += (all.empty() ? "" : " ") + name;
            alternatives += (alternatives.empty() ? "" : "|") + name;
        }
        if (!TakesValue(*option))
            continue;
        const std::string type = option->get_type_name();
        const std::string longName = option->get_lnames().empty() ? "" : "--" + option->get_lnames().front();
        // A word list wins over the type. The lookup uses only the first long name, so a list
        // keyed by another name of the option is not found.
        const auto w = words.find(longName);
        // The list is pasted between single quotes in the script, so it must not contain one
        // itself.
        if (w != words.end())
            listed += "    " + alternatives + ")\n        COMPREPLY=($(compgen -W '" + w->second +
                      "' -- \"$cur\"))\n        return ;;\n";
        else if (type == "FILE" || type == "PATH")
            files += (files.empty() ? "" : "|") + alternatives;
        else if (type == "DIR")
            folders += (folders.empty() ? "" : "|") + alternatives;
        else
            plain += (plain.empty() ? "" : "|") + alternatives;
    }
    // Characters other than letters and digits become underscores: "my-tool" gives the function
    // _my_tool.
    std::string function = "_" + program;
    for (char& c : function)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    std::string script = "# bash completion for " + program + "\n" + function + "()\n{\n";
    script += "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n";
    // The branches on $prev come before the test for a dash, so the word after an option with a
    // value is completed as that value, even if it begins with a dash.
    script += "    case \"$prev\" in\n" + listed;
    // A branch with an empty pattern would be a syntax error in bash, so each list is written only
    // when it has names.
    if (!files.empty())
        script += "    " + files + ")\n        COMPREPLY=($(compgen -f -- \"$cur\"))\n        return ;;\n";
    if (!folders.empty())
        script += "    " + folders + ")\n        COMPREPLY=($(compgen -d -- \"$cur\"))\n        return ;;\n";
    // These values can't be listed: the branch returns before the file names below would be
    // offered.
    if (!plain.empty())
        script += "    " + plain + ")\n        return ;;\n";
    script += "    esac\n";
    script += "    if [[ \"$cur\" == -* ]]; then\n        COMPREPLY=($(compgen -W '" + all +
              "' -- \"$cur\"))\n        return\n    fi\n";
    script += "    COMPREPLY=($(compgen -f -- \"$cur\"))\n}\n";
    // With -o filenames bash treats the results as file names, adding a slash to folders and
    // quoting special characters.
    script += "complete -o filenames -F " + function + " " + program + "\n";
    return script;
}

}  // namespace vssenc

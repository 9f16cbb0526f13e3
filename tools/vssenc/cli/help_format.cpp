/*
 * Builds the --help text from a CLI11 app, reading names, groups, types and the needs and excludes
 * sets back from its options. make_help puts it together: the wrapped description, the usage from
 * the base class, the positional arguments, the options group by group, the notes and the footer.
 * make_option lays out one entry. Descriptions, headings and notes go through Wrap, which is told
 * the column where the caller's own text ended. Options with an empty group are left out of the
 * entries and the notes.
 */
#include "tools/vssenc/cli/help_format.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace vssenc {
namespace {

// An empty group is how CLI11 marks an option as hidden from help.
bool Visible(const CLI::Option* option)
{
    return !option->get_group().empty();
}

// "-q, --quality": every name, short ones first.
std::string Names(const CLI::Option& option)
{
    std::string names;
    for (const std::string& s : option.get_snames())
        names += (names.empty() ? "-" : ", -") + s;
    for (const std::string& l : option.get_lnames())
        names += (names.empty() ? "--" : ", --") + l;
    return names;
}

// The name a note uses: the short one where there is one.
std::string NoteName(const CLI::Option& option)
{
    if (!option.get_snames().empty())
        return "-" + option.get_snames().front();
    // An option without a short name must have a long one here, so callers pass only options that
    // are nonpositional().
    return "--" + option.get_lnames().front();
}

// "a", "a and b", "a, b and c".
std::string Enumeration(const std::vector<std::string>& items)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

// What the rows of the option table say about each other: the options that
// need the same others, in one line each; every pair that excludes each other
// once, under the option that excludes the most.
std::string Notes(const CLI::App& app)
{
    const std::vector<const CLI::Option*> options =
        app.get_options([](const CLI::Option* o) { return Visible(o) && o->nonpositional(); });
    // The sets are ordered by pointer, which depends on where the options lie in memory. Walking
    // the table instead gives a stable order, and drops hidden and purely positional options,
    // which are not in options.
    auto inTableOrder = [&options](const std::set<CLI::Option*>& set) {
        std::vector<const CLI::Option*> ordered;
        for (const CLI::Option* option : options)
            if (set.count(const_cast<CLI::Option*>(option)) != 0)
                ordered.push_back(option);
        return ordered;
    };

    std::vector<std::string> lines;
    // A vector of pairs rather than a map keeps the notes in the order in which the table first
    // shows each set of needs.
    std::vector<std::pair<std::vector<const CLI::Option*>, std::vector<std::string>>> needs;
    for (const CLI::Option* option : options) {
        const std::vector<const CLI::Option*> needed = inTableOrder(option->get_needs());
        if (needed.empty())
            continue;
        // Equal sets compare equal as vectors because inTableOrder puts both in the same order. If
        // -a and -b both need -c, -b finds the entry made for -a and the line becomes "-a and -b
        // need -c."
        auto same =
            std::find_if(needs.begin(), needs.end(), [&needed](const auto& n) { return n.first == needed; });
        if (same == needs.end())
            needs.push_back({needed, {NoteName(*option)}});
        else
            same->second.push_back(NoteName(*option));
    }
    for (const auto& [needed, needing] : needs) {
        std::vector<std::string> names;
        for (const CLI::Option* option : needed)
            names.push_back(NoteName(*option));
        lines.push_back(Enumeration(needing) + (needing.size() == 1 ? " needs " : " need ") +
                        Enumeration(names) + ".");
    }

    // The sort is stable, so options with equally many exclusions stay in table order.
    std::vector<const CLI::Option*> byExclusions = options;
    std::stable_sort(byExclusions.begin(), byExclusions.end(),
                     [](const CLI::Option* a, const CLI::Option* b) {
                         return a->get_excludes().size() > b->get_excludes().size();
                     });
    std::set<std::pair<const CLI::Option*, const CLI::Option*>> said;
    for (const CLI::Option* option : byExclusions) {
        std::vector<std::string> names;
        for (const CLI::Option* other : inTableOrder(option->get_excludes())) {
            // CLI11 records an exclusion on both options, so each pair comes up twice. If -a
            // excludes -b and -c, -a has two entries and is handled first; when -b comes, the pair
            // (-a, -b) is already in said and -b gets no line of its own.
            if (said.count({other, option}) != 0)
                continue;
            said.insert({option, other});
            names.push_back(NoteName(*other));
        }
        if (!names.empty())
            lines.push_back(NoteName(*option) + " excludes " + Enumeration(names) + ".");
    }

    if (lines.empty())
        return "";
    std::string text = "\nNotes:\n";
    // Start 2 counts the two blanks put before the note; its further lines are indented to 4.
    for (const std::string& line : lines)
        text += "  " + Wrap(line, 2, 4, HelpFormatter::Width) + "\n";
    return text;
}

}  // namespace

std::string Wrap(const std::string& text, size_t start, size_t indent, size_t width)
{
    std::string out;
    size_t column = start;
    bool lineStart = true;
    auto newLine = [&] {
        out += "\n" + std::string(indent, ' ');
        column = indent;
        lineStart = true;
    };
    // One piece of text; `glued` pieces follow the last one without a blank.
    auto place = [&](const std::string& piece, bool glued) {
        const size_t gap = lineStart || glued ? 0 : 1;
        // The first piece of a line is placed even when it is too wide, as a break before it would
        // only leave an empty line.
        if (!lineStart && column + gap + piece.size() > width)
            newLine();
        else if (gap != 0)
            out += ' ';
        out += piece;
        // When newLine has just run, gap still holds the old value but no blank was written, so
        // only the piece itself counts.
        column += (lineStart ? 0 : gap) + piece.size();
        lineStart = false;
    };
    std::istringstream lines(text);
    std::string line;
    bool firstLine = true;
    // An empty line in the text still starts a new line and so stays visible as a gap, while runs
    // of blanks within a line shrink to one.
    while (std::getline(lines, line)) {
        if (!firstLine)
            newLine();
        firstLine = false;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            // A word longer than a line ("[TYPE]|[MIME]|...|FILE") breaks after its bars.
            const size_t room = width > indent ? width - indent : 1;
            bool glued = false;
            while (word.size() > room) {
                // With width 79 and indent 30, room is 49: the search starts at index 48, so a
                // piece with its bar has at most 49 characters. If no bar is found past the first
                // character, the rest is placed whole and may run over the width.
                const size_t bar = word.rfind('|', room - 1);
                if (bar == std::string::npos || bar == 0)
                    break;
                place(word.substr(0, bar + 1), glued);
                word.erase(0, bar + 1);
                glued = true;
            }
            place(word, glued);
        }
    }
    return out;
}

std::string HelpFormatter::make_option(const CLI::Option* option, bool positional) const
{
    std::string head = "  " + (positional ? option->get_name(true, false) : Names(*option));
    if (option->get_type_size() != 0 && !option->get_type_name().empty())
        head += " " + option->get_type_name();
    const std::string& text = option->get_description();
    if (text.empty())
        return head + "\n";
    // The text beside the names, or two blanks after names that reach into its column.
    if (head.size() + 2 <= TextColumn)
        head.resize(TextColumn, ' ');
    else
        head += "  ";
    // The text starts where head now ends: a head of 28 characters is padded to 30, one of 35 gets
    // two blanks and its text starts at column 37. Further lines begin at TextColumn in both
    // cases.
    return head + Wrap(text, head.size(), TextColumn, Width) + "\n";
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string name, CLI::AppFormatMode /*mode*/) const
{
    std::string out = Wrap(app->get_description(), 0, 0, Width) + "\n\n" + make_usage(app, name);
    // Positional arguments follow the usage without a heading; one that also has dashed names
    // appears again in its group.
    for (const CLI::Option* option :
         app->get_options([](const CLI::Option* o) { return o->get_positional(); }))
        if (Visible(option))
            out += make_option(option, true);
    for (const std::string& group : app->get_groups()) {
        const std::vector<const CLI::Option*> options = app->get_options(
            [&group](const CLI::Option* o) { return o->get_group() == group && o->nonpositional(); });
        // The empty group holds the hidden options, and a group with only positional arguments
        // would be a heading with nothing under it.
        if (group.empty() || options.empty())
            continue;
        out += "\n" + Wrap(group + ":", 0, 2, Width) + "\n";
        for (const CLI::Option* option : options)
            out += make_option(option, false);
    }
    out += Notes(*app);
    // The footer is not wrapped, so its own line breaks and indents stay.
    const std::string footer = app->get_footer();
    if (!footer.empty())
        out += "\n" + footer + (footer.back() == '\n' ? "" : "\n");
    return out;
}

}  // namespace vssenc

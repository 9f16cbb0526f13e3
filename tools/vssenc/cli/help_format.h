// --help in the shape of oggenc's and flac's: the description and every
// option's text wrapped to the width of a terminal, each option's names and
// the start of its text on one line, one blank line between groups, and
// what options need or exclude as notes after the options rather than
// beside their names.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace vssenc {

class HelpFormatter : public CLI::Formatter {
public:
    // The width the text is wrapped to, and the column option texts start in.
    static constexpr size_t Width = 79;
    static constexpr size_t TextColumn = 30;

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
    std::string make_option(const CLI::Option* option, bool positional) const override;
};

// The words of `text` filled into lines of at most `width` characters: the
// first line starts at column `start` (after what the caller printed), the
// others are indented to `indent`. Line breaks in the text start new lines.
std::string Wrap(const std::string& text, size_t start, size_t indent, size_t width);

}  // namespace vssenc

/*
 * Lays out help text in lines of limited width. wrapped takes the units that unitsOf cuts and
 * breaks the line before one that would not fit; optionLines gives each option a padded lead and
 * wraps its purpose beside it.
 */
#include "velmora-package/help.h"

#include <algorithm>
#include <vector>

namespace velmora {

namespace {

constexpr std::size_t kGutter = 2;

std::vector<std::string_view> unitsOf(std::string_view text) {
    std::vector<std::string_view> units;
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : ' ';
        depth += c == '[' ? 1 : c == ']' ? -1 : 0;
        if (c == ' ' && depth == 0) {
            if (i > start) {
                units.push_back(text.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return units;
}

std::string synopsisOf(const Option& option) {
    std::string synopsis(option.name);
    if (!option.value.empty()) {
        synopsis += " " + std::string(option.value);
    }
    return synopsis;
}

}  // namespace

std::string wrapped(std::string_view lead, std::string_view text, std::size_t indent) {
    std::string out(lead);
    std::size_t lineStart = 0;
    bool lineEmpty = true;
    for (std::string_view unit : unitsOf(text)) {
        // The 1 is the joining space, and exactly 80 columns still fit. A unit too long for any
        // line is not split.
        if (!lineEmpty && out.size() - lineStart + 1 + unit.size() > kHelpWidth) {
            out += "\n" + std::string(indent, ' ');
            // Counts from just after the line break, so the indent is part of the width.
            lineStart = out.size() - indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += " ";
        }
        out += unit;
        lineEmpty = false;
    }
    return out + "\n";
}

std::string padded(std::string text, std::size_t column) {
    text.resize(std::max(text.size() + 1, column), ' ');
    return text;
}

std::string optionLines(ArgumentRules options) {
    // The widest synopsis is needed first, so that all purposes share one column: a widest of 20
    // gives 2 + 20 + 2 = 24.
    std::size_t widest = 0;
    for (const Option& option : options) {
        widest = std::max(widest, synopsisOf(option).size());
    }
    std::string lines;
    for (const Option& option : options) {
        std::size_t column = kGutter + widest + kGutter;
        lines += wrapped(padded("  " + synopsisOf(option), column), option.purpose, column);
    }
    return lines;
}

}  // namespace velmora

#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velmora {

// One option a command knows: `--name VALUE`, required or optional, or a
// bare `--flag`; with the placeholder and the text its --help shows, so that
// the help lists exactly what the parser takes.
struct Option {
    enum class Kind { required, optional, flag };
    std::string_view name;
    Kind kind;
    std::string_view value;  // empty for a flag
    std::string_view purpose;
};
using ArgumentRules = std::span<const Option>;

// A command's options as given. Anything not in its rules, a value left out
// and an option given twice are refused, so a mistyped option never passes
// unnoticed in a script.
class Arguments {
  public:
    static Result<Arguments> parse(const std::vector<std::string>& args, ArgumentRules rules);

    // A required option, or an optional one that was given.
    const std::string& value(const std::string& name) const { return values_.at(name); }
    std::optional<std::string> optional(const std::string& name) const;
    bool has(const std::string& name) const { return values_.count(name) != 0; }
    bool flag(const std::string& name) const { return flags_.count(name) != 0; }

    // A copy with the option `name` set to `value`, as if it had been given.
    Arguments with(const std::string& name, const std::string& value) const;

  private:
    std::map<std::string, std::string> values_;
    std::set<std::string> flags_;
};

}  // namespace velmora

#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"

namespace velmora {

// The options a command knows: each `--name VALUE` either required or
// optional, and bare `--flag`s.
struct ArgumentRules {
    std::vector<std::string> required;
    std::vector<std::string> optional;
    std::vector<std::string> flags;
};

// A command's options as given. Anything not in its rules, a value left out
// and an option given twice are refused, so a mistyped option never passes
// unnoticed in a script.
class Arguments {
  public:
    static Result<Arguments> parse(const std::vector<std::string>& args,
                                   const ArgumentRules& rules);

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

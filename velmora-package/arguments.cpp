/*
 * Turns a command's argument list into values and flags, checked against the caller's table of
 * options. One pass fills the two containers, a second over the rules finds required options left
 * out, and the first problem ends the parse with an Error.
 */
#include "velmora-package/arguments.h"

#include <algorithm>

namespace velmora {

namespace {

const Option* find(ArgumentRules rules, const std::string& name) {
    // The returned pointer leads into the caller's table, not into the span copied here.
    auto found = std::find_if(rules.begin(), rules.end(),
                              [&](const Option& option) { return option.name == name; });
    return found == rules.end() ? nullptr : &*found;
}

}  // namespace

Result<Arguments> Arguments::parse(const std::vector<std::string>& args, ArgumentRules rules) {
    Arguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (parsed.has(name) || parsed.flag(name)) {
            return Error(name + " given twice");
        }
        const Option* option = find(rules, name);
        if (option == nullptr) {
            return Error("unknown option: " + name);
        }
        if (option->kind == Option::Kind::flag) {
            parsed.flags_.insert(name);
            continue;
        }
        if (i + 1 >= args.size()) {
            return Error("missing value for " + name);
        }
        // The next argument is taken whatever it looks like: in "--output --root", "--root"
        // becomes the value of --output.
        parsed.values_[name] = args[++i];
    }
    for (const Option& option : rules) {
        if (option.kind == Option::Kind::required && !parsed.has(std::string(option.name))) {
            return Error("missing " + std::string(option.name));
        }
    }
    return parsed;
}

std::optional<std::string> Arguments::optional(const std::string& name) const {
    auto found = values_.find(name);
    if (found == values_.end()) {
        return {};
    }
    return found->second;
}

// The name is not checked against the rules, and a value already present is replaced.
Arguments Arguments::with(const std::string& name, const std::string& value) const {
    Arguments copy = *this;
    copy.values_[name] = value;
    return copy;
}

}  // namespace velmora

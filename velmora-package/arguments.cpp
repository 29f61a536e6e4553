#include "velmora-package/arguments.h"

#include <algorithm>

namespace velmora {

namespace {

bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

Result<Arguments> Arguments::parse(const std::vector<std::string>& args,
                                   const ArgumentRules& rules) {
    Arguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (parsed.has(name) || parsed.flag(name)) {
            return Error(name + " given twice");
        }
        if (listed(rules.flags, name)) {
            parsed.flags_.insert(name);
            continue;
        }
        if (!listed(rules.required, name) && !listed(rules.optional, name)) {
            return Error("unknown option: " + name);
        }
        if (i + 1 >= args.size()) {
            return Error("missing value for " + name);
        }
        parsed.values_[name] = args[++i];
    }
    for (const std::string& name : rules.required) {
        if (!parsed.has(name)) {
            return Error("missing " + name);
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

Arguments Arguments::with(const std::string& name, const std::string& value) const {
    Arguments copy = *this;
    copy.values_[name] = value;
    return copy;
}

}  // namespace velmora

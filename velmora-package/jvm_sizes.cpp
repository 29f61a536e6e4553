/*
 * Checks memory sizes ahead of the JVM, so that a bad one is reported with the reason. bytesOf
 * turns text into a byte count or nothing; checkJvmSize refuses a value that gives nothing, and
 * checkHeapOrder compares two counts.
 */
#include "velmora-package/jvm_sizes.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "base/format.h"

namespace velmora {

namespace {

struct SizeOption {
    std::string_view option;
    std::string_view jvmName;  // as the JVM names the size it refuses
};

constexpr SizeOption kSizeOptions[] = {{"Xss", "thread stack size"},
                                       {"Xms", "initial heap size"},
                                       {"Xmx", "maximum heap size"},
                                       {"Xmn", "new generation size"}};

// The suffix as a power of two: k shifts by 10 bits, so "4k" is 4096. Nothing means that the last
// character is no suffix and has to be a digit.
std::optional<unsigned> suffixShift(char c) {
    switch (c) {
        case 'k':
        case 'K':
            return 10;
        case 'm':
        case 'M':
            return 20;
        case 'g':
        case 'G':
            return 30;
        case 't':
        case 'T':
            return 40;
        default:
            return {};
    }
}

// The size in bytes; nothing when the JVM would not read it as one.
std::optional<std::uint64_t> bytesOf(std::string_view value) {
    unsigned shift = 0;
    if (!value.empty()) {
        if (std::optional<unsigned> suffix = suffixShift(value.back())) {
            shift = *suffix;
            value.remove_suffix(1);
        }
    }
    // Catches both an empty value and a suffix alone, such as "m".
    if (value.empty()) {
        return {};
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t number = 0;
    for (char c : value) {
        // Tested before the multiplication, so that number * 10 + 9 still fits in 64 bits.
        if (c < '0' || c > '9' || number > (kMax - 9) / 10) {
            return {};
        }
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Keeps the shift from losing high bits: with t the limit is 16777215, as 16777216t would be
    // 2^64.
    if (number > (kMax >> shift)) {
        return {};
    }
    return number << shift;
}

std::string_view jvmNameOf(std::string_view option) {
    for (const SizeOption& size : kSizeOptions) {
        if (size.option == option) {
            return size.jvmName;
        }
    }
    return option;
}

}  // namespace

Status checkJvmSize(std::string_view option, std::string_view value) {
    if (bytesOf(value)) {
        return {};
    }
    // The JVM takes the value joined to its option, so Xss with "12q" is shown as -Xss12q.
    const std::string argument = "-" + std::string(option) + std::string(value);
    return Error(std::string(option) + " " + quoted(value) +
                 " is no size the JVM reads; it will say \"Invalid " +
                 std::string(jvmNameOf(option)) + ": " + argument +
                 "\" and not start, so the start stops with \"err:  exit status 1\"");
}

Status checkHeapOrder(const Config& config) {
    std::optional<std::uint64_t> initial = bytesOf(config.Xms);
    std::optional<std::uint64_t> maximum = bytesOf(config.Xmx);
    // A size that cannot be read passes here, since checkJvmSize is what refuses it. Equal sizes
    // are allowed, also when written differently: 1g and 1024m are both 1073741824.
    if (!initial || !maximum || *initial <= *maximum) {
        return {};
    }
    return Error("Xms " + config.Xms + " exceeds Xmx " + config.Xmx +
                 "; the JVM will say \"Initial heap size set to a larger value than the "
                 "maximum heap size\" and not start, so the start stops with \"err:  exit "
                 "status 1\"");
}

}  // namespace velmora

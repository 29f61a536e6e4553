#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "yaml/record.h"

namespace velmora {

// The starter's launch settings. Field names follow the settings file's keys
// (with the record's upper camel case), and the defaults are the ones a fresh
// installation runs with.
struct Config {
    std::string Xss = "256k";
    std::string Xms = "128m";
    std::string Xmx = "2048m";
    std::string Xmn = "128m";
    std::string LogLevel = "info";
    std::int64_t AdminPort = 8088;
    bool IotdbEnabled = false;
    bool MqttEnabled = false;

    bool operator==(const Config&) const = default;
};

// How messages name the record when config.yaml as a whole is of the wrong
// kind.
inline constexpr std::string_view kConfigRecordType = "starter.Config";

using ConfigMember = std::variant<std::string Config::*, std::int64_t Config::*, bool Config::*>;

// One field of the record, in the one table that the decoding, the echo and
// the validation all follow: its key in config.yaml, and for a text that the
// JVM's command line takes, the test it must pass and the error when not.
struct ConfigField {
    std::string_view key;
    ConfigMember member;
    bool (*valid)(std::string_view) = nullptr;
    std::string_view invalidText = {};
};

const std::vector<ConfigField>& configFields();

// The record's fields as the settings file's decoder fills them.
std::vector<RecordField> recordFields(Config& config);

// Decodes the text of a settings file onto `config` by the merge rules.
Status decodeConfig(std::string_view data, Config& config);

// The settings text: one "key: value" line per field, in field order, each
// ended by a line feed, with no document markers.
std::string settingsText(const Config& config);

// The first field, in field order, whose value fails its test.
Status validateConfig(const Config& config);

// True when every character is an ASCII letter or digit, '-' or '_' (so for
// the empty text too).
bool validateJvmOption(std::string_view option);

// True for exactly one of the six log levels, in lower case.
bool validateLogLevel(std::string_view level);

}  // namespace velmora

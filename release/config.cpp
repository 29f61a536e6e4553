/*
 * Runs everything that is done to the settings from one table of fields: decoding writes through
 * the table's member pointers, the text is printed from them, and validation runs the test stored
 * beside them. A field added to the table takes part in all three; one left out of it is neither
 * read, printed nor tested.
 */
#include "release/config.h"

#include "yaml/write.h"

namespace velmora {

namespace {

constexpr std::string_view kValidLevels[] = {"trace", "debug", "info", "warn", "error", "fatal"};

bool isOptionCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

}  // namespace

const std::vector<ConfigField>& configFields() {
    // The order here is the order of the printed lines and decides which error is reported when
    // several fields fail. Entries without a test keep the null default, which validation skips.
    static const std::vector<ConfigField> fields = {
        {"Xss", &Config::Xss, validateJvmOption, "invalid Xss parameter"},
        {"Xms", &Config::Xms, validateJvmOption, "invalid Xms parameter"},
        {"Xmx", &Config::Xmx, validateJvmOption, "invalid Xmx parameter"},
        {"Xmn", &Config::Xmn, validateJvmOption, "invalid Xmn parameter"},
        {"logLevel", &Config::LogLevel, validateLogLevel, "invalid log level"},
        {"adminPort", &Config::AdminPort},
        {"iotdbEnabled", &Config::IotdbEnabled},
        {"mqttEnabled", &Config::MqttEnabled},
    };
    return fields;
}

std::vector<RecordField> recordFields(Config& config) {
    std::vector<RecordField> fields;
    for (const ConfigField& field : configFields()) {
        std::visit(
            [&](auto member) {
                // Points into the caller's record, so the list must not be used after that record
                // is gone.
                fields.push_back({field.key, &(config.*member)});
            },
            field.member);
    }
    return fields;
}

Status decodeConfig(std::string_view data, Config& config) {
    return decodeRecord(data, recordFields(config), kConfigRecordType);
}

std::string settingsText(const Config& config) {
    std::string text;
    for (const ConfigField& field : configFields()) {
        std::visit([&](auto member) { text += mappingLine(field.key, config.*member); },
                   field.member);
    }
    return text;
}

Status validateConfig(const Config& config) {
    for (const ConfigField& field : configFields()) {
        // Null for a number or a bool, so such fields pass untested.
        const auto* text = std::get_if<std::string Config::*>(&field.member);
        if (field.valid != nullptr && text != nullptr && !field.valid(config.**text)) {
            return Error(std::string(field.invalidText));
        }
    }
    return {};
}

// Any byte outside ASCII belongs to a character outside the set, or is no
// valid UTF-8 at all, so a byte-wise test decides the same as walking the
// characters.
bool validateJvmOption(std::string_view option) {
    // A space, '=' or '.' ends the test: 512m passes, 1.5g does not.
    for (char c : option) {
        if (!isOptionCharacter(c)) {
            return false;
        }
    }
    return true;
}

bool validateLogLevel(std::string_view level) {
    for (std::string_view valid : kValidLevels) {
        if (level == valid) {
            return true;
        }
    }
    return false;
}

}  // namespace velmora

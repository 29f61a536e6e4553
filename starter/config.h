#pragma once

#include <cstdint>
#include <string>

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

#include <gtest/gtest.h>

#include <cstdint>

#include "release/config.h"

namespace velmora {

namespace {

TEST(SettingsText, OneLinePerFieldInFieldOrder) {
    EXPECT_EQ(settingsText(Config{}),
              "Xss: 256k\nXms: 128m\nXmx: 2048m\nXmn: 128m\nlogLevel: info\nadminPort: 8088\n"
              "iotdbEnabled: false\nmqttEnabled: false\n");
    Config config;
    config.Xss = "";
    config.Xms = "512";
    config.Xmn = "-";
    config.AdminPort = INT64_MIN;
    config.IotdbEnabled = true;
    config.MqttEnabled = true;
    EXPECT_EQ(settingsText(config),
              "Xss: \"\"\nXms: \"512\"\nXmx: 2048m\nXmn: '-'\nlogLevel: info\n"
              "adminPort: -9223372036854775808\niotdbEnabled: true\nmqttEnabled: true\n");
}

}  // namespace

}  // namespace velmora

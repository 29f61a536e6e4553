/*
 * Compares the argument vector from buildJvmArgs with a complete expected one. expectedVector
 * writes the fixed list once, with the four varying settings as parameters, and native turns its
 * backslashes into the host's separator. Because whole vectors are compared, a missing, extra or
 * reordered entry fails the test as surely as a wrong value.
 */
#include "starter/jvm_args.h"

#include <gtest/gtest.h>

#include "base/path.h"

namespace velmora {

namespace {

// The expected vector in Windows form; the host build uses '/'.
std::vector<std::string> native(std::vector<std::string> entries) {
    // Works on its own copy, so the caller's list is untouched. Each backslash is replaced:
    // ..\jre.zip becomes ../jre.zip where the separator is '/', and stays as it is where the
    // separator is a backslash.
    for (std::string& e : entries) {
        for (char& c : e) {
            if (c == '\\') {
                c = nativePathStyle().separator;
            }
        }
    }
    return entries;
}

std::vector<std::string> expectedVector(const std::string& xss, const std::string& adminPort,
                                        const std::string& iotdb, const std::string& mqtt) {
    // The placeholder fills the first slot and the java path the second. Each --add-opens takes
    // its value from the entry after it, so those pairs can't be split, and -jar with its archive
    // must end the list, since java hands whatever follows the archive to the program.
    return native({kJvmArgsPlaceholder,
                   "..\\jre\\bin\\java.exe",
                   "-server",
                   "-Xss" + xss,
                   "-Xms128m",
                   "-Xmx2048m",
                   "-Xmn128m",
                   "-DrestartExecutable=..\\launcher.exe",
                   "-Dloader.debug=false",
                   "-Dplugin.path=..\\plugin",
                   "-Dplugin.upgrade-path=..\\plugin\\upgrade",
                   "-Dversion.path=..\\version",
                   "-Dbin.path=..\\bin",
                   "-Dtarget.path=..\\target",
                   "-Djre-zip.file=..\\jre.zip",
                   "-Dversion-task.file=..\\version-task.txt",
                   "-Dlog.level=info",
                   "-Dadmin-port=" + adminPort,
                   "-DiotdbEnabled=" + iotdb,
                   "-DmqttEnabled=" + mqtt,
                   "-Dfile.encoding=utf-8",
                   "-DsqliteDb=..\\velmora.db",
                   "-DdslFile=..\\edge.dsl.groovy",
                   "-DemulatorLayoutFile=..\\emulator-layout.json",
                   "-Dwebroot=..\\webroot",
                   "-Dlog.path=..\\log",
                   "-Ddisable-string-0-termination=true",
                   "-Dgroovy.parameters=true",
                   "-Dspring.classformat.ignore=true",
                   "-XX:+DisableAttachMechanism",
                   "--add-opens",
                   "java.base/jdk.internal.loader=ALL-UNNAMED",
                   "--add-opens",
                   "java.base/java.lang=ALL-UNNAMED",
                   "--add-opens",
                   "java.base/java.net=ALL-UNNAMED",
                   "-jar",
                   "..\\target\\velmora.jar"});
}

TEST(BuildJvmArgs, DefaultsGiveTheFixedVector) {
    EXPECT_EQ(buildJvmArgs(Config{}, makePathSet()),
              expectedVector("256k", "8088", "false", "false"));
}

TEST(BuildJvmArgs, ChangedSettingsReachTheirEntriesOnly) {
    struct Case {
        Config config;
        std::vector<std::string> expected;
    };
    // An empty Xss is no request for the default: the entry becomes a bare -Xss. Ports aren't
    // range-checked either, so -1, 0 and INT64_MIN appear in decimal as they are.
    Config emptyXss;
    emptyXss.Xss = "";
    Config negativePort;
    negativePort.AdminPort = -1;
    Config zeroPort;
    zeroPort.AdminPort = 0;
    // One switch alone shows that the two aren't exchanged; with both on they would look alike.
    Config iotdbOnly;
    iotdbOnly.IotdbEnabled = true;
    Config both;
    both.IotdbEnabled = true;
    both.MqttEnabled = true;
    both.AdminPort = INT64_MIN;
    const Case cases[] = {
        {emptyXss, expectedVector("", "8088", "false", "false")},
        {negativePort, expectedVector("256k", "-1", "false", "false")},
        {zeroPort, expectedVector("256k", "0", "false", "false")},
        {iotdbOnly, expectedVector("256k", "8088", "true", "false")},
        {both, expectedVector("256k", "-9223372036854775808", "true", "true")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buildJvmArgs(c.config, makePathSet()), c.expected);
    }
}

TEST(BuildJvmArgs, NoEntryHoldsABlank) {
    // Covers spaces and tabs under default settings; an empty entry would pass.
    for (const std::string& entry : buildJvmArgs(Config{}, makePathSet())) {
        EXPECT_EQ(entry.find_first_of(" \t"), std::string::npos) << entry;
    }
}

}  // namespace

}  // namespace velmora

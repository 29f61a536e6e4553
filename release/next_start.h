#pragma once

#include <string>

#include "base/error.h"
#include "release/config.h"
#include "release/java_entry.h"
#include "release/next_version.h"
#include "release/packaging/digests.h"

namespace velmora {

// What the next start's own checks will say of the next version, foreseen
// before it is in place: by the launcher, before the first write of a
// version package, and by verify. Each failure's text is the finding: where
// the start would stop and what it would print.

// What a start prints where it stops, for a finding.
std::string startStopsWith(const std::string& text);

// The checks by name, in the order the start meets them.
inline constexpr const char* kSettingsCheck = "the settings in config.yaml load";
std::string packagedCheck(const std::string& starterName);
inline constexpr const char* kApplicationCheck = "target/velmora.jar matches the starter";
inline constexpr const char* kRuntimeCheck = "jre.zip matches the starter";
inline constexpr const char* kExtractsCheck = "jre.zip extracts";
inline constexpr const char* kJavaCheck = "java.exe in jre.zip matches the starter";

// config.yaml decoded onto the defaults and validated as the starter's
// settings step does.
Result<Config> predictSettings(const NextVersion& next);

// What the starter is packaged with.
Result<Packaging> predictPackaging(const NextVersion& next);

// The application archive and the runtime archive against the packaging.
Status predictApplication(const NextVersion& next, const Packaging& packaging);
Status predictRuntimeDigest(const NextVersion& next, const Packaging& packaging);

// What one reading of the runtime archive shows: whether the starter's
// extraction takes it, and the entry it leaves at jre/bin/java.exe.
struct RuntimeContents {
    Status extracts;
    Result<JavaEntry> java;
};
RuntimeContents predictRuntimeContents(const NextVersion& next);

// The java.exe the extraction leaves against the packaging.
Status predictJava(const Result<JavaEntry>& java, const Packaging& packaging);

// Every prediction above, in the start's order, up to the first that fails:
// its check and finding.
Status predictNextStart(const NextVersion& next);

}  // namespace velmora

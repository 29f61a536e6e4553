// verify: a preflight of an installation's next start, changing nothing in
// it. One line per check, in the order the start meets them: the pending
// upgrade (judged by the installed starter's update key), the settings and
// the memory sizes, the starter's packaging and the files it checks, the
// runtime's extraction and the plugin promotion, all as they will stand
// after the upgrade; then, for the vendor, the update key the installed
// starter trusts and the signatures of the two executables as installed.

#include <algorithm>
#include <filesystem>
#include <optional>

#include "base/path.h"
#include "platform/platform.h"
#include "release/next_start.h"
#include "release/next_version.h"
#include "release/starter_image.h"
#include "velmora-package/arguments.h"
#include "velmora-package/commands.h"
#include "velmora-package/packaging_inputs.h"
#include "velmora-package/pending_tree.h"
#include "velmora-package/utf8_path.h"
#include "velmora-package/verify_plugins.h"
#include "velmora-package/verify_probation.h"
#include "velmora-package/verify_report.h"
#include "velmora-package/verify_settings.h"
#include "velmora-package/verify_signatures.h"
#include "velmora-package/verify_trust.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// A check made on the files as a pending package leaves them says so.
std::string checkName(const NextVersion& next, const std::string& check) {
    const bool changed = std::any_of(next.delivered.begin(), next.delivered.end(),
                                     [](const std::string& name) { return name != kSettingsName; });
    return changed ? check + " after the pending upgrade" : check;
}

void tell(VerifyReport& findings, const std::string& check, const Status& prediction) {
    if (prediction.ok()) {
        findings.held(check);
    } else {
        findings.fail(check, prediction.error().text());
    }
}

// The installation's starter: bin/velmora.exe, or the host stand-in's.
std::string starterName(const std::string& root) {
    const std::string windows = joinPath({root, "bin", "velmora.exe"});
    // The windows name wins if both exist. When neither does, the answer is still bin/velmora, and
    // checkStarter reports the missing file.
    return platform::statPath(windows) ? "bin/velmora.exe" : "bin/velmora";
}

void checkRuntime(VerifyReport& findings, const NextVersion& next, const Packaging& packaging) {
    tell(findings, checkName(next, kRuntimeCheck), predictRuntimeDigest(next, packaging));
    RuntimeContents contents = predictRuntimeContents(next);
    tell(findings, checkName(next, kExtractsCheck), contents.extracts);
    std::string check = kJavaCheck;
    if (contents.java) {
        check += " (entry " + contents.java->name + ")";
    }
    tell(findings, checkName(next, check), predictJava(contents.java, packaging));
}

void checkPassword(VerifyReport& report, const std::string& file, const Packaging& packaging) {
    const std::string check = "the sealed password equals the one in " + file;
    Result<std::string> password = readPassword(file);
    if (!password) {
        report.fail(check, password.error().text());
    } else if (*password != packaging.password) {
        // Says only that the two differ, so neither password reaches the output.
        report.fail(check, "it differs");
    } else {
        report.held(check);
    }
}

constexpr const char* kNoPackaging = "no packaging to compare with";

void skipAfterStarter(VerifyReport& report, const NextVersion& next) {
    for (const char* check : {kApplicationCheck, kRuntimeCheck, kJavaCheck}) {
        report.skip(checkName(next, check), kNoPackaging);
    }
}

// The starter's packaging and the files it checks.
std::optional<Packaging> checkStarter(VerifyReport& findings, const NextVersion& next) {
    Result<Packaging> packaging = predictPackaging(next);
    const std::string check = checkName(next, packagedCheck(next.starterName));
    if (!packaging) {
        findings.fail(check, packaging.error().text());
        skipAfterStarter(findings, next);
        return {};
    }
    findings.held(check);
    tell(findings, checkName(next, kApplicationCheck), predictApplication(next, *packaging));
    checkRuntime(findings, next, *packaging);
    return *packaging;
}

// The root as the launcher names it when it extracts below it: absolute.
std::string absoluteRoot(const std::string& root, PathStyle style) {
    std::error_code ec;
    fs::path absolute = fs::absolute(pathFromUtf8(root), ec);
    // If the system cannot make the path absolute, the root is cleaned as it was given; the error
    // code form keeps fs::absolute from throwing.
    return cleanPath(ec ? root : utf8Of(absolute), style);
}

int verify(const Arguments& args) {
    const std::string& root = args.value("--root");
    const std::string name = starterName(root);
    Result<std::string> installed = platform::readFile(joinPath({root, name}));
    // Without a starter to tell the system, the stricter Windows rules hold.
    const PathStyle style = installed ? starterPathStyle(*installed) : kWindowsStyle;
    const VerifiedRoot at{root, absoluteRoot(root, style), style, RecoveredTree(root, style)};

    VerifyReport report;
    noteProbation(report, root);
    if (at.recovered.interrupted()) {
        report.note(
            "an interrupted upgrade is put back at the next start: the files are judged as it "
            "leaves them");
    }
    PendingUpgrade pending = checkPendingUpgrade(report, at, name);
    const PendingTree after(pending, at);
    const NextVersion next = nextVersion(root, style, name, pending.delivered.get(), &at.recovered);
    if (std::optional<Config> config = checkSettings(report, root, next)) {
        checkMemorySizes(report, *config);
    } else {
        report.skip("the JVM reads the memory sizes", "the settings do not load");
    }
    std::optional<Packaging> packaging = checkStarter(report, next);
    checkPlugins(report, root, style, after);
    if (std::optional<std::string> file = args.optional("--password-file")) {
        if (packaging) {
            checkPassword(report, *file, *packaging);
        } else {
            report.skip("the sealed password equals the one in " + *file, kNoPackaging);
        }
    }
    reportUpdateKey(report, root, name);
    checkSignatures(report, root, name, style);
    return report.failed ? kExitRefused : kExitDone;
}

}  // namespace

// Bad arguments and a root that is no directory end here with the usage exit code, before any line
// of the report is printed. A finding of the checks themselves ends in kExitRefused instead.
int verifyCommand(const std::vector<std::string>& args) {
    Result<Arguments> parsed = Arguments::parse(args, kVerifyOptions);
    if (!parsed) {
        return reportFailure(kExitUsage, parsed.error().text(), kVerifyUsage);
    }
    Result<platform::FileInfo> root = platform::statPath(parsed->value("--root"));
    if (!root || !root->isDir) {
        return reportFailure(kExitUsage, "no installation at " + parsed->value("--root"),
                             kVerifyUsage);
    }
    return verify(*parsed);
}

}  // namespace velmora

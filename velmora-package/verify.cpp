// verify: a preflight of an installation's next start, changing nothing in
// it. One line per check, in the order the start meets them: the pending
// upgrade, the settings and the memory sizes, the starter's packaging and
// the files it checks, the runtime's extraction and the plugin promotion,
// all as they will stand after the upgrade; then, for the vendor, the
// signatures of the two executables as installed, which the start does not
// depend on.

#include <filesystem>
#include <optional>

#include "base/path.h"
#include "platform/platform.h"
#include "velmora-package/arguments.h"
#include "velmora-package/commands.h"
#include "velmora-package/java_entry.h"
#include "velmora-package/packaging_inputs.h"
#include "velmora-package/pending_tree.h"
#include "velmora-package/runtime_check.h"
#include "velmora-package/starter_image.h"
#include "velmora-package/utf8_path.h"
#include "velmora-package/verify_files.h"
#include "velmora-package/verify_plugins.h"
#include "velmora-package/verify_probation.h"
#include "velmora-package/verify_report.h"
#include "velmora-package/verify_settings.h"
#include "velmora-package/verify_signatures.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr const char* kApplicationName = "target/velmora.jar";

std::string hexOf(const platform::Sha256& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

void compare(VerifyReport& report, const std::string& check, const Result<platform::Sha256>& found,
             const platform::Sha256& expected, const std::string& startsName) {
    if (!found) {
        report.fail(check, found.error().text());
    } else if (*found != expected) {
        report.fail(check, "found SHA-256 " + hexOf(*found) + ", the starter expects " +
                               hexOf(expected) + "; " +
                               startStopsWith(startsName + " failed the integrity check"));
    } else {
        report.held(check);
    }
}

// The installation's starter: bin/velmora.exe, or the host stand-in's.
std::string starterName(const std::string& root) {
    const std::string windows = joinPath({root, "bin", "velmora.exe"});
    return platform::statPath(windows) ? "bin/velmora.exe" : "bin/velmora";
}

void checkRuntime(VerifyReport& report, CheckedFiles& files, const Packaging& packaging,
                  PathStyle style) {
    Result<std::string> runtime = files.runtimePath();
    Result<platform::Sha256> digest =
        runtime ? platform::sha256File(*runtime) : Result<platform::Sha256>(runtime.error());
    compare(report, files.checkName("jre.zip matches the starter"), digest,
            packaging.runtimeArchive, "jre.zip");
    const std::string extracts = files.checkName("jre.zip extracts");
    Status extracted = runtime ? checkRuntimeExtracts(*runtime, style) : Status(runtime.error());
    if (extracted.ok()) {
        report.held(extracts);
    } else {
        report.fail(extracts, startStopsWith(extracted.error().text()));
    }
    Result<JavaEntry> java =
        runtime ? javaEntryOf(*runtime, style) : Result<JavaEntry>(runtime.error());
    std::string check = "java.exe in jre.zip matches the starter";
    if (java) {
        check += " (entry " + java->name + ")";
    }
    compare(report, files.checkName(check),
            java ? Result<platform::Sha256>(java->digest) : Result<platform::Sha256>(java.error()),
            packaging.javaExecutable, "java.exe");
}

void checkPassword(VerifyReport& report, const std::string& file, const Packaging& packaging) {
    const std::string check = "the sealed password equals the one in " + file;
    Result<std::string> password = readPassword(file);
    if (!password) {
        report.fail(check, password.error().text());
    } else if (*password != packaging.password) {
        report.fail(check, "it differs");
    } else {
        report.held(check);
    }
}

constexpr const char* kNoPackaging = "no packaging to compare with";

void skipAfterStarter(VerifyReport& report, const CheckedFiles& files) {
    report.skip(files.checkName("target/velmora.jar matches the starter"), kNoPackaging);
    report.skip(files.checkName("jre.zip matches the starter"), kNoPackaging);
    report.skip(files.checkName("java.exe in jre.zip matches the starter"), kNoPackaging);
}

// The starter's packaging and the files it checks; its image decides the
// rules its paths follow.
std::optional<Packaging> checkStarter(VerifyReport& report, const VerifiedRoot& at,
                                      const std::string& name, const PendingUpgrade& pending) {
    CheckedFiles files(at, pending);
    Result<std::string> image = files.bytes(name);
    if (!image && image.error().isNotExist()) {
        image = Error("no bin/velmora.exe or bin/velmora in " + at.root);
    }
    Result<Packaging> packaging = image ? packagingOf(*image) : Result<Packaging>(image.error());
    const std::string check = files.checkName("the starter " + name + " is packaged");
    if (!packaging) {
        report.fail(check, packaging.error().text());
        skipAfterStarter(report, files);
        return {};
    }
    report.held(check);
    compare(report, files.checkName("target/velmora.jar matches the starter"),
            files.digest(kApplicationName), packaging->applicationArchive, "application archive");
    checkRuntime(report, files, *packaging, at.style);
    return *packaging;
}

// The root as the launcher names it when it extracts below it: absolute.
std::string absoluteRoot(const std::string& root, PathStyle style) {
    std::error_code ec;
    fs::path absolute = fs::absolute(pathFromUtf8(root), ec);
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
    if (std::optional<Config> config = checkSettings(report, root, after)) {
        checkMemorySizes(report, *config);
    } else {
        report.skip("the JVM reads the memory sizes", "the settings do not load");
    }
    std::optional<Packaging> packaging = checkStarter(report, at, name, pending);
    checkPlugins(report, root, style, after);
    if (std::optional<std::string> file = args.optional("--password-file")) {
        if (packaging) {
            checkPassword(report, *file, *packaging);
        } else {
            report.skip("the sealed password equals the one in " + *file, kNoPackaging);
        }
    }
    checkSignatures(report, root, name, style);
    return report.failed ? kExitRefused : kExitDone;
}

}  // namespace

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

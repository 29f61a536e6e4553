#include "velmora-package/verify_upgrade.h"

#include <vector>

#include "base/format.h"
#include "launcher/own_executable.h"
#include "platform/platform.h"
#include "zip/attributes.h"
#include "zip/entry_path.h"
#include "zip/extraction_check.h"

namespace velmora {

namespace {

constexpr const char* kCheck = "the pending upgrade applies";
constexpr const char* kApplicationName = "target/velmora.jar";
constexpr const char* kRuntimeName = "jre.zip";

std::string extractionFailure(const Error& err) {
    return startStopsWith("failed to extract versionZip: " + err.text());
}

// The launcher's exclusions: "launcher.exe" as stored, and every other name
// of its own running file.
std::vector<std::string> exclusionsFor(const ZipArchive& package, const VerifiedRoot& at) {
    std::vector<std::string> excluded = {"launcher.exe"};
    const std::string launcher =
        joinPath({at.absolute, std::string("launcher") + at.style.executableSuffix}, at.style);
    if (!platform::statPath(launcher)) {
        return excluded;
    }
    std::vector<std::string> names;
    for (const ZipEntry& entry : package.entries()) {
        names.push_back(entry.name);
    }
    for (const std::string& name :
         entriesNamingFile(names, at.absolute, launcher, at.style, platform::sameFile)) {
        excluded.push_back(name);
    }
    return excluded;
}

// Of several entries landing on one file the last one wins, as each
// overwrites the one before.
std::map<std::string, std::size_t> replacedFiles(const ZipArchive& package,
                                                 const std::vector<std::string>& excluded,
                                                 const VerifiedRoot& at,
                                                 const std::string& starterName) {
    std::map<std::string, std::size_t> replaced;
    const std::vector<ZipEntry>& entries = package.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& entry = entries[i];
        bool isExcluded = std::find(excluded.begin(), excluded.end(), entry.name) != excluded.end();
        if (isExcluded || entryMode(entry.madeBy, entry.externalAttributes, entry.name).isDir) {
            continue;
        }
        Result<std::string> target = entryTarget(at.absolute, entry.name, at.style);
        for (const std::string& name :
             {starterName, std::string(kApplicationName), std::string(kRuntimeName)}) {
            if (target &&
                samePathName(*target, joinPath({at.absolute, name}, at.style), at.style)) {
                replaced[name] = i;
            }
        }
    }
    return replaced;
}

std::string lineBreakHint(const std::string& content) {
    return content.find_first_of("\r\n") != std::string::npos
               ? " (the task file holds a line break, which the launcher takes as part of the name)"
               : "";
}

}  // namespace

PendingUpgrade checkPendingUpgrade(VerifyReport& report, const VerifiedRoot& at,
                                   const std::string& starterName) {
    PendingUpgrade pending;
    const std::string taskFile = joinPath({at.root, "version-task.txt"});
    Result<platform::FileInfo> task = platform::statPath(taskFile);
    if (!task) {
        // An unexaminable task file is passed over by the launcher too.
        report.held(std::string(kCheck) + " (none pending)");
        return pending;
    }
    Result<std::string> content = platform::readFile(taskFile);
    if (!content) {
        report.fail(kCheck, startStopsWith(content.error().text()));
        return pending;
    }
    const std::string packageName = joinPath({"version", *content}, at.style);
    if (!platform::statPath(joinPath({at.root, "version", *content}))) {
        report.fail(kCheck, "the launcher looks for " + quoted(packageName) +
                                ", prints \"versionZip not found\" and starts without it" +
                                lineBreakHint(*content));
        return pending;
    }
    Result<ZipArchive> package = ZipArchive::open(joinPath({at.root, "version", *content}));
    if (!package) {
        report.fail(kCheck, extractionFailure(package.error()));
        return pending;
    }
    const std::vector<std::string> excluded = exclusionsFor(*package, at);
    if (Status extracts = checkExtraction(*package, at.absolute, at.style, excluded);
        !extracts.ok()) {
        report.fail(kCheck, extractionFailure(extracts.error()));
        return pending;
    }
    report.held(std::string(kCheck) + " (" + packageName + ")");
    pending.replaced = replacedFiles(*package, excluded, at, starterName);
    pending.package = std::move(*package);
    return pending;
}

}  // namespace velmora

// verify: whether an installation's starter is packaged for the files beside
// it, one line per check, so an operator learns why a start stops at the
// integrity check.

#include <optional>

#include "base/path.h"
#include "platform/platform.h"
#include "tools/package/arguments.h"
#include "tools/package/commands.h"
#include "tools/package/java_entry.h"
#include "tools/package/packaging_inputs.h"
#include "tools/package/starter_image.h"

namespace velmora {

namespace {

constexpr std::string_view kUsage =
    "usage: velmora-package verify --root INSTALLATION [--password-file FILE]";

const ArgumentRules kRules{{"--root"}, {"--password-file"}, {}};

// Prints each check's result as it is made and remembers whether one went wrong. The failed member
// is only ever set, so a later held() cannot clear an earlier failure, and verify turns it into
// the exit status at the end.
struct Outcome {
    bool failed = false;

    void held(const std::string& check) { platform::writeStdout("ok      " + check + "\n"); }
    void fail(const std::string& check, const std::string& finding) {
        failed = true;
        platform::writeStdout("FAILED  " + check + ": " + finding + "\n");
    }
    // A check that could not be made counts as a failure too, so the command never reports success
    // on checks it left out.
    void skip(const std::string& check, const std::string& why) {
        failed = true;
        platform::writeStdout("skipped " + check + ": " + why + "\n");
    }
};

std::string hexOf(const platform::Sha256& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : digest) {
        // The high half of the byte comes first: 0x3F gives "3" and then "f".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

// An error in place of a digest becomes the finding of a FAILED line, so a file that cannot be
// read does not stop the checks after it.
void compare(Outcome& outcome, const std::string& check, const Result<platform::Sha256>& found,
             const platform::Sha256& expected) {
    if (!found) {
        outcome.fail(check, found.error().text());
    } else if (*found != expected) {
        outcome.fail(check,
                     "found SHA-256 " + hexOf(*found) + ", the starter expects " + hexOf(expected));
    } else {
        outcome.held(check);
    }
}

// The installation's starter: bin/velmora.exe, or the host stand-in's.
std::string starterName(const std::string& root) {
    const std::string windows = joinPath({root, "bin", "velmora.exe"});
    // With both files present the .exe is the one checked. With neither, the result is still
    // bin/velmora, and verify's read of it reports the absence.
    return platform::statPath(windows) ? "bin/velmora.exe" : "bin/velmora";
}

void checkFiles(Outcome& outcome, const std::string& root, const Packaging& packaging,
                PathStyle style) {
    compare(outcome, "target/velmora.jar matches the starter",
            platform::sha256File(joinPath({root, "target", "velmora.jar"})),
            packaging.applicationArchive);
    const std::string runtime = joinPath({root, "jre.zip"});
    compare(outcome, "jre.zip matches the starter", platform::sha256File(runtime),
            packaging.runtimeArchive);
    Result<JavaEntry> java = javaEntryOf(runtime, style);
    std::string check = "java.exe in jre.zip matches the starter";
    if (java) {
        // The entry's name is known only when the lookup worked; otherwise the label stays bare
        // and the lookup's error is the finding.
        check += " (entry " + java->name + ")";
    }
    compare(outcome, check,
            java ? Result<platform::Sha256>(java->digest) : Result<platform::Sha256>(java.error()),
            packaging.javaExecutable);
}

void checkPassword(Outcome& outcome, const std::string& file, const Packaging& packaging) {
    const std::string check = "the sealed password equals the one in " + file;
    Result<std::string> password = readPassword(file);
    if (!password) {
        outcome.fail(check, password.error().text());
    } else if (*password != packaging.password) {
        // Unlike the digests, which compare prints in full, neither password is written to the
        // output.
        outcome.fail(check, "it differs");
    } else {
        outcome.held(check);
    }
}

// Repeats the labels of checkFiles and checkPassword, so a check added or reworded there needs the
// same change here. The password line appears only when its option was given, as in a full run.
void skipAfterStarter(Outcome& outcome, const Arguments& args) {
    const std::string why = "no packaging to compare with";
    outcome.skip("target/velmora.jar matches the starter", why);
    outcome.skip("jre.zip matches the starter", why);
    outcome.skip("java.exe in jre.zip matches the starter", why);
    if (std::optional<std::string> file = args.optional("--password-file")) {
        outcome.skip("the sealed password equals the one in " + *file, why);
    }
}

int verify(const Arguments& args) {
    const std::string& root = args.value("--root");
    Outcome outcome;
    const std::string name = starterName(root);
    const std::string check = "the starter " + name + " is packaged";
    Result<std::string> image = platform::readFile(joinPath({root, name}));
    // starterName falls back to bin/velmora when neither file exists, so the plain read error
    // would name just that one. Other read errors keep their own text.
    if (!image && image.error().isNotExist()) {
        image = Error("no bin/velmora.exe or bin/velmora in " + root);
    }
    // A read error is passed on as the packaging's error, so one branch below handles both. Past
    // that branch the image is known to be present, which the later use of *image relies on.
    Result<Packaging> packaging = image ? packagingOf(*image) : Result<Packaging>(image.error());
    if (!packaging) {
        outcome.fail(check, packaging.error().text());
        skipAfterStarter(outcome, args);
        return kExitRefused;
    }
    outcome.held(check);
    checkFiles(outcome, root, *packaging, starterPathStyle(*image));
    if (std::optional<std::string> file = args.optional("--password-file")) {
        checkPassword(outcome, *file, *packaging);
    }
    return outcome.failed ? kExitRefused : kExitDone;
}

}  // namespace

int verifyCommand(const std::vector<std::string>& args) {
    Result<Arguments> parsed = Arguments::parse(args, kRules);
    if (!parsed) {
        return reportFailure(kExitUsage, parsed.error().text(), kUsage);
    }
    Result<platform::FileInfo> root = platform::statPath(parsed->value("--root"));
    // A root that is absent or is not a directory is answered as a usage error, before a check
    // line is printed.
    if (!root || !root->isDir) {
        return reportFailure(kExitUsage, "no installation at " + parsed->value("--root"), kUsage);
    }
    return verify(*parsed);
}

}  // namespace velmora

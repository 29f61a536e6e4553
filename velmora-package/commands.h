#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "velmora-package/arguments.h"

namespace velmora {

// The tool's commands, each given the arguments after its name and
// returning the tool's exit status. Each command's options are listed once
// here: its parser takes them and its --help shows them.
inline constexpr int kExitDone = 0;
inline constexpr int kExitRefused = 1;  // a check failed, or the input is refused
// For a command line that does not parse or has no arguments, so that a script can tell a wrong
// call from refused input.
inline constexpr int kExitUsage = 2;

inline constexpr std::string_view kPackageUsage =
    "velmora-package [package] --starter IN --output OUT --password-file FILE "
    "--app-archive JAR --runtime-archive ZIP [--update-key FILE] [--nested-runtime] "
    "[--broken-runtime]";
inline constexpr Option kPackageOptions[] = {
    {"--starter", Option::Kind::required, "IN", "the built starter to package, of either target"},
    {"--output", Option::Kind::required, "OUT",
     "where the packaged copy is written, in place of any file there"},
    {"--password-file", Option::Kind::required, "FILE",
     "the key material's password: 50 ASCII letters, digits, +, = and _ (one trailing line "
     "break allowed); it is stored sealed"},
    {"--app-archive", Option::Kind::required, "JAR",
     "the application archive the starter checks (target/velmora.jar)"},
    {"--runtime-archive", Option::Kind::required, "ZIP",
     "the runtime archive the starter checks and extracts (jre.zip)"},
    {"--update-key", Option::Kind::optional, "FILE",
     "a public key (PEM, from keygen): the installation then applies only packages signed "
     "with it"},
    {"--nested-runtime", Option::Kind::flag, "",
     "package a runtime with no entry landing on jre\\bin\\java.exe anyway, with a warning"},
    {"--broken-runtime", Option::Kind::flag, "",
     "package a runtime whose extraction stops anyway, with a warning (for a test starter "
     "that shows the stop)"},
};
// Also receives the whole command line when its first word names no command, which is how
// "package" can be left out.
int packageStarterCommand(const std::vector<std::string>& args);

inline constexpr std::string_view kVersionPackageUsage =
    "velmora-package version-package --from DIR --output FILE.zip [--base OLD_DIR] "
    "[--starter STARTER --password-file FILE [--update-key FILE]] [--app-archive JAR] "
    "[--runtime-archive ZIP] [--signing-key FILE --release X.Y.Z] [--nested-runtime]";
inline constexpr Option kVersionPackageOptions[] = {
    {"--from", Option::Kind::required, "DIR",
     "what the package brings, laid out as the installation root; with --base, the new "
     "release's whole installation tree"},
    {"--output", Option::Kind::required, "FILE.zip",
     "the package to write, outside DIR and OLD_DIR; its file name is printed"},
    {"--base", Option::Kind::optional, "OLD_DIR",
     "the previous release's whole installation tree: the package carries only the files of "
     "DIR that are new or differ"},
    {"--starter", Option::Kind::optional, "STARTER",
     "a built starter to package for the package's files and add to it"},
    {"--password-file", Option::Kind::optional, "FILE",
     "the installation's password, for --starter"},
    {"--update-key", Option::Kind::optional, "FILE",
     "for --starter: the public key whose packages the installation applies from then on"},
    {"--app-archive", Option::Kind::optional, "JAR",
     "the installed application archive the package leaves in place, which the starter is "
     "packaged for"},
    {"--runtime-archive", Option::Kind::optional, "ZIP",
     "the installed jre.zip the package leaves in place, which the starter is packaged for"},
    {"--signing-key", Option::Kind::optional, "FILE",
     "sign the package with this private key (PEM PKCS#8, from keygen)"},
    {"--release", Option::Kind::optional, "X.Y.Z",
     "the release the signed package brings; an installation applies only newer ones"},
    {"--nested-runtime", Option::Kind::flag, "",
     "allow a runtime with no entry landing on jre\\bin\\java.exe"},
};
int versionPackageCommand(const std::vector<std::string>& args);

inline constexpr std::string_view kKeygenUsage =
    "velmora-package keygen --private-key FILE --public-key FILE";
inline constexpr Option kKeygenOptions[] = {
    {"--private-key", Option::Kind::required, "FILE",
     "where the private key is written (PEM PKCS#8), readable by its owner alone; never "
     "replaced"},
    {"--public-key", Option::Kind::required, "FILE",
     "where the public key is written (PEM SubjectPublicKeyInfo), for --update-key; never "
     "replaced"},
};
int keygenCommand(const std::vector<std::string>& args);

inline constexpr std::string_view kVerifyUsage =
    "velmora-package verify --root INSTALLATION [--password-file FILE]";
// Only --root is required here; without --password-file the sealed password is not compared with a
// given one.
inline constexpr Option kVerifyOptions[] = {
    {"--root", Option::Kind::required, "INSTALLATION",
     "the installation's root folder, the one that holds launcher.exe"},
    {"--password-file", Option::Kind::optional, "FILE",
     "also check the sealed password against the one in FILE"},
};
int verifyCommand(const std::vector<std::string>& args);

// "velmora-package: <text>" on standard error, with the command's usage when
// `usage` is not empty; returns `status`.
int reportFailure(int status, const std::string& text, std::string_view usage = {});

}  // namespace velmora

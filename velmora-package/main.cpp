// velmora-package: the vendor's tool around a starter's packaging block (the
// key material's password and the digests the anti-tamper checks compare
// with). Its commands are listed below, as --help shows them.

#include <string>
#include <vector>

#include "platform/platform.h"
#include "velmora-package/commands.h"
#include "velmora-package/help.h"

#ifdef _WIN32
#include "platform/windows/text.h"
#endif

namespace velmora {

// Returns `status` unchanged, so that a command can report and leave in one statement. An empty
// `usage` leaves the usage line out, as for refusals that have nothing to do with how the command
// was called.
int reportFailure(int status, const std::string& text, std::string_view usage) {
    std::string report = "velmora-package: " + text + "\n";
    if (!usage.empty()) {
        report += "usage: " + std::string(usage) + "\n";
    }
    platform::writeStderr(report);
    return status;
}

namespace {

// A row serves both the help and the dispatch. `run` gets the arguments after the command's name,
// and what it returns becomes the exit status.
struct Command {
    std::string_view name;
    std::string_view usage;
    ArgumentRules options;
    std::string_view purpose;
    int (*run)(const std::vector<std::string>& args);
};

// The help lists the commands in this order.
const Command kCommands[] = {
    {"package", kPackageUsage, kPackageOptions,
     "a copy of a built starter of either target, packaged for an application and a runtime "
     "archive (the word \"package\" may be left out)",
     packageStarterCommand},
    {"version-package", kVersionPackageUsage, kVersionPackageOptions,
     "a version package that leaves the installation able to start; with --base, DIR is the "
     "new release's whole installation tree and the package carries only what differs from "
     "OLD_DIR, the previous release's",
     versionPackageCommand},
    {"keygen", kKeygenUsage, kKeygenOptions,
     "a new key pair for signing version packages, made once; the private key stays off the "
     "build machines",
     keygenCommand},
    {"verify", kVerifyUsage, kVerifyOptions,
     "whether the next start of an installation gets to the JVM, changing nothing", verifyCommand},
};

// A usage's further lines start four columns in, below its program name;
// the commands' texts two columns past the longest name, version-package.
constexpr std::size_t kUsageIndent = 11;
// Two columns of indent, the 15 letters of version-package and two of gap make 19; a longer
// command name needs a larger value.
constexpr std::size_t kCommandColumn = 19;

bool isHelp(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

std::string overview() {
    std::string text = wrapped("",
                               "velmora-package: packaged starters, version packages and the "
                               "preflight of an installation",
                               0);
    text += "\n";
    // The first usage carries the word; later ones get seven spaces instead, so that all of them
    // start in the same column.
    std::string_view lead = "usage: ";
    for (const Command& command : kCommands) {
        text += wrapped(lead, command.usage, kUsageIndent);
        lead = "       ";
    }
    text += std::string(lead) + "velmora-package COMMAND --help\n\ncommands:\n";
    for (const Command& command : kCommands) {
        text += wrapped(padded("  " + std::string(command.name), kCommandColumn), command.purpose,
                        kCommandColumn);
    }
    return text + "\n" +
           wrapped("",
                   "velmora-package COMMAND --help lists a command's options and what each does.",
                   0);
}

std::string commandHelp(const Command& command) {
    return wrapped("usage: ", command.usage, kUsageIndent) + "\n" +
           wrapped("", command.purpose, 0) + "\noptions:\n" + optionLines(command.options);
}

// Picks the command by the first argument. With no arguments the overview goes to stderr with the
// usage status, while help that was asked for goes to stdout and counts as done.
int run(std::vector<std::string> args) {
    if (args.empty()) {
        platform::writeStderr(overview());
        return kExitUsage;
    }
    if (args.size() == 1 && isHelp(args.front())) {
        platform::writeStdout(overview());
        return kExitDone;
    }
    for (const Command& command : kCommands) {
        if (args.front() != command.name) {
            continue;
        }
        // Help is recognised only as the sole argument after the name; with more beside it, the
        // command's own parser gets to see it.
        if (args.size() == 2 && isHelp(args[1])) {
            platform::writeStdout(commandHelp(command));
            return kExitDone;
        }
        return command.run({args.begin() + 1, args.end()});
    }
    // No command name matched, so this is taken as the package form with its name left out and all
    // arguments are passed on. A misspelled command ends up here as well.
    return packageStarterCommand(args);
}

}  // namespace

}  // namespace velmora

#ifdef _WIN32
// Arguments as UTF-16, so paths outside the ANSI code page arrive whole.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(velmora::platform::windows::narrow(argv[i]));
    }
    return velmora::run(std::move(args));
}
#else
int main(int argc, char** argv) {
    // The program's own name is dropped, since run expects the command first.
    return velmora::run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif

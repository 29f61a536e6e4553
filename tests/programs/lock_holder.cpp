// Test program: takes the lock on a file as the programs lock their
// installation, and then ends the hard way, as a killed program does, with
// no chance to let go of anything; or, with "exit", leaves the lock to the
// end of the process and ends normally, with status 0.
//
//   lock_holder PATH [exit]
//
// Ends with status 3 when the file cannot be locked, 4 when another holder
// has it; killed, it gives the status of a kill (137 on POSIX, where the
// shells' convention counts 128 and the signal; 9 on Windows).

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

#include <string>

#include "platform/platform.h"

using namespace velmora;  // NOLINT(google-build-using-namespace)

namespace {

[[noreturn]] void endHard() {
#ifdef _WIN32
    ::TerminateProcess(::GetCurrentProcess(), 9);
#else
    std::raise(SIGKILL);
#endif
    for (;;) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        return 64;
    }
    Result<std::optional<platform::FileLock>> lock = platform::tryLockFile(argv[1]);
    if (!lock) {
        return 3;
    }
    if (!lock->has_value()) {
        return 4;
    }
    if (argc == 3 && std::string(argv[2]) == "exit") {
        (*lock)->holdUntilExit();
        return 0;
    }
    endHard();
}

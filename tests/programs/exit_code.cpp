// Test program for the windows target: runs a program the way a console
// user's shell would, and records its full 32-bit exit code, which a Linux
// parent of Wine cannot see (it gets the low byte only).
//
//   exit_code STATUS_FILE INPUT PROGRAM [ARG...]
//
// INPUT is "-" to hand on this program's own standard input, or a file (NUL
// for the null device) that becomes the program's standard input; standard
// output and standard error are always this program's own, and so is the
// console. STATUS_FILE receives the exit code in decimal, and this program
// ends with the same code.

#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <string>
#include <vector>

#include "base/command_line.h"
#include "platform/windows/handle.h"
#include "platform/windows/text.h"

using namespace velmora;  // NOLINT(google-build-using-namespace)

namespace {

using platform::windows::Handle;
using platform::windows::narrow;
using platform::windows::widen;

int fail(const char* what) {
    std::string text = std::string("exit_code: ") + what + " failed (error " +
                       std::to_string(::GetLastError()) + ")\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
                &written, nullptr);
    return 125;
}

Handle inheritable(HANDLE own) {
    Handle copy;
    HANDLE self = ::GetCurrentProcess();
    ::DuplicateHandle(self, own, self, copy.out(), 0, TRUE, DUPLICATE_SAME_ACCESS);
    return copy;
}

Handle inputFor(const wchar_t* input) {
    if (std::wstring_view(input) == L"-") {
        return inheritable(::GetStdHandle(STD_INPUT_HANDLE));
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return Handle(::CreateFileW(input, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool record(const wchar_t* path, DWORD code) {
    std::string text = std::to_string(code);
    Handle file(::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
    DWORD written = 0;
    return file.valid() &&
           ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (argv == nullptr || count < 4) {
        return fail("reading the arguments");
    }
    std::vector<std::string> args;
    for (int i = 4; i < count; ++i) {
        args.push_back(narrow(argv[i]));
    }
    std::wstring commandLine =
        widen(windowsCommandLine(quoteWindowsArgument(narrow(argv[3])), args));

    Handle input = inputFor(argv[2]);
    Handle output = inheritable(::GetStdHandle(STD_OUTPUT_HANDLE));
    Handle error = inheritable(::GetStdHandle(STD_ERROR_HANDLE));
    if (!input.valid()) {
        return fail("opening the input");
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = output.get();
    startup.hStdError = error.get();
    PROCESS_INFORMATION child{};
    // Wine now and then fails to start a program it starts fine a moment
    // later (seen about once in a few hundred runs); that says nothing about
    // the program, so the start is tried again before it counts as failed.
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0) {
            ::Sleep(250);
        }
        started = ::CreateProcessW(argv[3], commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &startup, &child) != 0;
    }
    if (!started) {
        return fail("starting the program");
    }
    Handle process(child.hProcess);
    Handle thread(child.hThread);
    DWORD code = 0;
    ::WaitForSingleObject(process.get(), INFINITE);
    ::GetExitCodeProcess(process.get(), &code);
    if (!record(argv[1], code)) {
        return fail("recording the exit code");
    }
    return static_cast<int>(code);
}

// Test program for the windows target: runs a program as its debugger, the
// way a debugger started on it from the first instruction would, and ends
// with the program's exit code.
//
//   debug_run PROGRAM [ARG...]
//
// The program gets this program's standard handles and console. Breakpoints
// (the system's own at start-up among them) are passed over; every other
// exception goes back to the program as unhandled, so it fails as it would
// without a debugger.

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
    std::string text = std::string("debug_run: ") + what + " failed (error " +
                       std::to_string(::GetLastError()) + ")\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
                &written, nullptr);
    return 125;
}

// The files that the events hand over are the debugger's to close.
void closeEventFiles(const DEBUG_EVENT& event) {
    HANDLE file = nullptr;
    if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT) {
        file = event.u.CreateProcessInfo.hFile;
    } else if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT) {
        file = event.u.LoadDll.hFile;
    }
    if (file != nullptr) {
        ::CloseHandle(file);
    }
}

DWORD continuation(const DEBUG_EVENT& event) {
    if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
        event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
        return DBG_EXCEPTION_NOT_HANDLED;
    }
    return DBG_CONTINUE;
}

// Follows the debugged program to its end; its exit code, or nothing when
// the wait for an event fails.
bool debugToTheEnd(DWORD& exitCode) {
    for (;;) {
        DEBUG_EVENT event{};
        if (!::WaitForDebugEvent(&event, INFINITE)) {
            return false;
        }
        closeEventFiles(event);
        bool ended = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
        if (ended) {
            exitCode = event.u.ExitProcess.dwExitCode;
        }
        ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continuation(event));
        if (ended) {
            return true;
        }
    }
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (argv == nullptr || count < 2) {
        return fail("reading the arguments");
    }
    std::vector<std::string> args;
    for (int i = 2; i < count; ++i) {
        args.push_back(narrow(argv[i]));
    }
    std::wstring commandLine =
        widen(windowsCommandLine(quoteWindowsArgument(narrow(argv[1])), args));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    if (!::CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, TRUE,
                          DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr, &startup, &child)) {
        return fail("starting the program");
    }
    Handle process(child.hProcess);
    Handle thread(child.hThread);
    DWORD code = 0;
    if (!debugToTheEnd(code)) {
        return fail("waiting for a debug event");
    }
    return static_cast<int>(code);
}

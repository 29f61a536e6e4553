// Test program for the windows target: runs a program on this process's own
// standard handles and records its full 32-bit exit code, which a Linux
// parent of Wine cannot see (it gets the low byte only).
//
//   exit_code STATUS_FILE PROGRAM [ARG...]
//
// STATUS_FILE receives the exit code in decimal; this program then ends with
// the same code.

#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <string>
#include <vector>

#include "common/command_line.h"

namespace {

std::string narrow(const wchar_t* wide) {
    int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), length, nullptr, nullptr);
    out.pop_back();
    return out;
}

std::wstring widen(const std::string& utf8) {
    int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), length);
    out.pop_back();
    return out;
}

int fail(const char* what) {
    std::string text = std::string("exit_code: ") + what + " failed\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
                &written, nullptr);
    return 125;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (argv == nullptr || count < 3) {
        return fail("reading the arguments");
    }
    std::vector<std::string> args;
    for (int i = 3; i < count; ++i) {
        args.push_back(narrow(argv[i]));
    }
    std::wstring program = argv[2];
    std::wstring commandLine =
        widen(windowsCommandLine(quoteWindowsArgument(narrow(argv[2])), args));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          nullptr, &startup, &child)) {
        return fail("starting the program");
    }
    DWORD code = 0;
    ::WaitForSingleObject(child.hProcess, INFINITE);
    ::GetExitCodeProcess(child.hProcess, &code);

    std::string text = std::to_string(code);
    HANDLE file = ::CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE ||
        !::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
        return fail("recording the exit code");
    }
    ::CloseHandle(file);
    return static_cast<int>(code);
}

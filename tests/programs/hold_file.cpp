// Test program for the windows target: holds a file open without sharing, as
// a running program holds its own files, until its standard input ends.
//
//   hold_file PATH
//
// Prints "held" once the file is open.

#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include "platform/windows/handle.h"

int main() {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (argv == nullptr || count != 2) {
        return 64;
    }
    platform::windows::Handle file(::CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        return 1;
    }
    DWORD done = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &done, nullptr);
    char c = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &c, 1, &done, nullptr) && done == 1) {
    }
    return 0;
}

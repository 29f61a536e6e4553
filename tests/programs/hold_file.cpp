// Test program for the windows target: holds a file open without sharing, as
// a running program holds its own files, until its standard input ends.
//
//   hold_file PATH [share-read]
//
// With share-read others may still read the file, but neither write nor
// delete it.
// Prints "held" once the file is open.

#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <string>

#include "platform/windows/handle.h"

using namespace velmora;  // NOLINT(google-build-using-namespace)

int main() {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (argv == nullptr || count < 2 || count > 3) {
        return 64;
    }
    DWORD share = count == 3 && std::wstring(argv[2]) == L"share-read" ? FILE_SHARE_READ : 0;
    platform::windows::Handle file(::CreateFileW(argv[1], GENERIC_READ, share, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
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

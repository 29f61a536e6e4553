// Test program for the windows target: holds a file or a folder open, as a
// running program holds its own files or a scanner holds what it reads.
//
//   hold_file PATH [share-read | share-all] [folder] [for=SECONDS]
//
// Without sharing nobody else may open the file. With share-read others may
// still read it, but neither write nor delete it; with share-all they may do
// anything, as virus scanners open files. folder opens a folder. The hold
// ends after SECONDS, or else when standard input ends.
// Prints "held" once the path is open.

#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <string>

#include "platform/windows/handle.h"

using namespace velmora;  // NOLINT(google-build-using-namespace)

namespace {

struct Hold {
    DWORD share = 0;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    DWORD seconds = 0;  // none: until standard input ends
};

bool readOption(const std::wstring& option, Hold& hold) {
    if (option == L"share-read") {
        hold.share = FILE_SHARE_READ;
    } else if (option == L"share-all") {
        hold.share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    } else if (option == L"folder") {
        hold.flags = FILE_FLAG_BACKUP_SEMANTICS;
    } else if (option.starts_with(L"for=")) {
        hold.seconds = std::stoul(option.substr(4));
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (argv == nullptr || count < 2) {
        return 64;
    }
    Hold hold;
    for (int i = 2; i < count; ++i) {
        if (!readOption(argv[i], hold)) {
            return 64;
        }
    }
    platform::windows::Handle file(::CreateFileW(argv[1], GENERIC_READ, hold.share, nullptr,
                                                 OPEN_EXISTING, hold.flags, nullptr));
    if (!file.valid()) {
        return 1;
    }
    DWORD done = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &done, nullptr);
    if (hold.seconds > 0) {
        ::Sleep(hold.seconds * 1000);
        return 0;
    }
    char c = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &c, 1, &done, nullptr) && done == 1) {
    }
    return 0;
}

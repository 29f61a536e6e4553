// Test program for the windows target: tries to change a file at a moment
// the test chooses, as another program of the same machine could.
//
//   change_file PATH
//
// Prints "ready" and waits for a line on standard input; then opens PATH for
// writing (without writing to it) and deletes it, and prints one line for
// each: "write: allowed" or "write: refused <error>", "delete: done" or
// "delete: refused <error>".

#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <string>

#include "platform/windows/handle.h"

using namespace velmora;  // NOLINT(google-build-using-namespace)

namespace {

void say(const std::string& line) {
    DWORD done = 0;
    std::string text = line + "\n";
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
                &done, nullptr);
}

std::string refused() {
    return "refused " + std::to_string(::GetLastError());
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (argv == nullptr || count != 2) {
        return 64;
    }
    say("ready");
    char c = 0;
    DWORD done = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &c, 1, &done, nullptr) && done == 1 &&
           c != '\n') {
    }
    // Sharing as wide as possible: only the holder's own refusal can stop it.
    platform::windows::Handle file(::CreateFileW(
        argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    say(file.valid() ? "write: allowed" : "write: " + refused());
    file.reset();
    say(::DeleteFileW(argv[1]) ? "delete: done" : "delete: " + refused());
    return 0;
}

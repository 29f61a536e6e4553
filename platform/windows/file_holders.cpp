// Windows backend: the holders of a file, from the Restart Manager.
// rstrtmgr.dll is loaded at run time from the system directory, never
// imported, as wintrust.dll is (signature.cpp): it is none of the system's
// known DLLs, and an imported one would be looked for beside the executable
// first.

#include "platform/windows/file_holders.h"

#include <windows.h>
// windows.h first: the Restart Manager's header needs its types.
#include <restartmanager.h>

#include <string_view>
#include <vector>

#include "platform/windows/text.h"

namespace velmora::platform::windows {

namespace {

struct RestartManager {
    decltype(&::RmStartSession) startSession = nullptr;
    decltype(&::RmRegisterResources) registerResources = nullptr;
    decltype(&::RmGetList) getList = nullptr;
    decltype(&::RmEndSession) endSession = nullptr;

    bool usable() const {
        return startSession != nullptr && registerResources != nullptr && getList != nullptr &&
               endSession != nullptr;
    }
};

template <typename Function>
void find(HMODULE module, const char* name, Function& function) {
    FARPROC found = ::GetProcAddress(module, name);
    // Through the generic function pointer type, which any other converts to.
    function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

const RestartManager& restartManager() {
    static const RestartManager manager = [] {
        RestartManager loaded;
        HMODULE module = ::LoadLibraryExW(L"rstrtmgr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module != nullptr) {
            find(module, "RmStartSession", loaded.startSession);
            find(module, "RmRegisterResources", loaded.registerResources);
            find(module, "RmGetList", loaded.getList);
            find(module, "RmEndSession", loaded.endSession);
        }
        return loaded;
    }();
    return manager;
}

// The Restart Manager compares the names of open files with plain absolute
// paths.
std::wstring plainPath(const std::string& path) {
    std::wstring wide = widePath(path);
    constexpr std::wstring_view kShare = L"\\\\?\\UNC\\";
    constexpr std::wstring_view kLocal = L"\\\\?\\";
    if (wide.starts_with(kShare)) {
        return L"\\\\" + wide.substr(kShare.size());
    }
    if (wide.starts_with(kLocal)) {
        return wide.substr(kLocal.size());
    }
    return wide;
}

std::vector<RM_PROCESS_INFO> holdersIn(const RestartManager& manager, DWORD session) {
    std::vector<RM_PROCESS_INFO> found;
    // Twice at most: a holder that comes between the two calls is left out.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UINT needed = 0;
        auto count = static_cast<UINT>(found.size());
        DWORD reasons = 0;
        DWORD status = manager.getList(session, &needed, &count, found.data(), &reasons);
        if (status == ERROR_SUCCESS) {
            found.resize(count);
            return found;
        }
        if (status != ERROR_MORE_DATA) {
            break;
        }
        found.resize(needed);
    }
    return {};
}

}  // namespace

std::vector<std::string> fileHolders(const std::vector<std::string>& paths) {
    const RestartManager& manager = restartManager();
    if (!manager.usable()) {
        return {};
    }
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (manager.startSession(&session, 0, key) != ERROR_SUCCESS) {
        return {};
    }
    std::vector<std::wstring> plain(paths.size());
    std::vector<LPCWSTR> files(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        plain[i] = plainPath(paths[i]);
        files[i] = plain[i].c_str();
    }
    std::vector<std::string> holders;
    if (manager.registerResources(session, static_cast<UINT>(files.size()), files.data(), 0,
                                  nullptr, 0, nullptr) == ERROR_SUCCESS) {
        for (const RM_PROCESS_INFO& holder : holdersIn(manager, session)) {
            holders.push_back(narrow(holder.strAppName) + " (process " +
                              std::to_string(holder.Process.dwProcessId) + ")");
        }
    }
    manager.endSession(session);
    return holders;
}

}  // namespace velmora::platform::windows

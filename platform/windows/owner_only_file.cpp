// Windows backend: a new file whose access list grants its creator's account
// alone, with nothing inherited from the folder it lies in.

#include <windows.h>

#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/system_error.h"
#include "platform/windows/text.h"

namespace velmora::platform {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// The account the process runs as, in a TOKEN_USER record.
Result<std::vector<unsigned char>> processUser() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return windows::systemError(::GetLastError());
    }
    OwnedHandle owned(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size)) {
        return windows::systemError(::GetLastError());
    }
    return user;
}

// A protected access list of one entry: everything for `sid`.
Result<std::vector<unsigned char>> ownerOnlyList(PSID sid) {
    std::vector<unsigned char> list(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
    auto* acl = reinterpret_cast<PACL>(list.data());
    if (!::InitializeAcl(acl, static_cast<DWORD>(list.size()), ACL_REVISION) ||
        !::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid)) {
        return windows::systemError(::GetLastError());
    }
    return list;
}

}  // namespace

Status writeOwnerOnlyFile(const std::string& path, std::string_view bytes) {
    Result<std::vector<unsigned char>> user = processUser();
    if (!user) {
        return Error("open " + path + ": " + user.error().text());
    }
    PSID sid = reinterpret_cast<TOKEN_USER*>(user->data())->User.Sid;
    Result<std::vector<unsigned char>> list = ownerOnlyList(sid);
    SECURITY_DESCRIPTOR descriptor;
    if (!list || !::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(list->data()),
                                     FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        return windows::pathError("open", path, ::GetLastError());
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    const std::wstring wide = windows::widePath(path);
    HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return windows::pathError("open", path, ::GetLastError());
    }
    OwnedHandle owned(file);
    DWORD failed = 0;
    for (std::string_view left = bytes; failed == 0 && !left.empty();) {
        DWORD written = 0;
        if (!::WriteFile(file, left.data(), static_cast<DWORD>(left.size()), &written, nullptr)) {
            failed = ::GetLastError();
        }
        left.remove_prefix(written);
    }
    if (failed == 0 && !::FlushFileBuffers(file)) {
        failed = ::GetLastError();
    }
    owned.reset();
    if (failed != 0) {
        ::DeleteFileW(wide.c_str());
        return windows::pathError("write", path, failed);
    }
    return {};
}

}  // namespace velmora::platform

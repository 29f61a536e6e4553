// Windows backend: Authenticode signatures checked by the system's own
// WinVerifyTrust, which also follows the signer's chain to a root the machine
// trusts. wintrust.dll is loaded at run time from the system directory, never
// imported, as bcrypt.dll is (digest.cpp): it is none of the system's known
// DLLs, and an imported one would be looked for beside the executable first.

#include <windows.h>
// windows.h first: the trust headers need its types.
#include <softpub.h>
#include <wintrust.h>

#include <string>

#include "base/pe_image.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/windows/handle.h"
#include "platform/windows/system_error.h"
#include "platform/windows/text.h"

namespace velmora::platform {

namespace {

using VerifyTrust = decltype(&::WinVerifyTrust);

Result<VerifyTrust> loadVerifyTrust() {
    HMODULE module = ::LoadLibraryExW(L"wintrust.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        return Error("wintrust.dll: " + windows::systemMessage(::GetLastError()));
    }
    FARPROC found = ::GetProcAddress(module, "WinVerifyTrust");
    if (found == nullptr) {
        return Error("wintrust.dll has no WinVerifyTrust");
    }
    // Through the generic function pointer type, which any other converts to.
    return reinterpret_cast<VerifyTrust>(reinterpret_cast<void (*)()>(found));
}

std::string hexCode(LONG status) {
    static const char* digits = "0123456789abcdef";
    auto value = static_cast<std::uint32_t>(status);
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4) {
        text[static_cast<std::size_t>(i)] = digits[value & 15];
    }
    return "0x" + text;
}

// What is wrong with a chain that WinVerifyTrust followed past the digest:
// the signature covers the file, and only the signer is in doubt. Empty for
// any other outcome.
std::string chainProblem(LONG status) {
    switch (static_cast<HRESULT>(status)) {
        case CERT_E_UNTRUSTEDROOT:
            return "its root certificate is not trusted";
        case CERT_E_UNTRUSTEDTESTROOT:
            return "its root certificate is a test root";
        case CERT_E_UNTRUSTEDCA:
        case CERT_E_CHAINING:
            return "its certificate chain does not reach a trusted root";
        case CERT_E_EXPIRED:
            return "a certificate of its chain is expired or not valid yet";
        case CERT_E_REVOKED:
            return "a certificate of its chain is revoked";
        case TRUST_E_EXPLICIT_DISTRUST:
            return "its certificate is marked as distrusted";
        case CERT_E_WRONG_USAGE:
        case CERT_E_PURPOSE:
            return "its certificate is not one for signing code";
        case TRUST_E_CERT_SIGNATURE:
        case CERT_E_VALIDITYPERIODNESTING:
        case CERT_E_ROLE:
        case CERT_E_PATHLENCONST:
        case CERT_E_CRITICAL:
        case CERT_E_ISSUERCHAINING:
        case CERT_E_MALFORMED:
            return "its certificate chain is not valid";
        default:
            return {};
    }
}

// WinVerifyTrust's verdict on the open file, with no window, no network
// fetch and no revocation check: verify runs on machines without a network,
// where a fetch would wait for its time-outs. The provider's flags decide
// for code signatures; WTD_REVOKE_NONE binds only the HTTPS provider.
Result<LONG> verifyTrust(const std::string& path, HANDLE file) {
    static const Result<VerifyTrust> verify = loadVerifyTrust();
    if (!verify) {
        return verify.error();
    }
    std::wstring widePath = windows::widePath(path);
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = widePath.c_str();
    fileInfo.hFile = file;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL | WTD_REVOCATION_CHECK_NONE;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    auto* noWindow = static_cast<HWND>(INVALID_HANDLE_VALUE);
    const LONG status = (*verify)(noWindow, &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    // Closing only frees what the verification kept; it has no verdict.
    static_cast<void>((*verify)(noWindow, &action, &data));
    return status;
}

}  // namespace

namespace backend {

Result<ExecutableSignature> checkSignature(const std::string& path, std::string_view,
                                           const PeSignatureLayout&) {
    ExecutableSignature signature;
    windows::Handle file(::CreateFileW(windows::widePath(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) {
        return windows::pathError("open", path, ::GetLastError());
    }
    Result<LONG> status = verifyTrust(path, file.get());
    if (!status) {
        return status.error();
    }
    signature.coverage = SignatureCoverage::covers;
    if (*status == ERROR_SUCCESS) {
        signature.chain = SignatureChain::trusted;
    } else if (static_cast<HRESULT>(*status) == TRUST_E_BAD_DIGEST) {
        signature.coverage = SignatureCoverage::changed;
    } else if (std::string problem = chainProblem(*status); !problem.empty()) {
        signature.chain = SignatureChain::notTrusted;
        signature.chainProblem = problem;
    } else {
        return Error("Windows refuses the signature (" + hexCode(*status) + ")");
    }
    return signature;
}

}  // namespace backend

}  // namespace velmora::platform

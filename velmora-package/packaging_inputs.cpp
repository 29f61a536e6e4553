#include "velmora-package/packaging_inputs.h"

#include "platform/platform.h"
#include "release/java_entry.h"
#include "release/packaging/block.h"
#include "release/runtime_check.h"

namespace velmora {

Result<std::string> readPassword(const std::string& path) {
    Result<std::string> text = platform::readFile(path);
    if (!text) {
        return text.error();
    }
    std::string password = *text;
    // Takes off one "\n" or "\r\n" and no more. After "\n\n" one line break remains, and the
    // password is refused; a '\r' without a '\n' is likewise kept.
    if (!password.empty() && password.back() == '\n') {
        password.pop_back();
        if (!password.empty() && password.back() == '\r') {
            password.pop_back();
        }
    }
    if (!isValidPassword(password)) {
        return Error("the password in " + path +
                     " must be 50 characters of ASCII letters, digits, '+', '=' and '_'");
    }
    return password;
}

Result<platform::Sha256> javaDigestFor(const std::string& runtimeArchive, PathStyle style,
                                       bool nestedRuntime) {
    Result<JavaEntry> java = javaEntryOf(runtimeArchive, style);
    if (java) {
        return java->digest;
    }
    // Only a missing entry can be waived by `nestedRuntime`; other failures of the lookup are
    // returned whatever the flag says.
    if (!java.error().isNotExist()) {
        return java.error();
    }
    if (!nestedRuntime) {
        return Error(java.error().text() +
                     " (bin/java.exe at the archive's top); --nested-runtime packages it anyway");
    }
    platform::writeStderr("velmora-package: warning: " + java.error().text() +
                          "; the starter will refuse to start with this runtime\n");
    return platform::Sha256{};
}

Result<Packaging> packagingFor(const std::string& password, const PackagedFiles& files,
                               PathStyle style, RuntimeLeniency leniency) {
    Result<platform::Sha256> application = platform::sha256File(files.applicationArchive);
    if (!application) {
        return application.error();
    }
    Result<platform::Sha256> runtime = platform::sha256File(files.runtimeArchive);
    if (!runtime) {
        return runtime.error();
    }
    // With `broken` set the run goes on after the warning, but the Java lookup below can still
    // refuse the same archive.
    if (Status extracts = checkRuntimeExtracts(files.runtimeArchive, style); !extracts.ok()) {
        Error refusal = unextractableRuntime(files.runtimeArchive, extracts.error());
        if (!leniency.broken) {
            return refusal;
        }
        platform::writeStderr("velmora-package: warning: " + refusal.text() + "\n");
    }
    Result<platform::Sha256> java = javaDigestFor(files.runtimeArchive, style, leniency.nested);
    if (!java) {
        return java.error();
    }
    Packaging packaging;
    packaging.password = password;
    packaging.applicationArchive = *application;
    packaging.runtimeArchive = *runtime;
    packaging.javaExecutable = *java;
    return packaging;
}

}  // namespace velmora

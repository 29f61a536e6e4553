/*
 * Looks at the launcher and then the starter below the root, and turns what the platform layer
 * reads of each signature into one entry of the report. Two questions are asked in order: whether
 * the signature still covers the file and, only when it does, how its certificate chain stands. A
 * changed file fails, as does one whose signature cannot be read; the other outcomes are held or
 * noted.
 */
#include "velmora-package/verify_signatures.h"

#include "platform/platform.h"

namespace velmora {

namespace {

void checkSignature(VerifyReport& report, const std::string& root, const std::string& name) {
    const std::string check = name + " is signed and the signature covers it";
    Result<platform::ExecutableSignature> signature =
        platform::executableSignature(joinPath({root, name}));
    if (!signature) {
        if (signature.error().isNotExist()) {
            report.note(name + " is not there: no signature to check");
        } else {
            report.fail(check, signature.error().text());
        }
        return;
    }
    switch (signature->coverage) {
        case platform::SignatureCoverage::notExecutable:
            report.note(name + " is no Windows executable: nothing to sign");
            return;
        case platform::SignatureCoverage::notSigned:
            report.note(name + " is not signed");
            return;
        case platform::SignatureCoverage::changed:
            report.fail(check,
                        "the file changed after it was signed (its Authenticode digest is not "
                        "the signed one)");
            return;
        // The one case that goes on to the chain, which says something about this file only when
        // the signature matches it.
        case platform::SignatureCoverage::covers:
            break;
    }
    switch (signature->chain) {
        case platform::SignatureChain::trusted:
            report.held(check + " (its certificate chain is trusted)");
            return;
        case platform::SignatureChain::notChecked:
            report.held(check + " (its certificate chain is not checked on this system)");
            return;
        case platform::SignatureChain::notTrusted:
            report.note(check +
                        ", but Windows does not trust the signer: " + signature->chainProblem);
            return;
    }
}

}  // namespace

void checkSignatures(VerifyReport& report, const std::string& root, const std::string& starterName,
                     PathStyle style) {
    // The suffix comes from the style handed in, not from the system verify runs on.
    checkSignature(report, root, std::string("launcher") + style.executableSuffix);
    checkSignature(report, root, starterName);
}

}  // namespace velmora

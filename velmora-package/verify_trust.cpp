/*
 * Turns the installation's trust lookup into one report line: failed when it cannot be read, a
 * note when there is no key, otherwise held with the key id and installed release.
 */
#include "velmora-package/verify_trust.h"

#include "release/installed_release.h"
#include "release/signature_record.h"

namespace velmora {

void reportUpdateKey(VerifyReport& report, const std::string& root,
                     const std::string& starterName) {
    const std::string check = "the starter " + starterName + " trusts an update key";
    Result<Trust> trust = installationTrust(root, starterName);
    if (!trust) {
        report.fail(check,
                    "the launcher refuses every pending package with \"err:  failed to "
                    "extract versionZip: " +
                        trust.error().text() + "\"");
        return;
    }
    // A missing key is only noted, which leaves report.failed as it was, so it does not change
    // verify's exit code.
    if (!trust->key) {
        report.note("the starter " + starterName +
                    " trusts no update key: the launcher applies any package, signed or not");
        return;
    }
    report.held(check + " (key id " + keyIdText(keyIdOf(*trust->key)).substr(0, 16) +
                "...; installed release " +
                (trust->installed ? trust->installed->text() : "none yet") + ")");
}

}  // namespace velmora

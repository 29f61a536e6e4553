#pragma once

#include <string>

#include "platform/platform.h"

namespace velmora {

// verify's findings, one line each as they are made: "ok", "FAILED" with
// what the start would print or where it would stop, "skipped" with why, or
// "note" for what the vendor should know but the start does not depend on.
// A check that could not be made leaves the outcome as open as a failed one.
struct VerifyReport {
    bool failed = false;

    void held(const std::string& check) { platform::writeStdout("ok      " + check + "\n"); }
    void fail(const std::string& check, const std::string& finding) {
        failed = true;
        platform::writeStdout("FAILED  " + check + ": " + finding + "\n");
    }
    void skip(const std::string& check, const std::string& why) {
        failed = true;
        platform::writeStdout("skipped " + check + ": " + why + "\n");
    }
    void note(const std::string& finding) { platform::writeStdout("note    " + finding + "\n"); }
};

}  // namespace velmora

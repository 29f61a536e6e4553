#pragma once

#include <string>

#include "base/error.h"
#include "platform/platform.h"
#include "velmora-package/verify_upgrade.h"

namespace velmora {

// A runtime archive copied out of a pending package into the temporary
// directory, outside the installation, for the checks that read an archive
// file; removed when it goes.
class RuntimeCopy {
  public:
    RuntimeCopy() = default;
    RuntimeCopy(const RuntimeCopy&) = delete;
    RuntimeCopy& operator=(const RuntimeCopy&) = delete;
    ~RuntimeCopy();

    Result<std::string> make(const std::string& data);

  private:
    std::string path_;
};

// The three files the starter checks (its own image, the application
// archive and the runtime archive), as they will stand once the pending
// package, if any, is applied: an entry of the package where one replaces
// the file, else the installed file, as an interrupted upgrade's put-back
// leaves it.
class CheckedFiles {
  public:
    CheckedFiles(const VerifiedRoot& at, const PendingUpgrade& pending)
        : at_(at), pending_(pending) {}

    // A check's name, saying when it is made on the files after the upgrade.
    std::string checkName(const std::string& check) const;

    Result<std::string> bytes(const std::string& name) const;
    Result<platform::Sha256> digest(const std::string& name) const;
    // A file holding the runtime archive.
    Result<std::string> runtimePath();

  private:
    // Where the installed file `name` is read from.
    Result<std::string> installed(const std::string& name) const;

    const VerifiedRoot& at_;
    const PendingUpgrade& pending_;
    RuntimeCopy copy_;
};

}  // namespace velmora

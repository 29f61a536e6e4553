#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "platform/platform.h"

namespace velmora::ziptest {

// A fresh directory below the system's temporary directory, removed with
// everything in it (read-only entries too) when the test ends. A removal
// that fails, or that reports success and leaves the directory standing,
// fails the test: the removal of the old runtime relies on that report.
class TempDir {
  public:
    TempDir() {
        std::random_device random;
        path_ = (std::filesystem::temp_directory_path() /
                 ("velmora-test-" + std::to_string(random()) + std::to_string(random())))
                    .string();
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        if (Status removed = platform::removeAll(path_); !removed.ok()) {
            ADD_FAILURE() << "left " << path_ << ": " << removed.error().text();
        } else if (platform::statPath(path_)) {
            ADD_FAILURE() << "removed " << path_ << ", which still stands";
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const {
        return (std::filesystem::path(path_) / name).string();
    }

    std::string write(const std::string& name, const std::string& bytes) const {
        return writeAt(*this / name, bytes);
    }
    // A failed write marks the running test as failed but does not stop it; the path comes back
    // either way.
    static std::string writeAt(const std::string& file, const std::string& bytes) {
        if (Status written = platform::writeFile(file, bytes, 0666); !written.ok()) {
            ADD_FAILURE() << written.error().text();
        }
        return file;
    }

  private:
    std::string path_;
};

}  // namespace velmora::ziptest

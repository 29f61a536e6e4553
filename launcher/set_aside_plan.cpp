#include "launcher/set_aside_plan.h"

#include <set>

#include "base/path.h"
#include "platform/platform.h"

namespace velmora {

std::string nameKey(const std::string& path) {
    if (!nativePathStyle().namesIgnoreCase) {
        return path;
    }
    std::string folded = path;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

namespace {

// Looks at each place once, by the name rules of the installation's system.
class Planner {
  public:
    explicit Planner(std::string root) : root_(std::move(root)) { known_.insert(key(root_)); }

    Status addFile(const std::string& path) {
        if (!seen_.insert(key(path)).second) {
            return {};
        }
        if (Status parent = addDir(dirPath(path)); !parent.ok()) {
            return parent;
        }
        Result<platform::FileInfo> info = platform::statPath(path);
        if (!info) {
            return created(info.error(), record_.createdFiles, path);
        }
        if (!info->isDir) {
            record_.replaced.push_back(relative(path));
        }
        return {};
    }

    // Upwards from `path` to the first directory that stands or was looked
    // at, without recursion: an entry may name tens of thousands of them.
    Status addDir(const std::string& path) {
        std::vector<std::string> missing;
        for (std::string dir = path; dir.size() > root_.size() && known_.insert(key(dir)).second;
             dir = dirPath(dir)) {
            Result<platform::FileInfo> info = platform::statPath(dir);
            if (info) {
                break;
            }
            if (!info.error().isNotExist()) {
                return info.error();
            }
            missing.push_back(dir);
        }
        for (auto dir = missing.rbegin(); dir != missing.rend(); ++dir) {
            record_.createdDirs.push_back(relative(*dir));
        }
        return {};
    }

    const SetAsideRecord& record() const { return record_; }

  private:
    // Absent: the extraction creates it. Any other failure to look leaves
    // nothing known, so the application must not begin.
    Status created(const Error& looked, std::vector<std::string>& list, const std::string& path) {
        if (!looked.isNotExist()) {
            return looked;
        }
        list.push_back(relative(path));
        return {};
    }

    std::string relative(const std::string& path) const { return path.substr(root_.size() + 1); }

    static std::string key(const std::string& path) { return nameKey(path); }

    std::string root_;
    std::set<std::string> known_;  // directories looked at
    std::set<std::string> seen_;   // files looked at
    SetAsideRecord record_;
};

}  // namespace

Result<SetAsideRecord> planSetAside(const std::string& root,
                                    const std::vector<ExtractionTarget>& targets) {
    Planner planner(root);
    for (const ExtractionTarget& target : targets) {
        Status planned = target.isDir ? planner.addDir(target.path) : planner.addFile(target.path);
        if (!planned.ok()) {
            return planned.error();
        }
    }
    return planner.record();
}

}  // namespace velmora

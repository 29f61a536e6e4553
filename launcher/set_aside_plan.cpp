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
// Of the directories an application creates only the outermost of each
// chain is named: whatever lies below it is the application's own, and goes
// with it. A walk down from the root stops there, so an entry that names tens
// of thousands of new directories costs one look, not one for each.
class Planner {
  public:
    explicit Planner(std::string root) : root_(std::move(root)) {}

    Status addFile(const std::string& path) {
        if (!seen_.insert(key(path)).second) {
            return {};
        }
        Result<bool> inNew = addDir(dirPath(path));
        if (!inNew) {
            return inNew.error();
        }
        if (*inNew) {
            record_.createdFiles.push_back(relative(path));
            return {};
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

    // Whether `path` lies in a directory this application creates, itself
    // included.
    Result<bool> addDir(const std::string& path) {
        if (path.size() <= root_.size()) {
            return false;
        }
        const std::string folded = key(path);
        const char separator = nativePathStyle().separator;
        for (std::size_t end = root_.size() + 1; end <= path.size(); ++end) {
            if (end < path.size() && path[end] != separator) {
                continue;
            }
            const std::string dirKey = folded.substr(0, end);
            if (createdTops_.count(dirKey) != 0) {
                return true;
            }
            if (standing_.count(dirKey) != 0) {
                continue;
            }
            Result<platform::FileInfo> info = platform::statPath(path.substr(0, end));
            if (info) {
                standing_.insert(dirKey);
                continue;
            }
            if (!info.error().isNotExist()) {
                return info.error();
            }
            createdTops_.insert(dirKey);
            record_.createdDirs.push_back(relative(path.substr(0, end)));
            return true;
        }
        return false;
    }

    const PlannedChanges& record() const { return record_; }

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
    std::set<std::string> standing_;     // directories that stand, looked at
    std::set<std::string> createdTops_;  // the outermost directories the application creates
    std::set<std::string> seen_;         // files looked at
    PlannedChanges record_;
};

}  // namespace

Result<PlannedChanges> planSetAside(const std::string& root,
                                    const std::vector<ExtractionTarget>& targets) {
    Planner planner(root);
    for (const ExtractionTarget& target : targets) {
        Status planned =
            target.isDir ? planner.addDir(target.path).status() : planner.addFile(target.path);
        if (!planned.ok()) {
            return planned.error();
        }
    }
    return planner.record();
}

}  // namespace velmora

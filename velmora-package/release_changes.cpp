/*
 * Compares two installation trees on disk to find what an upgrade package has to carry.
 * listRelease lists NEW, sets the installation's state aside and separates the launcher;
 * compareReleases lists OLD through the same state filter and looks up each item of NEW in a
 * PreviousTree. Each lookup marks the OLD entry it finds, so all of them, the launcher's included,
 * must come before gone(), which reports what is still unmarked. The resulting `changes` match
 * `whole` by index.
 */
#include "velmora-package/release_changes.h"

#include <array>
#include <map>
#include <string_view>

#include "platform/platform.h"
#include "starter/old_runtimes.h"
#include "startup/installation_lock.h"

namespace velmora {

namespace {

// A directory's name ends in '/', a file's does not. Without the slash both meet under one name,
// which lets changeOf notice a file that became a directory.
std::string_view bareName(std::string_view name) {
    if (name.ends_with('/')) {
        name.remove_suffix(1);
    }
    return name;
}

// OLD's entries by name, found as the target's file system finds them.
class PreviousTree {
  public:
    // The map's keys are views into the names in `entries`, which is itself held by reference, so
    // that vector must outlive this object and stay unchanged.
    PreviousTree(const std::vector<TreeEntry>& entries, PathStyle style)
        : entries_(entries), style_(style), matched_(entries.size(), false) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            byName_.emplace(bareName(entries[i].name), i);
        }
    }

    // The entry standing where `name` stands, marked as still in NEW.
    const TreeEntry* take(std::string_view name) {
        const std::string_view wanted = bareName(name);
        auto found = byName_.find(wanted);
        std::size_t at = found != byName_.end() ? found->second : entries_.size();
        // Runs only when the exact name was not found, and stops at the first entry equal under
        // the target's rules. OLD's "Lib/a.jar" is thus found for "lib/a.jar" on Windows, but not
        // where case counts.
        for (std::size_t i = 0; at == entries_.size() && i < entries_.size(); ++i) {
            if (samePathName(bareName(entries_[i].name), wanted, style_)) {
                at = i;
            }
        }
        if (at == entries_.size()) {
            return nullptr;
        }
        matched_[at] = true;
        return &entries_[at];
    }

    // What NEW no longer holds, each directory once instead of what it holds.
    std::vector<std::string> gone() const {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const std::string& name = entries_[i].name;
            // Looks back only at the last name kept, so it depends on a directory being listed
            // before its contents, with nothing else that is gone in between. Unmatched "lib/",
            // "lib/a.jar" and "lib/b.jar" give just "lib/".
            if (matched_[i] ||
                (!names.empty() && names.back().ends_with('/') && name.starts_with(names.back()))) {
                continue;
            }
            names.push_back(name);
        }
        return names;
    }

  private:
    const std::vector<TreeEntry>& entries_;
    PathStyle style_;
    std::map<std::string_view, std::size_t, std::less<>> byName_;
    std::vector<bool> matched_;
};

Result<bool> sameBytes(const std::string& a, const std::string& b) {
    Result<platform::Sha256> first = platform::sha256File(a);
    if (!first) {
        return first.error();
    }
    Result<platform::Sha256> second = platform::sha256File(b);
    if (!second) {
        return second.error();
    }
    return *first == *second;
}

// Goes from the cheapest test to the dearest: no OLD entry, then a clash of kinds, and only for a
// file on both sides the hashing of their contents.
Result<Change> changeOf(const DeliveredItem& item, const TreeEntry* previous) {
    if (previous == nullptr) {
        return Change::added;
    }
    const bool wasDirectory = previous->kind == TreeEntry::Kind::directory;
    if (item.isDirectory != wasDirectory) {
        const std::string name(bareName(item.name));
        return Error(name + " is a " + (wasDirectory ? "directory" : "file") +
                     " in the previous release and a " + (item.isDirectory ? "directory" : "file") +
                     " in the new one: a version package cannot remove the " +
                     (wasDirectory ? "directory" : "file") +
                     ", and the launcher would fail to extract over it at every start");
    }
    // A directory has no bytes of its own; what it holds is compared as separate items.
    if (item.isDirectory) {
        return Change::same;
    }
    // An OLD entry that is neither file nor directory is never read: a file in its place simply
    // counts as changed.
    if (previous->kind != TreeEntry::Kind::file) {
        return Change::changed;
    }
    Result<bool> same = sameBytes(item.path, previous->path);
    if (!same) {
        return same.error();
    }
    return *same ? Change::same : Change::changed;
}

}  // namespace

// What the programs and the service keep at the installation's top, what
// the starter makes there from jre.zip on every start, and the runtimes it
// has set aside and not yet removed.
bool isInstallationState(std::string_view name) {
    if (name.ends_with('/')) {
        name.remove_suffix(1);
    }
    constexpr std::array<std::string_view, 8> kState = {
        "config.yaml", kInstallationLockFile, "version-task.txt", "version", "jre", kOldRuntimesDir,
        "log",         "velmora.db"};
    // Windows rules apply whatever the target, so "JRE/" is state on either system. The whole name
    // must match: "jre.zip" is not state, nor is "docs/log".
    for (std::string_view state : kState) {
        if (samePathName(name, state, kWindowsStyle)) {
            return true;
        }
    }
    return false;
}

std::string stateLeftOutWarning(std::string_view name) {
    return "left out " + std::string(name) +
           ": the installation's own state, which no version package replaces";
}

Result<ReleaseTree> listRelease(const std::string& dir) {
    ReleaseTree release{dir, {}, {}, {}, {}};
    // The filter also records: names it holds back go to `leftOut`, so that a caller can report
    // them.
    Result<std::vector<TreeEntry>> tree = listTree(dir, [&](std::string_view name) {
        if (!isInstallationState(name)) {
            return false;
        }
        release.leftOut.emplace_back(name);
        return true;
    });
    if (!tree) {
        return tree.error();
    }
    for (const TreeEntry& entry : *tree) {
        if (Status refused = undeliverable(entry); !refused.ok()) {
            return refused.error();
        }
        // The trailing '/' has to go first, or a top-level directory would look nested and slip
        // past the launcher check.
        const bool topLevel = bareName(entry.name).find('/') == std::string_view::npos;
        if (topLevel && isTopLevelLauncher(entry.name)) {
            if (entry.kind != TreeEntry::Kind::file) {
                return Error(std::string(bareName(entry.name)) +
                             ": the launcher never replaces itself, so a package must not "
                             "carry it at its top level");
            }
            release.launcherPath = entry.path;
            release.launcherName = entry.name;
            continue;
        }
        release.whole.push_back({entry.name, entry.path, entry.kind == TreeEntry::Kind::directory});
    }
    return release;
}

Result<ReleaseChanges> compareReleases(const ReleaseTree& release, const std::string& base,
                                       PathStyle style) {
    Result<std::vector<TreeEntry>> old = listTree(base, isInstallationState);
    if (!old) {
        return old.error();
    }
    PreviousTree previous(*old, style);
    ReleaseChanges result;
    for (const DeliveredItem& item : release.whole) {
        Result<Change> change = changeOf(item, previous.take(item.name));
        if (!change) {
            return change.error();
        }
        result.changes.push_back(*change);
    }
    // The launcher is not in `whole`, so it is looked up separately. This also marks OLD's
    // launcher, which would otherwise be listed as gone.
    if (!release.launcherPath.empty()) {
        Result<Change> change = changeOf({release.launcherName, release.launcherPath, false},
                                         previous.take(release.launcherName));
        if (!change) {
            return change.error();
        }
        result.launcherDiffers = *change != Change::same;
    }
    result.gone = previous.gone();
    for (const TreeEntry& entry : *old) {
        // Other kinds are dropped, as a DeliveredItem can only tell a directory from a file;
        // `gone` may still name them.
        if (entry.kind == TreeEntry::Kind::file || entry.kind == TreeEntry::Kind::directory) {
            result.previous.push_back(
                {entry.name, entry.path, entry.kind == TreeEntry::Kind::directory});
        }
    }
    return result;
}

}  // namespace velmora

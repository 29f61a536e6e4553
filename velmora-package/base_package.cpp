/*
 * Builds a version package holding just what a release tree adds to or changes from a base, plus
 * the entries those files need to be installable. The comparison's changes become a list of
 * carried files, which gains a starter where an archive calls for one and then its parent
 * directories. That sorted list drives the name checks, the starter rule, the content report and
 * the choice of zip entries. A zip of the whole release is built as well, to tell how large the
 * full package would be.
 */
#include "velmora-package/base_package.h"

#include <algorithm>
#include <optional>
#include <set>

#include "velmora-package/package_items.h"
#include "velmora-package/package_starter_rule.h"
#include "velmora-package/package_target.h"
#include "velmora-package/release_changes.h"
#include "velmora-package/reproducible_zip.h"

namespace velmora {

namespace {

struct Archive {
    const char* name;
    const char* option;  // how the plain form names the installed one
};

// Each name is looked up in the delivered lists, and its option is filled in by
// withInstalledArchives. The order here is also the order of the names in the report text.
constexpr Archive kArchives[] = {{"target/velmora.jar", "--app-archive"},
                                 {"jre.zip", "--runtime-archive"}};
constexpr const char* kStarterNames[] = {"bin/velmora.exe", "bin/velmora"};

// What the package carries, and why.
enum class Why { added, changed, starter, parent };

struct Carried {
    DeliveredItem item;
    Why why;
};

const DeliveredItem* starterIn(const std::vector<DeliveredItem>& items, PathStyle style) {
    for (const char* name : kStarterNames) {
        if (const DeliveredItem* starter = findDelivered(items, name, style)) {
            return starter;
        }
    }
    return nullptr;
}

// The checked archives among `items`, as "a and b"; empty when none.
std::string archivesIn(const std::vector<DeliveredItem>& items, PathStyle style) {
    std::string names;
    for (const Archive& archive : kArchives) {
        if (const DeliveredItem* item = findDelivered(items, archive.name, style)) {
            names += names.empty() ? item->name : " and " + item->name;
        }
    }
    return names;
}

std::vector<DeliveredItem> deliveryOf(const std::vector<Carried>& carried) {
    std::vector<DeliveredItem> items;
    items.reserve(carried.size());
    for (const Carried& file : carried) {
        items.push_back(file.item);
    }
    return items;
}

// The new and changed files and directories. A starter of NEW comes along
// whenever the package brings an archive it checks, even when its bytes are
// OLD's: every installation must end up with one packaged for what it holds.
std::vector<Carried> changedFiles(const ReleaseTree& release, const ReleaseChanges& changes,
                                  PathStyle style) {
    std::vector<Carried> carried;
    // changes.changes runs parallel to release.whole, so one index serves both.
    for (std::size_t i = 0; i < release.whole.size(); ++i) {
        if (changes.changes[i] != Change::same) {
            carried.push_back({release.whole[i],
                               changes.changes[i] == Change::added ? Why::added : Why::changed});
        }
    }
    // Taken before the starter is added, so the tests below see only what really differs. With
    // jre.zip changed and bin/velmora the same, the starter is not among these items and is added;
    // a starter that changed itself is already there and is not added twice.
    std::vector<DeliveredItem> items = deliveryOf(carried);
    const std::string archives = archivesIn(items, style);
    const DeliveredItem* starter = starterIn(release.whole, style);
    if (!archives.empty() && starter != nullptr &&
        findDelivered(items, starter->name, style) == nullptr) {
        carried.push_back({*starter, Why::starter});
    }
    return carried;
}

// The directories above each carried file, as every package holds them.
void addParents(std::vector<Carried>& carried, const ReleaseTree& release) {
    std::set<std::string> names;
    for (const Carried& file : carried) {
        // Starting with the carried names keeps a new directory, already in the list, from being
        // added again as a parent.
        names.insert(file.item.name);
    }
    std::vector<Carried> parents;
    for (const Carried& file : carried) {
        // Cuts the name after each slash except a final one: "jre/bin/java" yields "jre/" and
        // "jre/bin/", while "jre/" yields nothing, so a directory is never its own parent.
        for (std::size_t slash = file.item.name.find('/');
             slash != std::string::npos && slash + 1 < file.item.name.size();
             slash = file.item.name.find('/', slash + 1)) {
            std::string parent = file.item.name.substr(0, slash + 1);
            if (!names.insert(parent).second) {
                continue;
            }
            auto found =
                std::find_if(release.whole.begin(), release.whole.end(),
                             [&](const DeliveredItem& item) { return item.name == parent; });
            if (found != release.whole.end()) {
                // Collected apart, because growing `carried` inside the loop over it could
                // invalidate the loop's iterators.
                parents.push_back({*found, Why::parent});
            }
        }
    }
    carried.insert(carried.end(), parents.begin(), parents.end());
    // Sorting puts a directory ahead of what it holds, as "bin/" sorts before "bin/velmora". The
    // search in chosen depends on this order.
    std::sort(carried.begin(), carried.end(),
              [](const Carried& a, const Carried& b) { return a.item.name < b.item.name; });
}

// The starter rule reads the installed archives the package leaves in place
// from the options of the plain form; here they are the trees' own: NEW's,
// or OLD's where NEW holds none (the installation keeps it).
Arguments withInstalledArchives(const Arguments& args, const std::vector<DeliveredItem>& carried,
                                const ReleaseTree& release, const ReleaseChanges& changes,
                                PathStyle style) {
    Arguments completed = args;
    for (const Archive& archive : kArchives) {
        // An archive in the package itself reaches the starter rule through the delivery, so its
        // option is left as it was.
        if (findDelivered(carried, archive.name, style) != nullptr) {
            continue;
        }
        const DeliveredItem* kept = findDelivered(release.whole, archive.name, style);
        if (kept == nullptr) {
            kept = findDelivered(changes.previous, archive.name, style);
        }
        // With neither, the rule reports the archive missing from NEW.
        completed = completed.with(archive.option,
                                   kept != nullptr ? kept->path : release.dir + "/" + archive.name);
    }
    return completed;
}

std::vector<std::string> warningsOf(const ReleaseTree& release, const ReleaseChanges& changes,
                                    const std::string& base) {
    std::vector<std::string> warnings;
    for (const std::string& name : release.leftOut) {
        warnings.push_back(stateLeftOutWarning(name));
    }
    if (changes.launcherDiffers) {
        warnings.push_back(release.launcherName + " differs from the one in " + base +
                           ", but the launcher never replaces itself: installations keep theirs");
    }
    for (const std::string& name : changes.gone) {
        warnings.push_back(name + " is in " + base + " but not in " + release.dir +
                           ": a version package cannot remove it, so installations keep it");
    }
    return warnings;
}

std::vector<std::string> contentLines(const std::vector<Carried>& carried,
                                      const std::optional<ZipItem>& packaged,
                                      const std::string& archives) {
    std::vector<std::string> lines;
    for (const Carried& file : carried) {
        // Directories go into the package but not into the report.
        if (file.item.isDirectory) {
            continue;
        }
        if (file.why == Why::starter) {
            lines.push_back("starter " + file.item.name + " (unchanged, but it must come with " +
                            archives + ")");
        } else {
            // Each label, "starter " included, is eight characters wide, which the sort below
            // counts on.
            lines.push_back((file.why == Why::added ? "new     " : "changed ") + file.item.name);
        }
    }
    if (packaged) {
        lines.push_back("starter " + packaged->name + " (packaged from --starter)");
        // The added starter was put last, so the lines are sorted again by what follows the
        // eight-character label. A label of another width would break the comparison.
        std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
            return a.substr(8) < b.substr(8);
        });
    }
    return lines;
}

// Copies of the carried entries out of all of NEW's; both lists are sorted
// by name.
std::vector<ZipItem> chosen(const std::vector<ZipItem>& all, const std::vector<Carried>& carried) {
    std::vector<ZipItem> items;
    auto next = all.begin();
    for (const Carried& file : carried) {
        // The search resumes at the last match instead of the beginning, so the two lists are
        // walked once. If they were ordered differently, a name already passed would not be found,
        // `next` would reach the end and the remaining files would be dropped silently.
        next = std::find_if(next, all.end(),
                            [&](const ZipItem& item) { return item.name == file.item.name; });
        if (next != all.end()) {
            items.push_back(*next);
        }
    }
    return items;
}

}  // namespace

Result<BasePackage> packageSinceBase(const Arguments& args) {
    const std::string& base = args.value("--base");
    Result<ReleaseTree> release = listRelease(args.value("--from"));
    if (!release) {
        return release.error();
    }
    // The style is settled first because the comparison and the name lookups after it take it as
    // an argument.
    Result<PathStyle> style = packageTargetStyle(args, release->whole);
    if (!style) {
        return style.error();
    }
    Result<ReleaseChanges> changes = compareReleases(*release, base, *style);
    if (!changes) {
        return changes.error();
    }
    std::vector<Carried> carried = changedFiles(*release, *changes, *style);
    // Tested before the parents are added, so the list is empty exactly when no entry was new or
    // changed.
    if (carried.empty()) {
        return Error(release->dir + " holds nothing that " + base + " does not hold already");
    }
    addParents(carried, *release);
    const std::vector<DeliveredItem> delivery = deliveryOf(carried);
    // The parents are in the list by now, so their names are checked as well as the files'.
    for (const DeliveredItem& item : delivery) {
        if (Status refused = checkPackageEntryName(item.name, *style); !refused.ok()) {
            return refused.error();
        }
    }
    if (const DeliveredItem* own = starterIn(release->whole, *style);
        own != nullptr && args.has("--starter")) {
        return Error(release->dir + " holds " + own->name +
                     " already; leave out --starter and --password-file");
    }
    // Success can still hold an empty optional, which means there is no starter to add. That is
    // why it is unwrapped twice below.
    Result<std::optional<ZipItem>> starter = starterToAdd(
        withInstalledArchives(args, delivery, *release, *changes, *style), delivery, *style);
    if (!starter) {
        return starter.error();
    }
    Result<std::vector<ZipItem>> all = itemsOf(release->whole);
    if (!all) {
        return all.error();
    }
    BasePackage made;
    // Has to run before the starter is moved into the items further down, since it reads the
    // starter's name.
    made.contents = contentLines(carried, *starter, archivesIn(delivery, *style));
    made.warnings = warningsOf(*release, *changes, base);
    std::vector<ZipItem> items = chosen(*all, carried);
    // The full set gets a copy of the starter and the smaller one takes the original, so these two
    // steps cannot change places.
    if (*starter) {
        *all = withStarter(std::move(*all), **starter);
        items = withStarter(std::move(items), std::move(**starter));
    }
    // Only the size of this zip is kept; the bytes returned come from the smaller one below.
    Result<std::string> full = reproducibleZip(*all);
    if (!full) {
        return full.error();
    }
    made.fullSize = full->size();
    Result<std::string> bytes = reproducibleZip(items);
    if (!bytes) {
        return bytes.error();
    }
    made.bytes = std::move(*bytes);
    return made;
}

}  // namespace velmora

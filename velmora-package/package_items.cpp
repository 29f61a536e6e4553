/*
 * Turns delivered files and directories into the items of a zip archive. itemsOf reads each file
 * whole, so the package's contents are all held in memory; withStarter adds a starter to such a
 * list and restores its order by name.
 */
#include "velmora-package/package_items.h"

#include <algorithm>
#include <string_view>

#include "platform/platform.h"

namespace velmora {

namespace {

// Goes by the first bytes, not by name or file mode. On short data substr gives what there is, so
// an empty file is not executable.
bool isExecutable(std::string_view data) {
    constexpr std::string_view kElfMagic = "\x7f\x45\x4c\x46";
    return data.substr(0, 2) == "MZ" || data.substr(0, 4) == kElfMagic || data.substr(0, 2) == "#!";
}

}  // namespace

Result<std::vector<ZipItem>> itemsOf(const std::vector<DeliveredItem>& delivery) {
    std::vector<ZipItem> items;
    for (const DeliveredItem& item : delivery) {
        if (item.isDirectory) {
            items.push_back({item.name, {}, true, false});
            continue;
        }
        Result<std::string> data = platform::readFile(item.path);
        if (!data) {
            return data.error();
        }
        // Has to come before the move below, which takes the data away.
        bool executable = isExecutable(*data);
        items.push_back({item.name, std::move(*data), false, executable});
    }
    return items;
}

std::vector<ZipItem> withStarter(std::vector<ZipItem> items, ZipItem starter) {
    bool hasBin = std::any_of(items.begin(), items.end(),
                              [](const ZipItem& item) { return item.name == "bin/"; });
    if (!hasBin) {
        items.push_back({"bin/", {}, true, false});
    }
    items.push_back(std::move(starter));
    // Sorting again puts "bin/" ahead of the files in it.
    std::sort(items.begin(), items.end(),
              [](const ZipItem& a, const ZipItem& b) { return a.name < b.name; });
    return items;
}

}  // namespace velmora

// version-package: a version package made from a directory laid out as the
// installation root, refused when applying it would leave an installation
// that cannot start.

#include <algorithm>
#include <system_error>

#include "platform/platform.h"
#include "velmora-package/commands.h"
#include "velmora-package/delivery.h"
#include "velmora-package/package_starter_rule.h"
#include "velmora-package/package_target.h"
#include "velmora-package/replace_file.h"
#include "velmora-package/reproducible_zip.h"
#include "velmora-package/utf8_path.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

const ArgumentRules kRules{{"--from", "--output"},
                           {"--starter", "--password-file", "--app-archive", "--runtime-archive"},
                           {"--nested-runtime"}};

constexpr unsigned kPackagePerm = 0644;

// Programs and scripts keep their execute bit wherever the package is made.
bool isExecutable(std::string_view data) {
    constexpr std::string_view kElfMagic = "\x7f\x45\x4c\x46";
    return data.substr(0, 2) == "MZ" || data.substr(0, 4) == kElfMagic || data.substr(0, 2) == "#!";
}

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
        bool executable = isExecutable(*data);
        items.push_back({item.name, std::move(*data), false, executable});
    }
    return items;
}

void addStarter(std::vector<ZipItem>& items, ZipItem starter) {
    bool hasBin = std::any_of(items.begin(), items.end(),
                              [](const ZipItem& item) { return item.name == "bin/"; });
    if (!hasBin) {
        items.push_back({"bin/", {}, true, false});
    }
    items.push_back(std::move(starter));
    std::sort(items.begin(), items.end(),
              [](const ZipItem& a, const ZipItem& b) { return a.name < b.name; });
}

Status refuseOutputInside(const std::string& from, const std::string& output) {
    std::error_code ec;
    fs::path dir = fs::weakly_canonical(pathFromUtf8(from), ec);
    fs::path out = fs::weakly_canonical(pathFromUtf8(output), ec);
    auto [dirEnd, outAt] = std::mismatch(dir.begin(), dir.end(), out.begin(), out.end());
    if (!ec && dirEnd == dir.end()) {
        return Error("the package would be written into " + from + ", which it is made from");
    }
    return {};
}

Result<std::string> versionPackage(const Arguments& args) {
    const std::string& from = args.value("--from");
    if (Status refused = refuseOutputInside(from, args.value("--output")); !refused.ok()) {
        return refused.error();
    }
    Result<std::vector<DeliveredItem>> delivery = listDelivery(from);
    if (!delivery) {
        return delivery.error();
    }
    if (delivery->empty()) {
        return Error(from + " holds nothing to deliver");
    }
    Result<PathStyle> style = packageTargetStyle(args, *delivery);
    if (!style) {
        return style.error();
    }
    for (const DeliveredItem& item : *delivery) {
        if (Status refused = checkPackageEntryName(item.name, *style); !refused.ok()) {
            return refused.error();
        }
    }
    Result<std::optional<ZipItem>> starter = starterToAdd(args, *delivery, *style);
    if (!starter) {
        return starter.error();
    }
    Result<std::vector<ZipItem>> items = itemsOf(*delivery);
    if (!items) {
        return items.error();
    }
    if (*starter) {
        addStarter(*items, std::move(**starter));
    }
    return reproducibleZip(*items);
}

}  // namespace

int versionPackageCommand(const std::vector<std::string>& args) {
    Result<Arguments> parsed = Arguments::parse(args, kRules);
    if (!parsed) {
        return reportFailure(kExitUsage, parsed.error().text(), kVersionPackageUsage);
    }
    if (parsed->has("--starter") != parsed->has("--password-file")) {
        return reportFailure(kExitUsage, "--starter and --password-file go together",
                             kVersionPackageUsage);
    }
    Result<std::string> package = versionPackage(*parsed);
    if (!package) {
        return reportFailure(kExitRefused, package.error().text());
    }
    const std::string& output = parsed->value("--output");
    if (Status failed = replaceFile(output, *package, kPackagePerm); !failed.ok()) {
        return reportFailure(kExitRefused, failed.error().text());
    }
    // What version-task.txt must hold once the package lies in `version`.
    platform::writeStdout(utf8Of(pathFromUtf8(output).filename()) + "\n");
    return kExitDone;
}

}  // namespace velmora

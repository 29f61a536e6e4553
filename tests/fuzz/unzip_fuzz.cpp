// Extraction of arbitrary bytes as an archive: it may fail, but it must not
// crash, leak, or write anything outside the destination, with its
// inflating thread running ahead of its writing; and an archive the
// layout check lets through must be read by libzip only inside the extents
// the check assigned to its entries.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "tests/support/layout_property.h"
#include "zip/unzip.h"

using namespace velmora;  // NOLINT(google-build-using-namespace)

namespace {

namespace fs = std::filesystem;

// The destination lies some levels deep in a directory of its own, so that
// an entry escaping it by a few `..` lands somewhere it is seen.
class WorkArea {
  public:
    WorkArea() {
        std::random_device random;
        root_ = fs::temp_directory_path() / ("unzip-fuzz-" + std::to_string(random()));
        dest_ = root_ / "out" / "1" / "2" / "3" / "4" / "dest";
        fs::create_directories(dest_.parent_path());
    }
    ~WorkArea() { (void)platform::removeAll(root_.string()); }
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;

    std::string archive() const { return (root_ / "in.zip").string(); }
    std::string dest() const { return dest_.string(); }

    bool nothingOutsideDest() const {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_ / "out")) {
            const fs::path& path = entry.path();
            bool onTheWay = dest_.string().rfind(path.string() + "/", 0) == 0;
            bool below = path.string().rfind(dest_.string(), 0) == 0;
            if (!onTheWay && !below) {
                return false;
            }
        }
        return true;
    }

    // What stays behind is met by the next input's extraction; that is fine.
    void clear() const { (void)platform::removeAll(dest()); }

  private:
    fs::path root_;
    fs::path dest_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const WorkArea area;
    if (!platform::writeFile(area.archive(),
                             std::string_view(reinterpret_cast<const char*>(data), size), 0666)
             .ok()) {
        std::abort();
    }
    // Failing is as good an outcome as succeeding; only where it wrote counts.
    (void)unzip(area.archive(), area.dest(), {"excluded"});
    if (!area.nothingOutsideDest()) {
        std::abort();
    }
    area.clear();
    if (!ziptest::layoutPropertyBreach(std::string(reinterpret_cast<const char*>(data), size))
             .empty()) {
        std::abort();
    }
    return 0;
}

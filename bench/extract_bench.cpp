// Extracts one archive exactly as the starter extracts jre.zip, so that
// bench/extract.py can time it against other extractors.
//
//   extract_bench ARCHIVE DEST

#include <string>

#include "platform/platform.h"
#include "zip/unzip.h"

int main(int argc, char** argv) {
    using namespace velmora;  // NOLINT(google-build-using-namespace)
    if (argc != 3) {
        platform::writeStderr("usage: extract_bench ARCHIVE DEST\n");
        return 2;
    }
    if (Status failed = unzip(argv[1], argv[2], {}); !failed.ok()) {
        platform::writeStderr(failed.error().text() + "\n");
        return 1;
    }
    return 0;
}

// Extracts one archive exactly as the starter extracts jre.zip, so that
// bench/extract.py can time it against other extractors.
//
//   extract_bench ARCHIVE DEST

#include <string>

#include "common/unzip.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        platform::writeStderr("usage: extract_bench ARCHIVE DEST\n");
        return 2;
    }
    if (Status failed = unzip(argv[1], argv[2], {})) {
        platform::writeStderr(failed->text() + "\n");
        return 1;
    }
    return 0;
}

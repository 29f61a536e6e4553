// What the PE headers alone tell of a signature is read here, the same on
// both systems; only a file that carries a whole signature goes to the
// backend, which asks the system (or its stand-in) whether it holds.

#include <string>

#include "base/pe_image.h"
#include "platform/backend.h"
#include "platform/platform.h"

namespace velmora::platform {

Result<ExecutableSignature> executableSignature(const std::string& path) {
    Result<std::string> image = readFile(path);
    if (!image) {
        return image.error();
    }
    ExecutableSignature signature;
    if (!isPeImage(*image)) {
        return signature;
    }
    Result<PeSignatureLayout> layout = peSignatureLayout(*image);
    if (!layout) {
        return layout.error();
    }
    if (!layout->isSigned()) {
        signature.coverage = SignatureCoverage::notSigned;
        return signature;
    }
    // Bytes appended after the table are covered by no signature, though
    // Windows, by default, looks past them.
    if (layout->tableAt + layout->tableSize != image->size()) {
        signature.coverage = SignatureCoverage::changed;
        return signature;
    }
    return backend::checkSignature(path, *image, *layout);
}

}  // namespace velmora::platform

#include "release/runtime_check.h"

#include "zip/reader.h"

namespace velmora {

Status checkRuntimeExtracts(const std::string& runtimeArchive, PathStyle style) {
    Result<ZipArchive> archive = ZipArchive::open(runtimeArchive);
    if (!archive) {
        return Error::wrap("failed to extract JRE: ", archive.error());
    }
    return checkRuntimeExtracts(*archive, style, {});
}

Status checkRuntimeExtracts(const ZipArchive& archive, PathStyle style, const EntryPieces& pieces) {
    // The starter empties the runtime folder before it extracts, so only
    // the archive's own names can clash.
    Status extracts =
        checkExtraction(archive, joinPath({"..", "jre"}, style), style, {}, emptyTree, pieces);
    if (extracts.ok()) {
        return {};
    }
    return Error::wrap("failed to extract JRE: ", extracts.error());
}

Error unextractableRuntime(const std::string& runtimeArchive, const Error& stop) {
    return Error(runtimeArchive +
                 " cannot be extracted: every start would stop in the runtime step with \"err:  " +
                 stop.text() + "\"");
}

}  // namespace velmora

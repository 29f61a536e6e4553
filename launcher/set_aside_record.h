#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What one application of a version package changes in the installation,
// written down before it changes anything so that a later start can undo it.
// Paths are relative to the installation root.
struct SetAsideRecord {
    std::vector<std::string> replaced;      // the i-th lies aside as "i / 64" / "i % 64"
    std::vector<std::string> createdFiles;  // absent before the application
    std::vector<std::string> createdDirs;   // absent before: the outermost of each made chain
};

// The record as bytes ending in a mark of their own, so that a record cut
// short tells itself apart from a whole one.
std::string encodeSetAsideRecord(const SetAsideRecord& record);
// Empty for bytes that are not a whole record.
std::optional<SetAsideRecord> decodeSetAsideRecord(std::string_view bytes);

}  // namespace velmora

/*
 * Turns a SetAsideRecord into bytes and back. Encoding writes a header, one field for each path
 * led by its kind letter, then a trailer; decoding splits the bytes at the NULs and rebuilds the
 * three lists, or gives nothing at all when a field is off. The order within each list survives
 * the round trip, which matters because a replaced file's index tells where it lies aside.
 */
#include "launcher/set_aside_record.h"

namespace velmora {

namespace {

// Every field ends in a NUL, which no path holds; a line break may.
constexpr char kEnd = '\0';
constexpr std::string_view kHeader = "set-aside record 1";
constexpr std::string_view kTrailer = "whole";
constexpr char kReplaced = 'R';
constexpr char kCreatedFile = 'F';
constexpr char kCreatedDir = 'D';

void appendField(std::string& out, std::string_view field) {
    out.append(field);
    out.push_back(kEnd);
}

// A replaced "bin/a" becomes "Rbin/a" and a NUL.
void appendPaths(std::string& out, char kind, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        out.push_back(kind);
        appendField(out, path);
    }
}

// The fields of `bytes`, each without its NUL; what follows the last NUL is
// dropped.
std::vector<std::string_view> fieldsOf(std::string_view bytes) {
    std::vector<std::string_view> fields;
    for (std::size_t end = bytes.find(kEnd); end != std::string_view::npos;
         end = bytes.find(kEnd)) {
        fields.push_back(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
    }
    return fields;
}

bool addPath(SetAsideRecord& record, std::string_view field) {
    // A kind letter alone would give an empty path; the check also keeps front() off an empty
    // field.
    if (field.size() < 2) {
        return false;
    }
    const std::string path(field.substr(1));
    switch (field.front()) {
        case kReplaced:
            record.replaced.push_back(path);
            return true;
        case kCreatedFile:
            record.createdFiles.push_back(path);
            return true;
        case kCreatedDir:
            record.createdDirs.push_back(path);
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string encodeSetAsideRecord(const SetAsideRecord& record) {
    std::string out;
    appendField(out, kHeader);
    appendPaths(out, kReplaced, record.replaced);
    appendPaths(out, kCreatedFile, record.createdFiles);
    appendPaths(out, kCreatedDir, record.createdDirs);
    appendField(out, kTrailer);
    return out;
}

std::optional<SetAsideRecord> decodeSetAsideRecord(std::string_view bytes) {
    const std::vector<std::string_view> fields = fieldsOf(bytes);
    // The size test comes first, so bytes is not empty when back() reads it. The last test catches
    // bytes after the final NUL, which fieldsOf drops silently. A path named "whole" cannot pass
    // for the trailer, as its kind letter makes it "Rwhole".
    if (fields.size() < 2 || fields.front() != kHeader || fields.back() != kTrailer ||
        bytes.back() != kEnd) {
        return std::nullopt;
    }
    SetAsideRecord record;
    for (std::size_t i = 1; i + 1 < fields.size(); ++i) {
        if (!addPath(record, fields[i])) {
            return std::nullopt;
        }
    }
    return record;
}

}  // namespace velmora

/*
 * Turns a journal into a run of NUL-ended text fields closed by a SHA-256 of everything before it,
 * and reads such bytes back. Writing and reading mirror each other: five fields at fixed places,
 * then paths in any number, each led by a letter that says which list it belongs to. Decoding
 * checks the closing digest first, so the field parsers see only bytes that were written whole,
 * and still refuse what they do not know. The path functions place the journal and the files set
 * aside below the installation root, and storing goes through a second file that is renamed into
 * place.
 */
#include "release/journal_file.h"

#include <array>
#include <charconv>
#include <optional>
#include <utility>

#include "base/path.h"
#include "release/release_number.h"

namespace velmora {

namespace {

// Every field ends in a NUL, which no path holds; the task file's bytes may
// hold any byte, so they are written as hex digits.
constexpr char kEnd = '\0';
// Compared whole by decodeJournal: a journal under another header is refused as of an unknown kind
// even when its digest matches.
constexpr std::string_view kHeader = "upgrade journal 1";
constexpr const char* kFileName = "journal";
constexpr const char* kNewFileName = "journal.new";
constexpr unsigned kFilePerm = 0644;
constexpr char kReplaced = 'R';
constexpr char kCreatedFile = 'F';
constexpr char kCreatedDir = 'D';
constexpr char kRelease = 'V';
// Header, state, starts, task file, digest: then the paths and the release
// a signed package brings, then the digest of all before it.
constexpr std::size_t kFixedFields = 5;

// These words are what lies on disk, so changing one makes journals already written with it
// unreadable. The enumerators' numeric values are not stored and may change. A new state needs a
// pair here and a larger array size.
constexpr std::array<std::pair<JournalState, std::string_view>, 5> kStateNames = {{
    {JournalState::setAside, "set aside"},
    {JournalState::applied, "applied"},
    {JournalState::proven, "proven"},
    {JournalState::puttingBack, "putting back"},
    {JournalState::putBack, "put back"},
}};

// A state missing from the table is written as "?", which stateNamed does not know, so decoding
// refuses such a journal instead of taking it for another state.
std::string_view stateName(JournalState state) {
    for (const auto& [known, name] : kStateNames) {
        if (known == state) {
            return name;
        }
    }
    return "?";
}

std::optional<JournalState> stateNamed(std::string_view name) {
    for (const auto& [known, text] : kStateNames) {
        if (text == name) {
            return known;
        }
    }
    return std::nullopt;
}

std::string hexOf(std::string_view bytes) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The cast to unsigned char comes first because a plain char may be negative, and a negative
    // value would index outside the digits. Byte 0x0a gives "0a": both digits are always written,
    // which lets bytesOf read in pairs.
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(kDigits[byte >> 4U]);
        out.push_back(kDigits[byte & 0xfU]);
    }
    return out;
}

// Undoes hexOf. An odd length is refused, and empty input gives an empty string, so an empty task
// file survives the round trip.
std::optional<std::string> bytesOf(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const char* first = hex.data() + i;
        const auto [end, failed] = std::from_chars(first, first + 2, value, 16);
        // from_chars stops without an error at the first character that is no digit: "4g" yields 4
        // with `end` one past the start. Comparing `end` with the pair's end refuses that.
        if (failed != std::errc() || end != first + 2) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(value));
    }
    return out;
}

// The view points into `digest`, so a temporary digest may be passed only where the view is used
// up within the same expression, as hexOf does.
std::string_view digestBytes(const platform::Sha256& digest) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): bytes as bytes
    return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

void appendField(std::string& out, std::string_view field) {
    out.append(field);
    out.push_back(kEnd);
}

// The letter and the path share one field: a replaced "jre.zip" becomes "Rjre.zip" and a NUL. The
// list's order is kept, and for replaced files it matters, since the position decides where the
// file lies aside.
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

// Takes one field written by appendPaths. Fewer than two characters means a letter without a path,
// or nothing at all, and is refused, as is an unknown letter.
bool addPath(Journal& journal, std::string_view field) {
    if (field.size() < 2) {
        return false;
    }
    const std::string path(field.substr(1));
    switch (field.front()) {
        case kReplaced:
            journal.replaced.push_back(path);
            return true;
        case kCreatedFile:
            journal.createdFiles.push_back(path);
            return true;
        case kCreatedDir:
            journal.createdDirs.push_back(path);
            return true;
        case kRelease:
            // At most one release is taken, and only one that parseRelease accepts; a second is
            // refused, not allowed to overwrite the first.
            if (!journal.release.empty() || !parseRelease(path)) {
                return false;
            }
            journal.release = path;
            return true;
        default:
            return false;
    }
}

bool readBinding(std::string_view task, std::string_view digest, JournalBinding& binding) {
    std::optional<std::string> content = bytesOf(task);
    std::optional<std::string> sha = bytesOf(digest);
    // Both fields are decoded and the digest's length compared before `binding` is touched. The
    // length check also bounds the copy below, which indexes packageDigest by the decoded size.
    if (!content || !sha || sha->size() != binding.packageDigest.size()) {
        return false;
    }
    binding.taskContent = std::move(*content);
    for (std::size_t i = 0; i < sha->size(); ++i) {
        binding.packageDigest[i] = static_cast<std::uint8_t>((*sha)[i]);
    }
    return true;
}

Error unreadable(const std::string& reason) {
    return Error("journal " + reason);
}

// The whole fields, checked against their digest: what a cut or a bad
// sector left is told apart from what was written.
Result<std::vector<std::string_view>> wholeFields(std::string_view bytes) {
    // Searching from the second-last byte skips the closing NUL and finds the one that ends the
    // body. For "a", NUL, "b", NUL that is position 1: the body is the first two bytes and the
    // digest field the 4 - 1 - 2 = 1 byte "b". The empty case is split off because the subtraction
    // would wrap.
    const std::size_t last =
        bytes.empty() ? std::string_view::npos : bytes.rfind(kEnd, bytes.size() - 2);
    if (bytes.empty() || bytes.back() != kEnd || last == std::string_view::npos) {
        return unreadable("cut short");
    }
    const std::string_view body = bytes.substr(0, last + 1);
    const std::string_view digest = bytes.substr(last + 1, bytes.size() - last - 2);
    if (digest != hexOf(digestBytes(platform::sha256Bytes(body)))) {
        return unreadable("damaged: its digest does not match");
    }
    // The fields are views into the caller's bytes, which must outlive them; decodeJournal copies
    // what it keeps.
    return fieldsOf(body);
}

}  // namespace

std::string encodeJournal(const Journal& journal) {
    std::string out;
    appendField(out, kHeader);
    appendField(out, stateName(journal.state));
    appendField(out, std::to_string(journal.starts));
    appendField(out, hexOf(journal.binding.taskContent));
    appendField(out, hexOf(digestBytes(journal.binding.packageDigest)));
    appendPaths(out, kReplaced, journal.replaced);
    appendPaths(out, kCreatedFile, journal.createdFiles);
    appendPaths(out, kCreatedDir, journal.createdDirs);
    if (!journal.release.empty()) {
        appendPaths(out, kRelease, {journal.release});
    }
    // The digest is computed over `out` before the field is appended, and so covers every earlier
    // field with its NUL, just the body that wholeFields hashes again.
    appendField(out, hexOf(digestBytes(platform::sha256Bytes(out))));
    return out;
}

Result<Journal> decodeJournal(std::string_view bytes) {
    Result<std::vector<std::string_view>> fields = wholeFields(bytes);
    if (!fields) {
        return fields.error();
    }
    // The count is checked first, as the header and the four fields after it are then read by
    // index.
    if (fields->size() < kFixedFields || (*fields)[0] != kHeader) {
        return unreadable("of an unknown kind");
    }
    Journal journal;
    const std::optional<JournalState> state = stateNamed((*fields)[1]);
    const std::string_view starts = (*fields)[2];
    const auto [end, failed] =
        std::from_chars(starts.data(), starts.data() + starts.size(), journal.starts);
    // The whole field must be one number that fits: an empty field or an overflow sets `failed`,
    // and "3x" leaves `end` before the field's end.
    if (!state || failed != std::errc() || end != starts.data() + starts.size() ||
        !readBinding((*fields)[3], (*fields)[4], journal.binding)) {
        return unreadable("of an unknown kind");
    }
    journal.state = *state;
    for (std::size_t i = kFixedFields; i < fields->size(); ++i) {
        if (!addPath(journal, (*fields)[i])) {
            return unreadable("of an unknown kind");
        }
    }
    return journal;
}

std::string journalFolderPath(const std::string& root) {
    return joinPath({root, "version", kJournalFolder});
}

std::string journalFilePath(const std::string& root) {
    return joinPath({journalFolderPath(root), kFileName});
}

std::string asideFolderPath(const std::string& root, std::size_t index) {
    return joinPath({journalFolderPath(root), std::to_string(index / kFilesPerAsideFolder)});
}

// With 64 files to a folder, index 200 lies at "3/8": 200 / 64 is 3, remainder 8. Both parts come
// from the index alone, so nothing about the place has to be stored.
std::string asidePath(const std::string& root, std::size_t index) {
    return joinPath({asideFolderPath(root, index), std::to_string(index % kFilesPerAsideFolder)});
}

Result<Journal> loadJournal(const std::string& root) {
    Result<std::string> bytes = platform::readFile(journalFilePath(root));
    if (!bytes) {
        return bytes.error();
    }
    return decodeJournal(*bytes);
}

// Until the rename, a failure returns with the old journal still under its name. An error from the
// last step is different: the new journal already bears the name, but its rename may not outlast a
// power loss.
Status storeJournal(const std::string& root, const Journal& journal) {
    const std::string folder = journalFolderPath(root);
    const std::string fresh = joinPath({folder, kNewFileName});
    Result<platform::OutputFile> file =
        platform::createOutputFile(fresh, kFilePerm, platform::ReadOnlyFile::rewrite);
    if (!file) {
        return file.error();
    }
    const std::string bytes = encodeJournal(journal);
    if (Status written = file->write(bytes.data(), bytes.size()); !written.ok()) {
        return written;
    }
    // The data must reach the disk before the name does; renamed first, the journal's name could
    // point at unwritten content after a crash. The file is closed before the rename because
    // Windows can refuse to rename an open file.
    if (Status synced = file->sync(); !synced.ok()) {
        return synced;
    }
    file->close();
    if (Status renamed = platform::renameReplace(fresh, journalFilePath(root)); !renamed.ok()) {
        return renamed;
    }
    return platform::syncDirectory(folder);
}

}  // namespace velmora

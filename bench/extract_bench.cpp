// The system's side of bench/extract.py, which times it against other
// extractors and against the two floors that bound any extraction:
//
//   extract_bench extract ARCHIVE DEST  extracts as the starter extracts jre.zip
//   extract_bench start ARCHIVE DEST    the same where DEST holds the previous tree,
//                                       as a start does it: DEST set aside, and
//                                       removed once the extraction has ended
//   extract_bench inflate ARCHIVE       inflates every entry, writes nothing
//   extract_bench write ARCHIVE DEST    writes the entries' bytes, inflated
//                                       beforehand, into a fresh tree
//
// Each prints the seconds its work took, measured inside the program; the
// write floor's clock starts once every entry is in memory, a start's clock
// stops where the starter would start the JVM (the removal set aside may
// still run; the program waits for it before it ends, as the starter does).

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/path.h"
#include "platform/platform.h"
#include "starter/old_runtimes.h"
#include "starter/provisioning.h"
#include "zip/attributes.h"
#include "zip/entry_path.h"
#include "zip/reader.h"
#include "zip/unzip.h"

namespace {

using namespace velmora;  // NOLINT(google-build-using-namespace)
using Clock = std::chrono::steady_clock;

constexpr unsigned kDirectoryPerm = 0777;
constexpr std::size_t kChunk = std::size_t{256} * 1024;

// One entry's uncompressed bytes through `buffer`, appended to `bytes` when
// it is given.
Status inflateEntry(const ZipArchive& archive, std::size_t index,
                    std::vector<unsigned char>& buffer, std::vector<unsigned char>* bytes) {
    return readEntry(archive, index, buffer, [bytes](const unsigned char* piece, std::size_t size) {
        if (bytes != nullptr) {
            bytes->insert(bytes->end(), piece, piece + size);
        }
        return Status{};
    });
}

bool isDirectory(const ZipEntry& entry) {
    return entryMode(entry.madeBy, entry.externalAttributes, entry.name).isDir;
}

Status inflateAll(const std::string& src) {
    Result<ZipArchive> archive = ZipArchive::open(src);
    if (!archive) {
        return archive.error();
    }
    std::vector<unsigned char> buffer(kChunk);
    for (std::size_t i = 0; i < archive->entries().size(); ++i) {
        if (isDirectory(archive->entries()[i])) {
            continue;
        }
        if (Status inflated = inflateEntry(*archive, i, buffer, nullptr); !inflated.ok()) {
            return inflated;
        }
    }
    return {};
}

Status writeFile(const std::string& target, unsigned perm,
                 const std::vector<unsigned char>& bytes) {
    if (Status parent = platform::makeDirs(dirPath(target), kDirectoryPerm); !parent.ok()) {
        return parent;
    }
    Result<platform::OutputFile> file =
        platform::createOutputFile(target, perm & 0777, platform::ReadOnlyFile::rewrite);
    if (!file) {
        return file.error();
    }
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        const std::size_t size = std::min(kChunk, bytes.size() - at);
        if (Status written = file->write(bytes.data() + at, size); !written.ok()) {
            return written;
        }
    }
    file->close();
    return {};
}

// Writes the tree as the extraction shapes it; the clock runs only here.
Status writeAll(const std::string& src, const std::string& dest, double& seconds) {
    Result<ZipArchive> archive = ZipArchive::open(src);
    if (!archive) {
        return archive.error();
    }
    const std::vector<ZipEntry>& entries = archive->entries();
    std::vector<std::vector<unsigned char>> contents(entries.size());
    std::vector<unsigned char> buffer(kChunk);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (isDirectory(entries[i])) {
            continue;
        }
        if (Status inflated = inflateEntry(*archive, i, buffer, &contents[i]); !inflated.ok()) {
            return inflated;
        }
    }
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Result<std::string> target = entryTarget(dest, entries[i].name);
        if (!target) {
            return target.error();
        }
        const EntryMode mode =
            entryMode(entries[i].madeBy, entries[i].externalAttributes, entries[i].name);
        if (mode.isDir) {
            (void)platform::makeDirs(*target, kDirectoryPerm);  // as the extraction passes over it
            continue;
        }
        if (Status written = writeFile(*target, mode.perm, contents[i]); !written.ok()) {
            return written;
        }
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {};
}

// The start's rebuild of the runtime up to the JVM; the console lines it
// prints come before the seconds.
Status rebuildAsAStart(const std::string& src, const std::string& dest, double& seconds) {
    const Clock::time_point begun = Clock::now();
    Result<platform::InputFile> archive = openRuntimeArchive(src);
    if (!archive) {
        return archive.error();
    }
    BackgroundRemoval oldTrees;
    Status rebuilt =
        rebuildRuntime(dest, joinPath({dirPath(dest), kOldRuntimesDir}), *archive, oldTrees);
    seconds = std::chrono::duration<double>(Clock::now() - begun).count();
    if (!rebuilt.ok()) {
        return rebuilt;
    }
    return oldTrees.wait();
}

Status run(const std::vector<std::string>& args, double& seconds) {
    const std::string mode = args.empty() ? "" : args[0];
    const Clock::time_point start = Clock::now();
    Status done;
    if (mode == "extract" && args.size() == 3) {
        done = unzip(args[1], args[2], {});
    } else if (mode == "start" && args.size() == 3) {
        return rebuildAsAStart(args[1], args[2], seconds);
    } else if (mode == "inflate" && args.size() == 2) {
        done = inflateAll(args[1]);
    } else if (mode == "write" && args.size() == 3) {
        return writeAll(args[1], args[2], seconds);
    } else {
        return Error("usage: extract_bench extract|start|inflate|write ARCHIVE [DEST]");
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    double seconds = 0;
    if (Status failed = run(args, seconds); !failed.ok()) {
        velmora::platform::writeStderr(failed.error().text() + "\n");
        return 1;
    }
    velmora::platform::writeStdout(std::to_string(seconds) + "\n");
    return 0;
}

/*
 * Runs the starter's checks on files that are not yet in place and words each failure as the start
 * would print it. predictNextStart chains the steps: settings first, then the packaging read from
 * the starter, whose digests the application, the runtime archive and java.exe are compared with.
 * A step's failure ends the chain and is wrapped with the name of its check. The steps can also be
 * called one by one, given the packaging or the java entry from an earlier one.
 */
#include "release/next_start.h"

#include "release/entry_data.h"
#include "release/runtime_check.h"
#include "release/starter_image.h"
#include "zip/reader.h"

namespace velmora {

namespace {

std::string hexOf(const platform::Sha256& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

// A file that could not be read returns its own error, without the start's message; only a digest
// that differs is worded as the start's stop. `startsName` is the name used in that message.
Status compare(const Result<platform::Sha256>& found, const platform::Sha256& expected,
               const std::string& startsName) {
    if (!found) {
        return found.error();
    }
    if (*found != expected) {
        return Error("found SHA-256 " + hexOf(*found) + ", the starter expects " + hexOf(expected) +
                     "; " + startStopsWith(startsName + " failed the integrity check"));
    }
    return {};
}

// The digest of the java.exe entry gathered as the extraction check reads
// it; read on its own only where the check stopped before its end.
class JavaPieces {
  public:
    // The entry is looked up once, before the check runs, so that the pieces can be matched by
    // index as they pass.
    JavaPieces(const ZipArchive& archive, PathStyle style)
        : index_(javaEntryIndex(archive, style)) {}

    // The returned function holds a pointer to this object, which must stay in place and alive
    // while the check uses it. Pieces of other entries are passed over, and it never stops the
    // check itself.
    EntryPieces pieces() {
        return [this](std::size_t index, const unsigned char* bytes, std::size_t size) {
            if (index_ && index == *index_) {
                digest_.update(std::string_view(reinterpret_cast<const char*>(bytes), size));
                read_ += size;
            }
            return Status{};
        };
    }

    // `whole`: the check read every entry to its end, CRC-32 checked.
    Result<JavaEntry> entry(const ZipArchive& archive, const std::string& archiveName, bool whole) {
        if (!index_) {
            return noJavaEntry(archiveName);
        }
        const ZipEntry& found = archive.entries()[*index_];
        // The gathered digest counts only if the check succeeded and as many bytes arrived as the
        // entry declares. An empty entry qualifies with 0 of 0 bytes. Otherwise the entry is read
        // afresh, so a fault elsewhere in the archive does not hide the answer about java.exe.
        if (whole && read_ == found.size) {
            return JavaEntry{found.name, digest_.finish()};
        }
        Result<std::string> data = entryData(archive, *index_);
        if (!data) {
            return data.error();
        }
        return JavaEntry{found.name, platform::sha256Bytes(*data)};
    }

  private:
    std::optional<std::size_t> index_;
    platform::Sha256Stream digest_;
    std::uint64_t read_ = 0;
};

Error failing(const std::string& check, const Error& finding) {
    return Error("the version after this package fails \"" + check + "\": " + finding.text());
}

}  // namespace

std::string startStopsWith(const std::string& text) {
    return "the start stops with \"err:  " + text + "\"";
}

std::string packagedCheck(const std::string& starterName) {
    return "the starter " + starterName + " is packaged";
}

Result<Config> predictSettings(const NextVersion& next) {
    Config config;
    Status settled;
    // Two layers: no value at all means no config.yaml, and the defaults go on to validation; a
    // value holding an error means the file is there but could not be read, and that error becomes
    // the finding.
    if (next.settings) {
        settled =
            *next.settings ? decodeConfig(**next.settings, config) : Status(next.settings->error());
    }
    // Validation runs only on a config that decoded, so the first error is the one reported.
    if (settled.ok()) {
        settled = validateConfig(config);
    }
    if (!settled.ok()) {
        return Error(startStopsWith(settled.error().text()));
    }
    return config;
}

Result<Packaging> predictPackaging(const NextVersion& next) {
    if (!next.starter) {
        return next.starter.error();
    }
    return packagingOf(*next.starter);
}

Status predictApplication(const NextVersion& next, const Packaging& packaging) {
    return compare(next.application, packaging.applicationArchive, "application archive");
}

Status predictRuntimeDigest(const NextVersion& next, const Packaging& packaging) {
    // Hashes the archive's bytes already in memory, or carries the read error on, so that compare
    // handles both cases.
    const Result<platform::Sha256> digest =
        next.runtime ? Result<platform::Sha256>(platform::sha256Bytes(*next.runtime))
                     : Result<platform::Sha256>(next.runtime.error());
    return compare(digest, packaging.runtimeArchive, "jre.zip");
}

RuntimeContents predictRuntimeContents(const NextVersion& next) {
    if (!next.runtime) {
        // The two results differ on purpose: `extracts` carries the text the start would print,
        // `java` the bare error, which predictJava passes on as it is.
        return {Error(startStopsWith(next.runtime.error().text())), next.runtime.error()};
    }
    // Named as the starter opens it, so that a finding quotes the start.
    const std::string name = joinPath({"..", kRuntimeName}, next.style);
    Result<ZipArchive> archive = ZipArchive::open(*next.runtime, name);
    if (!archive) {
        return {Error(startStopsWith("failed to extract JRE: " + archive.error().text())),
                archive.error()};
    }
    JavaPieces java(*archive, next.style);
    // Must come before java.entry: this pass over the archive is what feeds the digest, and its
    // success tells entry() whether that digest may be used.
    Status extracts = checkRuntimeExtracts(*archive, next.style, java.pieces());
    return {extracts.ok() ? Status() : Status(Error(startStopsWith(extracts.error().text()))),
            java.entry(*archive, name, extracts.ok())};
}

Status predictJava(const Result<JavaEntry>& java, const Packaging& packaging) {
    return compare(
        java ? Result<platform::Sha256>(java->digest) : Result<platform::Sha256>(java.error()),
        packaging.javaExecutable, "java.exe");
}

// The order matters beyond the wording: the digests to compare with exist only once the packaging
// is read, and java.exe is judged only after the archive is known to extract.
Status predictNextStart(const NextVersion& next) {
    if (Result<Config> settings = predictSettings(next); !settings) {
        return failing(kSettingsCheck, settings.error());
    }
    Result<Packaging> packaging = predictPackaging(next);
    if (!packaging) {
        return failing(packagedCheck(next.starterName), packaging.error());
    }
    if (Status matches = predictApplication(next, *packaging); !matches.ok()) {
        return failing(kApplicationCheck, matches.error());
    }
    if (Status matches = predictRuntimeDigest(next, *packaging); !matches.ok()) {
        return failing(kRuntimeCheck, matches.error());
    }
    RuntimeContents contents = predictRuntimeContents(next);
    if (!contents.extracts.ok()) {
        return failing(kExtractsCheck, contents.extracts.error());
    }
    if (Status matches = predictJava(contents.java, *packaging); !matches.ok()) {
        return failing(kJavaCheck, matches.error());
    }
    return {};
}

}  // namespace velmora

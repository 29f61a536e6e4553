#pragma once

// The one boundary between the system and the operating system. Everything
// above it is shared code; each target has one backend (platform/windows for
// the product, platform/posix for the native stand-in used to build, run and
// test everything here). No system header is visible through this file.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velmora::platform {

extern const char kPathSeparator;

// ---- console and standard handles ----------------------------------------

// Unbuffered writes of raw bytes: line ends stay LF, UTF-8 stays intact.
void writeStdout(std::string_view bytes);
void writeStderr(std::string_view bytes);

// One byte of standard input; nothing at end of input or on a read error.
std::optional<unsigned char> readStdinByte();

struct Command {
    std::string program;
    std::vector<std::string> args;
};

// The child that switches the console to UTF-8, on a platform whose consoles
// need it.
std::optional<Command> codePageSwitchCommand();

using NativeHandle = std::intptr_t;

// Fails only when the system has no standard input handle at all.
Result<NativeHandle> stdinHandle();
Result<std::uint32_t> consoleMode(NativeHandle handle);
Status setConsoleMode(NativeHandle handle, std::uint32_t mode);

// ---- the running program ---------------------------------------------------

Result<std::string> executablePath();
Status changeDirectory(const std::string& path);
std::optional<std::string> environmentVariable(const std::string& name);
bool debuggerPresent();

// Makes the system load every DLL that it loads for this program, now or
// later, from the system directory only, never from the program's directory
// or the working directory; nothing to do where there are no DLLs. The first
// thing each program does.
void loadLibrariesFromSystemOnly();

// Makes the calling thread's work yield to the other work of the system
// (the processor's, and on Windows the disk's too), for work that nobody
// waits for; a hint that the system may ignore.
void lowerThreadPriority();
// Gives the calling thread its normal priority back, once somebody waits for
// its work after all.
void restoreThreadPriority();

// Overwrites `size` bytes at `data` with zeros in a way the compiler may not
// leave out, even when the memory is never read again.
void wipeMemory(void* data, std::size_t size);

// ---- child processes -------------------------------------------------------

// What a bare program name is looked up with.
struct SearchEnvironment {
    std::vector<std::string> dirs;        // the search path, in order
    std::vector<std::string> extensions;  // tried after the name; empty where names are whole
    std::string variableName;             // how messages name the search path
};
SearchEnvironment searchEnvironment();

bool isExecutableFile(const std::string& path);
bool sameFile(const std::string& a, const std::string& b);

struct ChildOutcome {
    std::uint32_t status = 0;
    Status feedError;  // a failure to write standard input, other than a broken pipe
};

// Bytes fed to a child's standard input, through a pipe closed after the last
// one. `whenFed` runs as soon as the writing has ended, before the pipe is
// closed, so a caller can wipe a secret before the child sees end of input.
struct StandardInput {
    std::string_view bytes;
    std::function<void()> whenFed;
};

// Starts `path` with `argv0` as the program text of its command line, waits
// for it and for the feeding of `standardInput` (absent: the null device). The
// child shares the caller's standard output, standard error, console and
// working directory, and inherits no other handle. It gets the caller's
// environment without the variables named in `withheldVariables` (on Windows
// in any letter case, as Windows finds a variable). A child bound to its
// parent is ended by the system when the caller ends, however it ends; what
// that child starts in turn is not bound.
enum class ChildLifetime { independent, boundToParent };

// What to do once a child has run for `after` without ending: `reached` runs
// on the waiting thread, and the wait then goes on without limit. A child
// that ends sooner never reaches it.
struct Milestone {
    std::chrono::milliseconds after{};
    std::function<void()> reached;
};

Result<ChildOutcome> runProcess(const std::string& path, const std::string& argv0,
                                const std::vector<std::string>& args,
                                const std::optional<StandardInput>& standardInput,
                                const std::vector<std::string>& withheldVariables,
                                ChildLifetime lifetime = ChildLifetime::independent,
                                const std::optional<Milestone>& milestone = std::nullopt);

// ---- file system -----------------------------------------------------------
// Errors read "<op> <path>: <system's reason>" ("rename <old> <new>: ..." for
// renames); a path that does not exist gives an error of Kind::notExist.

struct FileInfo {
    bool isDir = false;
    bool isLink = false;  // only from statName
};

Result<FileInfo> statPath(const std::string& path);  // follows links
// What stands at `path` itself: a link (a symbolic link, or on Windows any
// reparse point, junctions too) is told as one, with the kind of the link
// itself.
Result<FileInfo> statName(const std::string& path);
Result<std::string> readFile(const std::string& path);
Status writeFile(const std::string& path, std::string_view bytes, unsigned perm);
Status makeDirs(const std::string& path, unsigned perm);
Status removeFile(const std::string& path);  // read-only files too
// Removes what it can below `path` (read-only entries included), reports the
// first failure; an absent path is no failure. `beforeEach` runs before each
// entry is looked at, on the calling thread.
Status removeAll(const std::string& path);
Status removeAll(const std::string& path, const std::function<void()>& beforeEach);

struct DirEntry {
    std::string name;
    bool isDir = false;
};
Result<std::vector<DirEntry>> listDir(const std::string& path);  // any order

// Replaces an existing file at `to`; fails on a directory there. Windows
// replaces no read-only file: with ReadOnlyFile::rewrite its mark is lifted
// first (POSIX needs nothing of the kind).
enum class ReadOnlyFile { refuse, rewrite };
Status renameReplace(const std::string& from, const std::string& to,
                     ReadOnlyFile readOnly = ReadOnlyFile::refuse);

// Gives a file or a directory, with all it holds, the new name `to` on the
// same volume in one step; fails when anything stands at `to` already.
Status renameNew(const std::string& from, const std::string& to);

// Gives the file `to` the attributes of the file `from`: its permission bits
// on POSIX; read-only, hidden, system and archive on Windows.
Status copyAttributes(const std::string& from, const std::string& to);

// An open file's handle and the path it was opened by, closed when it goes.
class OpenFile {
  public:
    static constexpr NativeHandle kNoHandle = -1;

    OpenFile(NativeHandle handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    OpenFile(OpenFile&& other) noexcept;
    OpenFile& operator=(OpenFile&& other) noexcept;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();

    const std::string& path() const { return path_; }
    void close();  // errors of closing are of no interest to any caller

  protected:
    NativeHandle handle() const { return handle_; }

  private:
    NativeHandle handle_;
    std::string path_;
};

// A file opened write-only for extraction: created with `perm` when new (only
// the owner-write bit matters on Windows: without it the file is read-only),
// truncated with its attributes kept when it exists. A read-only existing file
// is refused, or, with ReadOnlyFile::rewrite, opened all the same and left
// read-only: its mark is lifted only for the opening.

class OutputFile : public OpenFile {
  public:
    using OpenFile::OpenFile;

    Status write(const void* data, std::size_t size);
    // Lets the system start writing what was written to the disk without
    // waiting for it, where it can; only `sync` promises anything.
    void startSync();
    // Returns once the file's data and size are on the disk.
    Status sync();
};
Result<OutputFile> createOutputFile(const std::string& path, unsigned perm, ReadOnlyFile readOnly);

// Makes the latest changes to the entries of the directory `path` (names
// made or removed) reach the disk.
Status syncDirectory(const std::string& path);

// The files written by one run and the names they were made under, brought
// to the disk together before the run marks its work as done. A sync waits
// for the disk, and one sync after another makes every file wait in turn;
// a few syncs under way at once are served together (a journal commits them
// in one go, a disk flushes its cache once for them), so files handed over
// are synced and closed by a few threads of this object's own while the run
// writes the next ones.
class DurableWrites {
  public:
    // Names are made below `root`, which exists already.
    explicit DurableWrites(std::string root);
    DurableWrites(const DurableWrites&) = delete;
    DurableWrites& operator=(const DurableWrites&) = delete;
    // Waits for the syncs under way; what they found no longer matters.
    ~DurableWrites();

    // Takes over `file`, written in full, to sync and close it. Fails with
    // the first failed sync of a file handed over before.
    Status add(OutputFile file);
    // `path`, below the root, may have been made just now: its directory and
    // those above it up to the root are synced at the end.
    void nameWritten(const std::string& path);
    // Returns once every file taken over and every such directory is on the
    // disk, or with the first failure.
    Status sync();

  private:
    struct Syncing;
    std::string root_;
    std::set<std::string> directories_;
    std::unique_ptr<Syncing> syncing_;
};

// A file opened once for reading by offset, so that what is checked is what
// gets used whatever happens to its name meanwhile. On Windows others may
// read it but neither write, delete nor rename it while it is open.
class InputFile : public OpenFile {
  public:
    using OpenFile::OpenFile;

    Result<std::uint64_t> size() const;
    // Up to `size` bytes from `offset` on; fewer only at the end of the file.
    Result<std::size_t> readAt(std::uint64_t offset, void* buffer, std::size_t size) const;
};
Result<InputFile> openInputFile(const std::string& path);

// ---- files held by other programs ----------------------------------------

// On Windows a virus scanner, the search indexer or a backup agent opens a
// file for a moment just after it was written or just before it goes. Every
// file operation above that meets such a hold tries again with a growing
// pause, up to 10 s for one path and 30 s in all for the step it belongs to.
// A step (the removal of a tree, an extraction, a promotion) opens a
// HoldBudget around its work; one opened inside another adds nothing, the
// outermost one's 30 s hold for both. The waits of a thread outside any step
// share one 30 s of their own. Nowhere else does any program hold files
// that way, and there the budget is nothing.
class HoldBudget {
  public:
    // A step that puts back what a failed one did must not find its waits
    // spent by the failure: opened with `kOwn`, a step has a 30 s of its own
    // even inside another, and the outer one's budget stands as it was once
    // it ends.
    struct Own {};
    static constexpr Own kOwn{};

    HoldBudget();
    explicit HoldBudget(Own);
    HoldBudget(const HoldBudget&) = delete;
    HoldBudget& operator=(const HoldBudget&) = delete;
    ~HoldBudget();

  private:
    bool own_ = false;
    int outerSteps_ = 0;
    std::int64_t outerWaitedMs_ = 0;
};

// ---- one instance at a time ----------------------------------------------

// An exclusive lock on a file, which the system drops when its holder ends,
// however it ends: a killed holder leaves nothing to clean by hand. It is
// advisory: the file's data stays free to read and write for everyone, and
// no child ever inherits the lock. Windows refuses to remove or rename the
// file while it is held; POSIX allows it, and the next taker then locks a
// new file of that name.
class FileLock {
  public:
    explicit FileLock(NativeHandle handle) : handle_(handle) {}
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    void release();
    // Leaves the lock to the end of the process, when the system drops it:
    // until then the process still runs from its executable, in the work of
    // its exit too, and whoever waits for the lock may replace that file.
    void holdUntilExit();

  private:
    NativeHandle handle_;
};

// The lock on `path`, which is created when absent; empty while another
// holder has it.
Result<std::optional<FileLock>> tryLockFile(const std::string& path);

// ---- digests ---------------------------------------------------------------

using Sha256 = std::array<std::uint8_t, 32>;
Result<Sha256> sha256File(const std::string& path);
Result<Sha256> sha256File(const InputFile& file);  // all of it, from its start
Sha256 sha256Bytes(std::string_view bytes);

// A SHA-256 of data that passes in pieces, for data read once for more than
// its digest.
class Sha256Stream {
  public:
    Sha256Stream();
    Sha256Stream(Sha256Stream&&) noexcept;
    Sha256Stream& operator=(Sha256Stream&&) noexcept;
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;
    ~Sha256Stream();

    void update(std::string_view bytes);
    // The digest of everything handed in; the stream is done with then.
    Sha256 finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// ---- ECDSA P-256 signatures over SHA-256 digests ---------------------------

// A public key as its point's two coordinates, X then Y; a signature as its
// two numbers, r then s; each 32 bytes, most significant first.
using EcPublicKey = std::array<std::uint8_t, 64>;
using EcSignature = std::array<std::uint8_t, 64>;

// A private key: the secret number with the public key that goes with it,
// which Windows wants beside it. Wiped when it goes.
struct EcPrivateKey {
    std::array<std::uint8_t, 32> secret{};
    EcPublicKey publicKey{};

    EcPrivateKey() = default;
    EcPrivateKey(const EcPrivateKey&) = default;
    EcPrivateKey& operator=(const EcPrivateKey&) = default;
    ~EcPrivateKey() { wipeMemory(secret.data(), secret.size()); }
};

// A new key pair from the system's random source.
Result<EcPrivateKey> generateEcKey();

// `key`'s signature of `digest`. ECDSA draws a fresh number for each
// signature, so two signatures of one digest differ; both hold.
Result<EcSignature> signDigest(const EcPrivateKey& key, const Sha256& digest);

// Whether `signature` is a signature of `digest` by `key`; false too for a
// key that is no point of the curve.
bool signatureHolds(const EcPublicKey& key, const Sha256& digest, const EcSignature& signature);

// A file written new with `bytes`, which only the account that writes it may
// read or change, its data on the disk when this returns (its name reaches
// the disk with its directory's next sync); refused when anything stands at
// `path` already.
Status writeOwnerOnlyFile(const std::string& path, std::string_view bytes);

// ---- Authenticode signatures -----------------------------------------------

// What a Windows executable's signature says about the file as it is now.
enum class SignatureCoverage {
    notExecutable,  // no PE image: nothing to sign
    notSigned,      // no certificate table
    covers,         // the signed digest is the file's own
    changed,        // the file's digest is not the signed one: it changed after signing
};

// How far the signer's certificate chain was followed. Windows follows it to
// a root it trusts; elsewhere there is no store of trusted roots to follow it
// to, so it is not checked at all.
enum class SignatureChain { trusted, notTrusted, notChecked };

struct ExecutableSignature {
    SignatureCoverage coverage = SignatureCoverage::notExecutable;
    SignatureChain chain = SignatureChain::notChecked;
    std::string chainProblem;  // the system's reason, for a chain not trusted
};

// The executable at `path`, checked by the system's own rules where there are
// any. A certificate table that holds no signature that can be read, or one
// whose signer did not sign what it claims, is an error.
Result<ExecutableSignature> executableSignature(const std::string& path);

}  // namespace velmora::platform

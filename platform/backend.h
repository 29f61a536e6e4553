#pragma once

// What each backend provides below the platform's shared code: the start of
// a child (process.cpp feeds it and waits), single directories (make_dirs.cpp
// makes whole paths of them) and single entries (removal.cpp removes whole
// trees of them). Not part of the platform's interface: only the
// platform layer includes it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/pe_image.h"
#include "platform/platform.h"

namespace velmora::platform::backend {

inline constexpr NativeHandle kNoHandle = -1;

// A started child: the process to wait for, the writing end of its
// standard-input pipe (kNoHandle when it reads the null device), and what
// binds it to this process where the system needs a handle for that.
struct StartedChild {
    NativeHandle process = kNoHandle;
    NativeHandle input = kNoHandle;
    NativeHandle binding = kNoHandle;
};

// Starts `path` with `argv0` as the program text of its command line, sharing
// this process's standard output, standard error, console and working
// directory, and its environment without `withheldVariables`; no other handle
// is inherited.
Result<StartedChild> startChild(const std::string& path, const std::string& argv0,
                                const std::vector<std::string>& args, bool pipedInput,
                                const std::vector<std::string>& withheldVariables,
                                ChildLifetime lifetime);

// Gives up the binding of a child that has ended; kNoHandle is nothing.
void closeBinding(NativeHandle binding);

// Writes all of `bytes`; a reader that has gone (broken pipe) is no error.
Status writeInput(NativeHandle input, std::string_view bytes);
void closeInput(NativeHandle input);

// Waits without limit for the child to end and gives its exit status; the
// process is released either way.
Result<std::uint32_t> waitForExit(NativeHandle process);

// Waits at most `limit` for the child to end and gives its exit status, or
// none while it still runs; the process is released once it has ended or the
// wait failed, and kept for a later wait otherwise.
Result<std::optional<std::uint32_t>> waitForExitWithin(NativeHandle process,
                                                       std::chrono::milliseconds limit);

// Whether `path` names a directory, following links.
bool isDirectory(const std::string& path);

// Creates the one directory `path` below an existing parent; one that exists
// as a directory already, made meanwhile by someone else, is as good.
Status makeDir(const std::string& path, unsigned perm);

// What removing a tree meets at a path: nothing, an entry that goes as a
// whole (a file, or a link, which goes without its target's entries), or a
// directory whose entries go first.
enum class RemovalKind { absent, file, directoryLink, directory };
Result<RemovalKind> removalKind(const std::string& path);

// Removes one entry of that kind, a directory once it is empty; entries
// marked read-only go too.
Status removeEntry(const std::string& path, RemovalKind kind);

// Lets the entries of the directory `path` be listed and removed where the
// system would otherwise refuse it to its owner.
void makeRemovable(const std::string& path);

// Whether the signature in the certificate table `layout` finds in `image`,
// the whole of the file at `path` up to its end, still covers the file.
Result<ExecutableSignature> checkSignature(const std::string& path, std::string_view image,
                                           const PeSignatureLayout& layout);

}  // namespace velmora::platform::backend

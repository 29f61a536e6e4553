#pragma once

// Windows backend: the form in which the system gets every path. Paths are
// cleaned by the system's own rule and then handed over as absolute "\\?\"
// paths, which Windows takes as they are, beyond the 260 characters of
// ordinary paths, and without dropping trailing dots and spaces or turning
// names such as NUL into devices.

#include <string>
#include <string_view>

namespace velmora::platform::windows {

// `path` made absolute against `workingDir` (itself absolute), cleaned, and
// in its "\\?\" form: "\\?\C:\..." for a drive, "\\?\UNC\server\share\..."
// for a share. A device path stays as it is, and so does a path relative to
// another drive's working directory ("D:x" while working on C:), which only
// Windows knows.
std::string extendedPath(std::string_view path, std::string_view workingDir);

// The same against the current working directory.
std::string extendedPath(std::string_view path);

// What to make the working directory: every child inherits it, the JVM too,
// and resolves its relative paths against it, where ".." after a "\\?\"
// prefix would name a directory called "..". So it keeps its ordinary form
// wherever that fits in the 260 characters of ordinary paths.
std::string workingDirectoryPath(std::string_view path);

}  // namespace velmora::platform::windows

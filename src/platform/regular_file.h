// Opening a file that must be an ordinary file under its own name: a
// symbolic link planted in its place is not followed, and a FIFO, device or
// directory is refused before anything is read, written or truncated (a FIFO
// without a writer would otherwise block the caller for ever).
#pragma once

#include <cstdio>
#include <string>

namespace plat {

enum class RegularOpen {
    Read,    // an existing file, from its start ("rb")
    Create,  // created when missing, emptied when there ("w")
};

// The open stream, or null with the reason: the system's (no such file,
// too many levels of symbolic links, permission denied) or "not a regular
// file". The caller owns the stream.
std::FILE* openRegularFile(const std::string& path, RegularOpen mode, std::string* why);

}  // namespace plat

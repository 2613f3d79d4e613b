// Writing a file so that nothing is lost: the content goes into a unique
// temporary file beside the target (mkstemp), which replaces the target only
// when complete. A symbolic link is written through (its target is
// replaced, the link stays); an existing file keeps its permissions. On any
// failure the old file stays as it was, no temporary is left, and the reason
// is the system's (no such directory, permission denied, no space left).
//
// Links are followed here, in user space, so the kernel's own care for
// links in shared folders never applies: the same rules are kept here. A
// link is not followed when it sits in a sticky world-writable folder (such
// as /tmp) and belongs to neither us (the effective user) nor the folder's
// owner; a dangling link is never written through (that would create a
// file wherever another user's link points); a loop is named as a loop.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace plat {

// `write` fills the temporary file, through `f` or by its path (then it
// replaces the file at that path itself); it returns false with a reason.
// The file a write of `path` changes: `path` itself, or the file its chain
// of symbolic links ends at. False with the reason when the rules above
// refuse the chain; the reason names the link and what it leads to.
bool resolveWriteTarget(const std::string& path, std::string* target, std::string* why);

// The reason a save over `file` fails when no temporary can be made in its
// folder (`err`, an errno of mkstemp): a writable file in a read-only folder
// is told as such, since a safe save needs a temporary beside it.
std::string temporaryFailureReason(const std::string& file, int err);

using FileWriter = std::function<bool(std::FILE* f, const std::string& tmpPath, std::string* why)>;
bool writeFileSafely(const std::string& path, const FileWriter& write, std::string* error);

// From now on SIGINT, SIGTERM and SIGHUP end the process as their default
// action does (the shell sees 128 + the signal), after removing the
// temporary file of a writeFileSafely in progress; the old file stays whole.
// A signal ignored now stays ignored. For a program with no use of its own
// for these signals (the renderer).
// Call it after the codec service has started: the library installs
// handlers of its own then, which end the process but leave our temporary.
// One write at a time is covered; a second one at the same moment is not.
void removeTemporaryOnEndSignals();

}  // namespace plat

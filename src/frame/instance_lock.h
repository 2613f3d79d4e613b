// Instance numbers across the user's copies, whatever their display: one
// lock file per number in a private directory, held (flock) for the life of
// the process, so the lock goes with the process however it ends. Taking a
// lock is atomic, so copies started at the same moment never share a number.
#pragma once

#include <string>

// The user's runtime directory for the program: $XDG_RUNTIME_DIR/lenti3d,
// else /tmp/lenti3d-<uid>; made 0700 when missing. Empty (with the reason)
// when it is not a directory of ours that only we can write.
std::string InstanceLockDirectory(std::string* why);

// From now on WinMain also needs lock file N in `dir` for instance number N
// (empty: no lock files, the main windows on the display alone count).
void UseInstanceLocks(const std::string& dir);
bool InstanceLocksInUse();

// Takes lock N when it is free; true when taken (or when no directory is in use).
bool TakeInstanceLock(int n);
// Lets the lock go (the end of WinMain).
void ReleaseInstanceLock();

// Instance numbers across the user's copies: one lock file per number,
// held for the life of the process.
#include "frame/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
std::string g_dir;
int g_fd = -1;

// A directory of ours, not a link, that nobody else can write: a lock file
// in it cannot be planted or taken away by another user.
bool PrivateDirectory(const std::string& dir, std::string* why) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = dir + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0) {
        *why = dir + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 022) != 0) {
        *why = dir + " is not a private directory of this user";
        return false;
    }
    return true;
}
}  // namespace

std::string InstanceLockDirectory(std::string* why) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string dir;
    if (runtime && runtime[0] == '/')
        dir = std::string(runtime) + "/lenti3d";
    else
        dir = "/tmp/lenti3d-" + std::to_string(::getuid());
    return PrivateDirectory(dir, why) ? dir : std::string();
}

void UseInstanceLocks(const std::string& dir) {
    g_dir = dir;
}
bool InstanceLocksInUse() {
    return !g_dir.empty();
}

bool TakeInstanceLock(int n) {
    if (g_dir.empty()) return true;
    ReleaseInstanceLock();
    const std::string path = g_dir + "/instance-" + std::to_string(n) + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    g_fd = fd;
    return true;
}

void ReleaseInstanceLock() {
    if (g_fd >= 0) ::close(g_fd);
    g_fd = -1;
}

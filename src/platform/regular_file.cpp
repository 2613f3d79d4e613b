// Opening a file that must be an ordinary file under its own name (no link
// followed, no FIFO or device).
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat {

std::FILE* openRegularFile(const std::string& path, RegularOpen mode, std::string* why) {
    auto fail = [&](const char* reason) -> std::FILE* {
        if (why) *why = reason;
        return nullptr;
    };
    // Never O_TRUNC here: only a file known to be regular is emptied.
    // O_NONBLOCK lets the open of a FIFO return at once so it can be refused.
    int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    const char* stdioMode = "rb";
    switch (mode) {
        case RegularOpen::Read:
            flags |= O_RDONLY;
            break;
        case RegularOpen::Create:
            flags |= O_WRONLY | O_CREAT;
            stdioMode = "w";
            break;
    }
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        const int e = errno;
        // O_NOFOLLOW says ELOOP for the link itself; "too many levels" would
        // send the person looking for a loop.
        struct stat link {};
        if (e == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return fail("a symbolic link (not followed)");
        return fail(std::strerror(e));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return fail(std::strerror(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    if ((mode == RegularOpen::Create && ::ftruncate(fd, 0) != 0) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int e = errno;
        ::close(fd);
        return fail(std::strerror(e));
    }
    std::FILE* f = ::fdopen(fd, stdioMode);
    if (!f) {
        const int e = errno;
        ::close(fd);
        return fail(std::strerror(e));
    }
    return f;
}

}  // namespace plat

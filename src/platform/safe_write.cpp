#include "platform/safe_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace plat {

namespace fs = std::filesystem;

namespace {

// The file a path finally names, links followed (a dangling link names
// the file it would point to).
fs::path resolveLinks(fs::path p) {
    for (int i = 0; i < 40; ++i) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec)) || ec) break;
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p;
}

}  // namespace

bool writeFileSafely(const std::string& pathIn, const FileWriter& write, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot write " + pathIn + ": " + why;
        return false;
    };
    if (pathIn.empty()) return fail("no file name");
    const fs::path target = resolveLinks(fs::path(pathIn));
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string tmp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(tmp.data());
    if (fd < 0) return fail(std::strerror(errno));
    // The permissions the file has, or those a new file gets.
    struct stat st {};
    mode_t mode;
    if (stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        const int e = errno;
        ::close(fd);
        unlink(tmp.c_str());
        return fail(std::strerror(e));
    }
    std::string why;
    bool ok = write(f, tmp, &why);
    errno = 0;
    if (std::fflush(f) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    if (ok && std::rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        why = std::strerror(errno);
    }
    if (!ok) {
        unlink(tmp.c_str());
        return fail(why.empty() ? "the write failed" : why);
    }
    return true;
}

}  // namespace plat

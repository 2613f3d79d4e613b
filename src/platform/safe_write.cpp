// Writing a file through a temporary beside it that replaces it only when
// whole.
#include "platform/safe_write.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace plat {

namespace fs = std::filesystem;

namespace {

// A name for a reason: a path as given, control characters as '?'.
std::string Shown(const std::string& p) {
    std::string out;
    for (unsigned char c : p) out += c < 0x20 || c == 0x7F ? '?' : char(c);
    return out;
}

// What a link leads to, said from the link's folder when it stays there.
std::string Beside(const fs::path& link, const fs::path& target) {
    if (target.parent_path() == link.parent_path()) return Shown(target.filename().string());
    return Shown(target.string());
}

// The kernel's rule for links in shared folders (protected_symlinks): a
// link in a sticky world-writable folder is followed only by its owner or
// when it belongs to the folder's owner.
bool MayFollow(const fs::path& link, const struct stat& ls, std::string* why) {
    const fs::path dir = link.has_parent_path() ? link.parent_path() : fs::path(".");
    struct stat ds {};
    if (::stat(dir.c_str(), &ds) != 0) return true;  // the write itself will say why
    const bool shared = (ds.st_mode & S_ISVTX) && (ds.st_mode & S_IWOTH);
    if (!shared || ls.st_uid == ::geteuid() || ls.st_uid == ds.st_uid) return true;
    *why = Shown(link.string()) + " is a symbolic link in the shared folder " +
           Shown(dir.string()) +
           " (sticky, writable by all) owned by neither you nor the folder's owner: not followed";
    return false;
}

}  // namespace

bool resolveWriteTarget(const std::string& path, std::string* target, std::string* why) {
    std::string reason;
    auto refuse = [&](std::string r) {
        if (why) *why = std::move(r);
        return false;
    };
    fs::path p(path);
    // The kernel's own limit of links followed in one name.
    constexpr int kMaxLinks = 40;
    for (int i = 0;; ++i) {
        struct stat ls {};
        if (::lstat(p.c_str(), &ls) != 0 || !S_ISLNK(ls.st_mode)) break;
        if (i == kMaxLinks) return refuse(Shown(path) + " is a loop of symbolic links");
        if (!MayFollow(p, ls, &reason)) return refuse(reason);
        std::error_code ec;
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) return refuse(Shown(p.string()) + ": " + ec.message());
        const fs::path next = to.is_absolute() ? to : p.parent_path() / to;
        struct stat ts {};
        if (::lstat(next.c_str(), &ts) != 0) {
            if (errno == ELOOP) return refuse(Shown(path) + " is a loop of symbolic links");
            if (errno == ENOENT || errno == ENOTDIR)
                return refuse(Shown(p.string()) + " leads to " + Beside(p, next) +
                              ", which does not exist: not written through");
            return refuse(Shown(p.string()) + " leads to " + Beside(p, next) + ": " +
                          std::strerror(errno));
        }
        p = next;
    }
    if (target) *target = p.string();
    return true;
}

std::string temporaryFailureReason(const std::string& file, int err) {
    const fs::path f(file);
    const std::string dir = f.has_parent_path() ? f.parent_path().string() : std::string(".");
    if ((err == EACCES || err == EPERM || err == EROFS) &&
        ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0)
        return "the file may be written, but its folder " + Shown(dir) + " may not (" +
               std::strerror(err) + "), and a safe save needs a temporary file beside it";
    if (err == EACCES || err == EPERM || err == EROFS)
        return "the folder " + Shown(dir) + " may not be written (" + std::strerror(err) + ")";
    return std::strerror(err);
}

namespace {

// The temporary a signal handler removes: the handler reads the path only
// while the state is Armed, and waits while a temporary is being made.
enum TemporaryState : int { kIdle, kCreating, kArmed };
std::atomic<int> g_state{kIdle};
std::atomic<bool> g_handlersInstalled{false};
char g_temporary[4096];
static_assert(std::atomic<int>::is_always_lock_free);

sigset_t EndSignals() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGHUP);
    return s;
}

// Async-signal-safe: atomics, unlink, signal and raise only.
extern "C" void OnEndSignal(int sig) {
    // The writing thread blocks these signals while it creates the file,
    // so this runs in another thread then: wait the moment until it is named.
    while (g_state.load(std::memory_order_acquire) == kCreating) {
    }
    if (g_state.load(std::memory_order_acquire) == kArmed) ::unlink(g_temporary);
    // Ended by the signal itself (blocked here until the handler returns).
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// mkstemp with the name kept for the handler, which never sees a name half
// made. `armed` says whether this write holds the one place (another write
// may hold it) and so must Disarm.
int MakeTemporary(std::string& tmp, bool* armed) {
    *armed = false;
    if (!g_handlersInstalled.load() || tmp.size() >= sizeof g_temporary) return mkstemp(tmp.data());
    // Blocked before Creating is set: the handler must never wait in the
    // thread it waits for.
    const sigset_t ends = EndSignals();
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &ends, &old);
    int expected = kIdle;
    if (!g_state.compare_exchange_strong(expected, kCreating)) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return mkstemp(tmp.data());
    }
    const int fd = mkstemp(tmp.data());
    const int e = errno;
    if (fd >= 0) {
        std::memcpy(g_temporary, tmp.c_str(), tmp.size() + 1);
        *armed = true;
    }
    g_state.store(fd >= 0 ? kArmed : kIdle, std::memory_order_release);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = e;
    return fd;
}

void Disarm(bool armed) {
    if (armed) g_state.store(kIdle, std::memory_order_release);
}

}  // namespace

void removeTemporaryOnEndSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnEndSignal;
    sa.sa_mask = EndSignals();  // one handler at a time
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored from the start (nohup, a background job) stays ignored.
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
    g_handlersInstalled = true;
}

bool writeFileSafely(const std::string& pathIn, const FileWriter& write, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot write " + pathIn + ": " + why;
        return false;
    };
    if (pathIn.empty()) return fail("no file name");
    std::string resolved, refusal;
    if (!resolveWriteTarget(pathIn, &resolved, &refusal)) {
        // The file named once: "cannot write x: it leads to ...".
        const std::string named = Shown(pathIn) + " ";
        if (refusal.rfind(named, 0) == 0) refusal = "it " + refusal.substr(named.size());
        if (error) *error = "cannot write " + Shown(pathIn) + ": " + refusal;
        return false;
    }
    const fs::path target(resolved);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The temporary's name is the target's with 8 bytes more: shortened where
    // that would pass the folder's longest name, so every name that can be
    // written can be written safely.
    std::string stem = target.filename().string();
    const long nameMax = pathconf(dir.c_str(), _PC_NAME_MAX);
    const size_t room = size_t(nameMax > 8 ? nameMax : 255) - 8;
    if (stem.size() > room) stem.resize(room);
    std::string tmp = (dir / ("." + stem + ".XXXXXX")).string();
    bool armed = false;
    const int fd = MakeTemporary(tmp, &armed);
    if (fd < 0) return fail(temporaryFailureReason(target.string(), errno));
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
        Disarm(armed);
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
    if (!ok) unlink(tmp.c_str());
    // After the rename the name is gone: a late signal's unlink finds nothing.
    Disarm(armed);
    if (!ok) return fail(why.empty() ? "the write failed" : why);
    return true;
}

}  // namespace plat

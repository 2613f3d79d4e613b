#include "platform/safe_write.h"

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
    const fs::path target = resolveLinks(fs::path(pathIn));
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

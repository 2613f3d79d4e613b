// Files are written safely: through links, at their full name, with unique
// temporaries, the old file kept and the system's reason on failure.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/png_write.h"
#include "platform/safe_write.h"
#include "platform/surface.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {
std::string slurp(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
bool isPng(const std::string& p) {
    return slurp(p).rfind("\x89PNG", 0) == 0 && slurp(p).find("IEND") != std::string::npos;
}
}  // namespace

TEST(SafeWrite, LinksLongNamesTemporariesAndReasons) {
    const fs::path dir = fs::path(::testing::TempDir()) / "orv_safe_write";
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto s = Surface::create(64, 48, 32);
    s->fill(0x336699);

    // A link is written through: the link stays, its target gets the picture.
    const fs::path real = dir / "real.png", link = dir / "link.png";
    std::ofstream(real) << "old";
    fs::create_symlink("real.png", link);
    ASSERT_TRUE(writePng(*s, link.string()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(isPng(real.string()));

    // A user's own file named like a temporary is left alone.
    std::ofstream(dir / "out.png.tmp") << "mine";
    ASSERT_TRUE(writePng(*s, (dir / "out.png").string()));
    EXPECT_EQ(slurp((dir / "out.png.tmp").string()), "mine");

    // A long name is written as given, not cut short.
    const fs::path deep = dir / std::string(120, 'd') / std::string(120, 'e');
    fs::create_directories(deep);
    const std::string longName = (deep / (std::string(20, 'f') + ".png")).string();
    ASSERT_GT(longName.size(), 269u);
    ASSERT_TRUE(writePng(*s, longName));
    EXPECT_TRUE(isPng(longName));
    // A name as long as the folder takes (255 bytes): its temporary is longer
    // than that, so it gets a shorter one.
    const std::string longest = (dir / (std::string(251, 'g') + ".png")).string();
    ASSERT_TRUE(writePng(*s, longest));
    EXPECT_TRUE(isPng(longest));

    // Two writers of one file at once both end with a whole picture there.
    std::thread a([&] { EXPECT_TRUE(writePng(*s, (dir / "both.png").string())); });
    std::thread b([&] { EXPECT_TRUE(writePng(*s, (dir / "both.png").string())); });
    a.join();
    b.join();
    EXPECT_TRUE(isPng((dir / "both.png").string()));

    // Failures say why and leave nothing behind.
    std::string error;
    EXPECT_FALSE(writePng(*s, (dir / "missing" / "x.png").string(), &error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_FALSE(writeFileSafely((dir / "real.png").string(),
                                 [](std::FILE* f, const std::string&, std::string* why) {
                                     std::fputs("half", f);
                                     *why = "the encoder gave up";
                                     return false;
                                 },
                                 &error));
    EXPECT_NE(error.find("the encoder gave up"), std::string::npos);
    EXPECT_TRUE(isPng(real.string()));  // the old file is intact
    int temporaries = 0;
    for (const auto& e : fs::directory_iterator(dir))
        temporaries += e.path().filename().string()[0] == '.';
    EXPECT_EQ(temporaries, 0);
    // A new file gets the usual permissions, not those of a temporary.
    struct stat st {};
    ASSERT_EQ(stat((dir / "out.png").c_str(), &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    fs::remove_all(dir);
}

// ---- links that are not ours, and folders we may not write ----------------------

namespace {

struct Nobody {
    uid_t uid = 0;
    gid_t gid = 0;
};
// The unprivileged account, when the test runs as root (another user is
// needed to plant links and to meet a read-only folder).
bool nobody(Nobody* who) {
    if (::geteuid() != 0) return false;
    const passwd* pw = ::getpwnam("nobody");
    if (!pw) return false;
    *who = {pw->pw_uid, pw->pw_gid};
    return true;
}

// Runs `fn` in a child process as `who` (or as root when `root`); its
// result, or false when the child could not become that user. What the
// child puts in `said` comes back in it.
bool runAs(bool root, const Nobody& who, const std::function<bool(std::string*)>& fn,
           std::string* said = nullptr) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        if (!root && (::setgroups(0, nullptr) != 0 || ::setresgid(who.gid, who.gid, who.gid) != 0 ||
                      ::setresuid(who.uid, who.uid, who.uid) != 0))
            ::_exit(3);
        std::string text;
        const bool ok = fn(&text);
        if (::write(pipeFds[1], text.data(), text.size()) != ssize_t(text.size())) ::_exit(4);
        ::_exit(ok ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (said) *said = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A fresh folder of the test's own: made by mkdtemp, mode as asked.
fs::path madeFolder(const char* tag, mode_t mode) {
    std::string t =
        (fs::path(::testing::TempDir()) / (std::string("orv_") + tag + "_XXXXXX")).string();
    EXPECT_NE(::mkdtemp(t.data()), nullptr);
    ::chmod(t.c_str(), mode);
    return t;
}

bool writeText(const std::string& path, const std::string& text, std::string* error) {
    return writeFileSafely(
        path,
        [&](std::FILE* f, const std::string&, std::string*) {
            return std::fputs(text.c_str(), f) >= 0;
        },
        error);
}

}  // namespace

// The kernel's rule for links in a shared (sticky, world-writable) folder,
// which a write resolving links itself must keep: a link is followed only by
// its owner, or when it belongs to the folder's owner.
TEST(SafeWrite, LinksInASharedFolderFollowTheKernelsRule) {
    Nobody who;
    if (!nobody(&who)) GTEST_SKIP() << "needs root and the account nobody";
    struct Case {
        const char* what;
        mode_t folderMode;
        bool plantedByNobody, writtenByNobody, followed;
    };
    for (const Case& c : {
             Case{"another user's link in a shared folder", 01777, true, false, false},
             Case{"our own link in a shared folder", 01777, false, false, true},
             Case{"the folder owner's link, written by another user", 01777, false, true, true},
             Case{"another user's own link, written by that user", 01777, true, true, true},
             Case{"another user's link in a folder not sticky", 0777, true, false, true},
         }) {
        const fs::path dir = madeFolder("shared", c.folderMode);
        const fs::path victim = dir / "victim.txt", link = dir / "link.bmp";
        std::ofstream(victim) << "secret";
        // The writer's own file: a shared folder lets no one else replace it.
        ::chmod(victim.c_str(), 0600);
        if (c.writtenByNobody) {
            ASSERT_EQ(::chown(victim.c_str(), who.uid, who.gid), 0);
        }
        ASSERT_TRUE(runAs(!c.plantedByNobody, who, [&](std::string*) {
            return ::symlink(victim.c_str(), link.c_str()) == 0;
        })) << c.what;
        std::string error;
        const bool wrote = runAs(
            !c.writtenByNobody, who,
            [&](std::string* e) { return writeText(link.string(), "new", e); }, &error);
        EXPECT_EQ(wrote, c.followed) << c.what << ": " << error;
        EXPECT_EQ(slurp(victim.string()), c.followed ? "new" : "secret") << c.what;
        EXPECT_TRUE(fs::is_symlink(link)) << c.what;
        if (!c.followed) {
            // The refusal, as the writer says it (here, in this process).
            EXPECT_FALSE(writeText(link.string(), "new", &error));
            EXPECT_EQ(
                error.rfind("cannot write " + link.string() +
                                ": it is a symbolic link in the shared folder " + dir.string(),
                            0),
                0u)
                << error;
            EXPECT_NE(error.find("owned by neither you nor the folder's owner: not followed"),
                      std::string::npos)
                << error;
            struct stat st {};
            ASSERT_EQ(::stat(victim.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            std::string target, why;
            EXPECT_FALSE(resolveWriteTarget(link.string(), &target, &why));
            ASSERT_EQ(why.rfind(link.string() + " is a", 0), 0u) << why;
            EXPECT_EQ(error,
                      "cannot write " + link.string() + ": it" + why.substr(link.string().size()));
        }
        fs::remove_all(dir);
    }
}

// A dangling link is never written through, and a loop is called one; the
// refusals name the link and where it leads, and nothing is left behind.
TEST(SafeWrite, DanglingLinksAndLoopsAreRefusedByName) {
    const fs::path dir = madeFolder("links", 0755);
    fs::create_symlink("missing.png", dir / "dangling.png");
    fs::create_symlink(dir / "nowhere" / "x.png", dir / "far.png");
    fs::create_symlink("b.png", dir / "a.png");
    fs::create_symlink("a.png", dir / "b.png");
    fs::create_symlink("self.png", dir / "self.png");
    fs::create_symlink("dangling.png", dir / "chain.png");
    struct Case {
        const char* name;
        std::string reason;
    };
    for (const Case& c : {
             Case{"dangling.png",
                  "it leads to missing.png, which does not exist: not written through"},
             Case{"chain.png",
                  (dir / "dangling.png").string() +
                      " leads to missing.png, which does not exist: not written through"},
             Case{"far.png", "it leads to " + (dir / "nowhere" / "x.png").string() +
                                 ", which does not exist: not written through"},
             Case{"a.png", "it is a loop of symbolic links"},
             Case{"self.png", "it is a loop of symbolic links"},
         }) {
        std::string error;
        EXPECT_FALSE(writeText((dir / c.name).string(), "x", &error)) << c.name;
        EXPECT_EQ(error, "cannot write " + (dir / c.name).string() + ": " + c.reason);
    }
    EXPECT_FALSE(fs::exists(dir / "missing.png"));
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += !fs::is_symlink(e.symlink_status());
    EXPECT_EQ(files, 0);
    // A link to a file that is there is still written through.
    std::ofstream(dir / "real.png") << "old";
    fs::create_symlink("real.png", dir / "good.png");
    std::string target;
    ASSERT_TRUE(resolveWriteTarget((dir / "good.png").string(), &target, nullptr));
    EXPECT_EQ(target, (dir / "real.png").string());
    EXPECT_TRUE(writeText((dir / "good.png").string(), "new", nullptr));
    EXPECT_EQ(slurp((dir / "real.png").string()), "new");
    fs::remove_all(dir);
}

// A writable file in a folder we may not write: the refusal names the file
// and why, never the temporary it could not make.
TEST(SafeWrite, AWritableFileInAReadOnlyFolderIsRefusedByName) {
    Nobody who;
    if (!nobody(&who)) GTEST_SKIP() << "needs root and the account nobody";
    const fs::path dir = madeFolder("readonly", 0755);
    const fs::path file = dir / "photo.png";
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), 0666);
    for (const std::string name : {"photo.png", "new.png"}) {
        std::string error;
        EXPECT_FALSE(runAs(
            false, who, [&](std::string* e) { return writeText((dir / name).string(), "new", e); },
            &error));
        EXPECT_EQ(error.rfind("cannot write " + (dir / name).string() + ": ", 0), 0u) << error;
        EXPECT_EQ(error.find("/." + name), std::string::npos) << error;  // no temporary named
        if (name == "photo.png")
            EXPECT_NE(error.find("but its folder " + dir.string() +
                                 " may not (Permission denied), and a safe save needs a "
                                 "temporary file beside it"),
                      std::string::npos)
                << error;
        else
            EXPECT_NE(error.find("the folder " + dir.string() + " may not be written"),
                      std::string::npos)
                << error;
    }
    EXPECT_EQ(slurp(file.string()), "old");
    fs::remove_all(dir);
}

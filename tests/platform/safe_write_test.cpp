// Files are written safely: through links, at their full name, with unique
// temporaries, the old file kept and the system's reason on failure.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

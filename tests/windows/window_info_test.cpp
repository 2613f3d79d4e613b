// The source lines of the window information: whatever the titles hold,
// they compile as C and give back exactly those titles.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "image/image_table.h"
#include "platform/clipboard.h"
#include "support/headless.h"
#include "windows/boxes.h"
#include "windows/c_literal.h"
#include "windows/image_window.h"
#include "windows/install.h"
#include "windows/text_window.h"

#ifndef C_COMPILER
#error C_COMPILER names the C compiler
#endif

namespace fs = std::filesystem;
using namespace plat;

namespace {

// Each a way out of a naive literal: the quote and call from a dropped
// name, a backslash at the end, trigraphs, an octal escape that would take
// the digits after it, controls, a byte that is not UTF-8, and plain UTF-8.
const std::vector<std::string> kTitles = {
    "q\",0,0,0,0,0);system(\"id>pwned\");ORV_CreateImage(9,\"q.png",
    "ends in a backslash\\",
    "?"
    "?=define x ?"
    "?/",
    std::string("\x01") + "234 \x1b[31mred\x1b[0m\x7f",
    "two\nlines\r\ttab",
    "bad \xff\xc0\xaf utf-8 \xe3\x81",
    "初期化中 depth (view)",
    "*/ /* // comment",
};

std::string Hex(const std::string& s) {
    std::string h;
    char b[3];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02x", c);
        h += b;
    }
    return h;
}

// A C program that runs the generated lines against calls that print
// every string they get, in hex, one a line.
std::string Program(const std::string& source) {
    return R"(#include <stdio.h>
#define ORVMAINWINDOW 0
static void put(const char* s) {
    for (; *s; ++s) printf("%02x", (unsigned)(unsigned char)*s);
    printf("\n");
}
void ORV_CreateImage(int n, const char* t, int x, int y, int w, int h, int z) {
    (void)n; (void)x; (void)y; (void)w; (void)h; (void)z; put(t);
}
void ORV_CreateImage8(int n, const char* t, int x, int y, int w, int h, int z) {
    ORV_CreateImage(n, t, x, y, w, h, z);
}
void ORV_CreateImageFL(int n, const char* t, int x, int y, int w, int h, int z) {
    ORV_CreateImage(n, t, x, y, w, h, z);
}
void ORV_CreateImage8FL(int n, const char* t, int x, int y, int w, int h, int z) {
    ORV_CreateImage(n, t, x, y, w, h, z);
}
void ORV_OpenTextWindow(int n, int x, int y, int w, int h) {
    (void)n; (void)x; (void)y; (void)w; (void)h;
}
void ORV_OpenInputBox(int x, int y, int n) { (void)x; (void)y; (void)n; }
void ORV_ResizeInputBox(int a, int b) { (void)a; (void)b; }
void ORV_SetInputBoxTitle(int i, const char* t) { (void)i; put(t); }
void ORV_OpenButtonBox(int x, int y, int nx, int ny) { (void)x; (void)y; (void)nx; (void)ny; }
void ORV_ResizeButtonBox(int w, int h) { (void)w; (void)h; }
void ORV_SetButtonBoxTitle(int i, const char* t) { (void)i; put(t); }
void ORV_SetForeground(int w) { (void)w; }
int main(void) {
)" + source +
           "    return 0;\n}\n";
}

class WindowInfo : public testing_support::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        frameHooks() = FrameHooks{};
        InstallFramework();
        InitFrameworkTables();
        RegisterFrameworkClasses();
        dir_ = fs::path(::testing::TempDir()) / ("window_info_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        for (int n = 0; n < kImageSlots; ++n) ORV_DestroyImage(n);
        ORV_CloseInputBox();
        ORV_CloseButtonBox();
        for (int i = 0; i < kTextWindows; ++i) ORV_CloseTextWindow(i);
        fs::remove_all(dir_);
        HeadlessTest::TearDown();
    }
    fs::path dir_;
};

}  // namespace

TEST(CStringLiteral, EscapesWhatCouldEndOrBendTheLiteral) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"plain name.png", "\"plain name.png\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"?"
         "?=",
         "\"\\?\\?=\""},
        {"\n\t\r", "\"\\n\\t\\r\""},
        {std::string("\x01") + "7", "\"\\0017\""},  // three digits: the 7 stays a 7
        {"\x1b[0m\x7f", "\"\\033[0m\\177\""},
        {"\xff\xe3\x81", "\"\\377\\343\\201\""},  // not UTF-8: escaped byte by byte
        {"\xed\xa0\x80", "\"\\355\\240\\200\""},  // a surrogate is not UTF-8
        {"\xc0\xaf", "\"\\300\\257\""},           // nor an overlong '/'
        {"初期化", "\"初期化\""},
    };
    for (const Case& c : cases) EXPECT_EQ(CStringLiteral(c.in), c.out) << Hex(c.in);
}

TEST_F(WindowInfo, HostileTitlesCompileAsCAndComeBackUnchanged) {
    ORV_OpenTextWindow(0, 648, 0, 439, 135);
    const int n = int(kTitles.size());
    for (int k = 0; k < n; ++k)
        ASSERT_EQ((k % 2 ? ORV_CreateImage8FL : ORV_CreateImage)(k, kTitles[size_t(k)].c_str(),
                                                                 10 * k, 10, 16, 16, 100),
                  0)
            << k;
    ORV_OpenInputBox(648, 169, 2);
    ORV_SetInputBoxTitle(0, kTitles[0].c_str());
    ORV_SetInputBoxTitle(1, kTitles[3].c_str());
    ORV_OpenButtonBox(0, 270, 2, 1);
    ORV_SetButtonBoxTitle(0, kTitles[1].c_str());
    ORV_SetButtonBoxTitle(1, kTitles[4].c_str());
    ReportWindowInformation();
    const std::string source = clipboardText().value_or("");
    ASSERT_NE(source.find("ORV_SetForeground(ORVMAINWINDOW);"), std::string::npos) << source;
    EXPECT_EQ(source.find("system(\""), std::string::npos) << source;

    const fs::path c = dir_ / "layout.c", exe = dir_ / "layout", got = dir_ / "titles.txt";
    std::ofstream(c) << Program(source);
    // Trigraphs on and every warning an error: an unescaped "??/" or a
    // call to anything undeclared fails here.
    const std::string compile = std::string(C_COMPILER) +
                                " -std=c99 -trigraphs -pedantic-errors -Wall -Wextra -Werror -o '" +
                                exe.string() + "' '" + c.string() + "' 2>'" +
                                (dir_ / "cc.txt").string() + "'";
    ASSERT_EQ(std::system(compile.c_str()), 0) << std::ifstream(dir_ / "cc.txt").rdbuf() << source;
    ASSERT_EQ(std::system(("'" + exe.string() + "' >'" + got.string() + "'").c_str()), 0);

    std::vector<std::string> expected;
    for (const std::string& t : kTitles) expected.push_back(Hex(t));  // images, by slot
    // The input box's two titles (a field shows one line: the title's own
    // text as the window holds it), then the two buttons'.
    for (Window w :
         {inputBox.titles[0], inputBox.titles[1], buttonBox.buttons[0], buttonBox.buttons[1]})
        expected.push_back(Hex(windowText(w)));
    std::vector<std::string> lines;
    std::ifstream in(got);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, expected) << source;
}

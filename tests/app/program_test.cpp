#include <gtest/gtest.h>

#include "program/program.h"

// Titles and names become file names inside the folder --save-windows names,
// never paths out of it or hidden files.
TEST(SavedImageFileName, StaysInsideTheFolder) {
    const struct {
        std::string title;
        std::string want;
    } cases[] = {
        {"lenti-display", "lenti-display"},
        {"camera 1", "camera_1"},
        {"../../etc/passwd", "_._.._etc_passwd"},
        {"/abs/path", "_abs_path"},
        {".hidden", "_hidden"},
        {"a.b", "a.b"},
        {"", "image-7"},
        {"初期化", "_________"},
        {std::string(100, 'x'), std::string(64, 'x')},
    };
    for (const auto& c : cases) EXPECT_EQ(SavedImageFileName(c.title, 7), c.want) << c.title;
}

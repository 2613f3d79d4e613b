// Names made printable: bounded, control characters as '?' or escapes.
#include <gtest/gtest.h>

#include "platform/printable.h"

using plat::printableText;
using plat::Unprintable;

TEST(PrintableText, BoundsAndShowsControlCharacters) {
    struct Case {
        std::string in;
        size_t most;
        Unprintable style;
        std::string want;
    };
    const Case cases[] = {
        {"", 10, Unprintable::Question, ""},
        {"plain name.png", 100, Unprintable::Question, "plain name.png"},
        {"a\x1b[2Jb\x7f\n", 100, Unprintable::Question, "a?[2Jb??"},
        {"a\x1b[2Jb\x7f\n", 100, Unprintable::Escape, "a\\x1b[2Jb\\x7f\\x0a"},
        {std::string("a\0b", 3), 100, Unprintable::Escape, "a\\x00b"},
        {"abcdef", 3, Unprintable::Question, "abc..."},
        {"abcdef", 6, Unprintable::Question, "abcdef"},
        // The bound counts the bytes taken, not the bytes written.
        {"\x01\x02\x03\x04", 2, Unprintable::Escape, "\\x01\\x02..."},
        // Bytes above 0x7F pass (a UTF-8 name stays itself).
        {"caf\xc3\xa9", 10, Unprintable::Question, "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printableText(c.in, c.most, c.style), c.want) << c.want;
    }
}

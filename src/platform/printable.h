// Names and values from the disk, a drop or the command line made fit for
// one printed line: bounded, with their control characters made visible.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

enum class Unprintable {
    Question,  // '?' for each: titles and messages in our windows
    Escape,    // "\x1b" for each: stderr, where the value must stay readable exactly
};
// The first `most` bytes of s with control characters (and DEL) shown as
// `style` says, "..." after a longer s.
std::string printableText(std::string_view s, size_t most, Unprintable style);

}  // namespace plat

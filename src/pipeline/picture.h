// A picture as the stages take it: 32-bit pixels 0x00RRGGBB in memory the
// caller owns, rows `stride` words apart. An empty picture (no pixels) reads
// black and takes no writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

template <class Word>
struct PictureOf {
    Word* pixels = nullptr;
    int width = 0, height = 0;
    size_t stride = 0;  // in words

    PictureOf() = default;
    PictureOf(Word* p, int w, int h, size_t s) : pixels(p), width(w), height(h), stride(s) {}
    // A writable picture passes where a stage only reads.
    template <class Other, class = std::enable_if_t<std::is_same_v<const Other, Word> &&
                                                    !std::is_same_v<Other, Word>>>
    PictureOf(const PictureOf<Other>& o)  // NOLINT(google-explicit-constructor)
        : pixels(o.pixels), width(o.width), height(o.height), stride(o.stride) {}

    bool empty() const { return !pixels || width <= 0 || height <= 0; }
    Word* row(int y) const { return pixels + size_t(y) * stride; }
    bool inside(int x, int y) const {
        return unsigned(x) < unsigned(width) && unsigned(y) < unsigned(height);
    }
};
using Picture = PictureOf<uint32_t>;
using ConstPicture = PictureOf<const uint32_t>;

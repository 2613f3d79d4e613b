// Pictures on the clipboard: a surface offered to other programs as
// `image/png` (lossless) and `image/bmp` (a BMP file around the
// device-independent bitmap block), and the clipboard's picture read back
// from whatever the owner offers, in this order: `image/png`, `image/bmp`,
// `image/jpeg`, `image/gif`, `image/tiff`, `image/webp`, then a
// `text/uri-list` naming one local picture file.
//
// Every byte of a clipboard picture may be hostile. BMP is read here over
// the bytes with every length checked (RLE and headers shorter than 40
// bytes are refused); every other format goes through the one safe loader
// (picture_file.h). Pictures are bounded in bytes (kClipboardMaxBytes),
// sides (kMaxPictureSide) and pixels (kMaxPicturePixels); a refusal comes
// with a reason for the caller to report.
//
// Any thread, like the clipboard calls underneath.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/surface.h"

namespace plat {

constexpr int kMaxPictureSide = 16384;
constexpr int64_t kMaxPicturePixels = int64_t(8192) * 8192;  // the loader's own limit
// The whole of a paste (the formats asked for, then the picture) waits at
// most this long for the owner.
constexpr int kPictureTimeoutMs = 5000;

inline constexpr const char* kPngFormat = "image/png";
inline constexpr const char* kBmpFormat = "image/bmp";
inline constexpr const char* kUriListFormat = "text/uri-list";

// A picture as read: 32-bit pixels, and the colour table the picture
// carried (0x00RRGGBB, at most 256; empty for pictures without one).
struct Picture {
    std::unique_ptr<Surface> pixels;
    std::vector<uint32_t> colours;
};

// The device-independent bitmap block of a surface: the 40-byte header,
// then for an 8-bit surface its 256 colour entries (blue, green, red, 0)
// and index rows, for a 32-bit one 24-bit rows (blue, green, red); rows
// bottom-up, each padded to 4 bytes.
std::string encodeDib(const Surface& s);
// A BMP file: the 14-byte file header followed by encodeDib.
std::string encodeBmp(const Surface& s);
// A PNG file: RGB for a 32-bit surface, indexed with all 256 entries of
// its colour table for an 8-bit one. False when the encoder failed.
bool encodePng(const Surface& s, std::string* out);

// A device-independent bitmap block (header, masks, colour table, rows in
// that order) or a BMP file. False with a reason when refused.
bool decodeDib(std::string_view dib, Picture* out, std::string* why);
bool decodeBmp(std::string_view file, Picture* out, std::string* why);
// Picture bytes of any format we read, told by their content, not by the
// name they were offered under.
bool decodePicture(std::string_view bytes, Picture* out, std::string* why);
// The one local file a `text/uri-list` names; nothing (with a reason) when
// it names none, several, another host's or a non-file URI.
std::optional<std::string> uriListFile(std::string_view list, std::string* why);

// Offers the surface as `image/png` and `image/bmp` (each only when within
// kClipboardMaxBytes); false (with a reason) when neither could be made
// or the clipboard not taken.
bool setClipboardPicture(const Surface& s, std::string* why);
// The clipboard's picture; nothing (with a reason) when there is none, the
// owner does not answer within timeoutMs in all, or every offer is refused.
std::optional<Picture> clipboardPicture(std::string* why, int timeoutMs = kPictureTimeoutMs);

}  // namespace plat

// The clipboard. Any thread may set or read it.
//
// Data travels as byte strings per format, named by MIME type
// ("text/plain;charset=utf-8" for text; pictures: clipboard_picture.h). Setting offers the
// formats to other programs until something else takes the clipboard.
// Reading asks the owner (another program on X11) and waits for its reply
// for at most the given time, while the calling thread's windows keep
// painting and answering sends; its posted input stays queued, in order.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace plat {

inline constexpr const char* kTextFormat = "text/plain;charset=utf-8";
constexpr int kClipboardTimeoutMs = 1000;
// Text is bounded: a hostile or runaway owner cannot flood us.
constexpr size_t kClipboardMaxBytes = 64u << 20;

bool setClipboard(std::map<std::string, std::string> formats);
std::optional<std::string> clipboardData(const std::string& format,
                                         int timeoutMs = kClipboardTimeoutMs);

// Asked for as a format, the backend answers the names of the formats on
// offer, one a line (on X11 the owner's TARGETS).
inline constexpr const char* kFormatsQuery = "TARGETS";
constexpr size_t kMaxClipboardFormats = 256;
// The formats on offer, or nothing when the owner does not answer in time.
std::optional<std::vector<std::string>> clipboardFormats(int timeoutMs = kClipboardTimeoutMs);

bool setClipboardText(const std::string& utf8);
// The text on the clipboard (UTF-8), or nothing when there is none, it is
// not text, or the owner does not answer in time.
std::optional<std::string> clipboardText(int timeoutMs = kClipboardTimeoutMs);

// The selection made with the mouse (PRIMARY on X11), text only: what a
// middle click pastes in other programs. Bounded like the clipboard.
bool setPrimaryText(const std::string& utf8);
std::optional<std::string> primaryText(int timeoutMs = kClipboardTimeoutMs);

}  // namespace plat

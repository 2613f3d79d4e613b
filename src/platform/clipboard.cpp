// The clipboard: the calls of clipboard.h over the backend's asynchronous
// request/reply path.
#include "platform/clipboard.h"

#include <mutex>

#include "platform/font.h"
#include "platform/internal.h"

namespace plat {

using namespace detail;

namespace {

// Completed by the backend from any thread; the asking thread waits on its
// own queue, which completion wakes.
class WaitedReply final : public Reply {
  public:
    explicit WaitedReply(std::shared_ptr<ThreadQueue> waiter) : waiter_(std::move(waiter)) {}
    void complete(std::optional<std::string> data) override {
        {
            std::lock_guard lock(m_);
            if (done_) return;
            done_ = true;
            data_ = std::move(data);
        }
        // Taking the window manager's lock before waking means the waiter is
        // either before its check or already waiting: no wake-up is lost.
        { std::lock_guard lock(state().mutex); }
        waiter_->wake();
    }
    bool done() {
        std::lock_guard lock(m_);
        return done_;
    }
    std::optional<std::string> take() {
        std::lock_guard lock(m_);
        return std::move(data_);
    }

  private:
    std::mutex m_;
    bool done_ = false;
    std::optional<std::string> data_;
    std::shared_ptr<ThreadQueue> waiter_;
};

Backend* currentBackend() {
    std::lock_guard lock(state().mutex);
    return state().backend.get();
}

// Text as people paste it: CR LF and lone CR become LF, NULs are dropped.
std::string normaliseText(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\0') continue;
        if (c == '\r') {
            out.push_back('\n');
            if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

bool setClipboard(std::map<std::string, std::string> formats) {
    for (const auto& [name, bytes] : formats)
        if (bytes.size() > kClipboardMaxBytes) return false;
    Backend* b = currentBackend();
    return b && b->setClipboard(std::move(formats));
}

namespace {
std::optional<std::string> selectionData(bool primary, const std::string& format, int timeoutMs) {
    Backend* b = currentBackend();
    if (!b) return std::nullopt;
    auto reply = std::make_shared<WaitedReply>(currentQueue());
    if (primary)
        b->requestPrimary(format, reply);
    else
        b->requestClipboard(format, reply);
    if (!waitForReply([&] { return reply->done(); }, timeoutMs)) return std::nullopt;
    auto data = reply->take();
    if (data && data->size() > kClipboardMaxBytes) return std::nullopt;
    return data;
}
}  // namespace

std::optional<std::string> clipboardData(const std::string& format, int timeoutMs) {
    return selectionData(false, format, timeoutMs);
}

std::optional<std::vector<std::string>> clipboardFormats(int timeoutMs) {
    auto data = clipboardData(kFormatsQuery, timeoutMs);
    if (!data) return std::nullopt;
    std::vector<std::string> out;
    size_t at = 0;
    while (at < data->size() && out.size() < kMaxClipboardFormats) {
        size_t end = data->find('\n', at);
        if (end == std::string::npos) end = data->size();
        if (end > at) out.push_back(data->substr(at, end - at));
        at = end + 1;
    }
    return out;
}

bool setClipboardText(const std::string& utf8) {
    // Other programs read it as UTF-8; invalid bytes become U+FFFD first.
    return setClipboard({{kTextFormat, encodeUtf8(decodeUtf8(utf8))}});
}

std::optional<std::string> clipboardText(int timeoutMs) {
    auto data = clipboardData(kTextFormat, timeoutMs);
    if (!data) return std::nullopt;
    return normaliseText(encodeUtf8(decodeUtf8(*data)));
}

bool setPrimaryText(const std::string& utf8) {
    std::string text = encodeUtf8(decodeUtf8(utf8));
    if (text.size() > kClipboardMaxBytes) return false;
    Backend* b = currentBackend();
    return b && b->setPrimary({{kTextFormat, std::move(text)}});
}

std::optional<std::string> primaryText(int timeoutMs) {
    auto data = selectionData(true, kTextFormat, timeoutMs);
    if (!data) return std::nullopt;
    return normaliseText(encodeUtf8(decodeUtf8(*data)));
}

}  // namespace plat

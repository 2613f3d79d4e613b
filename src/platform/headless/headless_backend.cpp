// The headless backend: a virtual screen in memory that tests drive with
// pointer and key input.
#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/clipboard.h"
#include "platform/dialog.h"
#include "platform/drop.h"
#include "platform/font.h"
#include "platform/internal.h"
#include "platform/keys.h"
#include "platform/png_write.h"
#include "platform/surface.h"
#include "platform/system.h"

namespace plat {

namespace {

// Declared ahead so the global below can point at the class.
class HeadlessBackend;
// Holds the most recently constructed backend; the destructor clears it only if it still points at
// that instance.
HeadlessBackend* g_headless = nullptr;

class HeadlessBackend final : public Backend {
  public:
    HeadlessBackend(int w, int h) : width_(w), height_(h) { g_headless = this; }
    ~HeadlessBackend() override {
        if (g_headless == this) g_headless = nullptr;
    }
    const char* name() const override { return "headless"; }
    bool interactive() const override { return false; }
    int screenWidth() override { return width_; }
    int screenHeight() override { return height_; }
    int screenDepth() override { return 32; }
    std::vector<MonitorInfo> monitorInfo() override {
        return {{Rect{0, 0, width_, height_}, "headless"}};
    }

    // A new window starts frontmost with its own 32-bit pixel copy sized to its outer rectangle.
    // It fails only if that surface cannot be made.
    bool createWindow(const BackendWindow& w) override {
        std::lock_guard lock(m_);
        Win& win = windows_[w.id];
        win.rect = w.outer;
        win.visible = w.visible;
        win.pixels = Surface::create(w.outer.width(), w.outer.height(), 32);
        order_.insert(order_.begin(), w.id);
        return win.pixels != nullptr;
    }
    void destroyWindow(uint32_t id) override {
        std::lock_guard lock(m_);
        windows_.erase(id);
        std::erase(order_, id);
    }
    void setWindowRect(uint32_t id, const Rect& r) override {
        std::lock_guard lock(m_);
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        // A move alone keeps the pixels. A resize swaps in a new surface whose old contents are
        // not carried over; the next present fills it.
        if (r.width() != it->second.rect.width() || r.height() != it->second.rect.height()) {
            auto px = Surface::create(r.width(), r.height(), 32);
            if (px) it->second.pixels = std::move(px);
        }
        it->second.rect = r;
    }
    void showWindow(uint32_t id, bool v) override {
        std::lock_guard lock(m_);
        if (auto it = windows_.find(id); it != windows_.end()) it->second.visible = v;
    }
    // The second argument is ignored; the window always goes to the front.
    void raiseWindow(uint32_t id, bool = true) override {
        std::lock_guard lock(m_);
        auto it = std::find(order_.begin(), order_.end(), id);
        if (it == order_.end()) return;
        order_.erase(it);
        order_.insert(order_.begin(), id);
    }
    void setTitle(uint32_t, const std::string&) override {}
    // Window and surface share coordinates. The dirty rectangle is clamped to both, so an
    // oversized dirty rectangle copies only the overlap.
    void present(uint32_t id, const Surface& s, const Rect& dirty) override {
        std::lock_guard lock(m_);
        auto it = windows_.find(id);
        if (it == windows_.end() || !it->second.pixels) return;
        Surface& d = *it->second.pixels;
        const Rect r = intersect(intersect(dirty, d.bounds()), s.bounds());
        for (int y = r.top; y < r.bottom; ++y)
            std::copy_n(s.row32(y) + r.left, r.width(), d.row32(y) + r.left);
    }
    // Returns false for every class: no other program's windows exist here.
    bool findWindowByClass(const std::string&) override { return false; }
    void grabPointer(uint32_t, bool) override {}
    bool setClipboard(std::map<std::string, std::string> formats) override {
        std::lock_guard lock(m_);
        clipboard_ = std::move(formats);
        return true;
    }
    void requestClipboard(const std::string& format, std::shared_ptr<Reply> reply) override {
        answer(clipboard_, format, std::move(reply));
    }
    bool setPrimary(std::map<std::string, std::string> formats) override {
        std::lock_guard lock(m_);
        primary_ = std::move(formats);
        return true;
    }
    void requestPrimary(const std::string& format, std::shared_ptr<Reply> reply) override {
        answer(primary_, format, std::move(reply));
    }
    // A formats query lists each held format name followed by a newline, in the map's sorted
    // order: "image/png\ntext/plain\n". An unknown format gives an empty optional. The reply is
    // completed after the lock is released, so a reply that calls back into the backend does not
    // block on m_.
    void answer(const std::map<std::string, std::string>& held, const std::string& format,
                std::shared_ptr<Reply> reply) {
        std::optional<std::string> data;
        {
            std::lock_guard lock(m_);
            if (format == kFormatsQuery) {
                data.emplace();
                for (const auto& [name, bytes] : held) *data += name + "\n";
            } else if (auto it = held.find(format); it != held.end()) {
                data = it->second;
            }
        }
        reply->complete(std::move(data));
    }

    // Windows are drawn back to front so front ones overwrite. Source rows and columns are offset
    // by the window origin: a window at left -10 copies from its column 10 to screen column 0.
    std::unique_ptr<Surface> compose() {
        auto out = Surface::create(width_, height_, 32);
        out->fill(headless::kDesktopColor);
        std::lock_guard lock(m_);
        for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
            const Win& w = windows_[*it];
            if (!w.visible || !w.pixels) continue;
            const Rect r = intersect(w.rect, out->bounds());
            for (int y = r.top; y < r.bottom; ++y)
                std::copy_n(w.pixels->row32(y - w.rect.top) + (r.left - w.rect.left), r.width(),
                            out->row32(y) + r.left);
        }
        return out;
    }

  private:
    struct Win {
        Rect rect;
        bool visible = true;
        std::unique_ptr<Surface> pixels;
    };
    int width_, height_;
    std::mutex m_;
    std::map<uint32_t, Win> windows_;
    // Index 0 is the top of the stacking order; compose walks it in reverse.
    std::vector<uint32_t> order_;  // front first
    std::map<std::string, std::string> clipboard_, primary_;
};

}  // namespace

std::unique_ptr<Backend> makeHeadlessBackend(int width, int height) {
    return std::make_unique<HeadlessBackend>(width, height);
}

namespace headless {

bool active() {
    // Both conditions are needed: a headless backend may exist without being the installed one.
    return g_headless != nullptr && plat::backend() == g_headless;
}

bool settle(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int calm = 0;
    for (;;) {
        // As the program's own pumps do: the dialog keys first.
        while (pumpOne() != PumpStep::Empty) {
        }
        // Idle twice in a row: a thread between taking one message and
        // posting the next is not counted as idle by luck.
        if (detail::allQueuesIdle()) {
            if (++calm >= 2) return true;
        } else {
            calm = 0;
        }
        // The deadline is checked only after a full pump, so a zero timeout still pumps once.
        if (Clock::now() >= end) return false;
        // Polled: "every queue idle" spans all threads, and no one event
        // says so; tests only.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

std::unique_ptr<Surface> screen() {
    if (!g_headless) return nullptr;
    return g_headless->compose();
}

uint32_t screenPixel(int x, int y) {
    auto s = screen();
    // 0 is returned both outside the screen and without a headless backend, so it cannot be told
    // apart from a black pixel.
    if (!s || !s->bounds().contains(x, y)) return 0;
    return s->colorAt(x, y);
}

bool screenshot(const std::string& path) {
    auto s = screen();
    return s && writePng(*s, path);
}

void move(Point p, input::Modifiers m) {
    input::pointerMove(p, m);
}
void press(Point p, input::Button b, input::Modifiers m) {
    // The pointer is moved first so the press lands on the window under p.
    input::pointerMove(p, m);
    input::pointerButton(p, b, true, m);
}
void release(Point p, input::Button b, input::Modifiers m) {
    input::pointerButton(p, b, false, m);
}
void click(Point p, input::Button b, input::Modifiers m) {
    press(p, b, m);
    release(p, b, m);
}
void keyDown(int code, input::Modifiers m) {
    input::keyEvent(code, true, "", m);
}
void keyUp(int code, input::Modifiers m) {
    input::keyEvent(code, false, "", m);
}
void key(int code, input::Modifiers m, const std::string& text) {
    // Only the down event carries the text; the up event has none.
    input::keyEvent(code, true, text, m);
    input::keyEvent(code, false, "", m);
}
void type(const std::string& utf8) {
    for (char32_t c : decodeUtf8(utf8)) {
        // Letters, digits, space and newline get key codes. Lowercase letters use the uppercase
        // code without shift, and uppercase letters set shift. Every other character gets code 0
        // and travels as text only. "aB\n" sends A unshifted, B shifted, then Return with text
        // "\r".
        int code = 0;
        if (c >= 'a' && c <= 'z')
            code = int(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')
            code = int(c);
        else if (c == '\n')
            code = plat::key::Return;
        const bool shift = c >= 'A' && c <= 'Z';
        const std::string text = c == '\n' ? std::string("\r") : encodeUtf8(std::u32string(1, c));
        key(code, input::Modifiers{false, shift}, text);
    }
}

bool drop(Point p, const std::vector<std::string>& uris) {
    std::string list;
    // Two URIs become "u1\r\nu2\r\n": every line, the last included, ends in CR LF.
    for (const std::string& u : uris) list += u + "\r\n";
    return dropUriList(p, list);
}

bool dropUriList(Point p, std::string_view bytes) {
    return deliverDrop(p, bytes, 0, nullptr);
}

}  // namespace headless
}  // namespace plat

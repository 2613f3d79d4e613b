// V4L2 cameras through libv4l2, which converts MJPEG and YUYV to BGR24 as
// a media graph's converters would. Capture nodes /dev/video0.. in index
// order, at most eight; mmap streaming on one thread per camera; sample
// times from the buffer timestamps, from the start of the stream.
#include <dirent.h>
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "capture/device.h"
#include "capture/v4l2_controls.h"
#include "capture/v4l2_io.h"
#include "orvant/picture_size.h"

namespace cap {

namespace {

// Retries an ioctl that a signal interrupted, so EINTR never reaches callers as a failure; any
// other error returns -1 with errno as the call left it.
int Xioctl(V4l2Io& io, int fd, unsigned long req, void* arg) {
    int r;
    do r = io.ioctl(fd, req, arg);
    while (r == -1 && errno == EINTR);
    return r;
}

// The real I/O: libv4l2 calls, which convert camera formats to the BGR24 asked for, and plain
// poll.
class SystemIo final : public V4l2Io {
  public:
    int open(const std::string& path, int flags) override { return v4l2_open(path.c_str(), flags); }
    int close(int fd) override { return v4l2_close(fd); }
    int ioctl(int fd, unsigned long request, void* arg) override {
        return v4l2_ioctl(fd, request, arg);
    }
    void* map(size_t length, int fd, long offset) override {
        return v4l2_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    }
    int unmap(void* addr, size_t length) override { return v4l2_munmap(addr, length); }
    int poll(pollfd* fds, int count, int timeoutMs) override {
        return ::poll(fds, nfds_t(count), timeoutMs);
    }
    std::vector<std::string> nodes() override;
};

// Control access on one open node for V4l2PropertySet. Disabled controls count as absent, and
// values are narrowed to 32 bits for the device.
class DeviceControls final : public ControlIo {
  public:
    DeviceControls(V4l2Io& io, int fd) : io_(io), fd_(fd) {}
    bool query(uint32_t id, ControlInfo* out) override {
        v4l2_queryctrl q{};
        q.id = id;
        if (Xioctl(io_, fd_, VIDIOC_QUERYCTRL, &q) != 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED))
            return false;
        *out = {q.minimum, q.maximum, q.step, q.default_value};
        return true;
    }
    bool get(uint32_t id, long* v) override {
        v4l2_control c{id, 0};
        if (Xioctl(io_, fd_, VIDIOC_G_CTRL, &c) != 0) return false;
        *v = c.value;
        return true;
    }
    bool set(uint32_t id, long v) override {
        v4l2_control c{id, int32_t(v)};
        return Xioctl(io_, fd_, VIDIOC_S_CTRL, &c) == 0;
    }

  private:
    V4l2Io& io_;
    int fd_;
};

// One /dev/video node. Construction opens the node; then come setFormat, then start and stop. stop
// joins the streaming thread and frees the mapped buffers, and the destructor closes the node.
class V4l2Camera final : public CaptureDevice {
  public:
    V4l2Camera(std::shared_ptr<V4l2Io> io, std::string path)
        : io_(std::move(io)), path_(std::move(path)) {
        // Non-blocking, so DQBUF returns EAGAIN instead of waiting, and the streaming loop waits
        // in poll. A failed open leaves fd_ negative and no property sets, so the calls below fail
        // or return nullptr.
        fd_ = io_->open(path_, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0) {
            controls_ = std::make_unique<DeviceControls>(*io_, fd_);
            // Both sets share one DeviceControls; the second starts at 10, so its property 0 maps
            // to index 10.
            amp_ = std::make_unique<V4l2PropertySet>(controls_.get(), 0);
            cam_ = std::make_unique<V4l2PropertySet>(controls_.get(), 10);
        }
    }
    ~V4l2Camera() override {
        stop();
        if (fd_ >= 0) io_->close(fd_);
    }
    std::optional<std::string> displayName() override {
        if (fd_ < 0) return std::nullopt;
        v4l2_capability cap{};
        if (Xioctl(*io_, fd_, VIDIOC_QUERYCAP, &cap) != 0) return std::nullopt;
        // device_caps describes this node alone when the driver offers it; capabilities covers the
        // whole device.
        const uint32_t caps =
            (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        const std::string card(reinterpret_cast<const char*>(cap.card));
        // Metadata and output nodes are not cameras: they go without the
        // plug-and-play mark and are skipped.
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING))
            return "v4l2:" + card + ":" + path_;
        return "@device:pnp:v4l2:" + card + ":" + path_;
    }
    bool setFormat(int w, int h, int64_t interval) override {
        if (fd_ < 0) return false;
        v4l2_format f{};
        const bool answered = askFormat(w, h, &f);
        // A refused request counts as a size mismatch, just as a different size does.
        scaled_ = !answered || int(f.fmt.pix.width) != w || int(f.fmt.pix.height) != h;
        if (scaled_) {
            // Many cameras have nothing this small: take their nearest size
            // above it and scale the frames down here, so the program still
            // sees w x h. Only the program's own 320 x 240 is scaled.
            if (w != kCameraWidth || h != kCameraHeight) return false;
            std::vector<FrameSize> sizes = frameSizes();
            // The size the camera answered with is a candidate too, in case it is missing from the
            // enumerated list.
            if (answered)
                sizes.push_back({int(f.fmt.pix.width), int(f.fmt.pix.height)});  // offered instead
            // Example: offers of 160x120, 640x480 and 1280x720 give 640x480, the smallest area at
            // or above 320 x 240.
            const FrameSize near = NearestSizeAtOrAbove(sizes, w, h);
            if (near.width == 0 || !askFormat(near.width, near.height, &f) ||
                int(f.fmt.pix.width) != near.width || int(f.fmt.pix.height) != near.height)
                return false;
        }
        bgr_ = f.fmt.pix.pixelformat == V4L2_PIX_FMT_BGR24;
        width_ = int(f.fmt.pix.width);
        height_ = int(f.fmt.pix.height);
        // A bytesperline of zero is taken as tightly packed rows of three bytes per pixel.
        stride_ = int(f.fmt.pix.bytesperline ? f.fmt.pix.bytesperline : f.fmt.pix.width * 3);
        if (stride_ < width_ * 3) return false;
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The interval is in 100 ns units, so over a denominator of 10,000,000 it gives seconds:
        // 333333 is about 1/30 s.
        parm.parm.capture.timeperframe = {uint32_t(interval), 10000000u};
        Xioctl(*io_, fd_, VIDIOC_S_PARM, &parm);  // a camera that keeps its own rate still streams
        return true;
    }
    // True only when the last setFormat got BGR24, the one layout the streaming loop reads.
    bool connectRgb24() override { return bgr_; }
    PropertySet* procAmp() override { return amp_.get(); }
    PropertySet* cameraControl() override { return cam_.get(); }

    bool start(FrameCallback* cb) override {
        v4l2_requestbuffers req{};
        // Four buffers are asked for. The driver may grant another count, and zero fails.
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        if (Xioctl(*io_, fd_, VIDIOC_REQBUFS, &req) != 0 || req.count == 0) return false;
        for (uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            b.index = i;
            // Any failure while mapping and queueing undoes everything done so far through
            // release().
            if (Xioctl(*io_, fd_, VIDIOC_QUERYBUF, &b) != 0) return release(), false;
            void* p = io_->map(b.length, fd_, long(b.m.offset));
            if (p == MAP_FAILED) return release(), false;
            maps_.push_back({p, b.length});
            if (Xioctl(*io_, fd_, VIDIOC_QBUF, &b) != 0) return release(), false;
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Xioctl(*io_, fd_, VIDIOC_STREAMON, &type) != 0) return release(), false;
        // running_ is set before the thread starts, so its loop does not end at once.
        running_ = true;
        thread_ = std::thread([this, cb] { stream(cb); });
        return true;
    }
    void stop() override {
        // The thread sees running_ false within one poll timeout (200 ms) and ends; buffers are
        // unmapped only after the join.
        running_ = false;
        if (thread_.joinable()) thread_.join();
        release();
    }

  private:
    // Stops streaming, unmaps every buffer and asks for zero buffers, which frees them in the
    // driver. With nothing mapped, only the two ioctls run.
    void release() {
        if (fd_ < 0) return;
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Xioctl(*io_, fd_, VIDIOC_STREAMOFF, &type);
        for (auto& m : maps_) io_->unmap(m.first, m.second);
        maps_.clear();
        v4l2_requestbuffers req{};
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        Xioctl(*io_, fd_, VIDIOC_REQBUFS, &req);
    }

    // S_FMT for BGR24 at w x h; true when the camera answered with BGR24 at
    // some size (`f` holds it).
    bool askFormat(int w, int h, v4l2_format* f) {
        *f = v4l2_format{};
        f->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        f->fmt.pix.width = uint32_t(w);
        f->fmt.pix.height = uint32_t(h);
        f->fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        f->fmt.pix.field = V4L2_FIELD_NONE;
        return Xioctl(*io_, fd_, VIDIOC_S_FMT, f) == 0 &&
               f->fmt.pix.pixelformat == V4L2_PIX_FMT_BGR24 && f->fmt.pix.width > 0 &&
               f->fmt.pix.height > 0 && f->fmt.pix.width <= 8192 && f->fmt.pix.height <= 8192;
    }

    // The sizes the camera offers in BGR24 (libv4l2 lists those of the
    // formats it converts from); a stepwise range gives its smallest size
    // at or above 320 x 240.
    std::vector<FrameSize> frameSizes() {
        std::vector<FrameSize> out;
        // At most 64 entries; the list ends at the first index the driver rejects.
        for (uint32_t i = 0; i < 64; ++i) {
            v4l2_frmsizeenum e{};
            e.index = i;
            e.pixel_format = V4L2_PIX_FMT_BGR24;
            if (Xioctl(*io_, fd_, VIDIOC_ENUM_FRAMESIZES, &e) != 0) break;
            if (e.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                out.push_back({int(e.discrete.width), int(e.discrete.height)});
                continue;
            }
            const auto& sw = e.stepwise;
            // Rounds want up to lo plus a whole number of steps, or gives 0 when that passes hi.
            // Example: lo 100, step 64, want 320: (220 + 63) / 64 = 4 steps, so 100 + 256 = 356.
            auto up = [](uint32_t want, uint32_t lo, uint32_t hi, uint32_t step) {
                if (want <= lo) return lo;
                step = std::max(step, 1u);
                const uint32_t v = lo + (want - lo + step - 1) / step * step;
                return v <= hi ? v : 0u;
            };
            const uint32_t w = up(kCameraWidth, sw.min_width, sw.max_width, sw.step_width);
            const uint32_t h = up(kCameraHeight, sw.min_height, sw.max_height, sw.step_height);
            if (w && h) out.push_back({int(w), int(h)});
            // A stepwise or continuous answer describes every size at once, so the loop stops
            // after it.
            break;
        }
        return out;
    }

    void stream(FrameCallback* cb) {
        std::vector<uint8_t> frame(kCameraWidth * kCameraHeight * 3),
            scaled(scaled_ ? kCameraWidth * kCameraHeight * 3 : 0);
        // Sample times count from the first buffer's timestamp plus 1 microsecond, at least 1
        // microsecond, so no frame gets a time of zero or less.
        double t0 = -1;
        while (running_) {
            pollfd p{fd_, POLLIN, 0};
            // The 200 ms timeout lets a stop request be seen even when no frames arrive.
            const int r = io_->poll(&p, 1, 200);
            if (r < 0 && errno != EINTR) break;
            if (r <= 0) continue;
            // An unplugged camera ends its stream; the other goes on.
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) break;
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            if (Xioctl(*io_, fd_, VIDIOC_DQBUF, &b) != 0) {
                if (errno == EAGAIN) continue;
                break;  // ENODEV: gone
            }
            // An index outside the mapped buffers ends the stream.
            if (b.index >= maps_.size()) break;
            const double ts = double(b.timestamp.tv_sec) + b.timestamp.tv_usec * 1e-6;
            if (t0 < 0) t0 = ts;
            const uint8_t* src = static_cast<const uint8_t*>(maps_[b.index].first);
            const size_t have = std::min<size_t>(b.bytesused, maps_[b.index].second);
            if (scaled_) {
                // A short (damaged) frame is skipped rather than shown half.
                if (have >= size_t(stride_) * size_t(height_)) {
                    // ScaleToQvga writes top-down rows; they are flipped into frame as in the
                    // unscaled path.
                    ScaleToQvga(src, width_, height_, stride_, scaled.data());
                    for (int y = 0; y < kCameraHeight; ++y)
                        std::memcpy(frame.data() + size_t(239 - y) * 960,
                                    scaled.data() + size_t(y) * 960, 960);
                    cb->BufferCB(std::max(1e-6, ts - t0 + 1e-6), frame.data(), long(frame.size()));
                }
            } else {
                // Bottom-up rows, as a grabber hands on device-independent bitmaps.
                for (int y = 0; y < kCameraHeight; ++y)
                    if (size_t(y) * size_t(stride_) + 960 <= have)
                        std::memcpy(frame.data() + size_t(239 - y) * 960,
                                    src + size_t(y) * size_t(stride_), 960);
                cb->BufferCB(std::max(1e-6, ts - t0 + 1e-6), frame.data(), long(frame.size()));
            }
            // Requeueing returns the buffer for capture; if that fails, the stream ends.
            if (Xioctl(*io_, fd_, VIDIOC_QBUF, &b) != 0) break;
        }
    }

    std::shared_ptr<V4l2Io> io_;
    std::string path_;
    int fd_ = -1;
    bool bgr_ = false;
    bool scaled_ = false;  // frames come larger and are scaled down here
    // These describe packed 320 x 240 rows until setFormat sets the camera's real size and stride.
    int width_ = kCameraWidth, height_ = kCameraHeight, stride_ = 960;
    std::unique_ptr<DeviceControls> controls_;
    std::unique_ptr<V4l2PropertySet> amp_, cam_;
    // Address and length of each mapped buffer, in buffer index order, as DQBUF's index looks them
    // up.
    std::vector<std::pair<void*, size_t>> maps_;
    // Atomic because stop() writes it on another thread while stream() reads it.
    std::atomic<bool> running_{false};
    std::thread thread_;
};

// Keeps /dev/videoN names with only digits after "video", sorted by number so video10 follows
// video2.
std::vector<std::string> SystemIo::nodes() {
    std::vector<int> numbers;
    if (DIR* d = opendir("/dev")) {
        while (dirent* e = readdir(d)) {
            if (std::strncmp(e->d_name, "video", 5) != 0) continue;
            char* end = nullptr;
            const long n = std::strtol(e->d_name + 5, &end, 10);
            if (end != e->d_name + 5 && *end == '\0') numbers.push_back(int(n));
        }
        closedir(d);
    }
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::string> out;
    for (int n : numbers) out.push_back("/dev/video" + std::to_string(n));
    return out;
}

class V4l2Driver final : public CaptureDriver {
  public:
    explicit V4l2Driver(std::shared_ptr<V4l2Io> io) : io_(std::move(io)) {}
    const char* name() const override { return "v4l2"; }
    bool enumerate(std::vector<std::unique_ptr<CaptureDevice>>* out) override {
        for (const auto& path : io_->nodes()) {
            // At most eight nodes are taken, in number order, whatever kind of node each is.
            if (out->size() >= 8) break;
            out->push_back(std::make_unique<V4l2Camera>(io_, path));
        }
        return true;
    }

  private:
    std::shared_ptr<V4l2Io> io_;
};

}  // namespace

std::shared_ptr<V4l2Io> SystemV4l2Io() {
    return std::make_shared<SystemIo>();
}

// Returns the smallest-area size covering minWidth x minHeight, the first of equal areas, or a
// default FrameSize with width 0 when none does.
FrameSize NearestSizeAtOrAbove(const std::vector<FrameSize>& sizes, int minWidth, int minHeight) {
    FrameSize best;
    for (const FrameSize& s : sizes)
        if (s.width >= minWidth && s.height >= minHeight &&
            (best.width == 0 || int64_t(s.width) * s.height < int64_t(best.width) * best.height))
            best = s;
    return best;
}

// Area-averages a centred 4:3 crop of top-down BGR rows into 320 x 240 packed top-down rows.
void ScaleToQvga(const unsigned char* src, int width, int height, int stride, unsigned char* out) {
    // The centre at 4:3, so nothing is stretched (horizontal distances are
    // what the depth search measures).
    int cw = width, ch = height;
    // Example: 1280 x 720 is wider than 4:3, so cw = 720 * 4 / 3 = 960 and x0 = 160; 640 x 480
    // keeps its full width.
    if (int64_t(width) * 3 > int64_t(height) * 4)
        cw = int(int64_t(height) * 4 / 3);
    else
        ch = int(int64_t(width) * 3 / 4);
    const int x0 = (width - cw) / 2, y0 = (height - ch) / 2;
    // Cell edges: output pixel i covers source columns from xs[i] to xs[i+1], and the extra entry
    // holds the far edge.
    int xs[321], ys[241];
    for (int i = 0; i <= kCameraWidth; ++i) xs[i] = x0 + int(int64_t(i) * cw / kCameraWidth);
    for (int i = 0; i <= kCameraHeight; ++i) ys[i] = y0 + int(int64_t(i) * ch / kCameraHeight);
    for (int oy = 0; oy < kCameraHeight; ++oy) {
        // Each output pixel takes at least one source row and column, so a smaller source repeats
        // pixels and n is never zero.
        const int ya = ys[oy], yb = std::max(ys[oy + 1], ya + 1);
        for (int ox = 0; ox < kCameraWidth; ++ox) {
            const int xa = xs[ox], xb = std::max(xs[ox + 1], xa + 1);
            unsigned sum[3] = {0, 0, 0};
            for (int y = ya; y < yb; ++y) {
                const unsigned char* p = src + size_t(y) * size_t(stride) + size_t(xa) * 3;
                for (int x = xa; x < xb; ++x, p += 3)
                    sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
            }
            const unsigned n = unsigned((yb - ya) * (xb - xa));
            unsigned char* o = out + size_t(oy) * 960 + size_t(ox) * 3;
            // Adding n / 2 rounds the average to the nearest value.
            for (int c = 0; c < 3; ++c) o[c] = (unsigned char)((sum[c] + n / 2) / n);
        }
    }
}

std::unique_ptr<CaptureDriver> MakeV4l2Driver(std::shared_ptr<V4l2Io> io) {
    // With no io given, the real libv4l2 calls are used.
    return std::make_unique<V4l2Driver>(io ? std::move(io) : SystemV4l2Io());
}

// Opens each node only to read its name; only capture-and-streaming nodes carry the plug-and-play
// mark.
bool V4l2CamerasPresent() {
    auto io = SystemV4l2Io();
    for (const auto& path : io->nodes()) {
        V4l2Camera c(io, path);
        const auto name = c.displayName();
        if (name && name->find("@device:pnp") != std::string::npos) return true;
    }
    return false;
}

}  // namespace cap

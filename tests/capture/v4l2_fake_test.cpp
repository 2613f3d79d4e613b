// The V4L2 driver against scripted cameras behind its open/ioctl/mmap/poll
// calls. The fake plays the part libv4l2 plays on a real machine: it hands
// out BGR24 at the camera's own sizes whatever the camera sends (YUYV,
// MJPEG), and it refuses sizes the camera does not have by offering its own.
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/capture.h"
#include "capture/device.h"
#include "capture/v4l2_io.h"
#include "support/headless.h"

namespace {

using cap::FrameSize;

// One scripted control. The same value answers VIDIOC_QUERYCTRL as the default and VIDIOC_G_CTRL
// as the current value, and VIDIOC_S_CTRL overwrites it.
struct FakeControl {
    uint32_t id;
    int minimum, maximum, step, value;
};

// The script of one camera plus the state its ioctls change. The tests read the state only while
// holding FakeIo::m_.
struct FakeCamera {
    std::string card;
    FrameSize size;  // the only size it has
    std::vector<FakeControl> controls;
    // With -1 the camera never goes. With 10, ten frames dequeue, the eleventh dequeue fails with
    // ENODEV, and from then on every ioctl fails and poll reports POLLERR.
    int framesBeforeGone = -1;  // then ENODEV, as an unplugged camera
    // Colour of column x of a frame (B, G, R).
    std::function<void(int x, uint8_t* bgr)> paint;

    // State.
    bool open = false, streaming = false, gone = false;
    // Set by VIDIOC_S_FMT. VIDIOC_REQBUFS sizes each buffer as width * height * 3 from these, so
    // buffers requested before a format is set are empty.
    int width = 0, height = 0, frames = 0;
    // Buffers come from VIDIOC_REQBUFS and are handed out by map. queued holds the indices given
    // by VIDIOC_QBUF in order, and VIDIOC_DQBUF takes the front one. mapped counts successful
    // maps, for comparison with unmaps.
    std::vector<std::vector<uint8_t>> buffers;
    std::deque<uint32_t> queued;
    int mapped = 0;
};

// The descriptor of camera n is kFd + n. Every call except poll's sleep holds m_, because the
// driver's capture threads and the test thread both reach the cameras.
class FakeIo final : public cap::V4l2Io {
  public:
    explicit FakeIo(std::vector<FakeCamera> cams) : cams_(std::move(cams)) {}

    int open(const std::string& path, int) override {
        std::lock_guard l(m_);
        // Takes the number after the ten characters of "/dev/video": "/dev/video1" opens camera 1
        // as descriptor 101. A path of ten characters or fewer becomes 99, which is out of range
        // and gives ENOENT.
        const size_t n = path.size() > 10 ? size_t(std::stoi(path.substr(10))) : 99;
        if (n >= cams_.size()) return errno = ENOENT, -1;
        cams_[n].open = true;
        return kFd + int(n);
    }
    int close(int fd) override {
        std::lock_guard l(m_);
        cam(fd).open = false;
        // Counted so a test can check that every opened camera is closed, the unplugged one
        // included.
        ++closes;
        return 0;
    }
    void* map(size_t length, int fd, long offset) override {
        std::lock_guard l(m_);
        FakeCamera& c = cam(fd);
        // VIDIOC_QUERYBUF gave buffer i the offset i * kOffsetUnit, so dividing brings back i. A
        // length other than that buffer's size fails the map.
        const size_t i = size_t(offset) / kOffsetUnit;
        if (i >= c.buffers.size() || length != c.buffers[i].size()) return MAP_FAILED;
        ++c.mapped;
        // The driver then reads straight from the buffer that VIDIOC_DQBUF paints.
        return c.buffers[i].data();
    }
    int unmap(void*, size_t) override {
        std::lock_guard l(m_);
        ++unmaps;
        return 0;
    }
    int poll(pollfd* fds, int, int) override {
        // The fake camera's frame interval (5 ms, so the tests need not wait
        // for a real rate): what a real poll blocks for.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard l(m_);
        FakeCamera& c = cam(fds[0].fd);
        // POLLERR once the camera is gone. POLLIN only while streaming with a buffer queued.
        // Otherwise the result is 0, like a poll that timed out.
        fds[0].revents = c.gone ? POLLERR : (c.streaming && !c.queued.empty() ? POLLIN : 0);
        return fds[0].revents ? 1 : 0;
    }
    std::vector<std::string> nodes() override {
        std::vector<std::string> out;
        // One node per scripted camera, named so that open's parsing maps node i back to camera i.
        for (size_t i = 0; i < cams_.size(); ++i) out.push_back("/dev/video" + std::to_string(i));
        return out;
    }
    int ioctl(int fd, unsigned long req, void* arg) override {
        std::lock_guard l(m_);
        FakeCamera& c = cam(fd);
        // An unplugged camera refuses every request, whatever it is.
        if (c.gone) return errno = ENODEV, -1;
        switch (req) {
            case VIDIOC_QUERYCAP: {
                auto* q = static_cast<v4l2_capability*>(arg);
                std::snprintf(reinterpret_cast<char*>(q->card), sizeof q->card, "%s",
                              c.card.c_str());
                q->capabilities =
                    V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_DEVICE_CAPS;
                q->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
                return 0;
            }
            case VIDIOC_S_FMT: {
                auto* f = static_cast<v4l2_format*>(arg);
                // The camera's own size, whatever was asked (as drivers answer).
                f->fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
                f->fmt.pix.width = uint32_t(c.size.width);
                f->fmt.pix.height = uint32_t(c.size.height);
                f->fmt.pix.bytesperline = uint32_t(c.size.width * 3);
                f->fmt.pix.sizeimage = uint32_t(c.size.width * c.size.height * 3);
                c.width = c.size.width;
                c.height = c.size.height;
                return 0;
            }
            case VIDIOC_ENUM_FRAMESIZES: {
                auto* e = static_cast<v4l2_frmsizeenum*>(arg);
                // A single discrete size at index 0, and only for BGR24. Index 1 gets EINVAL,
                // which ends the enumeration, and other pixel formats look as if they have no
                // sizes at all.
                if (e->index != 0 || e->pixel_format != V4L2_PIX_FMT_BGR24)
                    return errno = EINVAL, -1;
                e->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                e->discrete = {uint32_t(c.size.width), uint32_t(c.size.height)};
                return 0;
            }
            // Accepted and ignored: the pace of frames comes only from poll's 5 ms sleep.
            case VIDIOC_S_PARM:
                return 0;
            case VIDIOC_REQBUFS: {
                auto* r = static_cast<v4l2_requestbuffers*>(arg);
                // Grants exactly the count asked and forgets any queued buffers.
                c.buffers.assign(r->count, std::vector<uint8_t>(size_t(c.width) * c.height * 3));
                c.queued.clear();
                return 0;
            }
            case VIDIOC_QUERYBUF: {
                auto* b = static_cast<v4l2_buffer*>(arg);
                if (b->index >= c.buffers.size()) return errno = EINVAL, -1;
                b->length = uint32_t(c.buffers[b->index].size());
                // For example, buffer 2 gets offset 2 * 16777216 = 33554432, and map divides that
                // back to 2.
                b->m.offset = uint32_t(b->index * kOffsetUnit);
                return 0;
            }
            case VIDIOC_QBUF:
                c.queued.push_back(static_cast<v4l2_buffer*>(arg)->index);
                return 0;
            case VIDIOC_DQBUF: {
                if (c.queued.empty()) return errno = EAGAIN, -1;
                // The unplug check comes after the empty-queue check and before the pop, so the
                // failing dequeue leaves its buffer queued.
                if (c.framesBeforeGone >= 0 && c.frames >= c.framesBeforeGone) {
                    c.gone = true;
                    return errno = ENODEV, -1;
                }
                auto* b = static_cast<v4l2_buffer*>(arg);
                b->index = c.queued.front();
                c.queued.pop_front();
                std::vector<uint8_t>& px = c.buffers[b->index];
                for (int y = 0; y < c.height; ++y)
                    for (int x = 0; x < c.width; ++x)
                        c.paint(x, &px[(size_t(y) * c.width + x) * 3]);
                b->bytesused = uint32_t(px.size());
                ++c.frames;
                // The timestamps run at 15 frames a second: frame 16 gives 1 s and 66666 µs.
                b->timestamp.tv_sec = c.frames / 15;
                b->timestamp.tv_usec = (c.frames % 15) * 66666;
                return 0;
            }
            case VIDIOC_STREAMON:
                c.streaming = true;
                return 0;
            case VIDIOC_STREAMOFF:
                c.streaming = false;
                return 0;
            case VIDIOC_QUERYCTRL: {
                auto* q = static_cast<v4l2_queryctrl*>(arg);
                for (const FakeControl& k : c.controls)
                    if (k.id == q->id) {
                        q->minimum = k.minimum, q->maximum = k.maximum, q->step = k.step,
                        q->default_value = k.value;
                        return 0;
                    }
                // An unknown id gets EINVAL, the way a camera without that control answers.
                return errno = EINVAL, -1;
            }
            case VIDIOC_G_CTRL:
            case VIDIOC_S_CTRL: {
                auto* v = static_cast<v4l2_control*>(arg);
                for (FakeControl& k : c.controls)
                    if (k.id == v->id) {
                        if (req == VIDIOC_G_CTRL)
                            v->value = k.value;
                        else
                            k.value = v->value;
                        return 0;
                    }
                return errno = EINVAL, -1;
            }
            default:
                // Any request not scripted above gets ENOTTY.
                return errno = ENOTTY, -1;
        }
    }

    // For the tests. Callers hold m_ while using it, as the tests do, which is why m_ is public.
    FakeCamera& camera(int n) { return cams_[size_t(n)]; }
    std::mutex m_;
    int closes = 0, unmaps = 0;

  private:
    static constexpr int kFd = 100;
    // 16777216 bytes between buffer offsets, more than the largest buffer here (1280 * 720 * 3 =
    // 2764800), so no two offsets fall inside one buffer.
    static constexpr size_t kOffsetUnit = 1 << 24;
    FakeCamera& cam(int fd) { return cams_[size_t(fd - kFd)]; }
    std::vector<FakeCamera> cams_;
};

bool WaitFor(const std::function<bool()>& pred) {
    // Passes 20000 as the limit, since the cameras may take a while to start and deliver.
    return testing_support::waitUntil(pred, 20000);
}

// Byte order B, G, R, as written by paint and as read back from frames.
constexpr uint8_t kBlue[3] = {255, 0, 0}, kGreen[3] = {0, 255, 0}, kRed[3] = {0, 0, 255};

// Camera 0: YUYV 640 x 480 only, left half red, right half blue; exposure
// with its auto switch. Camera 1: MJPEG 1280 x 720 only, green in the
// columns the 4:3 cut drops, red inside; gain without one.
std::vector<FakeCamera> TwoWebcams(int framesBeforeGone = -1) {
    FakeCamera a;
    a.card = "Cam A";
    a.size = {640, 480};
    a.controls = {{V4L2_CID_EXPOSURE_ABSOLUTE, 3, 2047, 1, 250},
                  {V4L2_CID_EXPOSURE_AUTO, 0, 3, 1, V4L2_EXPOSURE_APERTURE_PRIORITY}};
    a.framesBeforeGone = framesBeforeGone;
    // Columns 0..319 are red and 320..639 blue, so each half of the scaled frame should keep one
    // colour.
    a.paint = [](int x, uint8_t* p) { std::memcpy(p, x < 320 ? kRed : kBlue, 3); };
    FakeCamera b;
    b.card = "Cam B";
    b.size = {1280, 720};
    b.controls = {{V4L2_CID_GAIN, 0, 255, 1, 64}};
    // The 4:3 centre of 1280 x 720 is 960 columns wide, 160..1119. Green marks the 160 columns cut
    // off on each side.
    b.paint = [](int x, uint8_t* p) { std::memcpy(p, x < 160 || x >= 1120 ? kGreen : kRed, 3); };
    return {a, b};
}

class V4l2Fake : public ::testing::Test {
  protected:
    void TearDown() override {
        // Cameras are closed while the fake driver is still installed; only then is the driver
        // cleared.
        ORV_CloseCameras();
        cap::SetCaptureDriver(nullptr);
    }
    // Returns the fake so a test can inspect its cameras under m_ after the driver has used them.
    std::shared_ptr<FakeIo> Open(std::vector<FakeCamera> cams) {
        auto io = std::make_shared<FakeIo>(std::move(cams));
        cap::SetCaptureDriver(cap::MakeV4l2Driver(io));
        EXPECT_EQ(ORV_OpenCameras(15.0), 0);
        return io;
    }
    static std::vector<uint8_t> Frame(int c) {
        // 230400 = 320 * 240 * 3, one QVGA frame in BGR. An empty vector means no frame could be
        // read yet.
        std::vector<uint8_t> f(230400);
        return ReadCameraFrame(c, f.data(), int(f.size())) < 0 ? std::vector<uint8_t>() : f;
    }
    static bool Is(const uint8_t* p, const uint8_t* colour) {
        return std::memcmp(p, colour, 3) == 0;
    }
};

}  // namespace

TEST(V4l2Sizes, NearestAtOrAboveAndTheFourThreeCut) {
    struct Case {
        std::vector<FrameSize> sizes;
        int w, h;
    } cases[] = {
        {{{640, 480}}, 640, 480},
        {{{1280, 720}, {640, 480}, {1920, 1080}}, 640, 480},
        {{{160, 120}, {320, 180}, {352, 288}}, 352, 288},  // 320 x 180 is too low
        {{{160, 120}}, 0, 0},
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        // The answer is the smallest size at or above 320 x 240 in both dimensions, so 640 x 480
        // beats 1280 x 720 and 1920 x 1080. When nothing qualifies the answer is 0 x 0.
        const FrameSize s = cap::NearestSizeAtOrAbove(c.sizes, 320, 240);
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.height, c.h);
    }
    // 1280 x 720: columns 160..1119 are kept, each output pixel the mean of 3 x 3.
    std::vector<uint8_t> src(size_t(1280) * 720 * 3), out(230400);
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x)
            src[(size_t(y) * 1280 + x) * 3 + 1] = uint8_t(x < 160 ? 255 : (x - 160) / 4);
    cap::ScaleToQvga(src.data(), 1280, 720, 1280 * 3, out.data());
    EXPECT_EQ(out[1], 0);              // columns 160..162
    EXPECT_EQ(out[319 * 3 + 1], 239);  // columns 1117..1119: 239, 239, 239
}

TEST_F(V4l2Fake, WebcamsWithoutTheSmallSizeAreScaledDown) {
    auto io = Open(TwoWebcams());
    ASSERT_EQ(capture.cameraCount, 2);
    ASSERT_TRUE(WaitFor([] { return !Frame(0).empty() && !Frame(1).empty(); }));
    const std::vector<uint8_t> a = Frame(0), b = Frame(1);
    // Camera 0: the halves stay halves (frames are top-down in the buffer).
    for (int y : {0, 120, 239}) {
        // 960 bytes per output row. Output column 10 comes from camera column about 20, which is
        // red, and column 310 from about 620, which is blue.
        EXPECT_TRUE(Is(&a[size_t(y) * 960 + 10 * 3], kRed)) << y;
        EXPECT_TRUE(Is(&a[size_t(y) * 960 + 310 * 3], kBlue)) << y;
    }
    // Camera 1: nothing of the columns outside the 4:3 centre.
    int green = 0;
    // Checks every pixel of the frame, not just the edges.
    for (size_t i = 0; i < b.size(); i += 3) green += Is(&b[i], kGreen);
    EXPECT_EQ(green, 0);
    EXPECT_TRUE(Is(&b[0], kRed));
    EXPECT_TRUE(Is(&b[239 * 960 + 319 * 3], kRed));
}

TEST_F(V4l2Fake, ControlsWithAndWithoutAutoSwitches) {
    auto io = Open(TwoWebcams());
    // Exposure (14) of camera 0 starts automatic; setting it turns that off.
    int isAuto = -1;
    EXPECT_GE(ORV_GetCameraProperty(0, 14, &isAuto), 0.0);
    EXPECT_EQ(isAuto, 1);
    EXPECT_EQ(ORV_SetCameraProperty(0, 14, 50.0), 0);
    EXPECT_NEAR(ORV_GetCameraProperty(0, 14, &isAuto), 50.0, 0.1);
    EXPECT_EQ(isAuto, 0);
    {
        std::lock_guard l(io->m_);
        // controls[1] is the exposure auto switch. A manual setting must reach the device as
        // V4L2_EXPOSURE_MANUAL.
        EXPECT_EQ(io->camera(0).controls[1].value, V4L2_EXPOSURE_MANUAL);
    }
    EXPECT_EQ(ORV_SetCameraPropertyAuto(0, 14), 0);
    ORV_GetCameraProperty(0, 14, &isAuto);
    EXPECT_EQ(isAuto, 1);
    // Gain (9) of camera 1 has no auto switch: manual always, auto refused.
    EXPECT_NEAR(ORV_GetCameraProperty(1, 9, &isAuto), 100.0 * 64 / 255, 0.5);
    EXPECT_EQ(isAuto, 0);
    EXPECT_NE(ORV_SetCameraPropertyAuto(1, 9), 0);
    // A control the camera lacks reads as failed.
    EXPECT_EQ(ORV_GetCameraProperty(1, 14, &isAuto), -1.0);
}

TEST_F(V4l2Fake, AnUnpluggedCameraEndsAloneAndCloseStillClosesEverything) {
    // Only camera 0 is given the limit; camera 1 keeps -1 and never goes.
    auto io = Open(TwoWebcams(10));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard l(io->m_);
        return io->camera(0).gone;
    }));
    // Camera 1 goes on delivering.
    const double t = capture.cameras[1].lastSampleTime.load();
    ASSERT_TRUE(WaitFor([&] { return capture.cameras[1].lastSampleTime.load() > t + 0.2; }));
    // One camera ending does not close the capture.
    EXPECT_EQ(capture.open, 1);
    EXPECT_EQ(ORV_CloseCameras(), 0);
    std::lock_guard l(io->m_);
    EXPECT_EQ(io->closes, 2);
    // Each successful map, on both cameras, has a matching unmap.
    EXPECT_EQ(io->unmaps, io->camera(0).mapped + io->camera(1).mapped);
    EXPECT_FALSE(io->camera(0).open);
    EXPECT_FALSE(io->camera(1).open);
}

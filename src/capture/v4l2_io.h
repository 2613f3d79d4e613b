// The calls the V4L2 driver makes on a camera node, behind one interface:
// libv4l2 (which converts MJPEG and YUYV to BGR24) on a real machine, a
// scripted fake device in the tests.
#pragma once

#include <poll.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace cap {

class V4l2Io {
  public:
    virtual ~V4l2Io() = default;
    // As open(2)/close(2)/ioctl(2)/mmap(2)/munmap(2)/poll(2): -1 (MAP_FAILED
    // for map) with errno set on failure.
    virtual int open(const std::string& path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void* map(size_t length, int fd, long offset) = 0;
    virtual int unmap(void* addr, size_t length) = 0;
    virtual int poll(pollfd* fds, int count, int timeoutMs) = 0;
    // The capture nodes to look at, in index order.
    virtual std::vector<std::string> nodes() = 0;
};

// libv4l2 and the /dev/video* nodes.
std::shared_ptr<V4l2Io> SystemV4l2Io();

// The smallest size of the list at or above 320 x 240 (by area), or
// {0, 0} when none is.
struct FrameSize {
    int width = 0, height = 0;
};
FrameSize NearestSizeAtOrAbove(const std::vector<FrameSize>& sizes, int minWidth, int minHeight);

// A width x height B, G, R picture (top row first, `stride` bytes a row),
// its centre cut to the 4:3 shape of the output and averaged down to
// 320 x 240 into `out` (960 bytes a row, top row first).
void ScaleToQvga(const unsigned char* src, int width, int height, int stride, unsigned char* out);

}  // namespace cap

// The memory budget for pictures: how many bytes the images in memory may
// hold together before a picture the person asks for (loads, pastes,
// drops, makes) is refused. The program's own images count toward it but
// are never refused by it; the person's requests run inside a
// ByHandScope on the thread that makes the image.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// A quarter of physical memory, at most 4 GB, until set.
int64_t pictureBudgetBytes();
// 0 or less goes back to the default.
void setPictureBudgetBytes(int64_t bytes);

// The calling thread is making an image because the person asked for it.
class ByHandScope {
  public:
    ByHandScope();
    ~ByHandScope();
    ByHandScope(const ByHandScope&) = delete;
    ByHandScope& operator=(const ByHandScope&) = delete;

  private:
    bool outer_;
};
bool makingByHand();

// A byte count for people: "950 KB", "256 MB", "3.9 GB".
std::string bytesForPeople(int64_t bytes);

}  // namespace plat

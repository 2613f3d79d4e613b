// The memory budget for pictures: how many bytes the images in memory may
// hold together.
#include "platform/picture_budget.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace plat {

namespace {

// 0 means no budget was set, so the default applies.
std::atomic<int64_t> g_budget{0};
// Per thread, so a scope on one thread does not mark images made on another.
thread_local bool t_byHand = false;

int64_t defaultBudget() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    constexpr int64_t kMost = int64_t(4) << 30;
    if (pages <= 0 || pageSize <= 0) return kMost;
    // Example: 8 GB of physical memory gives 2 GB. 32 GB gives 8 GB, which is capped to 4 GB.
    const int64_t quarter = int64_t(pages) * pageSize / 4;
    return quarter < kMost ? quarter : kMost;
}

}  // namespace

int64_t pictureBudgetBytes() {
    const int64_t b = g_budget.load(std::memory_order_relaxed);
    if (b > 0) return b;
    // Computed once, on the first call that needs the default.
    static const int64_t kDefault = defaultBudget();
    return kDefault;
}

void setPictureBudgetBytes(int64_t bytes) {
    g_budget.store(bytes > 0 ? bytes : 0, std::memory_order_relaxed);
}

// Saves the enclosing flag, so a nested scope restores it rather than clearing it.
ByHandScope::ByHandScope() : outer_(t_byHand) {
    t_byHand = true;
}
ByHandScope::~ByHandScope() {
    t_byHand = outer_;
}
bool makingByHand() {
    return t_byHand;
}

std::string bytesForPeople(int64_t bytes) {
    char text[32];
    const double b = double(bytes);
    // KB and MB round up, so 1 byte shows as 1 KB and 0 as 0 KB. GB shows one decimal.
    if (bytes < (int64_t(1) << 20))
        std::snprintf(text, sizeof text, "%lld KB", (long long)((bytes + 1023) >> 10));
    else if (bytes < (int64_t(1) << 30))
        std::snprintf(text, sizeof text, "%lld MB", (long long)((bytes + (1 << 20) - 1) >> 20));
    else
        std::snprintf(text, sizeof text, "%.1f GB", b / double(int64_t(1) << 30));
    return text;
}

}  // namespace plat

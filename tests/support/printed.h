// What the program prints into its text windows, collected for a test by
// the framework's print tap (the worker prints while the test reads).
#pragma once

#include <mutex>
#include <string>

#include "orvant/text_windows.h"

namespace testing_support {

namespace printed_detail {
inline std::mutex mutex;
inline std::string text;
inline void tap(int, const char* s) {
    std::lock_guard lock(mutex);
    text += s;
}
}  // namespace printed_detail

// Forgets what was printed and collects from now on.
inline void StartCollectingPrinted() {
    {
        std::lock_guard lock(printed_detail::mutex);
        printed_detail::text.clear();
    }
    SetPrintTap(printed_detail::tap);
}

inline std::string PrintedSoFar() {
    std::lock_guard lock(printed_detail::mutex);
    return printed_detail::text;
}

}  // namespace testing_support

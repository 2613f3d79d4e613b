// A headless platform with the image windows installed, for one test.
#pragma once

#include "frame/frame.h"
#include "image/image_table.h"
#include "image/text_draw.h"
#include "support/headless.h"
#include "windows/image_window.h"
#include "windows/install.h"

class ImageTest : public testing_support::HeadlessTest {
  protected:
    // Calls the base setup first, then resets the shared frame state to a default FrameState so
    // that no earlier test's state carries over.
    void SetUp() override {
        HeadlessTest::SetUp();
        frame() = FrameState{};
        InstallFramework();
        RegisterFrameworkClasses();
        InitImageTable();
        InitTextDrawing();
    }
    void TearDown() override {
        // Destroys every slot from 0 to kImageSlots - 1, then clears the snap sources and hooks,
        // and runs the base teardown last.
        for (int n = 0; n < kImageSlots; ++n) ORV_DestroyImage(n);
        ClearSnapSources();
        frameHooks() = FrameHooks{};
        HeadlessTest::TearDown();
    }
    // Pixels of the current image that differ from `background`.
    static std::vector<std::pair<int, int>> lit(int background = 0) {
        // Scans row by row over currentView, so pairs come out ordered by y and then by x; a
        // zero-sized view gives an empty vector.
        std::vector<std::pair<int, int>> v;
        for (unsigned y = 0; y < currentView.height; ++y)
            for (unsigned x = 0; x < currentView.width; ++x)
                if (ORV_GetPixel(int(x), int(y)) != background) v.emplace_back(int(x), int(y));
        return v;
    }
};

// The image windows used the way a person uses them: clicks that open the
// menus and choose an item, keys and the wheel, the file dialogs behind
// Load and Save as. The windows live on a thread of their own (the worker's
// role); the test is the person.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "files/file_dialog.h"
#include "image/image_support.h"
#include "orvant/files.h"
#include "platform/font.h"
#include "platform/menu_layout.h"
#include "platform/popup_menu.h"
#include "support/menus.h"
#include "support/ui_thread.h"
#include "windows/image_commands.h"
#include "windows/image_tools.h"
#include "windows/text_window.h"

namespace fs = std::filesystem;
using namespace plat;
using testing_support::UiThread;
using testing_support::waitUntil;

namespace {

std::mutex g_mutex;
std::string g_printed;
void tap(int, const char* text) {
    std::lock_guard lock(g_mutex);
    g_printed += text;
}

Rect itemRect(Window w, const Menu& menu, int i) {
    return testing_support::menuItemRect(w, menu, i);
}
Point middle(const Rect& r) {
    return testing_support::middleOf(r);
}
input::Modifiers ctrl() {
    input::Modifiers m;
    m.ctrl = true;
    return m;
}

}  // namespace

class ImageEditorUi : public ImageTest {
  protected:
    void SetUp() override {
        ImageTest::SetUp();
        {
            std::lock_guard lock(g_mutex);
            g_printed.clear();
        }
        SetPrintTap(tap);
        KeyQueueClear();
        dir_ = fs::path(::testing::TempDir()) / ("imgui_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        frame().startDirectory = dir_.string() + "/";
        ResetImageFileDialogs();
        ui_ = std::make_unique<UiThread>(nullptr);
        ui_->run([] {
            ASSERT_EQ(CreateImageWindow(3, "pic", 100, 100, 320, 240, 32, 100), 0);
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x) ORV_PutPixel(x, y, x << 8 | y);
            ASSERT_EQ(CreateImageWindow(4, "other", 500, 100, 160, 120, 32, 100), 0);
        });
        settle();
    }
    void TearDown() override {
        ui_->run([] {
            for (int n = 0; n < kImageSlots; ++n) ORV_DestroyImage(n);
            for (int n = 0; n < kTextWindows; ++n) ORV_CloseTextWindow(n);
        });
        ui_.reset();
        SetPrintTap(nullptr);
        fs::remove_all(dir_);
        ImageTest::TearDown();
    }
    static void settle() { ASSERT_TRUE(headless::settle()); }
    // A value read on the windows' thread.
    template <class F>
    auto read(F f) {
        return ui_->get(f);
    }
    // Screen point of image point (x, y) of slot n.
    Point at(int n, int x, int y) {
        return read([&] {
            const int z = imageTable[n].zoom;
            return clientToScreen(imageTable[n].window, {(x * z + 99) / 100, (y * z + 99) / 100});
        });
    }
    // The menu levels open now, front level last; waits for `levels` of them.
    static std::vector<Window> menus(size_t levels) {
        std::vector<Window> v;
        EXPECT_TRUE(waitUntil([&] {
            v = openMenuWindows();
            return v.size() == levels;
        })) << "menu levels open: "
            << v.size();
        return v;
    }
    void choose(Window level, const Menu& menu, int item) {
        headless::click(middle(itemRect(level, menu, item)));
        settle();
    }

    fs::path dir_;
    std::unique_ptr<UiThread> ui_;
};

TEST_F(ImageEditorUi, MenusOpenAtTheClickAndRunTheChosenItem) {
    // Right button: the file menu; "Zoom:200%".
    headless::click(at(3, 50, 50), input::Button::Right);
    auto file = read([] { return BuildFileMenu(3); });
    choose(menus(1)[0], *file, 9);
    EXPECT_EQ(read([] { return imageTable[3].zoom; }), 200);
    EXPECT_TRUE(menus(0).empty());

    // Ctrl + right button: the tools menu; Process... > Invert.
    const int before = read([] { return (ORV_SelectImage(3), ORV_GetPixel(10, 20)); });
    headless::click(at(3, 50, 50), input::Button::Right, ctrl());
    auto tools = read([] { return BuildToolsMenu(3); });
    const Window top = menus(1)[0];
    headless::move(middle(itemRect(top, *tools, 0)));
    const Window process = menus(2)[1];
    choose(process, *tools->items()[0].subMenu, 0);
    EXPECT_EQ(read([] { return (ORV_SelectImage(3), ORV_GetPixel(10, 20)); }), before ^ 0xFFFFFF);

    // The middle button: the tools menu too; Esc closes it, nothing runs.
    headless::click(at(3, 50, 50), input::Button::Middle);
    menus(1);
    headless::key(key::Escape);
    menus(0);
    EXPECT_EQ(read([] { return imageTable[3].zoom; }), 200);
}

TEST_F(ImageEditorUi, KeysAndTheWheel) {
    headless::click(at(3, 5, 5));  // the keyboard to the window
    settle();
    auto zoom = [&] { return read([] { return imageTable[3].zoom; }); };
    for (int want : {111, 123, 137}) {
        headless::key(key::Add, ctrl());
        settle();
        EXPECT_EQ(zoom(), want);
    }
    headless::key(key::Numpad0, ctrl());
    settle();
    EXPECT_EQ(zoom(), 100);
    for (int want : {90, 81, 73}) {
        input::pointerWheel(at(3, 5, 5), 120, ctrl());  // away from the person: out
        settle();
        EXPECT_EQ(zoom(), want);
    }
    input::pointerWheel(at(3, 5, 5), -120, {});  // without Ctrl: nothing
    settle();
    EXPECT_EQ(zoom(), 73);
    input::pointerWheel(at(3, 5, 5), -120, ctrl());
    settle();
    EXPECT_EQ(zoom(), 81);
    // Tab and Ctrl+Tab toggle the stretch mode.
    auto mode = [&] { return read([] { return GetImageStretchMode(3); }); };
    headless::key(key::Tab);
    settle();
    EXPECT_EQ(mode(), kStretchHalftone);
    headless::key(key::Tab, ctrl());
    settle();
    EXPECT_EQ(mode(), kStretchColorOnColor);
    // Ctrl+Q: Destroy.
    headless::key('Q', ctrl());
    settle();
    EXPECT_FALSE(read([] { return bool(imageTable[3].inUse); }));
}

TEST_F(ImageEditorUi, WhileAToolWaitsOnlyItsWindowListens) {
    postMessage(read([] { return imageTable[3].window; }), Msg::Command, commandParam(kImgPixel));
    ASSERT_TRUE(waitUntil([] { return toolActive.load() == 1; }));
    settle();
    // Keys do nothing; a right click elsewhere opens no menu and cancels nothing.
    headless::key(key::Add, ctrl());
    headless::click(at(4, 10, 10), input::Button::Right);
    settle();
    EXPECT_TRUE(openMenuWindows().empty());
    EXPECT_EQ(read([] { return imageTable[3].zoom; }), 100);
    EXPECT_EQ(toolActive.load(), 1);
    // Nor does a text window's menu open.
    ui_->run([] { ORV_OpenTextWindow(0, 700, 400, 200, 100); });
    ui_->run([] { plat::setForegroundWindow(imageTable[3].window); });
    headless::click(read([] {
                        return clientToScreen(textWindows[0].window, {20, 20});
                    }),
                    input::Button::Right);
    settle();
    EXPECT_TRUE(openMenuWindows().empty());
    // The click on the tool's window is the point.
    headless::click(at(3, 7, 9));
    ASSERT_TRUE(waitUntil([] { return toolActive.load() == 0; }));
    settle();
    std::lock_guard lock(g_mutex);
    EXPECT_NE(g_printed.find("(X,Y)=(7,9)\n(R,G,B)=(0,7,9)\n"), std::string::npos) << g_printed;
}

TEST_F(ImageEditorUi, SaveAsAllFilesWritesBmpAndAFileTheLoaderRefusesChangesNothing) {
    const Window w = read([] { return imageTable[3].window; });
    // Save as, the "All Files" filter, a typed name.
    postMessage(w, Msg::Command, commandParam(kImgSaveAs));
    Window d;
    ASSERT_TRUE(waitUntil([&] {
        d = findWindow(filedlg::kDialogClass);
        return d.id != 0 && topLevelOf(focusWindow()) == d;
    }));
    settle();
    const Window filter = childById(d, filedlg::kFilterId);
    headless::click(clientToScreen(filter, {5, 5}));
    menus(1);
    headless::key(key::Down);  // the first item: "All Files (*.*)"
    headless::key(key::Return);
    menus(0);
    settle();
    ui_->run([] {});
    const Window name = childById(d, filedlg::kNameId);
    headless::click(clientToScreen(name, {5, 5}));
    headless::key('A', ctrl());
    headless::type((dir_ / "shot").string());
    headless::key(key::Return);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(dir_ / "shot.bmp"); }, 20000))
        << windowText(name) << " | " << windowText(childById(d, filedlg::kReasonId)) << " | "
        << windowText(filter) << [&] {
               std::string all;
               for (auto& e : fs::directory_iterator(dir_)) all += e.path().string() + " ";
               std::lock_guard lock(g_mutex);
               return all + g_printed;
           }();
    settle();
    std::ifstream f(dir_ / "shot.bmp", std::ios::binary);
    char magic[2] = {};
    f.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "BM");
    EXPECT_EQ(SaveFilterIndex(), 1);

    // Load image file: a file named like a video that is no picture.
    { std::ofstream(dir_ / "clip.avi") << "RIFF not really"; }
    const auto before = read([] {
        const plat::Surface& s = *imageTable[3].bitmap;
        return std::vector<uint8_t>(s.data(), s.data() + size_t(s.stride()) * 240);
    });
    postMessage(w, Msg::Command, commandParam(kImgLoad));
    ASSERT_TRUE(waitUntil([&] {
        d = findWindow(filedlg::kDialogClass);
        return d.id != 0 && topLevelOf(focusWindow()) == d;
    }));
    settle();
    headless::type((dir_ / "clip.avi").string());
    headless::key(key::Return);
    ASSERT_TRUE(waitUntil([&] { return findWindow(filedlg::kDialogClass).id == 0; }));
    settle();
    const auto after = read([] {
        const plat::Surface& s = *imageTable[3].bitmap;
        return std::vector<uint8_t>(s.data(), s.data() + size_t(s.stride()) * 240);
    });
    EXPECT_EQ(after, before);
    std::lock_guard lock(g_mutex);
    EXPECT_NE(g_printed.find("Not loaded: cannot read " + (dir_ / "clip.avi").string()),
              std::string::npos)
        << g_printed;
}

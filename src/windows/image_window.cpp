// Image windows: creating, zooming and showing a slot's window, full screen,
// drops on it, and its window procedure.
#include "windows/image_window.h"
#include "windows/text_window.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <new>

#include "frame/frame.h"
#include "image/text_draw.h"
#include "orvant/files.h"
#include "platform/drop.h"
#include "platform/focus.h"
#include "platform/picture_budget.h"
#include "platform/picture_header.h"
#include "platform/system.h"
#include "windows/c_literal.h"
#include "windows/image_commands.h"
#include "windows/image_tools.h"
#include "windows/run_images.h"

int mouseTracking = 0, mouseImage = -1, mouseX = 0, mouseY = 0, mouseLeft = 0, mouseMiddle = 0,
    mouseShift = 0, mouseCtrl = 0;

namespace {

constexpr unsigned kImageStyle =
    plat::kVisible | plat::kCaption | plat::kCloseBox | plat::kSizingBorder;

plat::StretchMode ModeOf(int mode) {
    return mode == kStretchHalftone ? plat::StretchMode::Halftone : plat::StretchMode::ColorOnColor;
}

}  // namespace

ImageWindowLimits GetImageWindowLimits(int fitToScreen) {
    const plat::Metrics& m = plat::metrics();
    if (fitToScreen)
        return {m.minWindowWidth - 2 * m.frameWidth,
                m.minWindowHeight - 2 * m.frameWidth - m.captionHeight, m.screenWidth,
                m.screenHeight - m.captionHeight};
    return {1, 1, 2 * m.screenWidth, 2 * m.screenHeight};
}

ZoomFitResult ZoomFit(int w, int h, int z, const ImageWindowLimits& lim) {
    double W1 = std::min(double(w) * z / 100.0, double(lim.maxWidth));
    double H1 = std::min(double(h) * z / 100.0, double(lim.maxHeight));
    if (W1 < 1) W1 = 1;
    if (H1 < 1) H1 = 1;
    // A size that fits keeps its zoom exactly (no rounding of 100 x W1 / w).
    const bool fits = double(w) * z / 100.0 >= 1 && double(w) * z / 100.0 <= lim.maxWidth &&
                      double(h) * z / 100.0 >= 1 && double(h) * z / 100.0 <= lim.maxHeight;
    int A = fits ? z : int(std::min(100.0 * W1 / w, 100.0 * H1 / h));
    int vw = int((long long)A * w / 100), vh = int((long long)A * h / 100);
    if (vw < lim.minWidth || vh < lim.minHeight) {
        auto ceilDiv = [](long long a, long long b) { return int((a + b - 1) / b); };
        A = std::max(ceilDiv(100LL * std::max(lim.minWidth, 0), w),
                     ceilDiv(100LL * std::max(lim.minHeight, 0), h));
        vw = int((long long)A * w / 100);
        vh = int((long long)A * h / 100);
        if (vw > lim.maxWidth || vh > lim.maxHeight) return {false, 0, 0, 0};
    }
    return {true, A, vw, vh};
}

std::string FormatImageTitle(int zoom, const std::string& title, int bits) {
    char buf[256];
    std::snprintf(buf, sizeof buf, bits == 8 ? "%s(%d%%)[8bit]" : "%s(%d%%)", title.c_str(), zoom);
    return buf;
}

namespace {

// A new image and its window into `s`, which is not in the table (yet):
// 0, or 2 (no zoom fits) / 3 (no pixels, no window) with `s` untouched.
// `activate`: the window comes to the front and takes the keyboard focus.
int MakeImage(ImageSlot& s, const char* title, int x, int y, int width, int height, int bits,
              int zoom, int fitToScreen, bool activate) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    const ZoomFitResult fit = ZoomFit(width, height, zoom, GetImageWindowLimits(fitToScreen));
    if (!fit.ok) return 2;
    // The pixels first: an image too large for memory fails before any window exists.
    auto bitmap = plat::Surface::create(width, height, bits);
    if (!bitmap) return 3;
    for (int i = 0; i < 256; ++i) bitmap->palette[size_t(i)] = uint32_t(i) * 0x010101u;

    const plat::Rect outer =
        plat::adjustWindowRect({0, 0, fit.viewWidth, fit.viewHeight}, kImageStyle, false);
    plat::CreateParams p;
    p.className = "orv_iw";
    p.title = FormatImageTitle(fit.zoom, title ? title : "", bits);
    p.style = kImageStyle;
    p.x = x == -1 ? plat::kDefaultPosition : x;
    p.y = y == -1 ? plat::kDefaultPosition : y;
    p.width = outer.width();
    p.height = outer.height();
    p.parent = frame().mainWindow;
    p.activate = activate;
    const plat::Window w = plat::createWindow(p);
    if (!w) return 3;

    s.bitsPerPixel = bits;
    s.fitToScreen = fitToScreen;
    s.width = width;
    s.height = height;
    s.viewWidth = fit.viewWidth;
    s.viewHeight = fit.viewHeight;
    s.zoom = fit.zoom;
    s.title = title ? title : "";
    s.window = w;
    s.bitmap = std::move(bitmap);
    s.memoryDc = plat::Dc(s.bitmap.get());
    s.memoryDc.stretchMode = plat::StretchMode::ColorOnColor;
    s.windowDc = plat::windowDc(w);
    s.windowDc.stretchMode = plat::StretchMode::ColorOnColor;
    s.fullScreen = false;
    s.pendingFill = nullptr;
    if (activate) plat::setForegroundWindow(w);
    plat::dragAcceptFiles(w, true);
    return 0;
}

// Files dropped on an image window: the first is drawn into its image at
// (0, 0) and the current image stays what it was. What was refused, and
// why, is told in text window 0; a file the loader refuses changes nothing.
void DropOnImage(plat::Window w, plat::WParam drop) {
    const std::vector<std::string> files = plat::droppedFiles(drop);
    std::vector<std::string> problems;
    for (const std::string& p : plat::droppedFileProblems(drop))
        problems.push_back("Not dropped: " + p);
    if (!files.empty()) {
        const int n = FindImageByWindow(w);
        if (n >= 0 && toolActive && toolImage == n) {
            // The tool's outline is drawn into these pixels and taken out
            // again later: a picture loaded under it would keep a trace.
            problems.push_back("Not loaded: " + plat::printableName(files.front()) +
                               ": this window waits for points (right click cancels)");
        } else if (n >= 0) {
            SelectImageByWindow(w);
            if (LoadImageFile(files.front().c_str(), 0, 0) == 0)
                plat::invalidate(imageTable[currentImage].window, nullptr, false);
            else
                problems.push_back("Not loaded: " + plat::printableName(LastImageFileError()));
            ORV_SelectPreviousImage();
        }
    }
    plat::finishDrop(drop);
    if (!problems.empty()) {
        ORV_OpenTextWindow(0, -1, -1, -1, -1);
        PushTextColors(0x000000, 0xFF6060);
        for (const std::string& p : problems) ORV_Printf("%s\n", p.c_str());
        PopTextColors();
    }
    plat::setForegroundWindow(w);
}

// A picture not made, said in text window 0 and on stderr.
void SayRefusal(const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                 plat::escapedForTerminal(line).c_str());
    ORV_OpenTextWindow(0, -1, -1, -1, -1);
    PushTextColors(0x000000, 0xFF6060);
    ORV_Printf("%s\n", line.c_str());
    PopTextColors();
}

}  // namespace

int CreateImageWindow(int n, const char* title, int x, int y, int width, int height, int bits,
                      int zoom, int fitToScreen) {
    if (unsigned(n) >= unsigned(kImageSlots)) return 4;
    if (ClaimImageSlot(n) != 0) return 1;
    ImageSlot& s = imageTable[n];
    if (s.inUse) return 1;
    if (bits != 8 && bits != 32) return 3;
    // What the person asks for stays within the budget; the program's own
    // images only count toward it.
    // (A size no zoom can show is refused for that first.)
    if (plat::makingByHand() &&
        ZoomFit(std::max(width, 1), std::max(height, 1), zoom, GetImageWindowLimits(fitToScreen))
            .ok) {
        const std::string refusal = PictureBudgetRefusal(title, width, height, bits);
        if (!refusal.empty()) {
            SayRefusal(refusal);
            return 3;
        }
    }
    const int rc = MakeImage(s, title, x, y, width, height, bits, zoom, fitToScreen, true);
    if (rc != 0) return rc;
    s.inUse = 1;
    s.madeBy = CreationStamp();
    CollectSnapEdges();
    ORV_SelectImage(n);
    RefreshCurrentView();
    return 0;
}

int CreateOffscreenImage(int n, const char* title, int width, int height, int bits) {
    if (unsigned(n) >= unsigned(kImageSlots)) return 4;
    if (ClaimImageSlot(n) != 0) return 1;
    ImageSlot& s = imageTable[n];
    if (s.inUse) return 1;
    if ((bits != 8 && bits != 32) || width < 1 || height < 1) return 3;
    auto bitmap = plat::Surface::create(width, height, bits);
    if (!bitmap) return 3;
    for (int i = 0; i < 256; ++i) bitmap->palette[size_t(i)] = uint32_t(i) * 0x010101u;
    s.bitsPerPixel = bits;
    s.fitToScreen = 0;
    s.width = s.viewWidth = width;
    s.height = s.viewHeight = height;
    s.zoom = 100;
    s.title = title ? title : "";
    s.window = {};
    s.bitmap = std::move(bitmap);
    s.memoryDc = plat::Dc(s.bitmap.get());
    s.memoryDc.stretchMode = plat::StretchMode::ColorOnColor;
    s.windowDc = plat::Dc();
    s.inUse = 1;
    s.madeBy = CreationStamp();
    ORV_SelectImage(n);
    return 0;
}

int ORV_CreateImage(int n, const char* t, int x, int y, int w, int h, int z) {
    return CreateImageWindow(n, t, x, y, w, h, 32, z, 1);
}
int ORV_CreateImage8(int n, const char* t, int x, int y, int w, int h, int z) {
    return CreateImageWindow(n, t, x, y, w, h, 8, z, 1);
}
int ORV_CreateImageFL(int n, const char* t, int x, int y, int w, int h, int z) {
    return CreateImageWindow(n, t, x, y, w, h, 32, z, 0);
}
int ORV_CreateImage8FL(int n, const char* t, int x, int y, int w, int h, int z) {
    return CreateImageWindow(n, t, x, y, w, h, 8, z, 0);
}

int ORV_DestroyImage(int n) {
    if (!ImageInUse(n) || PersonsPictureBeforeProgram(n)) return 1;
    ImageSlot& s = imageTable[n];
    s.inUse = 0;
    s.madeBy = kMadeByPerson;
    s.pendingFill = nullptr;
    const plat::Window w = s.window;
    s.memoryDc = plat::Dc();
    s.windowDc = plat::Dc();
    s.bitmap.reset();
    s.title.clear();
    s.window = {};
    if (w) plat::destroyWindow(w);
    RefreshCurrentView();
    CollectSnapEdges();
    return 0;
}

int ORV_DrawImage(int n) {
    if (!ImageInUse(n)) return 1;
    ImageSlot& s = imageTable[n];
    if (!s.window) return 0;  // an off-screen image: nothing to show
    EnsureImageContent(n);
    if (s.zoom == 100)
        plat::copyBlock(s.windowDc, 0, 0, s.width, s.height, s.memoryDc, 0, 0);
    else
        plat::stretchBlock(s.windowDc, 0, 0, s.viewWidth, s.viewHeight, s.memoryDc, 0, 0, s.width,
                           s.height);
    return 0;
}

int ORV_ZoomImage(int n, int zoom) {
    if (!ImageInUse(n)) return 1;
    SetImageFullScreen(n, false);  // a zoom is a windowed view
    ImageSlot& s = imageTable[n];
    s.inUse = 0;
    const ZoomFitResult fit = ZoomFit(s.width, s.height, zoom, GetImageWindowLimits(s.fitToScreen));
    if (!fit.ok) {
        s.inUse = 1;
        return 2;
    }
    s.zoom = fit.zoom;
    const plat::Rect r = plat::windowRect(s.window);
    plat::setWindowRect(s.window,
                        plat::Rect::xywh(r.left, r.top, r.width() + fit.viewWidth - s.viewWidth,
                                         r.height() + fit.viewHeight - s.viewHeight));
    s.viewWidth = fit.viewWidth;
    s.viewHeight = fit.viewHeight;
    s.windowDc = plat::windowDc(s.window);
    s.windowDc.stretchMode = s.memoryDc.stretchMode;
    s.inUse = 1;
    plat::invalidate(s.window, nullptr, false);
    RefreshImageTitle(n);
    CollectSnapEdges();
    return 0;
}

int ORV_ResizeImage(int n, int width, int height) {
    if (!ImageInUse(n) || PersonsPictureBeforeProgram(n)) return 1;
    if (imageTable[n].fullScreen) {
        // Made anew at its windowed place, then full screen again: the place
        // kept as it was, to be fitted to the screen when full screen ends.
        SetImageFullScreen(n, false, false);
        const int rc = ORV_ResizeImage(n, width, height);
        if (rc == 0) SetImageFullScreen(n, true);
        return rc;
    }
    ImageSlot& s = imageTable[n];
    // The new image and window are made before the old ones go: a size no
    // window can show leaves the slot, its window and its pixels as they
    // were. The new window takes the keyboard focus only from its
    // predecessor, never from a field the person is typing into.
    ImageSlot fresh;
    const plat::Rect r = plat::windowRect(s.window);
    const plat::Window focus = plat::focusWindow();
    const bool hadFocus = focus && (focus == s.window || plat::parentOf(focus) == s.window);
    const int rc = MakeImage(fresh, s.title.substr(0, 255).c_str(), r.left, r.top, width, height,
                             s.bitsPerPixel, s.zoom, s.fitToScreen, hadFocus);
    if (rc != 0) return rc;
    const int mode = GetImageStretchMode(n);
    if (s.bitsPerPixel == 8) fresh.bitmap->palette = s.bitmap->palette;
    fresh.madeBy = s.madeBy;
    ORV_DestroyImage(n);
    imageTable[n] = std::move(fresh);
    imageTable[n].inUse = 1;
    CollectSnapEdges();
    ORV_SelectImage(n);
    RefreshCurrentView();
    SetImageStretchMode(mode, n);
    return 0;
}

int GetImageStretchMode(int n) {
    if (!ImageInUse(n)) return 0;
    return imageTable[n].windowDc.stretchMode == plat::StretchMode::Halftone ? kStretchHalftone
                                                                             : kStretchColorOnColor;
}

int SetImageStretchMode(int mode, int n) {
    if (!ImageInUse(n)) return 1;
    ImageSlot& s = imageTable[n];
    if (mode == kStretchColorOnColor || mode == kStretchHalftone) {
        s.windowDc.stretchMode = ModeOf(mode);
        s.memoryDc.stretchMode = ModeOf(mode);
    }
    plat::invalidate(s.window, nullptr, false);
    RefreshImageTitle(n);
    return 0;
}

namespace {

// Back from full screen: the picture may have changed size meanwhile (a
// display profile sets the panel's), so the zoom is fitted anew from the one
// it had, and the window kept on its monitor, moved only as far as needed.
void LeaveFullScreenPlace(ImageSlot& s) {
    ZoomFitResult fit =
        ZoomFit(s.width, s.height, s.savedZoom, GetImageWindowLimits(s.fitToScreen));
    if (!fit.ok) fit = {true, s.savedZoom, s.savedViewWidth, s.savedViewHeight};
    s.zoom = fit.zoom;
    s.viewWidth = fit.viewWidth;
    s.viewHeight = fit.viewHeight;
    const plat::Rect before = plat::windowRect(s.window);
    const plat::Rect outer = plat::adjustWindowRect(
        plat::Rect::xywh(0, 0, fit.viewWidth, fit.viewHeight), plat::styleOf(s.window), false);
    const plat::Rect screen = plat::monitorOf(s.window);
    plat::setWindowRect(
        s.window, KeepOnScreen(before.left, before.top, outer.width(), outer.height(), screen));
    s.windowDc = plat::windowDc(s.window);
    s.windowDc.stretchMode = s.memoryDc.stretchMode;
}

}  // namespace

plat::Rect KeepOnScreen(int x, int y, int width, int height, const plat::Rect& screen) {
    // The right and bottom edges win over the left and top ones: a window
    // larger than the screen still leaves nothing below or right of it.
    x = std::min(std::max(x, screen.left), screen.right - width);
    y = std::min(std::max(y, screen.top), screen.bottom - height);
    return plat::Rect::xywh(x, y, width, height);
}

int SetImageFullScreen(int n, bool on, bool keepOnScreen) {
    if (!ImageInUse(n) || !imageTable[n].window) return 1;
    ImageSlot& s = imageTable[n];
    if (s.fullScreen == on) return 0;
    if (on) {
        s.savedZoom = s.zoom;
        s.savedViewWidth = s.viewWidth;
        s.savedViewHeight = s.viewHeight;
        if (!plat::setFullScreen(s.window, true)) return 1;
        const plat::Rect c = plat::clientRect(s.window);
        s.zoom = 100;
        s.viewWidth = std::min(s.width, c.width());
        s.viewHeight = std::min(s.height, c.height());
    } else {
        plat::setFullScreen(s.window, false);
        if (keepOnScreen) {
            LeaveFullScreenPlace(s);
        } else {
            s.zoom = s.savedZoom;
            s.viewWidth = s.savedViewWidth;
            s.viewHeight = s.savedViewHeight;
        }
    }
    s.fullScreen = on;
    // The whole client area is painted again: black around the picture.
    plat::invalidate(s.window, nullptr, true);
    RefreshImageTitle(n);
    return 0;
}

void RefreshImageTitle(int n) {
    if (unsigned(n) >= unsigned(kImageSlots) || !imageTable[n].window) return;
    const ImageSlot& s = imageTable[n];
    std::string t = FormatImageTitle(s.zoom, s.title, s.bitsPerPixel);
    if (s.memoryDc.stretchMode == plat::StretchMode::Halftone) t += "*";
    plat::setWindowText(s.window, t);
}

plat::LResult ImageWindowProc(plat::Window w, plat::Msg m, plat::WParam wp, plat::LParam lp) {
    using plat::Msg;
    if (HandleWindowGeometry(w, m, lp, true)) return 0;  // cannot be resized by dragging
    switch (m) {
        case Msg::Create:
        case Msg::Destroy:
            return 0;
        case Msg::Paint: {
            plat::PaintContext pc = plat::beginPaint(w);
            const int n = FindImageByWindow(w);
            if (n >= 0 && imageTable[n].fullScreen) {
                const plat::Rect c = plat::clientRect(w);
                plat::fillRect(imageTable[n].windowDc, c, 0x000000);
            }
            if (n >= 0) ORV_DrawImage(n);
            plat::endPaint(w, pc);
            return 0;
        }
        case Msg::Close: {
            const int n = FindImageByWindow(w);
            if (n >= 0) ORV_DestroyImage(n);
            return 0;
        }
        case Msg::KeyDown:
            if (toolActive) return 0;  // the person is pointing: no commands meanwhile
            ImageWindowKey(w, int(wp), plat::ctrlHeld());
            return 0;
        case Msg::LButtonDown:
        case Msg::MButtonDown:
        case Msg::RButtonDown:
        case Msg::MouseMove: {
            const int n = FindImageByWindow(w);
            if (n < 0) return 0;
            const plat::Point p = plat::paramPoint(lp);
            if (mouseTracking && m != Msg::RButtonDown) {
                const int zoom = imageTable[n].zoom > 0 ? imageTable[n].zoom : 100;
                mouseImage = n;
                mouseX = int(uint16_t(p.x)) * 100 / zoom;
                mouseY = int(uint16_t(p.y)) * 100 / zoom;
                mouseLeft = int(wp & plat::kMouseLeft);
                mouseMiddle = int(wp & plat::kMouseMiddle);
                mouseShift = int(wp & plat::kMouseShift);
                mouseCtrl = int(wp & plat::kMouseControl);
            }
            if (m == Msg::LButtonDown) {
                ToolClick(n, p.x, p.y, (wp & plat::kMouseShift) != 0);
            } else if (m == Msg::MouseMove) {
                ToolMove(n, p.x, p.y);
            } else if (!ToolCancel(n) && inputPending == 0) {
                // Right: the file menu, or the tools menu with Ctrl; middle: the tools menu.
                const bool tools = m == Msg::MButtonDown || (wp & plat::kMouseControl) != 0;
                ShowImageWindowMenu(w, tools, p);
            }
            return 0;
        }
        case Msg::MouseWheel:
            if ((wp & plat::kMouseControl) != 0) ImageWindowWheel(w, plat::wheelDelta(wp));
            return 0;
        case Msg::Command:
            RunImageCommand(w, plat::commandId(wp));
            return 0;
        case Msg::DropFiles:
            DropOnImage(w, wp);
            return 0;
        default:
            return plat::defaultWindowProc(w, m, wp, lp);
    }
}

void InstallImageWindows() {
    FrameHooks& h = frameHooks();
    AddFrameworkClass({"orv_iw", ImageWindowProc, plat::kClassOwnDc, 0x000000});
    AddTableInitialiser([] {
        InitImageTable();
        mouseTracking = 0;
        mouseImage = -1;
        toolActive = 0;
        toolImage = -1;
        clicked = cancelRequested = moved = 0;
    });
    h.startTextDrawing = InitTextDrawing;
    AddSnapSource([](std::vector<plat::Window>& out) {
        for (const ImageSlot& s : imageTable)
            if (s.inUse) out.push_back(s.window);
    });
    AddWindowInfoSection([](WindowInfoOutput& out) {
        bool any = false;
        for (const ImageSlot& s : imageTable) any = any || s.inUse;
        if (!any) return;
        PrintColoured(0x00FF00, "[Image Window]\n");
        out.source += "\t// [Image Window]\n";
        for (int k = 0; k < kImageSlots; ++k) {
            const ImageSlot& s = imageTable[k];
            if (!s.inUse) continue;
            const plat::Rect r = plat::windowRect(s.window);
            ORV_Printf(" %d ", k);
            PrintColoured(0x0080FF, "%d ", s.bitsPerPixel);
            PrintColoured(0xFF00FF, "%d ", s.fitToScreen);
            ORV_Printf(" '%s' X:%d Y:%d W:%d H:%d ZM:%d%%\n", s.title.c_str(), r.left, r.top,
                       s.width, s.height, s.zoom);
            const char* call = s.bitsPerPixel == 32
                                   ? (s.fitToScreen ? "ORV_CreateImage" : "ORV_CreateImageFL")
                                   : (s.fitToScreen ? "ORV_CreateImage8" : "ORV_CreateImage8FL");
            char place[128];
            std::snprintf(place, sizeof place, ",%d,%d,%d,%d,%d);\n", r.left, r.top, s.width,
                          s.height, s.zoom);
            out.source += "\t" + std::string(call) + "(" + std::to_string(k) + "," +
                          CStringLiteral(s.title) + place;
        }
    });
}

// The image windows' command table (menus and keys) and the commands it
// runs.
#include "windows/image_commands.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/file_dialog.h"
#include "files/image_save.h"
#include "frame/code_owner.h"
#include "frame/frame.h"
#include "image/image_table.h"
#include "image/text_draw.h"
#include "orvant/draw.h"
#include "orvant/files.h"
#include "orvant/test_pattern.h"
#include "platform/dc.h"
#include "platform/printable.h"
#include "platform/surface.h"
#include "windows/image_analysis.h"
#include "windows/image_clipboard.h"
#include "windows/image_tools.h"
#include "windows/image_window.h"
#include "windows/text_window.h"

namespace {

// ---- small helpers -------------------------------------------------------------

// Makes the window's own slot the current image; its number, or -1.
int SelectOwn(plat::Window w) {
    // Drawing commands call this first because the drawing calls act on the current image. A
    // negative result means the window has no slot, and the command stops.
    return SelectImageByWindow(w);
}

// Asks for a repaint after a drawing call. It does nothing when the slot is free or has no window,
// so a command whose slot went away meanwhile ends quietly.
void Refresh() {
    if (ImageInUse(currentImage) && imageTable[currentImage].window)
        plat::invalidate(imageTable[currentImage].window, nullptr, false);
}

// Text window 0, opened where it was (or at its default place), in front
// and current: where the image windows talk to the person.
void TalkInWindow0() {
    ORV_OpenTextWindow(0, -1, -1, -1, -1);
}

// The colours are pushed and popped around the one line, so later text in window 0 keeps its
// earlier colours. why may carry a file name or a library's message; printableText bounds it to
// 300 and handles characters that cannot be shown.
void Refuse(const char* what, const std::string& why) {
    TalkInWindow0();
    PushTextColors(0x000000, 0xFF6060);
    ORV_Printf("%s: %s\n", what,
               plat::printableText(why, 300, plat::Unprintable::Question).c_str());
    PopTextColors();
}

// Stop does not end a line input, and the flag it leaves may be an old one
// (Stop pressed while nothing ran); only Exit ends a prompt.
bool ExitRequested() {
    // Any nonzero exitState counts as Exit.
    return exitState != 0;
}

// The decimal value of a line typed in, as a prompt takes it: text that is
// not a number gives 0. False when the number lies outside lo..hi.
bool ReadNumber(const char* line, long lo, long hi, long* value) {
    // strtol sets errno only on overflow and leaves it alone otherwise. Without this reset, an
    // ERANGE left by an earlier call would refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(line, &end, 10);
    // No digits at all, e.g. an empty line or "abc", reads as 0. It is accepted only when 0 lies
    // in lo..hi.
    if (end == line) {
        *value = 0;
        return 0 >= lo && 0 <= hi;
    }
    *value = v;
    // Leading blanks are skipped and trailing text is ignored: " 42x" gives 42. A number too large
    // for long comes back as LONG_MAX with ERANGE and is refused.
    return errno != ERANGE && v >= lo && v <= hi;
}

// ---- commands ------------------------------------------------------------------

void Load(int, plat::Window w) {
    // n is kept because the file dialog serves messages, and another window may change the current
    // image while it is open.
    if (SelectOwn(w) < 0) return;
    const int n = currentImage;
    char path[kFileDialogPathMax + 1] = {};
    if (OpenImageFileDialog(path) != 0) return;
    if (!ImageInUse(n)) return;  // closed while the dialog was open
    // Selected again after the dialog so the file is loaded into this slot and not into whichever
    // image became current.
    ORV_SelectImage(n);
    if (LoadImageFile(path, 0, 0) != 0) {
        Refuse("Not loaded", LastImageFileError());
        // n is selected again after Refuse, so the command ends with its slot current, as on
        // success.
        ORV_SelectImage(n);
        return;
    }
    Refresh();
}

void SaveAs(int, plat::Window w) {
    if (SelectOwn(w) < 0) return;
    const int n = currentImage;
    char path[kFileDialogPathMax + 1] = {};
    if (SaveImageFileDialog(path) != 0) return;
    if (!ImageInUse(n)) return;
    ORV_SelectImage(n);
    // The dialog gives the name to write, its extension one of ours: it
    // decides the format (a name typed without one got the filter's).
    SaveFormat format = SaveFormat::Bmp;
    // format stays Bmp when SaveFormatOfName leaves it unchanged; its result is not checked.
    SaveFormatOfName(path, &format);
    // A JPEG written from this menu uses quality 100. The global setting is put back before rc is
    // looked at, so it is restored whether or not the save worked.
    const int quality = jpegQuality;
    if (format == SaveFormat::Jpeg) jpegQuality = 100;
    const ImageSlot& s = imageTable[n];
    // The whole image of slot n is written, at its own width and height.
    const int rc = SaveImageAs(s.width, s.height, format, path);
    jpegQuality = quality;
    if (rc != 0) {
        // When the save left no error text, the path is shown instead.
        Refuse("Not saved",
               LastImageFileError().empty() ? std::string(path) : LastImageFileError());
        ORV_SelectImage(n);
    }
}

void Destroy(int n, plat::Window) {
    ORV_DestroyImage(n);
}

// Zoom values are percentages; ZoomIs50, ZoomIs100 and ZoomIs200 in the table tick the matching
// item.
void Zoom50(int n, plat::Window) {
    ORV_ZoomImage(n, 50);
}
void Zoom100(int n, plat::Window) {
    ORV_ZoomImage(n, 100);
}
void Zoom200(int n, plat::Window) {
    ORV_ZoomImage(n, 200);
}

void Cut(int n, plat::Window) {
    CopyImageToClipboard(n);
    // Cleared even when the copy failed: Cut always takes the image away.
    ClearImage(n);
    // The slot is checked again because it may have gone while the copy ran.
    if (ImageInUse(n) && imageTable[n].window)
        plat::invalidate(imageTable[n].window, nullptr, false);
}
void Copy(int n, plat::Window) {
    CopyImageToClipboard(n);
}
// The menu's Paste lets the person place the picture. The Ctrl+V key runs PasteAtOrigin instead,
// which puts the picture's top-left at (0, 0).
void PastePlaced(int n, plat::Window) {
    PasteIntoImage(n, -1, -1);
}
void PasteAtOrigin(int n, plat::Window) {
    PasteIntoImage(n, 0, 0);
}

// These wrappers give the analysis calls the (slot, window) signature that the table's run member
// takes.
void Pixel(int n, plat::Window) {
    ReportPixel(n);
}
void LineRgb(int n, plat::Window) {
    DrawRowProfile(n, Profile::Rgb);
}
void LineHsv(int n, plat::Window) {
    DrawRowProfile(n, Profile::Hsv);
}
void LineYCrCb(int n, plat::Window) {
    DrawRowProfile(n, Profile::YCrCb);
}
void LineLumi(int n, plat::Window) {
    DrawRowProfile(n, Profile::Luminance);
}
void LineCrCb(int n, plat::Window) {
    DrawRowChroma(n);
}
void AreaCrCb(int n, plat::Window) {
    DrawAreaChroma(n);
}

void Clipping(int s, plat::Window) {
    int x1, y1, x2, y2;
    if (PickRectangle(s, &x1, &y1, &x2, &y2) != 0) return;
    // The sides are computed in long so x2 - x1 + 1 cannot overflow int. For example,
    // (10,20)-(19,24) gives W 10 and H 5.
    const long W = long(x2) - x1 + 1, H = long(y2) - y1 + 1;
    if (W > kMaxImageSide || H > kMaxImageSide) {
        Refuse("Not clipped", "the rectangle is larger than 16384 pixels a side");
        return;
    }
    char title[64];
    std::snprintf(title, sizeof title, "(%d,%d)-(%d,%d)", x1, y1, x2, y2);
    const int bits = imageTable[s].bitsPerPixel;
    // One byte per pixel for 8-bit images and four otherwise: a 10 x 5 rectangle of a 32-bit image
    // needs 200 bytes.
    std::vector<uint8_t> block(size_t(W) * size_t(H) * (bits == 8 ? 1 : 4));
    // ReadImageRegion reads the current image, so the source slot is selected first.
    ORV_SelectImage(s);
    ReadImageRegion(block.data(), x1, y1, int(W), int(H));
    // The colour table is copied by value before the new slot is made, because the new slot's own
    // table is set from it below.
    const auto palette = imageTable[s].bitmap->palette;
    const int b = CreateImageInFirstFreeSlot(title, int(W), int(H), bits);
    if (b < 0) return;
    plat::Surface& dst = *imageTable[b].bitmap;
    if (bits == 8) dst.palette = palette;
    // block is packed W pixels to a row. Each row is copied through the new surface's own row
    // pointer.
    for (int y = 0; y < H; ++y) {
        if (bits == 8)
            std::memcpy(dst.row8(y), &block[size_t(y) * size_t(W)], size_t(W));
        else
            std::memcpy(dst.row32(y), &block[size_t(y) * size_t(W) * 4], size_t(W) * 4);
    }
    ORV_DrawImage(currentImage);
}

// Starts the dialog from the drawing colour's low 24 bits. The chosen colour then goes to all
// three colour globals, so lines, text and the other drawing all use it.
void ColourChange(int, plat::Window) {
    int colour = drawingColour & 0xFFFFFF;
    ORV_ChooseColour(&colour);  // cancelled: the colour it started from
    drawingColour = orv_tttc = orv_tc = colour;
}

void ColourPick(int s, plat::Window) {
    int x, y;
    if (PickPoint(s, &x, &y) != 0) return;
    ORV_SelectImage(s);
    // For an 8-bit image v is the index byte, not a colour.
    const int v = ORV_GetPixel(x, y);
    drawingColour = v;
    // Puts back the image that was current before the pick.
    ORV_SelectPreviousImage();
    // drawingColour keeps the raw value, while orv_tttc always gets RGB. For an 8-bit pixel with
    // index 3 and palette[3] 0x112233, drawingColour becomes 3 and orv_tttc becomes 0x112233.
    if (imageTable[s].bitsPerPixel == 32)
        orv_tttc = v;
    else
        orv_tttc = int(imageTable[s].bitmap->palette[size_t(v & 0xFF)] & 0xFFFFFF);
}

void DrawLineCmd(int, plat::Window w) {
    const int n = SelectOwn(w);
    int x1, y1, x2, y2;
    // When n is negative the pick never starts.
    if (n < 0 || PickLine(n, &x1, &y1, &x2, &y2) != 0) return;
    ORV_DrawLine(x1, y1, x2, y2, drawingColour);
    Refresh();
}

void DrawLineHorz(int, plat::Window w) {
    const int n = SelectOwn(w);
    int x, y;
    if (n < 0 || PickRow(n, &x, &y) != 0) return;
    // The picked x is ignored: the line spans the full width, from 0 to width - 1, on the picked
    // row.
    ORV_DrawLine(0, y, imageTable[n].width - 1, y, drawingColour);
    Refresh();
}

void DrawLineVert(int, plat::Window w) {
    const int n = SelectOwn(w);
    int x, y;
    if (n < 0 || PickColumn(n, &x, &y) != 0) return;
    ORV_DrawLine(x, 0, x, imageTable[n].height - 1, drawingColour);
    Refresh();
}

// One command body per drawing function, fixed at compile time. The table instantiates it with
// Box, Filled and ORV_FillBoxXor.
template <void (*draw)(int, int, int, int)>
void BoxCmd(int, plat::Window w) {
    const int n = SelectOwn(w);
    int x1, y1, x2, y2;
    if (n < 0 || PickRectangle(n, &x1, &y1, &x2, &y2) != 0) return;
    draw(x1, y1, x2, y2);
    Refresh();
}
void Box(int x1, int y1, int x2, int y2) {
    // ORV_DrawBox takes no colour argument, unlike the other shapes here.
    ORV_DrawBox(x1, y1, x2, y2);
}
void Filled(int x1, int y1, int x2, int y2) {
    // drawingColour is passed for both colour arguments.
    ORV_FillBox(x1, y1, x2, y2, drawingColour, drawingColour);
}

// The same pattern as BoxCmd, for drawing calls that take a centre and a radius.
template <void (*draw)(int, int, int)>
void CircleCmd(int, plat::Window w) {
    const int n = SelectOwn(w);
    int cx, cy, r;
    if (n < 0 || PickCircle(n, &cx, &cy, &r) != 0) return;
    draw(cx, cy, r);
    Refresh();
}
void Circle(int cx, int cy, int r) {
    ORV_DrawCircle(cx, cy, r, drawingColour);
}

// One line typed into the current text window after "Text>"; false when
// Stop or Exit came instead.
bool AskTextLine(char line[256]) {
    EnsureTextWindow();
    ORV_Printf("Text>");
    // The line is cleared first, so an input that writes nothing leaves an empty string rather
    // than old stack bytes.
    line[0] = '\0';
    ORV_InputText(line);
    // The result depends on exitState alone.
    return !ExitRequested();
}

void DrawText(int, plat::Window w) {
    const int n = SelectOwn(w);
    int x, y;
    if (n < 0 || PickPoint(n, &x, &y) != 0) return;
    char line[256];
    // Typing the line serves messages, so the slot may have been closed in the meantime; it is
    // checked again here.
    if (!AskTextLine(line) || !ImageInUse(n)) return;
    // Other windows may have been used while the line was typed.
    if (currentImage != n) ORV_SelectImage(n);
    textX = textLeft = x;
    textY = y;
    orv_tc = drawingColour;
    ORV_DrawPrintf("%s", line);
    Refresh();
}

void TrueTypeDraw(int, plat::Window w) {
    const int n = SelectOwn(w);
    int x1, y1, x2, y2;
    if (n < 0 || PickRectangle(n, &x1, &y1, &x2, &y2) != 0) return;
    char line[256];
    if (!AskTextLine(line) || !ImageInUse(n)) return;
    if (currentImage != n) ORV_SelectImage(n);
    // The text starts at the rectangle's left edge with its y at the bottom edge. The font size
    // comes from the rectangle's sides: (10,10)-(110,40) gives size 100 x 30, drawn from (10,40).
    textY = y2;
    textX = textLeft = x1;
    ORV_SetTrueTypeSize(x2 - x1, y2 - y1);
    ORV_DrawTrueTypeString(line);
    Refresh();
}

void FontChange(int, plat::Window) {
    ORV_ChooseTrueTypeFont();
}

void PaintCmd(int, plat::Window w) {
    const int n = SelectOwn(w);
    int x, y;
    if (n < 0 || PickPoint(n, &x, &y) != 0) return;
    ORV_Paint(x, y);
    Refresh();
}

void ZoomPrompt(int n, plat::Window) {
    TalkInWindow0();
    // %% prints a single %, so the prompt reads, for example, "[2] Zoom(%)=".
    ORV_Printf("[%d] Zoom(%%)=", n);
    char line[256] = {};
    ORV_InputText(line);
    if (ExitRequested()) return;
    long zoom;
    // An empty line reads as 0, which this range accepts.
    if (!ReadNumber(line, 0, kMaxZoomPercent, &zoom)) {
        Refuse("Zoom refused", "a whole number of percent from 0 to 100000");
        return;
    }
    ORV_ZoomImage(n, int(zoom));
}

void ResizePrompt(int n, plat::Window) {
    TalkInWindow0();
    char line[256] = {};
    long size[2];
    const char* prompts[2] = {"[%d] New x-size(pixel)=", "[%d] New y-size(pixel)="};
    // Both sides must be read before anything changes. An Exit or a refused number at either
    // prompt returns with the image untouched. "640" then "480" gives ORV_ResizeImage(n, 640,
    // 480).
    for (int k = 0; k < 2; ++k) {
        ORV_Printf(prompts[k], n);
        // Cleared for each prompt, so the second answer never sees the first one's text.
        line[0] = '\0';
        ORV_InputText(line);
        if (ExitRequested()) return;
        if (!ReadNumber(line, 0, kMaxImageSide, &size[k])) {
            Refuse("Resize refused", "a whole number of pixels from 0 to 16384");
            return;
        }
    }
    ORV_ResizeImage(n, int(size[0]), int(size[1]));
}

template <void (*pattern)()>
void Pattern(int, plat::Window w) {
    if (SelectOwn(w) < 0) return;
    // The pattern is drawn into the current image, which SelectOwn has just set to this window's
    // slot.
    pattern();
    Refresh();
}

void Invert(int n, plat::Window) {
    // The bitmap is made available before a Dc is built on it.
    EnsureImageContent(n);
    ImageSlot& s = imageTable[n];
    plat::Dc dc(s.bitmap.get());
    plat::invertRect(dc, {0, 0, s.width, s.height});
    plat::invalidate(s.window, nullptr, false);
}

void FlipHorz(int n, plat::Window) {
    EnsureImageContent(n);
    ImageSlot& s = imageTable[n];
    // The element type follows the depth, so 32-bit pixels move as whole words and their bytes
    // stay in order.
    for (int y = 0; y < s.height; ++y) {
        if (s.bitsPerPixel == 32)
            std::reverse(s.bitmap->row32(y), s.bitmap->row32(y) + s.width);
        else
            std::reverse(s.bitmap->row8(y), s.bitmap->row8(y) + s.width);
    }
    plat::invalidate(s.window, nullptr, false);
}

void FlipVert(int n, plat::Window) {
    EnsureImageContent(n);
    ImageSlot& s = imageTable[n];
    const size_t rowBytes = size_t(s.width) * (s.bitsPerPixel == 32 ? 4 : 1);
    // Rows swap from the outside in; the middle row of an odd height stays where it is. With
    // height 5, rows 0 and 4 swap, then 1 and 3, and row 2 is left alone.
    for (int y = 0, z = s.height - 1; y < z; ++y, --z)
        std::swap_ranges(s.bitmap->row8(y), s.bitmap->row8(y) + rowBytes, s.bitmap->row8(z));
    plat::invalidate(s.window, nullptr, false);
}

template <bool clockwise>
void Rotate(int, plat::Window w) {
    const int n = SelectOwn(w);
    if (n < 0) return;
    const int W = imageTable[n].width, H = imageTable[n].height, bits = imageTable[n].bitsPerPixel;
    // The whole image is copied out first, because the resize below replaces the slot's pixels.
    std::vector<uint8_t> old(size_t(W) * size_t(H) * (bits == 8 ? 1 : 4));
    ReadImageRegion(old.data(), 0, 0, W, H);
    // The new image is H wide and W high. If the resize fails, the window is only repainted.
    if (ORV_ResizeImage(n, H, W) != 0) {
        Refresh();
        return;
    }
    plat::Surface& dst = *imageTable[n].bitmap;
    // The loops run over the new image: W rows of H pixels.
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < H; ++x) {
            // clockwise: new (x, y) = old (y, H - 1 - x); else old (W - 1 - y, x)
            const size_t k = clockwise ? size_t(H - 1 - x) * size_t(W) + size_t(y)
                                       : size_t(x) * size_t(W) + size_t(W - 1 - y);
            if (bits == 8)
                dst.row8(y)[x] = old[k];
            else
                dst.row32(y)[x] = reinterpret_cast<const uint32_t*>(old.data())[k];
        }
    Refresh();
}

template <int factor>
void Scale(int, plat::Window w) {
    const int n = SelectOwn(w);
    if (n < 0) return;
    const ImageSlot& s = imageTable[n];
    const int W = s.width, H = s.height;
    // factor is in thousandths, and the result is rounded to the nearest pixel. W 101 at 707 gives
    // (71407+500)/1000 = 71; W 3 at 500 gives 2.
    const long W2 = (long(W) * factor + 500) / 1000, H2 = (long(H) * factor + 500) / 1000;
    if (W2 > kMaxImageSide || H2 > kMaxImageSide) {
        Refuse("Not scaled", "the result would be larger than 16384 pixels a side");
        return;
    }
    // A copy of the pixels and their colour table is kept, because the resize replaces the slot's
    // bitmap. If the copy cannot be made, the image is left as it is.
    auto copy = plat::Surface::create(W, H, s.bitsPerPixel);
    if (!copy) return;
    copy->palette = s.bitmap->palette;
    for (int y = 0; y < H; ++y)
        std::memcpy(copy->row8(y), s.bitmap->row8(y), size_t(W) * (s.bitsPerPixel == 32 ? 4 : 1));
    if (ORV_ResizeImage(n, int(W2), int(H2)) != 0) return;
    // The slot is read again after the resize, because its size and bitmap have changed.
    ImageSlot& t = imageTable[n];
    const plat::Dc src(copy.get());
    // The old W x H copy is stretched into the whole new W2 x H2 image through the slot's memory
    // Dc.
    plat::stretchBlock(t.memoryDc, 0, 0, int(W2), int(H2), src, 0, 0, W, H);
    plat::invalidate(t.window, nullptr, false);
}

// ---- keys only -----------------------------------------------------------------

void ZoomIn(int n, plat::Window) {
    // Each step in is the inverse of a step out: 100 goes in to 111, and 111 goes out to 100.
    ORV_ZoomImage(n, ZoomStepIn(imageTable[n].zoom));
}
void ZoomOut(int n, plat::Window) {
    ORV_ZoomImage(n, ZoomStepOut(imageTable[n].zoom));
}
void StretchToggle(int n, plat::Window) {
    // ColorOnColor switches to Halftone, and any other mode switches to ColorOnColor.
    SetImageStretchMode(
        GetImageStretchMode(n) == kStretchColorOnColor ? kStretchHalftone : kStretchColorOnColor,
        n);
}
// F11: the picture alone on its monitor, pixel for pixel (for a lenticular
// panel); F11 or Esc again: back.
void FullScreen(int n, plat::Window) {
    SetImageFullScreen(n, !imageTable[n].fullScreen);
}
void LeaveFullScreen(int n, plat::Window) {
    SetImageFullScreen(n, false);
}
// Used as the greyed test of LeaveFullScreen. FindImageKey skips greyed entries, so outside full
// screen Esc falls through to the next Esc entry and goes to the main window.
bool NotFullScreen(int n) {
    return !imageTable[n].fullScreen;
}
template <int key>
void ToMainWindow(int, plat::Window) {
    // Posts the key to the main window as a KeyDown, so its keys also work while an image window
    // has focus.
    plat::postMessage(frame().mainWindow, plat::Msg::KeyDown, plat::WParam(key));
}

// ---- the table -----------------------------------------------------------------

constexpr ImageKey Either(int code) {
    // Either matches with or without Ctrl; NotHeld matches only without it.
    return {code, KeyCtrl::Either};
}
constexpr ImageKey NotHeld(int code) {
    return {code, KeyCtrl::NotHeld};
}

bool ZoomIs50(int n) {
    return imageTable[n].zoom == 50;
}
bool ZoomIs100(int n) {
    return imageTable[n].zoom == 100;
}
bool ZoomIs200(int n) {
    return imageTable[n].zoom == 200;
}

// Entries hold id, menu label (nullptr means a key only, not in any menu), key, run, greyed test
// and checked test. FindImageKey returns the first match, so the order decides between entries
// that share a key.
const std::vector<ImageCommand> kCommands = {
    {kImgCut, "Cut\tCtrl+X", {'X'}, Cut, nullptr, nullptr},
    {kImgCopy, "Copy\tCtrl+C", {'C'}, Copy, nullptr, nullptr},
    {kImgPaste, "Paste\tCtrl+V", {}, PastePlaced, nullptr, nullptr},
    {kImgPasteAtOrigin, nullptr, {'V'}, PasteAtOrigin, nullptr, nullptr},
    {kImgLoad, "&Load image file", {}, Load, nullptr, nullptr},
    {kImgSaveAs, "&Save as", {}, SaveAs, nullptr, nullptr},
    {kImgZoom50, "Zoom: 50%", {}, Zoom50, nullptr, ZoomIs50},
    {kImgZoom100, "Zoom:100%\tCtrl+0", {plat::key::Numpad0}, Zoom100, nullptr, ZoomIs100},
    {kImgZoom200, "Zoom:200%", {}, Zoom200, nullptr, ZoomIs200},
    {kImgZoomPrompt, "&Zoom...", {}, ZoomPrompt, nullptr, nullptr},
    {kImgResizePrompt, "&Resize...", {}, ResizePrompt, nullptr, nullptr},
    {kImgDestroy, "&Destroy\tCtrl+Q", {'Q'}, Destroy, nullptr, nullptr},
    {kImgInvert, "Invert", {}, Invert, nullptr, nullptr},
    {kImgRotateRight, "R. Rotate", {}, Rotate<true>, nullptr, nullptr},
    {kImgRotateLeft, "L. Rotate", {}, Rotate<false>, nullptr, nullptr},
    {kImgFlipHorz, "Horz. Flip", {}, FlipHorz, nullptr, nullptr},
    {kImgFlipVert, "Vert. Flip", {}, FlipVert, nullptr, nullptr},
    {kImgSize50, "Size 50.0%", {}, Scale<500>, nullptr, nullptr},
    {kImgSize71, "Size 70.7%", {}, Scale<707>, nullptr, nullptr},
    {kImgSize141, "Size 141.4%", {}, Scale<1414>, nullptr, nullptr},
    {kImgSize200, "Size 200.0%", {}, Scale<2000>, nullptr, nullptr},
    {kImgPixel, "Pixel", {}, Pixel, nullptr, nullptr},
    {kImgLineRgb, "Line(RGB)", {}, LineRgb, nullptr, nullptr},
    {kImgLineHsv, "Line(HSV)", {}, LineHsv, nullptr, nullptr},
    {kImgLineYCrCb, "Line(YCrCb)", {}, LineYCrCb, nullptr, nullptr},
    {kImgLineCrCb, "Line(CrCb)", {}, LineCrCb, nullptr, nullptr},
    {kImgAreaCrCb, "Area(CrCb)", {}, AreaCrCb, nullptr, nullptr},
    {kImgLineLumi, "Line(Lumi)", {}, LineLumi, nullptr, nullptr},
    {kImgPatternRgb, "RGB", {}, Pattern<TestPatternRgb>, nullptr, nullptr},
    {kImgPatternHsv, "HSV", {}, Pattern<TestPatternHsv>, nullptr, nullptr},
    {kImgPatternYCrCb, "YCrCb", {}, Pattern<TestPatternYCrCb>, nullptr, nullptr},
    {kImgPatternYuv, "Yuv", {}, Pattern<TestPatternYuv>, nullptr, nullptr},
    {kImgPatternYiq, "YIQ", {}, Pattern<TestPatternYiq>, nullptr, nullptr},
    {kImgPatternGrey, "Grey", {}, Pattern<TestPatternGrey>, nullptr, nullptr},
    {kImgClipping, "Clipping\tCtrl+R", {'R'}, Clipping, nullptr, nullptr},
    {kImgColourChange, "Change", {}, ColourChange, nullptr, nullptr},
    {kImgColourPick, "Pick", {}, ColourPick, nullptr, nullptr},
    {kImgDrawLine, "Normal", {}, DrawLineCmd, nullptr, nullptr},
    {kImgDrawLineHorz, "Horz.", {}, DrawLineHorz, nullptr, nullptr},
    {kImgDrawLineVert, "Vert.", {}, DrawLineVert, nullptr, nullptr},
    {kImgDrawBox, "Normal", {}, BoxCmd<Box>, nullptr, nullptr},
    {kImgFillBox, "Fill", {}, BoxCmd<Filled>, nullptr, nullptr},
    {kImgFillBoxXor, "Fill XOR", {}, BoxCmd<ORV_FillBoxXor>, nullptr, nullptr},
    {kImgDrawCircle, "Normal", {}, CircleCmd<Circle>, nullptr, nullptr},
    {kImgFillCircle, "Fill", {}, CircleCmd<ORV_FillCircle>, nullptr, nullptr},
    {kImgFillCircleXor, "Fill XOR", {}, CircleCmd<ORV_FillCircleXor>, nullptr, nullptr},
    {kImgTrueTypeDraw, "Draw", {}, TrueTypeDraw, nullptr, nullptr},
    {kImgFontChange, "Font Change", {}, FontChange, nullptr, nullptr},
    {kImgDrawText, "Draw Text", {}, DrawText, nullptr, nullptr},
    {kImgPaint, "Paint", {}, PaintCmd, nullptr, nullptr},
    {kImgZoomIn, nullptr, {plat::key::Add}, ZoomIn, nullptr, nullptr},
    {kImgZoomOut, nullptr, {plat::key::Subtract}, ZoomOut, nullptr, nullptr},
    {kImgFullScreen, nullptr, Either(plat::key::F11), FullScreen, nullptr, nullptr},
    // Before the main window's Esc: full screen takes it first.
    {kImgLeaveFullScreen, nullptr, Either(plat::key::Escape), LeaveFullScreen, NotFullScreen,
     nullptr},
    {kImgMainEscape, nullptr, Either(plat::key::Escape), ToMainWindow<plat::key::Escape>, nullptr,
     nullptr},
    {kImgMainStart, nullptr, Either('S'), ToMainWindow<'S'>, nullptr, nullptr},
    {kImgMainExit, nullptr, NotHeld('X'), ToMainWindow<'X'>, nullptr, nullptr},
    {kImgMainStop, nullptr, NotHeld('C'), ToMainWindow<'C'>, nullptr, nullptr},
    {kImgStretchToggle, nullptr, Either(plat::key::Tab), StretchToggle, nullptr, nullptr},
};

// The program's keys, tried first (without Ctrl) in the order added.
struct ProgramKey {
    // A hook entry, with key 0, sees every key; a key entry runs only for its own key.
    int key;  // 0: every key, through hook
    ImageKeyRun run;
    ImageKeyHook hook;
};
std::vector<ProgramKey> programKeys;  // worker thread, as the windows

bool ProgramKeyTaken(int n, int key) {
    CodeOwnerScope program(true);  // the program's own keys
    for (const ProgramKey& k : programKeys) {
        // Entries are tried in the order they were added. The first nonzero result takes the key
        // and stops the search.
        if (k.hook ? k.hook(n, key) != 0 : k.key == key && k.run(n) != 0) return true;
        // Checked after every entry, taken or not. A slot that is gone ends the search and reports
        // the key as taken, so the command table is never searched for it.
        if (!ImageInUse(n)) return true;  // the key closed the window
    }
    return false;
}

// Menu layouts: command ids in order, 0 a separator.
constexpr int kFileMenu[] = {kImgCut,        kImgCopy, kImgPaste,        0,           kImgLoad,
                             kImgSaveAs,     0,        kImgZoom50,       kImgZoom100, kImgZoom200,
                             kImgZoomPrompt, 0,        kImgResizePrompt, kImgDestroy};
constexpr int kProcessMenu[] = {
    kImgInvert,   0, kImgRotateRight, kImgRotateLeft, 0,           kImgFlipHorz,
    kImgFlipVert, 0, kImgSize50,      kImgSize71,     kImgSize141, kImgSize200};
// The 32-bit layout lists the colour analyses; 8-bit images get only the pixel report and the
// luminance profile. BuildToolsMenu chooses between them.
constexpr int kInfoMenu32[] = {kImgPixel,    kImgLineRgb, kImgLineHsv, kImgLineYCrCb,
                               kImgLineCrCb, 0,           kImgAreaCrCb};
constexpr int kInfoMenu8[] = {kImgPixel, kImgLineLumi};
constexpr int kPatternMenu[] = {kImgPatternRgb, kImgPatternHsv, kImgPatternYCrCb,
                                kImgPatternYuv, kImgPatternYiq, kImgPatternGrey};
constexpr int kColourMenu[] = {kImgColourChange, kImgColourPick};
constexpr int kLineMenu[] = {kImgDrawLine, kImgDrawLineHorz, kImgDrawLineVert};
constexpr int kBoxMenu[] = {kImgDrawBox, kImgFillBox, kImgFillBoxXor};
constexpr int kCircleMenu[] = {kImgDrawCircle, kImgFillCircle, kImgFillCircleXor};
constexpr int kTrueTypeMenu[] = {kImgTrueTypeDraw, kImgFontChange};

template <size_t N>
std::shared_ptr<plat::Menu> MenuOf(int n, const int (&ids)[N]) {
    auto menu = plat::Menu::create();
    // Each item is inserted at the current item count, so items and separators appear in layout
    // order.
    for (int id : ids) {
        if (id == 0) {
            InsertMenuSeparator(*menu, int(menu->items().size()));
            continue;
        }
        const ImageCommand* c = FindImageCommand(id);
        unsigned state = plat::kMenuEnabled;
        // Greyed and checked are tested for slot n when the menu is built, so the ticks show the
        // zoom at the moment the menu opens.
        if (c->greyed && c->greyed(n)) state |= plat::kMenuGrayed;
        if (c->checked && c->checked(n)) state |= plat::kMenuChecked;
        InsertMenuItemAnsi(*menu, int(menu->items().size()), state, id, c->label);
    }
    return menu;
}

void AddSub(plat::Menu& menu, std::shared_ptr<plat::Menu> sub, const char* label) {
    InsertSubMenuAnsi(menu, std::move(sub), int(menu.items().size()), label);
}

void ShowMenu(plat::Window w, int n, bool tools, plat::Point client) {
    auto menu = tools ? BuildToolsMenu(n) : BuildFileMenu(n);
    // TrackPopupMenu is given a screen point, so the client point is converted first.
    plat::trackPopupMenu(*menu, plat::clientToScreen(w, client), w);
}

}  // namespace

void ORV_AddImageKey(int key, ImageKeyRun run) {
    // Key 0 is refused, since in programKeys it marks a hook entry. A key added again with the
    // same run is ignored; the same key with another run is added, and both are tried in order.
    if (key == 0 || !run) return;
    for (const ProgramKey& k : programKeys)
        if (k.key == key && k.run == run) return;  // added before
    programKeys.push_back({key, run, nullptr});
}
void ORV_AddImageKeyHook(ImageKeyHook hook) {
    if (!hook) return;
    for (const ProgramKey& k : programKeys)
        if (k.hook == hook) return;
    programKeys.push_back({0, nullptr, hook});
}
void ORV_SetImageKeyHook(ImageKeyHook hook) {
    // Adds rather than replaces, so hooks added earlier stay in place.
    ORV_AddImageKeyHook(hook);
}

const std::vector<ImageCommand>& ImageCommands() {
    return kCommands;
}

const ImageCommand* FindImageCommand(int id) {
    // A linear search: the first entry with the id, or nullptr for an id not in the table.
    for (const ImageCommand& c : kCommands)
        if (c.id == id) return &c;
    return nullptr;
}

std::shared_ptr<plat::Menu> BuildFileMenu(int n) {
    return MenuOf(n, kFileMenu);
}

std::shared_ptr<plat::Menu> BuildToolsMenu(int n) {
    auto menu = plat::Menu::create();
    AddSub(*menu, MenuOf(n, kProcessMenu), "Process...");
    InsertMenuSeparator(*menu, int(menu->items().size()));
    // The image's depth, read when the menu is built, decides which information submenu appears.
    AddSub(*menu, imageTable[n].bitsPerPixel == 8 ? MenuOf(n, kInfoMenu8) : MenuOf(n, kInfoMenu32),
           "Information...");
    InsertMenuSeparator(*menu, int(menu->items().size()));
    AddSub(*menu, MenuOf(n, kPatternMenu), "Test Pattern...");
    InsertMenuSeparator(*menu, int(menu->items().size()));
    const ImageCommand* clip = FindImageCommand(kImgClipping);
    // Clipping, Draw Text and Paint are inserted always enabled, with no greyed or checked test.
    InsertMenuItemAnsi(*menu, int(menu->items().size()), plat::kMenuEnabled, clip->id, clip->label);
    InsertMenuSeparator(*menu, int(menu->items().size()));
    AddSub(*menu, MenuOf(n, kColourMenu), "Color...");
    AddSub(*menu, MenuOf(n, kLineMenu), "Draw Line...");
    AddSub(*menu, MenuOf(n, kBoxMenu), "Draw Box...");
    AddSub(*menu, MenuOf(n, kCircleMenu), "Draw Circle...");
    AddSub(*menu, MenuOf(n, kTrueTypeMenu), "TrueType...");
    for (int id : {kImgDrawText, kImgPaint}) {
        const ImageCommand* c = FindImageCommand(id);
        InsertMenuItemAnsi(*menu, int(menu->items().size()), plat::kMenuEnabled, c->id, c->label);
    }
    return menu;
}

void RunImageCommand(plat::Window w, int id) {
    const int n = FindImageByWindow(w);
    const ImageCommand* c = FindImageCommand(id);
    if (n < 0 || !c) return;
    // A greyed command does not run, even when its id comes from somewhere other than the menu.
    if (c->greyed && c->greyed(n)) return;
    c->run(n, w);
}

int ZoomStepIn(int z) {
    // long long keeps 10 * z from overflowing int; 100 becomes 1004 / 9 = 111.
    return int((10LL * z + 4) / 9);
}
int ZoomStepOut(int z) {
    return int((9LL * z + 5) / 10);
}

const ImageCommand* FindImageKey(int n, int key, bool ctrl) {
    // Entries with no key have code 0, so a key of 0 would match them.
    if (key == 0) return nullptr;
    const KeyCtrl wanted = ctrl ? KeyCtrl::Held : KeyCtrl::NotHeld;
    for (const ImageCommand& c : kCommands)
        if (c.key.code == key && (c.key.ctrl == KeyCtrl::Either || c.key.ctrl == wanted) &&
            !(c.greyed && c.greyed(n)))
            return &c;
    return nullptr;
}

bool ImageWindowKey(plat::Window w, int key, bool ctrl) {
    const int n = FindImageByWindow(w);
    if (n < 0) return false;
    // Program keys are tried only without Ctrl and come before the table. A true result tells the
    // caller that the key was used.
    if (!ctrl && ProgramKeyTaken(n, key)) return true;
    const ImageCommand* c = FindImageKey(n, key, ctrl);
    if (!c) return false;
    c->run(n, w);
    return true;
}

void ImageWindowWheel(plat::Window w, int delta) {
    const int n = FindImageByWindow(w);
    if (n < 0 || delta == 0) return;
    const int z = imageTable[n].zoom;
    // A negative delta zooms in and a positive one zooms out; a delta of 0 is ignored above.
    ORV_ZoomImage(n, delta < 0 ? ZoomStepIn(z) : ZoomStepOut(z));
}

void ShowImageWindowMenu(plat::Window w, bool tools, plat::Point client) {
    const int n = FindImageByWindow(w);
    if (n >= 0) ShowMenu(w, n, tools, client);
}

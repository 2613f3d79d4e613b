// The tools menu's analysis commands: the pixel report, row profiles and
// chroma plots.
#include "windows/image_analysis.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <new>

#include "image/image_table.h"
#include "image/text_draw.h"
#include "orvant/colour.h"
#include "orvant/draw.h"
#include "orvant/files.h"
#include "windows/image_commands.h"
#include "windows/image_tools.h"
#include "windows/image_window.h"
#include "windows/text_window.h"

namespace {

// ---- reading the picked pixels ---------------------------------------------------

// A block of the current image's pixels as the pixel calls give them: colour
// words of a 32-bit image, index bytes of an 8-bit one.
class PixelBlock {
  public:
    // Reads w x h pixels at (x, y); pixels outside the image read 0. False
    // when the memory cannot be had (nothing is read then).
    bool read(int x, int y, int w, int h) {
        eight_ = currentView.bits == 8;
        const size_t count = size_t(w) * size_t(h);
        if (eight_)
            bytes_.reset(new (std::nothrow) uint8_t[count]);
        else
            words_.reset(new (std::nothrow) uint32_t[count]);
        if (eight_ ? !bytes_ : !words_) return false;
        ReadImageRegion(eight_ ? static_cast<void*>(bytes_.get()) : words_.get(), x, y, w, h);
        return true;
    }
    int at(size_t k) const { return eight_ ? bytes_[k] : int(words_[k]); }

  private:
    bool eight_ = false;
    std::unique_ptr<uint8_t[]> bytes_;
    std::unique_ptr<uint32_t[]> words_;
};

// The tools leave their slot current; this holds it so even if a message
// served while the tool waited selected another image.
void SelectSource(int n) {
    if (currentImage != n) ORV_SelectImage(n);
}

int Red(int v) {
    return (v >> 16) & 0xFF;
}
int Green(int v) {
    return (v >> 8) & 0xFF;
}
int Blue(int v) {
    return v & 0xFF;
}
int IndexByte(int v) {
    return v & 0xFF;
}

// ---- row profiles ----------------------------------------------------------------

int LumaOf(int v) {
    int y, cr, cb;
    RgbToYCrCb(Red(v), Green(v), Blue(v), &y, &cr, &cb);
    return y;
}
int CrOf(int v) {
    int y, cr, cb;
    RgbToYCrCb(Red(v), Green(v), Blue(v), &y, &cr, &cb);
    return cr + 128;
}
int CbOf(int v) {
    int y, cr, cb;
    RgbToYCrCb(Red(v), Green(v), Blue(v), &y, &cr, &cb);
    return cb + 128;
}

struct Curve {
    int (*channel)(int pixel);
    int max;  // the value drawn at the graph's top
    int colour;
    const char* letter;
    int letterX;
};

struct ProfileKind {
    const char* name;  // the title's start
    int margin;        // the columns left of the curves, for the letters
    int curves;
    Curve curve[3];
};

constexpr int kGraphHeight = 128;
constexpr int kLetterY[3] = {40, 72, 104};

// In the order of the Profile enumerators.
const ProfileKind kProfiles[] = {
    {"RGB",
     12,
     3,
     {{Red, 255, 0xFF0000, "R", 2}, {Green, 255, 0x00FF00, "G", 2}, {Blue, 255, 0x0000FF, "B", 2}}},
    {"HSV",
     12,
     3,
     {{HsvHue, 359, 0xFFFF00, "H", 2},
      {HsvSaturation, 255, 0xFF00FF, "S", 2},
      {HsvValue, 255, 0x00FFFF, "V", 2}}},
    {"YCrCb",
     20,
     3,
     {{LumaOf, 255, 0xFFFFFF, "Y", 4},
      {CrOf, 255, 0xFF8888, "Cr", 2},
      {CbOf, 255, 0x8888FF, "Cb", 2}}},
    {"Luminance", 12, 1, {{IndexByte, 255, 0xFFFFFF, "L", 2}}},
};
static_assert(std::size(kProfiles) == static_cast<size_t>(Profile::Luminance) + 1);

// ---- chroma graphs ---------------------------------------------------------------

constexpr int kChromaSide = 256;

// Where a pixel's chroma lies on the graph: Cb across, Cr up, 0 at the middle.
void ChromaPoint(int v, int* x, int* y) {
    int luma, cr, cb;
    RgbToYCrCb(Red(v), Green(v), Blue(v), &luma, &cr, &cb);
    *x = cb + 128;
    *y = 128 - cr;
}

// A new chroma graph window with its axes and their names, the current
// image; its slot, or -1 when none could be made.
int NewChromaGraph(const char* title) {
    const int b = CreateImageInFirstFreeSlot(title, kChromaSide, kChromaSide, 32);
    if (b < 0) return -1;
    ORV_DrawLine(0, 128, 256, 128, 0x808080);
    ORV_DrawLine(128, 0, 128, 256, 0x808080);
    textX = textLeft = 110;
    textY = 16;
    orv_tc = 0xFF8888;
    ORV_DrawString("Cr");
    textX = textLeft = 238;
    textY = 144;
    orv_tc = 0x8888FF;
    ORV_DrawString("Cb");
    return b;
}

// Joins point (x, y) to the previous one, or starts a new run of points.
void PlotJoined(bool first, int x, int y, int colour) {
    if (first)
        ORV_PutPixel(x, y, colour);
    else
        ORV_DrawLine(penX, penY, x, y, colour);
}

}  // namespace

void ReportPixel(int n) {
    int x, y;
    if (PickPoint(n, &x, &y) != 0) return;
    SelectSource(n);
    const int v = ORV_GetPixel(x, y);
    const bool eight = imageTable[n].bitsPerPixel == 8;
    EnsureTextWindow();
    ORV_Printf("(X,Y)=(%d,%d)\n", x, y);
    if (eight) {
        ORV_Printf("(Luminance)=(%d)\n\n", v);
        return;
    }
    const int r = Red(v), g = Green(v), b = Blue(v);
    int c1, c2, c3;
    ORV_Printf("(R,G,B)=(%d,%d,%d)\n", r, g, b);
    ORV_Printf("(H,S,V)=(%d,%d,%d)\n", HsvHue(v), HsvSaturation(v), HsvValue(v));
    RgbToYCrCb(r, g, b, &c1, &c2, &c3);
    ORV_Printf("(Y,Cr,Cb)=(%d,%d,%d)\n", c1, c2, c3);
    RgbToYuv(r, g, b, &c1, &c2, &c3);
    ORV_Printf("(Y,u,v)=(%d,%d,%d)\n", c1, c2, c3);
    RgbToYiq(r, g, b, &c1, &c2, &c3);
    ORV_Printf("(Y,I,Q)=(%d,%d,%d)\n\n", c1, c2, c3);
}

void DrawRowProfile(int n, Profile kind) {
    const ProfileKind& p = kProfiles[static_cast<int>(kind)];
    int x, y;
    if (PickRow(n, &x, &y) != 0) return;
    SelectSource(n);
    const int W = imageTable[n].width;
    PixelBlock row;
    if (!row.read(0, y, W, 1)) return;
    char title[64];
    std::snprintf(title, sizeof title, "%s(Y=%d)", p.name, y);
    const int b = CreateImageInFirstFreeSlot(title, W + p.margin, kGraphHeight, 32);
    if (b < 0) return;
    for (int k = 0; k < p.curves; ++k) {
        const Curve& c = p.curve[k];
        for (int i = 0; i < W; ++i) {
            const int s = c.channel(row.at(size_t(i))) * 127 / c.max;
            PlotJoined(i == 0, p.margin + i, 127 - s, c.colour);
        }
        textX = textLeft = c.letterX;
        textY = kLetterY[k];
        orv_tc = c.colour;
        ORV_DrawString(c.letter);
    }
    plat::invalidate(imageTable[b].window, nullptr, false);
}

void DrawRowChroma(int n) {
    int x, y;
    if (PickRow(n, &x, &y) != 0) return;
    SelectSource(n);
    const int W = imageTable[n].width;
    PixelBlock row;
    if (!row.read(0, y, W, 1)) return;
    char title[64];
    std::snprintf(title, sizeof title, "CrCb(Y=%d)", y);
    const int b = NewChromaGraph(title);
    if (b < 0) return;
    // Segments alternate white and magenta, so the order of the row shows.
    int colour = 0xFFFFFF;
    for (int i = 0; i < W; ++i) {
        int px, py;
        ChromaPoint(row.at(size_t(i)), &px, &py);
        PlotJoined(i == 0, px, py, colour);
        colour ^= 0x00FF00;
    }
    plat::invalidate(imageTable[b].window, nullptr, false);
}

void DrawAreaChroma(int n) {
    int x1, y1, x2, y2;
    if (PickRectangle(n, &x1, &y1, &x2, &y2) != 0) return;
    // Zoomed-out windows give points far outside the image: a block past
    // what any image command makes would only cost gigabytes of zeros.
    const long W = long(x2) - x1 + 1, H = long(y2) - y1 + 1;
    if (W > kMaxImageSide || H > kMaxImageSide) return;
    SelectSource(n);
    PixelBlock block;
    if (!block.read(x1, y1, int(W), int(H))) return;
    char title[96];
    std::snprintf(title, sizeof title, "CrCb(%d,%d)-(%d,%d)", x1, y1, x2, y2);
    const int b = NewChromaGraph(title);
    if (b < 0) return;
    for (long j = 0; j < H; ++j)
        for (long i = 0; i < W; ++i) {
            int px, py;
            ChromaPoint(block.at(size_t(j) * size_t(W) + size_t(i)), &px, &py);
            PlotJoined(i == 0, px, py, 0xFFFFFF);
        }
    ORV_DrawImage(b);
}

// What a print's file holds, made band by band as the writers ask for rows:
// the interlaced picture (or a pitch-test sheet) inside a white margin with
// alignment marks. Nothing of the whole print is ever held, so posters up
// to 32768 x 32768 pixels cost a few bands of memory beyond their views.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "pipeline/exact_interlacer.h"
#include "platform/tiff_stream.h"

// The file: the picture `ps` at (margin, margin) in a white sheet.
struct PrintLayout {
    PrintScreen ps;
    int margin = 0;
    int width() const { return ps.width + 2 * margin; }
    int height() const { return ps.height + 2 * margin; }
};

// A pitch-test sheet: `count` strips from `fromLpi` in steps of `stepLpi`,
// each a black and a white view under lenses of dpi / LPI pixels with its
// label at its left, `gap` pixels apart; labels in font pixels of k x k.
struct PitchTestSheet {
    double dpi = 0, fromLpi = 0, stepLpi = 0;
    int count = 0, k = 1, labelWidth = 0, gap = 0, stripHeight = 0;
};
// The strips' sizes for a w x h sheet; "" when they fit, else why not.
std::string LayOutPitchTest(PitchTestSheet* t, int w, int h);

// Rows [y0, y1) of the file, `layout.width()` words a row (0x00RRGGBB, or
// the 16-bit words of ViewPictures48).
void PrintSheetRows(const PrintLayout& layout, const ViewPictures& views, int y0, int y1,
                    uint32_t* words);
void PrintSheetRows(const PrintLayout& layout, const ViewPictures48& views, int y0, int y1,
                    uint64_t* words);
void PitchTestRows(const PrintLayout& layout, const PitchTestSheet& t, int y0, int y1,
                   uint32_t* words);

// How a print is written: PNG and TIFF as they are made (TIFF 16 bits a
// channel from 16-bit rows), other formats whole.
struct PrintFile {
    std::string path, coder;  // coder: "PNG", "TIFF", or the codec library's name
    double dpi = 0;
    int pngLevel = 1;
    plat::TiffCompression compression = plat::TiffCompression::None;
};
using SheetRows32 = std::function<void(int y0, int y1, uint32_t* words)>;
using SheetRows48 = std::function<void(int y0, int y1, uint64_t* words)>;

// True for the formats written as they are made.
bool StreamedFormat(const std::string& coder);
// A PNG or TIFF file of w x h from the rows, a line on stderr while it takes
// longer than a second; false with the reason, the old file left whole.
bool WriteSheetStreamed(int w, int h, const SheetRows32& rows, const PrintFile& file,
                        std::string* error);
// A TIFF of 16-bit rows, written with `bits` 16 or 8 a channel (then each
// value / 257, which gives back the bytes of 8-bit views exactly).
bool WriteSheetStreamed48(int w, int h, const SheetRows48& rows, const PrintFile& file, int bits,
                          std::string* error);

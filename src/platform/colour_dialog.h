// The colour dialog: 48 basic colours, 16 custom colours with "Add to
// custom colours", red/green/blue and hue/saturation/value fields kept in
// step, the new colour beside the initial one, OK and Cancel.
//
// Ranges: red, green and blue 0..255; hue 0..359 (degrees); saturation and
// value 0..100 (percent). A typed number past its range is clamped; a typed
// character that is not a digit is refused and the field set back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/geometry.h"
#include "platform/window.h"

namespace plat {

// Modal on the calling thread (its other windows keep working). Starts from
// *rgb (0x00RRGGBB); on OK stores the new colour and the custom colours
// and returns true. Cancel (the button, Esc or the close box) returns false
// and changes neither.
bool chooseColour(Window owner, uint32_t* rgb, std::array<uint32_t, 16>& custom);

inline constexpr const char* kColourDialogClass = "plat_colourdlg";

// The dialog's controls, by control id (1 and 2 are OK and Cancel).
enum ColourDialogId : int {
    kColourBasic = 100,  // the grid of basic colours
    kColourCustom,       // the grid of custom colours
    kColourAdd,          // "Add to custom colours"
    kColourRed,          // the six fields, in this order
    kColourGreen,
    kColourBlue,
    kColourHue,
    kColourSat,
    kColourVal,
};

namespace colour {

struct Hsv {
    int h = 0, s = 0, v = 0;  // 0..359, 0..100, 0..100
    bool operator==(const Hsv&) const = default;
};
Hsv rgbToHsv(uint32_t rgb);
uint32_t hsvToRgb(Hsv c);

// A field's text as a value in lo..hi: digits only (spaces around allowed),
// clamped to the range. Empty text or any other character: nothing.
std::optional<int> parseField(std::string_view text, int lo, int hi);

// The 48 basic colours, row by row (8 columns).
const std::array<uint32_t, 48>& basicColours();

// Where the dialog shows the initial and the new colour (client coordinates).
inline constexpr Rect kPreviewInitial{222, 26, 322, 74};
inline constexpr Rect kPreviewNew{334, 26, 434, 74};

// Swatch grids: cells of kCellW x kCellH, each swatch inset in its cell.
constexpr int kCellW = 24, kCellH = 20;
Rect swatchCell(int index, int columns);
// The cell under a point of the grid's client area, or -1.
int swatchAt(Point p, int columns, int count);
// The cell an arrow key (or Home / End) moves to from `index`; stays at
// the edges. Another key: index unchanged.
int swatchMove(int index, int keyCode, int columns, int count);

}  // namespace colour
}  // namespace plat

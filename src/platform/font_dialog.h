// The font dialog: the scalable families installed, the styles of the
// chosen one, sizes (a list and a typed size, in pixels of cell height) and
// a sample line drawn in the font as chosen.
#pragma once

#include "platform/font.h"
#include "platform/geometry.h"
#include "platform/window.h"

namespace plat {

// Modal on the calling thread. Starts from *desc; on OK stores the family,
// weight, slant and size chosen (a set width keeps its proportion to the
// height) and returns true. Cancel (the button, Esc or the close box)
// returns false and leaves *desc as it was. A typed size that is not a whole
// number from kMinFontSize to kMaxFontSize is refused with a message.
bool chooseFont(Window owner, FontDesc* desc);

inline constexpr const char* kFontDialogClass = "plat_fontdlg";
constexpr int kMinFontSize = 4, kMaxFontSize = 400;

// The dialog's controls, by control id (1 and 2 are OK and Cancel). The
// lists' window texts are their chosen rows.
enum FontDialogId : int {
    kFontFamily = 100,
    kFontStyle,
    kFontSizeField,
    kFontSizeList,
};

// Where the sample line is drawn (client coordinates).
inline constexpr Rect kFontSample{10, 254, 450, 302};

}  // namespace plat

// Text drawing's inside: the bitmap font and the TrueType font in use.
// Application code uses orvant/text_draw.h.
#pragma once

#include <memory>

#include "orvant/text_draw.h"

namespace plat {
class Font;
}

extern const unsigned char kBitmapFont[96][14];

extern std::shared_ptr<plat::Font> trueTypeFont;
extern int trueTypeWidth, trueTypeHeight;

// The start-up state: position 0, orv_tttc white, the default drawing font.
void InitTextDrawing();

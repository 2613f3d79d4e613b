// The image slots both programs keep the pipeline's pictures in, and the
// binding of a slot to the picture a stage takes.
#pragma once

#include "pipeline/picture.h"

constexpr int kSlotBasepic = 2, kSlotDepth = 3, kSlotDisplay = 5, kSlotWork = 6, kSlotOutput = 7;
// The live program's colour view of "depth", beside it, its legend below.
constexpr int kSlotDepthView = 4;

// Slot n's pixels as a picture; empty when it has none (or not 32 bits a
// pixel), which a stage reads as black and does not write.
Picture SlotPicture(int n);

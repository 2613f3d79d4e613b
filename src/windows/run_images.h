// The run's windows and the person's pictures (orvant/images.h tells the
// rule): what image creation asks before it takes a slot.
#pragma once

// Before a window is made in slot n. For the program's code during a run,
// slot n becomes the run's: a person's picture there moves to a free slot,
// said in text window 0. For anyone else a slot kept for the run is not
// free. 0: the slot may be taken (when free); 1: it may not.
int ClaimImageSlot(int n);

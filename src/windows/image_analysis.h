// Image analysis commands of the image windows' tools menu: the pixel
// report in every colour model, profiles of a row, and chroma plots of a
// row or an area, each graph in a new image window. Each starts a point
// tool on slot n and does nothing when it is cancelled. Worker thread only.
#pragma once

// "(X,Y)=(x,y)" and the pixel's values in every colour model (the index
// for an 8-bit image) in text window 0's current window.
void ReportPixel(int n);

enum class Profile { Rgb, Hsv, YCrCb, Luminance };
// The channels of a picked row as curves in a new 128-high graph window.
void DrawRowProfile(int n, Profile kind);
// The Cr/Cb values of a picked row, joined in order, in a new 256 x 256 window.
void DrawRowChroma(int n);
// The Cr/Cb values of a picked rectangle, row by row, likewise.
void DrawAreaChroma(int n);

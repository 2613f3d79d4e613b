// Disparities as colours a person can read at a glance: the smallest and
// largest disparity of the picture are stretched over the whole of a
// perceptual colour map (far dark, through blue, green and yellow, near dark
// red), with a legend below the picture that says in pixels which colour is
// which disparity.
#pragma once

#include <cstdint>

// The colour map: 256 entries 0x00RRGGBB, index 0 the far end.
const uint32_t* DepthColourMap();

// The legend's height below the picture, in pixels.
constexpr int kDepthLegendHeight = 36;

// disparity: w x h bytes, rows `stride` apart. out: w x (h +
// kDepthLegendHeight) words 0x00RRGGBB, rows outStride words apart; the
// picture on top, the legend under it. A flat picture shows one colour.
void DrawDepthColours(const uint8_t* disparity, int w, int h, int stride, uint32_t* out,
                      int outStride);

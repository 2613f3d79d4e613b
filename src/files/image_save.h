// Saving under a name a person typed: the extension typed decides the
// format, so a name asking for a PNG gets a PNG under that very name.
// (SaveImageFile keeps its own rule: the format asked, its extension added.)
#pragma once

#include <string>
#include <string_view>

enum class SaveFormat { Bmp, Jpeg, Gif, Png, Tiff, Webp, Ppm, Pgm };

// The format a file name's extension names (.bmp .jpg .jpeg .gif .png .tif
// .tiff .webp .ppm .pgm, without case); false for any other name, and for
// a name that is only an extension (".png").
bool SaveFormatOfName(std::string_view name, SaveFormat* format);

// The path a save dialog's choice is written to under save filter
// `filterIndex` (1 All Files .. 6 TIFF): a name with a known extension as
// typed; any other with the filter's extension added (All Files: ".bmp").
// Never cut.
std::string SavedPath(const std::string& typed, int filterIndex);

// Saves the current image's top-left width x height as `format` at exactly
// `path`. Codes and reasons as SaveImageFile's.
int SaveImageAs(int width, int height, SaveFormat format, const std::string& path);

#include "windows/image_clipboard.h"

// The picture exchange is not there yet.
void CopyImageToClipboard(int) {}
std::unique_ptr<plat::Surface> GetClipboardPicture(ColourEntry*, int* count) {
    if (count) *count = 0;
    return nullptr;
}
void PasteIntoImage(int, int, int) {}
void DrawBitmapIntoCurrentImage(std::unique_ptr<plat::Surface>) {}

// The program entry's inside (ORV_RunProgram is in orvant/frame.h).
#pragma once

#include <string>

// The file name (without .png) --save-windows gives image n with this
// title or name: letters, digits, '-', '_' and inner '.' kept, anything
// else '_' (no folders, no hidden files), at most 64 characters;
// "image-N" for an empty one.
std::string SavedImageFileName(const std::string& title, int n);

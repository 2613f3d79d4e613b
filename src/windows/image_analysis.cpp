#include "windows/image_analysis.h"

void ReportPixel(int) {}
void DrawRowProfile(int, Profile) {}
void DrawRowChroma(int) {}
void DrawAreaChroma(int) {}

// The window information report and the source lines that recreate the
// layout. Each kind of framework window contributes a section.
#include <algorithm>
#include <cstdarg>
#include <vector>

#include "image/image_table.h"
#include "windows/text_window.h"

namespace {
std::vector<WindowInfoSection>& sections() {
    static std::vector<WindowInfoSection> s;
    return s;
}
}  // namespace

// Installing twice adds a section once.
void AddWindowInfoSection(WindowInfoSection section) {
    auto& s = sections();
    if (std::find(s.begin(), s.end(), section) == s.end()) s.push_back(section);
}

void PrintColoured(int text, const char* format, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    PushTextColors(0x000000, text);
    ORV_Printf("%s", buf);
    PopTextColors();
}

void ReportWindowInformation() {
    PushTextColors(0x000000, 0xFFFFFF);
    WindowInfoOutput out;
    PrintColoured(0xFFFF00, "******* Window information *******\n");
    out.source = "\t// ORVANT --- Automatic Source Generator\n";
    for (WindowInfoSection s : sections()) s(out);
    PrintColoured(0xFFFF00, "**********************************\n");
    out.source += "\tORV_SetForeground(ORVMAINWINDOW);\n";
    if (plat::setClipboardText(out.source)) {
        PushTextColors(0x000080, 0xFFFF00);
        ORV_Printf("クリップボードにレイアウト作成ソースリストを保存しました．\n");
        PopTextColors();
    }
    PopTextColors();
}

// The font dialog: three simple lists and a size field over a FontDesc
// being made; the sample is drawn with a Font made from it at each change.
#include "platform/font_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/colour_dialog.h"
#include "platform/controls/controls.h"
#include "platform/decorations.h"
#include "platform/dialog.h"
#include "platform/focus.h"
#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/painting.h"
#include "platform/system.h"

namespace plat {

namespace {

constexpr int kClientW = 460, kClientH = 346;
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 32, 36, 48, 72};
constexpr const char* kSampleText = "AaBbYyZz 0123";

struct DialogState {
    FontDesc desc;  // what OK returns
    std::vector<std::string> families;
    std::vector<FontStyle> styles;
    std::shared_ptr<Font> sample;
    Window family, style, sizeField, sizeList;
    bool done = false, ok = false;
};

// A positive height is already a cell height, a negative one is an em height taken as its
// magnitude, and zero means 16: -12 gives 12 and 0 gives 16.
int sizeOf(const FontDesc& d) {
    return d.height > 0 ? d.height : d.height < 0 ? -d.height : 16;
}

// Font::create can return nullptr, in which case paintDialog draws the empty box only. Only the
// sample rectangle is invalidated, so the lists are not repainted.
void remakeSample(Window dlg, DialogState& st) {
    st.sample = Font::create(st.desc);
    invalidate(dlg, &kFontSample);
}

// The styles of the family shown; keeps the weight and slant when it has them.
void showStyles(DialogState& st) {
    st.styles = familyStyles(st.desc.face);
    std::vector<std::string> names;
    int chosen = st.styles.empty() ? -1 : 0;
    for (size_t i = 0; i < st.styles.size(); ++i) {
        names.push_back(st.styles[i].name);
        if ((st.styles[i].weight >= 600) == (st.desc.weight >= 600) &&
            st.styles[i].italic == st.desc.italic)
            chosen = int(i);
    }
    listSetItems(st.style, names);
    listSetSelection(st.style, chosen);
    if (chosen >= 0) {
        st.desc.weight = st.styles[size_t(chosen)].weight;
        st.desc.italic = st.styles[size_t(chosen)].italic;
    }
}

void setSize(DialogState& st, int size) {
    // The stored height is always set to a positive cell height here, so a negative em height
    // becomes a cell height.
    const int old = sizeOf(st.desc);
    // A set width keeps its proportion to the height.
    if (st.desc.width != 0 && old > 0)
        st.desc.width = std::max(1, int(std::lround(double(st.desc.width) * size / old)));
    st.desc.height = size;
    // Row stays -1 when the size is not one of kSizes, such as 13.
    int row = -1;
    for (size_t i = 0; i < std::size(kSizes); ++i)
        if (kSizes[i] == size) row = int(i);
    listSetSelection(st.sizeList, row);
}

// The typed size, or nothing when it is not a whole number in range.
std::optional<int> typedSize(const DialogState& st) {
    // The wide bounds only reject non-numbers. The real range check on the next line gives one
    // message for both cases.
    const auto v = colour::parseField(windowText(st.sizeField), 0, 100000);
    if (!v || *v < kMinFontSize || *v > kMaxFontSize) return std::nullopt;
    return v;
}

void paintDialog(Window w, DialogState* st) {
    PaintContext pc = beginPaint(w);
    pc.dc.bkMode = BkMode::Transparent;
    pc.dc.textColor = 0;
    textOut(pc.dc, 10, 6, "Font:");
    textOut(pc.dc, 250, 6, "Style:");
    textOut(pc.dc, 370, 6, "Size:");
    textOut(pc.dc, 10, 234, "Sample");
    const Rect r = kFontSample;
    drawEdge(pc.dc, r, true);
    fillRect(pc.dc, {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, 0xFFFFFF);
    // The DcTarget is copied rather than changed so that pc.dc keeps its own clip for endPaint.
    // The clip is in target coordinates, so the inner box is shifted by the target origin first.
    if (st && st->sample) {
        // Clipped to the sample box: a large size shows its top-left part.
        Dc dc = pc.dc;
        if (pc.dc.target) {
            auto t = std::make_shared<DcTarget>(*pc.dc.target);
            const Rect in{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
            t->clip = intersect(t->clip, in.offset(t->origin.x, t->origin.y));
            dc.target = t;
        }
        dc.font = st->sample;
        const int h = st->sample->metrics().height;
        // Centred vertically in the 48-pixel box: a 20-pixel font starts 14 below the top.
        // Anything taller than 44 starts at 2 and is cut at the bottom.
        textOut(dc, r.left + 6, r.top + std::max(2, (r.height() - h) / 2), kSampleText);
    }
    endPaint(w, pc);
}

LResult dialogProc(Window w, Msg m, WParam wp, LParam lp) {
    auto* st = windowPointer<DialogState>(w);
    switch (m) {
        // The DialogState pointer comes from createDialogBox's last argument. Until Create runs,
        // windowPointer gives null, hence the null checks below.
        case Msg::Create:
            setWindowPointer(w,
                             static_cast<DialogState*>(reinterpret_cast<CreateParams*>(lp)->param));
            return 0;
        case Msg::Paint:
            paintDialog(w, st);
            return 0;
        case Msg::Command: {
            if (!st) return 0;
            const int id = commandId(wp), code = commandNotification(wp);
            if (id == kIdCancel) {
                st->done = true;
            } else if (id == kIdOk) {
                // The field is parsed again here because edit changes that are not a valid size
                // are silently ignored, so the description may still hold an older size.
                const auto size = typedSize(*st);
                if (!size) {
                    char reason[128];
                    std::snprintf(reason, sizeof reason,
                                  "The size must be a whole number of pixels from %d to %d.",
                                  kMinFontSize, kMaxFontSize);
                    messageBox(w, reason, "Font", kMbIconError);
                    // Selecting the whole text lets the next keystrokes replace the refused size.
                    // Returning without setting done keeps the dialog open.
                    if (isWindow(st->sizeField)) {
                        setFocus(st->sizeField);
                        editSelectAll(st->sizeField);
                    }
                    return 0;
                }
                setSize(*st, *size);
                st->ok = st->done = true;
            } else if (id == kFontFamily && code == kListChanged) {
                const int row = listSelection(st->family);
                if (row >= 0) {
                    // Styles are rebuilt before the sample because showStyles may change weight
                    // and slant to fit the new family.
                    st->desc.face = st->families[size_t(row)];
                    showStyles(*st);
                    remakeSample(w, *st);
                }
            } else if (id == kFontStyle && code == kListChanged) {
                const int row = listSelection(st->style);
                if (row >= 0) {
                    st->desc.weight = st->styles[size_t(row)].weight;
                    st->desc.italic = st->styles[size_t(row)].italic;
                    remakeSample(w, *st);
                }
            } else if (id == kFontSizeList && code == kListChanged) {
                const int row = listSelection(st->sizeList);
                if (row >= 0) {
                    setWindowText(st->sizeField, std::to_string(kSizes[row]));
                    setSize(*st, kSizes[row]);
                    remakeSample(w, *st);
                }
            } else if (id == kFontSizeField && code == kEditChanged) {
                // Shown while typing when it is a size; refused only on OK.
                if (const auto size = typedSize(*st)) {
                    setSize(*st, *size);
                    remakeSample(w, *st);
                }
            }
            return 0;
        }
        // Setting done without ok makes the close box end the dialog as Cancel does.
        case Msg::Close:
            if (st) st->done = true;
            return 0;
        default:
            return defaultWindowProc(w, m, wp, lp);
    }
}

}  // namespace

bool chooseFont(Window owner, FontDesc* desc) {
    if (!desc) return false;
    registerClass(kFontDialogClass, dialogProc, 0, kFaceColor);  // fails harmlessly when registered

    DialogState st;
    // Work is done on a copy so that *desc is untouched unless OK is pressed.
    st.desc = *desc;
    st.families = scalableFamilies();
    // The family the description gives, as fontconfig resolves it.
    if (auto f = Font::create(st.desc)) {
        const bool listed =
            std::find(st.families.begin(), st.families.end(), st.desc.face) != st.families.end();
        // A face missing from the list, for example the empty default, is replaced by the family
        // fontconfig resolves it to, so the family list can show a selection.
        if (!listed) st.desc.face = f->family();
    }

    const Window box = createDialogBox(kFontDialogClass, "Font", kClientW, kClientH, owner, &st);
    if (!box) return false;

    // Creation order is the tab order.
    st.family = createControl(box, kSimpleListClass, "", kFontFamily, Rect::xywh(10, 24, 230, 200));
    st.style = createControl(box, kSimpleListClass, "", kFontStyle, Rect::xywh(250, 24, 110, 200));
    st.sizeField = createControl(box, kEditClass, std::to_string(sizeOf(st.desc)), kFontSizeField,
                                 Rect::xywh(370, 24, 80, 24));
    st.sizeList =
        createControl(box, kSimpleListClass, "", kFontSizeList, Rect::xywh(370, 52, 80, 172));
    const Window ok = createControl(box, kButtonClass, "OK", kIdOk, Rect::xywh(290, 312, 76, 26));
    createControl(box, kButtonClass, "Cancel", kIdCancel, Rect::xywh(374, 312, 76, 26));
    // Enter is OK wherever the focus is, and the button says so.
    if (ok) setButtonDefault(ok, true);

    listSetItems(st.family, st.families);
    const auto at = std::find(st.families.begin(), st.families.end(), st.desc.face);
    if (at != st.families.end()) listSetSelection(st.family, int(at - st.families.begin()));
    // showStyles, setSize and remakeSample need the lists made above. setSize runs before the
    // sample so the sample uses a positive cell height.
    showStyles(st);
    std::vector<std::string> sizes;
    for (int s : kSizes) sizes.push_back(std::to_string(s));
    listSetItems(st.sizeList, sizes);
    setSize(st, sizeOf(st.desc));
    remakeSample(box, st);

    setForegroundWindow(box);
    setFocus(st.family);
    // The modal loop stops once a handler sets st.done.
    runDialogBox(box, st.done);
    if (!st.ok) return false;
    // A face the person did not change stays as it was asked for.
    if (desc->face != st.desc.face) {
        // The original description is resolved again, and if it still lands on the family shown,
        // the family the caller gave (such as an empty face) is kept.
        auto f = Font::create(*desc);
        if (f && f->family() == st.desc.face) st.desc.face = desc->face;
    }
    *desc = st.desc;
    return true;
}

}  // namespace plat

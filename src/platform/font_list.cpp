// The scalable families fontconfig knows and the styles of each, for the
// font dialog. Only the styles the font layer draws apart (regular or bold,
// upright or italic) are offered.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <set>

#include "platform/font.h"

namespace plat {

namespace {

// FcFontList over scalable faces with the given family (empty: all), asking for `objects`.
template <class Each>
void listFaces(const std::string& family, Each each) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    if (!family.empty())
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* set = FcFontList(nullptr, pat, os);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) each(set->fonts[i]);
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
}

}  // namespace

std::vector<std::string> scalableFamilies() {
    std::set<std::string> names;
    listFaces("", [&](FcPattern* p) {
        FcChar8* fam = nullptr;
        // The first family name is the face's own (others are translations).
        if (FcPatternGetString(p, FC_FAMILY, 0, &fam) == FcResultMatch && fam && *fam)
            names.insert(reinterpret_cast<const char*>(fam));
    });
    return {names.begin(), names.end()};
}

std::vector<FontStyle> familyStyles(const std::string& family) {
    bool have[2][2] = {};
    listFaces(family, [&](FcPattern* p) {
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(p, FC_SLANT, 0, &slant);
        have[weight >= FC_WEIGHT_DEMIBOLD][slant != FC_SLANT_ROMAN] = true;
    });
    static const char* const kNames[2][2] = {{"Regular", "Italic"}, {"Bold", "Bold Italic"}};
    std::vector<FontStyle> out;
    for (int bold = 0; bold < 2; ++bold)
        for (int italic = 0; italic < 2; ++italic)
            if (have[bold][italic])
                out.push_back({kNames[bold][italic], bold ? 700 : 400, italic != 0});
    return out;
}

}  // namespace plat

#include "core/runtime/config/capitalize.h"

#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/unicode/unicode_data.h"

namespace {

constexpr uint32_t LowerLinguistic = ov::MapCaseLinguistic | ov::MapCaseLower;
constexpr uint32_t UpperLinguistic = ov::MapCaseLinguistic | ov::MapCaseUpper;

// General categories of the core's Unicode data.
constexpr int CatLl = 4, CatLu = 8, CatNd = 12, CatNo = 14, CatZl = 26, CatZs = 28;

// Classified by the core's own Unicode data, not the C library's classes,
// which see no letter beyond ASCII in the C locale.
bool IsLetterOrDigit(uint32_t cp)
{
    const int cat = ov::UnicodeGeneralCategory(cp);
    return (cat >= CatLl && cat <= CatLu) || (cat >= CatNd && cat <= CatNo);
}

// Unicode white space: the separators and the controls tab to carriage
// return and next line.
bool IsWhiteSpace(uint32_t cp)
{
    if ((cp >= 0x09 && cp <= 0x0D) || cp == 0x85)
        return true;
    const int cat = ov::UnicodeGeneralCategory(cp);
    return cat >= CatZl && cat <= CatZs;
}

// The code point at i and its length in units (an unpaired surrogate alone).
uint32_t CodePointAt(const char16_t* s, int i, int count, int& units)
{
    const char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        units = 2;
        return 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (uint32_t(s[i + 1]) - 0xDC00);
    }
    units = 1;
    return u;
}

} // namespace

int MakeCapitalizeL(const char16_t* localeName, const char16_t* source, char16_t* destination, int count)
{
    if (count <= 0)
        return 0;
    if (ov::MapCase(localeName, LowerLinguistic, source, count, destination, count) != count)
        ov::MapCase(nullptr, ov::MapCaseLower, source, count, destination, count);
    bool wordStart = true;
    for (int i = 0, units = 1; i < count; i += units) {
        const uint32_t cp = CodePointAt(destination, i, count, units);
        if (wordStart) {
            if (IsLetterOrDigit(cp)) {
                char16_t upper[2] = {destination[i], units == 2 ? destination[i + 1] : char16_t(0)};
                if (ov::MapCase(localeName, UpperLinguistic, destination + i, units, upper, units) == units) {
                    for (int k = 0; k < units; ++k)
                        destination[i + k] = upper[k];
                }
                wordStart = false;
            }
        } else if (IsWhiteSpace(cp)) {
            wordStart = true;
        }
    }
    return count;
}

#include "core/runtime/config/capitalize.h"

#include "core/runtime/host/locale/locale.h"

#include <cwctype>

namespace {

constexpr uint32_t LowerLinguistic = ov::MapCaseLinguistic | ov::MapCaseLower;
constexpr uint32_t UpperLinguistic = ov::MapCaseLinguistic | ov::MapCaseUpper;

} // namespace

int MakeCapitalizeL(const char16_t* localeName, const char16_t* source, char16_t* destination, int count)
{
    if (count <= 0)
        return 0;
    if (ov::MapCase(localeName, LowerLinguistic, source, count, destination, count) != count)
        ov::MapCase(nullptr, ov::MapCaseLower, source, count, destination, count);
    bool wordStart = true;
    for (int i = 0; i < count; ++i) {
        const char16_t ch = destination[i];
        if (wordStart) {
            if (std::iswalnum(static_cast<wint_t>(ch))) {
                char16_t upper = ch;
                if (ov::MapCase(localeName, UpperLinguistic, &ch, 1, &upper, 1) == 1)
                    destination[i] = upper;
                wordStart = false;
            }
        } else if (std::iswspace(static_cast<wint_t>(ch))) {
            wordStart = true;
        }
    }
    return count;
}

// The forms of a find text that ignores case, and the equality they give.

#include "core/search/find_units.h"

#include "core/runtime/kernels/kernel_table.h"

namespace ov {

void MakeFindCaseForms(const char16_t* find, int64_t n, char16_t* lower, char16_t* upper)
{
    if (n <= 0)
        return;
    MakeLowerFast(find, lower, long(n));
    MakeUpperFast(lower, upper, long(n));
}

void MakeFindCaseForms(const std::u16string& find, std::u16string& lower, std::u16string& upper)
{
    lower.assign(find.size(), u'\0');
    upper.assign(find.size(), u'\0');
    MakeFindCaseForms(find.data(), int64_t(find.size()), lower.data(), upper.data());
}

bool EqualFindIgnoringCase(const char16_t* text, const char16_t* find, int64_t n)
{
    // One character at a time (a surrogate pair as one), so that no buffer is needed however
    // long the texts are: the tables map each character on its own.
    for (int64_t i = 0; i < n;) {
        const int64_t k = IsHighHalf(find[i]) && i + 1 < n && IsLowHalf(find[i + 1]) ? 2 : 1;
        char16_t lower[2], upper[2];
        MakeFindCaseForms(find + i, k, lower, upper);
        if (!EqualToCaseForms(text + i, lower, upper, k))
            return false;
        i += k;
    }
    return true;
}

}  // namespace ov

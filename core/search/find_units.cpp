// The forms of a find text that ignores case, and the equality they give.

#include "core/search/find_units.h"

#include "core/runtime/kernels/kernel_table.h"

#include <vector>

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
    constexpr int64_t Small = 64;
    char16_t lowerSmall[Small], upperSmall[Small];
    std::vector<char16_t> lowerLong, upperLong;
    char16_t* lower = lowerSmall;
    char16_t* upper = upperSmall;
    if (n > Small) {
        lowerLong.resize(size_t(n));
        upperLong.resize(size_t(n));
        lower = lowerLong.data();
        upper = upperLong.data();
    }
    MakeFindCaseForms(find, n, lower, upper);
    return EqualToCaseForms(text, lower, upper, n);
}

}  // namespace ov

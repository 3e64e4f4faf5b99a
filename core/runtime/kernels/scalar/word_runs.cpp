// The scalar word count: one class a unit (the ASCII rule below 0x80, the table above).

#include "core/runtime/kernels/word_runs.h"

namespace ov::kernels::scalar {

namespace {

uint8_t ClassOf(char16_t c, const uint8_t* classes)
{
    if (c >= 0x80)
        return classes[c];
    return IsAsciiWordUnit(c) ? 0 : 1;
}

}  // namespace

int64_t CountWordRunsFrom(const char16_t* first, const char16_t* last, const uint8_t* classes, uint8_t& previous)
{
    int64_t words = 0;
    uint8_t before = previous;
    for (const char16_t* p = first; p < last; ++p) {
        const uint8_t kind = ClassOf(*p, classes);
        words += kind != before && kind != 1;
        before = kind;
    }
    previous = before;
    return words;
}

int64_t CountWordRuns(const char16_t* first, const char16_t* last, const uint8_t* classes)
{
    uint8_t previous = 1;
    return CountWordRunsFrom(first, last, classes, previous);
}

}  // namespace ov::kernels::scalar

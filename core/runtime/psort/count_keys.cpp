// The count keys of the typed sorts: words, display widths and edit distances.
#include "core/runtime/psort/count_keys.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/unicode/unicode_data.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/kernels/word_runs.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

constexpr int CategoryMc = 9;
constexpr int CategoryMn = 11;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

/// A variation selector unit of the basic plane.
bool IsSelectorUnit(char16_t c) { return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x180B && c <= 0x180D); }

/// The length of a leading run of units at or below U+009F.
int32_t PlainRun(const char16_t* text, int32_t length)
{
    auto next = ::NextOutsideRange ? ::NextOutsideRange : &ov::scalar::NextOutsideRange;
    const char16_t* p = next(text, text + length, 0, 0x9F);
    return p ? int32_t(p - text) : length;
}

}  // namespace

int32_t CountWordRuns(const char16_t* text, int32_t length)
{
    if (length <= 0)
        return 0;
    const uint8_t* types = g_abBasicWordType;
    // While the table's ASCII part follows the kernels' rule, the kernel of the machine
    // counts (at most length words).
    if (g_bBasicWordTypeAsciiRule)
        return int32_t(ov::kernels::CountWordRunsKernel()(text, text + length, types));
    int32_t words = 0;
    int32_t i = 0;
    // Two neighbouring pairs a step: a run ends where a non-separator type changes.
    for (; i + 2 < length; i += 2) {
        const uint8_t a = types[text[i]], b = types[text[i + 1]], c = types[text[i + 2]];
        words += (a != 1 && a != b) + (b != 1 && b != c);
    }
    for (; i + 1 < length; ++i) {
        const uint8_t a = types[text[i]];
        words += a != 1 && a != types[text[i + 1]];
    }
    return words + (types[text[length - 1]] != 1);
}

int32_t MeasureUnitWidth(const char16_t* text, int32_t length)
{
    if (length <= 0)
        return 0;
    const int32_t plain = PlainRun(text, length);
    int64_t width = plain;
    for (int32_t i = plain; i < length; ++i)
        width += text[i] <= 0xA0 ? 1 : g_abCharWidth[text[i]];
    return int32_t(std::min<int64_t>(width, INT32_MAX));
}

int32_t MeasureClusterWidth(const char16_t* text, int32_t length)
{
    if (length <= 0)
        return 0;
    // The run of plain units counts one a unit; its last unit is still a base, so that a
    // mark after it joins it.
    const int32_t plain = PlainRun(text, length);
    int32_t i = plain > 0 ? plain - 1 : 0;
    int64_t width = i;
    const char16_t* const end = text + length;
    const char16_t* p = text + i;
    while (p < end) {
        const char16_t c = *p;
        bool selectorBase = IsSelectorUnit(c);
        if (IsHighSurrogate(c) && p + 1 < end && IsLowSurrogate(p[1])) {
            const uint32_t cp = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00);
            width += ov::UnicodeCharacterWidth(cp, g_bBasicAmbiguousWide);
            selectorBase = cp >= 0xE0100 && cp <= 0xE01EF;
            p += 2;
        } else {
            width += c <= 0xA0 ? 1 : g_abCharWidth[c];
            ++p;
        }
        if (p == end || *p < 0x0300)
            continue;
        // One variation selector after a base that is none itself.
        if (!selectorBase) {
            if (IsSelectorUnit(*p))
                ++p;
            else if (*p == 0xDB40 && p + 1 < end && p[1] >= 0xDD00 && p[1] <= 0xDDEF)
                p += 2;
        }
        // A vowel jamo after a leading consonant, and a trailing jamo after the vowel.
        if (g_bHangulJamo && c >= 0x1100 && c <= 0x115F && p < end && *p >= 0x1160 && *p <= 0x11A7) {
            ++p;
            if (p < end && *p >= 0x11A8 && *p <= 0x11FF)
                ++p;
        }
        // Spacing and non-spacing marks; an enclosing mark or anything else ends it.
        while (p < end && *p > 0x02FF && !IsHighSurrogate(*p) && !IsLowSurrogate(*p) && !IsSelectorUnit(*p)) {
            const int category = CachedGeneralCategory(*p);
            if (category != CategoryMn && category != CategoryMc)
                break;
            ++p;
        }
    }
    return int32_t(std::min<int64_t>(width, INT32_MAX));
}

int32_t SortEditDistance(const char16_t* a, int32_t n, const char16_t* b, int32_t m, const std::atomic<bool>* stop,
                         bool& stopped)
{
    stopped = false;
    if (std::min(n, m) <= 0)
        return std::max(std::max(n, m), 0);
    // The shorter text is the row; with equal lengths the key text (a).
    const char16_t* row = a;
    const char16_t* column = b;
    int32_t width = n, height = m;
    if (m < n) {
        std::swap(row, column);
        std::swap(width, height);
    }
    std::unique_ptr<int32_t[]> rows(new (std::nothrow) int32_t[2 * (size_t(width) + 1)]);
    if (!rows)
        ov::RaiseNoMemory();
    int32_t* previous = rows.get();
    int32_t* current = previous + width + 1;
    for (int32_t j = 0; j <= width; ++j)
        previous[j] = j;
    int64_t untilTest = EditDistanceStopCells;
    for (int32_t i = 1; i <= height; ++i) {
        const char16_t c = column[i - 1];
        current[0] = i;
        for (int32_t j = 0; j < width; ++j) {
            const int32_t substitute = previous[j] + (c != row[j]);
            const int32_t remove = previous[j + 1] + 1;
            const int32_t insert = current[j] + 1;
            current[j + 1] = std::min({substitute, remove, insert});
        }
        std::swap(previous, current);
        untilTest -= width;
        if (untilTest <= 0) {
            untilTest += EditDistanceStopCells;
            if (stop && stop->load(std::memory_order_relaxed)) {
                stopped = true;
                return 0;
            }
        }
    }
    return previous[width];
}

// Sorting the items of one piece of text split at a separator.
#include "core/runtime/psort/sort_string.h"

#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <cstring>

namespace {

// Joins the items with the separator into out when they and a NUL fit its capacity; one
// pass that copies each item up to its NUL and stops at the capacity (the buffer may then
// hold a part of the result, never anything beyond its capacity).
bool JoinItems(const std::vector<const char16_t*>& list, const char16_t* separator, int32_t separatorLength,
               char16_t* out, int64_t outCapacity, int32_t* outLength)
{
    const int64_t room = std::min<int64_t>(outCapacity - 1, INT32_MAX);  // one unit for the NUL
    if (room < 0)
        return false;
    char16_t* at = out;
    char16_t* const stop = out + room;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) {
            if (stop - at < separatorLength)
                return false;
            for (int32_t k = 0; k < separatorLength; ++k)
                *at++ = separator[k];
        }
        for (const char16_t* p = list[i]; *p; ++p) {
            if (at == stop)
                return false;
            *at++ = *p;
        }
    }
    *at = u'\0';
    *outLength = int32_t(at - out);
    return true;
}

/// A unit that stands for NUL in the items: the lowest control unit (they order next to
/// NUL) that neither the piece nor the separator holds, else any unit that they do not;
/// 0 when they hold every unit.
char16_t StandInForNul(const char16_t* piece, int64_t n, const char16_t* separator, int32_t separatorLength)
{
    std::vector<bool> used(0x10000, false);
    for (int64_t i = 0; i < n; ++i)
        used[piece[i]] = true;
    for (int32_t i = 0; i < separatorLength; ++i)
        used[separator[i]] = true;
    for (uint32_t c = 1; c < 0x10000; ++c) {
        if (!used[c])
            return char16_t(c);
    }
    return 0;
}

}  // namespace

bool SortString(const char16_t* first, const char16_t* last, char16_t* out, int64_t outCapacity, int32_t* outLength,
                const char16_t* separator, int32_t separatorLength, unsigned flags, const char16_t* locale,
                CSortTextHeap*& heap, CSortKeyBuf& keyScratch, CSortStringScratch& textScratch,
                std::vector<const char16_t*>& items, std::vector<const char16_t*>& ordered,
                const char16_t* dateLocale, const CNumRange* dateFormat, ESortStringFailure* why)
{
    ESortStringFailure unused;
    ESortStringFailure& failure = why ? *why : unused;
    failure = ESortStringFailure::BadArgument;
    items.clear();
    ordered.clear();
    // An empty separator would match at every unit and split without end.
    if (!separator || separatorLength < 1 || !outLength || (!out && outCapacity > 0))
        return false;
    const int64_t n = first && last > first ? int64_t(last - first) : 0;
    if (n + 33 > INT32_MAX - CSortStringScratch::Slack)
        return false;  // the scratch's capacity is a 32-bit count
    if (textScratch.m_n < int(n + 33))
        textScratch.GetBuf(int(n + 33));
    char16_t* copy = textScratch.m_p;
    const int64_t units = n;
    if (units)
        std::memcpy(copy, first, size_t(units) * sizeof(char16_t));
    copy[units] = u'\0';
    // The items are NUL-terminated strings: a NUL of the piece stands in them as a unit
    // that neither the piece nor the separator holds, and is put back in the result.
    char16_t stand = 0;
    if (units && std::find(copy, copy + units, u'\0') != copy + units) {
        stand = StandInForNul(copy, units, separator, separatorLength);
        if (!stand) {
            failure = ESortStringFailure::EveryUnitUsed;
            return false;
        }
        std::replace(copy, copy + units, u'\0', stand);
    }

    const char16_t* end = copy + units;
    char16_t* item = copy;
    for (;;) {
        const char16_t* hit = end - item >= separatorLength ? wmemstr(item, end, separator, separatorLength) : nullptr;
        if (!hit || hit >= end)
            break;
        char16_t* at = copy + (hit - copy);
        *at = u'\0';
        items.push_back(item);
        item = at + separatorLength;
    }
    items.push_back(item);

    SortSplitStringsHost(ordered, items, flags, locale, keyScratch, heap, dateLocale, dateFormat);
    // No order asked or known: the items stay as they are, rather than joining nothing.
    const std::vector<const char16_t*>& list = ordered.empty() ? items : ordered;
    if (!JoinItems(list, separator, separatorLength, out, outCapacity, outLength)) {
        failure = ESortStringFailure::NoRoom;
        return false;
    }
    if (stand)
        std::replace(out, out + *outLength, stand, u'\0');
    failure = ESortStringFailure::None;
    return true;
}

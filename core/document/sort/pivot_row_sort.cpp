// Ranking the distinct keys of a pivot table by the sort kinds of the list sort.
#include "core/document/sort/pivot_row_sort.h"

#include "core/document/doc_core.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/sort_list.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::atomic<int64_t> g_nFailAt{-1};

/// The flag word the list sort gets: the kind chosen by testing the kind bits in the
/// ranking's order (number, date, IPv6, IPv4, length, words, occurrence, else text, so
/// that reverse, random and unknown kinds sort as text), and no removal of repeats.
unsigned ListSortFlags(unsigned flags)
{
    unsigned kind = SortTypeText;
    if (flags & SortTypeNumber)
        kind = SortTypeNumber;
    else if (flags & SortTypeDate)
        kind = SortTypeDate;
    else if ((flags & 0x6000) == SortTypeIPv6)
        kind = SortTypeIPv6;
    else if ((flags & 0x6000) == SortTypeIPv4)
        kind = SortTypeIPv4;
    else if (flags & SortTypeLength)
        kind = SortTypeLength;
    else if (flags & SortTypeWords)
        kind = SortTypeWords;
    else if (flags & SortTypeOccurrences)
        kind = SortTypeOccurrences;
    return (flags & ~(SortListTypeMask | SortListRemoveDuplicates)) | kind;
}

/// Orders the keys at order[from, to) that the list sort (which reads a text up to its
/// first U+0000) could only tell apart up to a U+0000: a run of keys whose segments at[k]
/// (up to the next U+0000) are the same is ordered by the segments after it, and so on, so
/// that keys compare whole. texts holds every key NUL-terminated from starts[k].
void OrderPastNul(std::vector<int>& order, size_t from, size_t to, const std::u16string& texts,
                  const std::vector<size_t>& starts, const std::vector<size_t>& lengths, std::vector<size_t>& at,
                  unsigned flags, const char16_t* locale)
{
    const auto segment = [&](int k) {
        const std::u16string_view key(texts.data() + starts[size_t(k)], lengths[size_t(k)]);
        const size_t begin = std::min(at[size_t(k)], key.size());
        return key.substr(begin, std::min(key.find(u'\0', begin), key.size()) - begin);
    };
    const auto more = [&](int k) {
        const size_t end = at[size_t(k)] + segment(k).size();
        return end < lengths[size_t(k)];
    };
    for (size_t i = from; i < to;) {
        size_t j = i + 1;
        bool deeper = more(order[i]);
        while (j < to && segment(order[j]) == segment(order[i])) {
            deeper = deeper || more(order[j]);
            ++j;
        }
        if (j - i >= 2 && deeper) {
            std::vector<const char16_t*> input;
            for (size_t r = i; r < j; ++r) {
                const int k = order[r];
                at[size_t(k)] = std::min(at[size_t(k)] + segment(k).size() + 1, lengths[size_t(k)]);
                input.push_back(texts.data() + starts[size_t(k)] + at[size_t(k)]);
            }
            std::vector<int> sub;
            CSortKeyBuf keys;
            struct CHeapOwner {
                CSortTextHeap* p = nullptr;
                ~CHeapOwner() { delete p; }
            } heap;
            SortSplitIndexHost(sub, input, flags, locale, keys, heap.p, locale, nullptr);
            if (sub.size() == j - i) {
                std::vector<int> run(order.begin() + std::ptrdiff_t(i), order.begin() + std::ptrdiff_t(j));
                for (size_t r = 0; r < sub.size(); ++r)
                    order[i + r] = run[size_t(sub[r])];
            }
            OrderPastNul(order, i, j, texts, starts, lengths, at, flags, locale);
        }
        i = j;
    }
}

}  // namespace

int64_t SetSortHashInfoFailAtForTest(int64_t record)
{
    return g_nFailAt.exchange(record);
}

std::u16string CDocCore::SortHashInfo(HASH_INFO256_YX* rows, long count, bool heading, int column, unsigned flags,
                                      const char16_t* locale, ov::HRESULT* outStatus)
{
    std::u16string result;
    ov::HRESULT unread = 0;
    auto body = [&] {
        const CSV* mode = GetSVFromMode(m_nCsvMode);
        const std::u16string delimiter =
            mode && mode->m_nDelimiterLen > 0 ? std::u16string(mode->m_szDelimiter, size_t(mode->m_nDelimiterLen))
                                              : std::u16string();
        const size_t n = count > 0 ? size_t(count) : 0;
        // The keys are ordered by their values (the cell texts unquoted: a quoted "1,234.5"
        // is a number), and the heading keeps them as stored, so that the heading line
        // reads back as the same cells. The texts lie NUL-terminated in one buffer; until it
        // is complete, input holds each text's offset in it.
        std::u16string texts, stored;
        std::vector<const char16_t*> input(n);
        // Where each stored text lies in stored, and its length: a U+0000 in a cell is text.
        std::vector<std::pair<size_t, size_t>> storedAt(heading ? n : 0);
        // Each text's start and length: the list sort reads up to a U+0000, the rest
        // orders the keys it ties.
        std::vector<size_t> starts(n), lengths(n);
        CLineBuf buf;
        const int64_t failAt = g_nFailAt.load(std::memory_order_relaxed);
        for (size_t i = 0; i < n; ++i) {
            if (int64_t(i) == failAt)
                ov::RaiseNoMemory();
            // A key whose line cannot be loaded is never ranked as an empty cell: the pass
            // fails in the words of its cause and writes no rank.
            if (!GetStrLine(rows[i].m_nY)) {
                unread = LineUnreadStatus(*this);
                return;
            }
            const CPointU cell{column, rows[i].m_nY};
            int32_t len = GetCellText(cell, 0, buf);
            input[i] = reinterpret_cast<const char16_t*>(texts.size());
            starts[i] = texts.size();
            lengths[i] = size_t(len > 0 ? len : 0);
            texts.append(buf.m_p, size_t(len > 0 ? len : 0)).push_back(u'\0');
            if (heading) {
                len = GetCellText(cell, 1, buf);
                storedAt[i] = {stored.size(), size_t(len > 0 ? len : 0)};
                stored.append(buf.m_p, storedAt[i].second);
            }
        }
        for (const char16_t*& p : input)
            p = texts.data() + reinterpret_cast<size_t>(p);
        std::vector<int> order;
        if ((flags & SortListByType) && n >= 2) {
            CSortKeyBuf keys;
            // The heap of lower-cased keys, made by the sort when it needs one, goes with
            // this frame also when memory runs out below.
            struct CHeapOwner {
                CSortTextHeap* p = nullptr;
                ~CHeapOwner() { delete p; }
            } heap;
            SortSplitIndexHost(order, input, ListSortFlags(flags), locale, keys, heap.p, locale, nullptr);
            if (order.size() == n) {
                std::vector<size_t> at(n, 0);
                OrderPastNul(order, 0, n, texts, starts, lengths, at, ListSortFlags(flags), locale);
            }
        }
        if (order.size() != n) {
            order.resize(n);
            std::iota(order.begin(), order.end(), 0);
        }
        std::u16string text;
        if (heading)
            for (const int k : order)
                text.append(delimiter).append(stored, storedAt[size_t(k)].first, storedAt[size_t(k)].second);
        // Every rank is written only once nothing can fail any more.
        for (size_t rank = 0; rank < n; ++rank)
            rows[order[rank]].m_nX = int32_t(rank);
        result = std::move(text);
    };
    const bool done = ov::CallCatchNoMemory(body);
    if (outStatus)
        *outStatus = done ? unread : ov::E_OUTOFMEMORY;
    if (!done || unread < 0)
        result.clear();
    return result;
}

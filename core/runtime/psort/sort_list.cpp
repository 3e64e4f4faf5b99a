// The list sorts: keys by sort type, the key sorts through the kernel table,
// reverse and random order, and the removal of duplicate strings.
#include "core/runtime/psort/sort_list.h"

#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/kernels/sort_slots.h"
#include "core/runtime/psort/detail/sort_list_keys.h"
#include "core/runtime/psort/line_str.h"
#include "core/runtime/psort/random_seed.h"
#include "core/search/num_range.h"

#include <cstring>
#include <numeric>

using namespace sort_list_detail;

namespace {

// The key sorts go through the kernel table; before the table is filled the
// scalar kernels are called directly.
template <class T>
void SortKeys(T* first, T* last, unsigned flags, void (*slot)(T*, T*, unsigned), void (*scalar)(T*, T*, unsigned))
{
    (slot ? slot : scalar)(first, last, flags);
}

// Room for n records in the caller's scratch buffer (contents not kept).
template <class T>
T* Records(CSortKeyBuf& buffer, size_t n)
{
    const unsigned long bytes = (unsigned long)(n * sizeof(T) + 64);
    // A buffer left from an earlier call is reused when it is large enough. Records from an
    // earlier request must no longer be needed, since the new ones overlay them or the buffer is
    // replaced.
    if (buffer.m_n < bytes)
        buffer.GetBuf(bytes);
    return reinterpret_cast<T*>(buffer.m_p);
}

// The sorts store the input position in index, so reading it back after sorting gives the final
// order. Entries are appended, so order must be empty beforehand.
template <class T>
void AppendIndexes(const T* first, size_t n, std::vector<int>& order)
{
    for (size_t i = 0; i < n; ++i)
        order.push_back(int(first[i].index));
}

size_t Length(const char16_t* s) { return std::char_traits<char16_t>::length(s); }

// Hashes the UTF-16 bytes without the terminator, so an empty string hashes zero bytes. The 32
// digest bytes are copied to the start of the record, where the four hash words lie. Their byte
// order does not matter, because the hash serves only to bring equal strings together.
HASH_INFO256_COUNT HashOf(const char16_t* text, int64_t index)
{
    uint8_t digest[32];
    auto sha = ::sha256_DontCareByteOrder ? ::sha256_DontCareByteOrder : &ov::scalar::sha256_DontCareByteOrder;
    sha(reinterpret_cast<const unsigned char*>(text), unsigned(Length(text) * 2), digest);
    HASH_INFO256_COUNT record{};
    std::memcpy(&record, digest, 32);
    record.index = index;
    return record;
}

// The key of a text sort: the string, or its lower-case copy in the heap.
const char16_t* TextKey(const char16_t* s, bool ignoreCase, CSortTextHeap*& heap)
{
    // The caller's own pointer becomes the key here, so the input strings must stay alive until
    // the sort is done.
    if (!ignoreCase)
        return s;
    // The heap is created at the first string that needs it and handed back through the reference,
    // so later strings and later calls share it.
    if (!heap)
        heap = new CSortTextHeap;
    const size_t n = Length(s);
    auto* copy = static_cast<char16_t*>(heap->Alloc((n + 1) * sizeof(char16_t)));
    auto lower = ::MakeLowerFast ? ::MakeLowerFast : &ov::scalar::MakeLowerFast;
    lower(s, copy, long(n));
    // The conversion is given n units without the terminator, so the copy is terminated here; the
    // extra unit was included in the allocation.
    copy[n] = 0;
    return copy;
}

// State of one list sort, mostly references to the caller's objects, which must outlive it. The
// typed sorts follow one pattern: build a key record per string with its input position, sort the
// records, then append the positions to order.
struct CListSort {
    const std::vector<const char16_t*>& input;
    unsigned flags;
    const char16_t* locale;
    CSortKeyBuf& buffer;
    CSortTextHeap*& heap;
    const char16_t* dateLocale;
    const CNumRange* range;

    size_t Count() const { return input.size(); }

    void SortText(std::vector<int>& order)
    {
        LINE_STR* r = Records<LINE_STR>(buffer, Count());
        for (size_t i = 0; i < Count(); ++i)
            r[i] = LINE_STR{TextKey(input[i], flags & SortListIgnoreCase, heap), int64_t(i)};
        // This kernel also takes the locale, so it can't go through SortKeys; the fallback to the
        // scalar kernel is repeated here.
        auto slot = ::SortLineStrW ? ::SortLineStrW : &ov::scalar::SortLineStrW;
        slot(r, r + Count(), flags, locale);
        AppendIndexes(r, Count(), order);
    }

    // The key function runs once per string, before sorting, so parsing is not repeated for each
    // comparison.
    template <class TKey>
    void SortDoubles(std::vector<int>& order, TKey key)
    {
        LINE_DBL* r = Records<LINE_DBL>(buffer, Count());
        for (size_t i = 0; i < Count(); ++i)
            r[i] = LINE_DBL{key(input[i]), int64_t(i)};
        SortKeys(r, r + Count(), flags, ::SortLineDbl, &ov::scalar::SortLineDbl);
        AppendIndexes(r, Count(), order);
    }

    template <class TKey>
    void SortInts(std::vector<int>& order, TKey key)
    {
        LINE_INT* r = Records<LINE_INT>(buffer, Count());
        for (size_t i = 0; i < Count(); ++i)
            r[i] = LINE_INT{key(input[i]), int64_t(i)};
        SortKeys(r, r + Count(), flags, ::SortLineInt, &ov::scalar::SortLineInt);
        AppendIndexes(r, Count(), order);
    }

    void SortNumbers(std::vector<int>& order)
    {
        char16_t item[8];
        CNumberSyntax syntax{ov::CreateNumberLocale(locale), u'.', u','};
        // Only a result of exactly 2 replaces the preset separator with the first unit; with any
        // other result the point, and below the comma, stay in force.
        if (ov::GetLocaleString(locale, ov::LocaleDecimalSeparator, item, 8) == 2)
            syntax.dec = item[0];
        if (ov::GetLocaleString(locale, ov::LocaleGroupingSeparator, item, 8) == 2)
            syntax.grouping = item[0];
        const bool anywhere = flags & SortListNumberAnywhere;
        SortDoubles(order, [&](const char16_t* s) { return NumberKey(s, syntax, anywhere); });
        // The key function uses this locale through a reference to syntax. SortDoubles has read
        // all keys by the time it returns, so the locale can be freed now but not earlier.
        ov::FreeNumberLocale(syntax.locale);
    }

    // A given range takes precedence over dateLocale. Strings without a date get NoNumber, the
    // lowest double, so they come first in ascending order and last in descending order.
    double DateKey(const char16_t* s) const
    {
        if (range)
            return GetLineDateByNumRangeHost(s, int(Length(s)), range);
        double date = 0;
        return ov::ParseDate(s, dateLocale, date) ? date : NoNumber;
    }

    void SortIPv6(std::vector<int>& order)
    {
        LINE_IPV6* r = Records<LINE_IPV6>(buffer, Count());
        for (size_t i = 0; i < Count(); ++i) {
            // The key starts as zero, which remains for whatever part IPv6Key does not write.
            r[i] = LINE_IPV6{0, 0, int64_t(i)};
            IPv6Key(input[i], r[i].high, r[i].low);
        }
        SortKeys(r, r + Count(), flags, ::SortLineIPv6, &ov::scalar::SortLineIPv6);
        AppendIndexes(r, Count(), order);
    }

    void SortIPv4(std::vector<int>& order)
    {
        LINE_IPV4* r = Records<LINE_IPV4>(buffer, Count());
        for (size_t i = 0; i < Count(); ++i)
            r[i] = LINE_IPV4{IPv4Key(input[i]), int64_t(i)};
        SortKeys(r, r + Count(), flags, ::SortLineIPv4, &ov::scalar::SortLineIPv4);
        AppendIndexes(r, Count(), order);
    }

    // Counts of equal strings replace the first hash word, then the count sort.
    void SortOccurrences(std::vector<int>& order)
    {
        HASH_INFO256_COUNT* r = Records<HASH_INFO256_COUNT>(buffer, Count());
        for (size_t i = 0; i < Count(); ++i)
            r[i] = HashOf(input[i], int64_t(i));
        // This first sort only makes equal strings neighbours, which CountHashRuns relies on. The
        // strings a, b, a then carry the counts 2, 1 and 2, and the second sort orders by them.
        SortHashCountKeys(r, r + Count(), Compare256<HASH_INFO256_COUNT>{});
        CountHashRuns(r, r + Count());
        SortKeys(r, r + Count(), flags, ::SortLineHash, &ov::scalar::SortLineHash);
        AppendIndexes(r, Count(), order);
    }

    // Starts from the positions 0 to n - 1 and only swaps them, so each string appears exactly
    // once in the result.
    void Shuffle(std::vector<int>& order)
    {
        order.resize(Count());
        std::iota(order.begin(), order.end(), 0);
        ShuffleInPlace(order, ReadRandomSeed32());
    }

    static void ShuffleInPlace(std::vector<int>& order, uint32_t seed);

    // True when the sort type is one of the known ones and `order` was filled.
    bool Sort(std::vector<int>& order)
    {
        switch (flags & SortListTypeMask) {
        case SortTypeText: SortText(order); return true;
        case SortTypeIPv6: SortIPv6(order); return true;
        case SortTypeIPv4: SortIPv4(order); return true;
        case SortTypeReverse:
            // Reverses the input positions without looking at the strings or the direction bit:
            // three strings give 2, 1, 0. Testing before decrementing keeps the unsigned index
            // from wrapping.
            for (size_t i = Count(); i-- > 0;)
                order.push_back(int(i));
            return true;
        case SortTypeRandom: Shuffle(order); return true;
        case SortTypeDate: SortDoubles(order, [&](const char16_t* s) { return DateKey(s); }); return true;
        case SortTypeNumber: SortNumbers(order); return true;
        case SortTypeWords: SortInts(order, [](const char16_t* s) { return WordCount(s); }); return true;
        case SortTypeLength: {
            const bool cells = flags & SortListDisplayWidth;
            SortInts(order, [&](const char16_t* s) {
                // Length counts UTF-16 code units, so a surrogate pair counts as 2 unless display
                // width is asked for.
                const int n = int(Length(s));
                return cells ? DisplayWidth(s, n) : int32_t(n);
            });
            return true;
        }
        case SortTypeOccurrences: SortOccurrences(order); return true;
        // An unknown type leaves order untouched, and ListOrder treats the list as unsorted.
        default: return false;
        }
    }
};

// Only the mixing step; the caller adds the increment. Each operation can be undone, so different
// inputs always give different outputs.
uint64_t SplitMix64(uint64_t x)
{
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// k must lie between 1 and 63, as k = 0 would shift by 64 bits, which is undefined. The calls here
// use 7 and 45.
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// xoshiro256**.
struct CXoshiro {
    // The state must not be all zero, or Next would return zero forever. The seeding ensures this:
    // its four inputs differ, so at most one mixed word can be zero.
    uint64_t s[4];
    uint64_t Next()
    {
        // Both values come from the old s[1] and must be taken before the updates below, whose
        // order also matters because each uses words already changed.
        const uint64_t result = Rotl(s[1] * 5, 7) * 9, t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = Rotl(s[3], 45);
        return result;
    }
};

// A Fisher-Yates shuffle: each position in turn swaps with itself or a later one. The same seed
// and list length always give the same order.
void CListSort::ShuffleInPlace(std::vector<int>& order, uint32_t seed)
{
    CXoshiro rng{};
    for (int k = 0; k < 4; ++k)
        rng.s[k] = SplitMix64(uint64_t(seed) + uint64_t(k + 1) * 0x9E3779B97F4A7C15ull);
    const size_t n = order.size();
    // Written as i + 1 < n because n - 1 would wrap for an empty list. The last position has
    // nothing left to swap with.
    for (size_t i = 0; i + 1 < n; ++i) {
        const uint64_t r = n - i;
        int bits = 0;
        // Finds the smallest power of two that is not below r. For r = 5 that is 8, so bits
        // becomes 3.
        while ((uint64_t(1) << bits) < r)
            ++bits;
        uint64_t j;
        // Draws outside the range are repeated instead of reduced by a remainder, which would
        // favour small offsets. With r = 5 the mask is 7, and 5, 6 and 7 are drawn again; fewer
        // than half of the values are ever rejected.
        do {
            j = rng.Next() & ((uint64_t(1) << bits) - 1);
        } while (j >= r);
        if (j != 0)
            std::swap(order[i], order[i + j]);
    }
}

bool SameText(const char16_t* a, const char16_t* b)
{
    // Including the terminator of a keeps a prefix from matching: for "ab" and "abc" the third
    // unit is 0 against c.
    return std::char_traits<char16_t>::compare(a, b, Length(a) + 1) == 0;
}

// Keeps the first of equal strings; `order` lists input positions.
void RemoveDuplicates(std::vector<int>& order, const std::vector<const char16_t*>& input, CSortKeyBuf& buffer)
{
    const size_t m = order.size();
    std::vector<int> kept;
    // Short lists are compared pair by pair without hashing or the scratch buffer. Both branches
    // look at the input strings and not at the lower-case keys, so "A" and "a" both stay even when
    // the sort ignored case.
    if (m < 20) {
        for (int position : order) {
            bool seen = false;
            for (int k : kept)
                seen = seen || SameText(input[size_t(k)], input[size_t(position)]);
            if (!seen)
                kept.push_back(position);
        }
    } else {
        // The index stored here is the place in order, not the input position, so that the sorted
        // sequence can be restored later. Reusing the buffer is fine because the sort has already
        // copied its result into order.
        HASH_INFO256_COUNT* r = Records<HASH_INFO256_COUNT>(buffer, m);
        for (size_t k = 0; k < m; ++k)
            r[k] = HashOf(input[size_t(order[k])], int64_t(k));
        // Equal hashes in line order: the string kept is the first one, as
        // for short lists.
        SortHashCountKeys(r, r + m, Compare256ThenLine<HASH_INFO256_COUNT>{});
        MarkDuplicateRuns(r, r + m);
        // Back to the sequence of order, so that r[k] again belongs to order[k]. A zero in w0 then
        // marks the strings to keep.
        SortHashCountKeys(r, r + m, CompareLine<HASH_INFO256_COUNT>{});
        for (size_t k = 0; k < m; ++k)
            if (r[k].w0 == 0)
                kept.push_back(order[k]);
    }
    order.swap(kept);
}

// The final order of input positions; empty when neither sorting nor
// removing duplicates was asked for.
void ListOrder(std::vector<int>& order, CListSort& sort)
{
    const size_t n = sort.Count();
    order.clear();
    order.reserve(n);
    if (n <= 1) {
        for (size_t i = 0; i < n; ++i)
            order.push_back(int(i));
        return;
    }
    // When sorting was not asked for or the type is unknown, duplicates are still removed, in
    // input order.
    bool sorted = (sort.flags & SortListByType) && sort.Sort(order);
    if (!sorted)
        order.clear();
    if (sort.flags & SortListRemoveDuplicates) {
        if (!sorted) {
            order.resize(n);
            std::iota(order.begin(), order.end(), 0);
        }
        RemoveDuplicates(order, sort.input, sort.buffer);
    }
}

}  // namespace

void SortSplitIndexHost(std::vector<int>& result, const std::vector<const char16_t*>& input, unsigned flags,
                        const char16_t* locale, CSortKeyBuf& buffer, CSortTextHeap*& heap,
                        const char16_t* dateLocale, const CNumRange* range)
{
    CListSort sort{input, flags, locale, buffer, heap, dateLocale, range};
    ListOrder(result, sort);
}

void SortSplitStringsHost(std::vector<const char16_t*>& result, const std::vector<const char16_t*>& input,
                          unsigned flags, const char16_t* locale, CSortKeyBuf& buffer, CSortTextHeap*& heap,
                          const char16_t* dateLocale, const CNumRange* range)
{
    // The order is scratch of the calling thread, kept from call to call: callers sort many
    // short lists (one per selected piece).
    thread_local std::vector<int> order;
    SortSplitIndexHost(order, input, flags, locale, buffer, heap, dateLocale, range);
    // The result is cleared before input is read, so the two must be different vectors.
    result.clear();
    result.reserve(order.size());
    for (int position : order)
        result.push_back(input[size_t(position)]);
}

CNumRange* CreateSortDateFormat()
{
    const std::u16string& format = g_HostSettings.m_sSortDateFormat;
    if (format.empty())
        return nullptr;
    // The format is quoted and put in brackets to form range text: yyyy becomes [,"yyyy"].
    const std::u16string text = u"[,\"" + format + u"\"]";
    auto* range = new CNumRange;
    const CNumberLocale numbers = BasicNumberLocale();
    // A nonzero return means the text was parsed, and the range passes to the caller. On zero it
    // is deleted here and the caller gets null.
    if (range->ParseStringChars(text.c_str(), numbers.m_wchDec, numbers.m_wchThousand, 2 /* match case */) != 0)
        return range;
    delete range;
    return nullptr;
}

void DeleteNumRange(CNumRange* range)
{
    delete range;
}

// length counts UTF-16 code units. The search also reports where the match lies, but only the time
// is used; a null range gives the same NoNumber as a text without a date.
double GetLineDateByNumRangeHost(const char16_t* text, int length, const CNumRange* range)
{
    const char16_t* match[2] = {nullptr, nullptr};
    ov::CLocalTime time{};
    if (!range || !FindNumRangeDateForward(text, text, text + length, *range, match, time))
        return NoNumber;
    return OleDateOf(time);
}

void* SortLockAcquire(bool /*wait*/)
{
    // A non-null marker and not an address, so it must not be dereferenced.
    return reinterpret_cast<void*>(uintptr_t(1));
}

void SortLockRelease(void* /*token*/) {}

// Unlike MarkDuplicateRuns it gives the first record of a run the length too: hashes A A B become
// 2, 2, 1.
int CountHashRuns(HASH_INFO256_COUNT* first, HASH_INFO256_COUNT* last)
{
    auto sameHash = [](const HASH_INFO256_COUNT& a, const HASH_INFO256_COUNT& b) {
        return a.w0 == b.w0 && a.w1 == b.w1 && a.w2 == b.w2 && a.w3 == b.w3;
    };
    for (HASH_INFO256_COUNT* run = first; run < last;) {
        HASH_INFO256_COUNT* end = run + 1;
        while (end < last && sameHash(*end, *run))
            ++end;
        // The run's hash is read in full above; only then are its first words replaced.
        const uint64_t count = uint64_t(end - run);
        HASH_INFO256_COUNT* p = run;
        // Writes four records at a time and leaves the rest to the next loop: a run of 6 takes one
        // group and two single writes, a run of 3 only single ones.
        if (count > 3)
            for (; p + 4 <= end; p += 4)
                p[0].w0 = p[1].w0 = p[2].w0 = p[3].w0 = count;
        for (; p < end; ++p)
            p->w0 = count;
        run = end;
    }
    return 0;
}

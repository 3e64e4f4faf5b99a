// The character checks a configuration asks for before saving: invisible and control
// characters, characters outside the Basic Multilingual Plane and user-defined ranges.
// Invisible characters inside an emoji sequence are not reported.

#include "core/document/basic_doc.h"

#include "core/document/layout/char_cluster.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/config/config_core.h"

#include <algorithm>
#include <iterator>

namespace {

// Invisible formatting characters, ascending (binary search).
constexpr char16_t acInvisibleChars[36] = {
    0x0085, 0x00AD, 0x061C, 0x180E, 0x200B, 0x200C, 0x200D, 0x200E, 0x200F, 0x2028, 0x2029, 0x202A,
    0x202B, 0x202C, 0x202D, 0x202E, 0x2060, 0x2061, 0x2062, 0x2063, 0x2064, 0x2066, 0x2067, 0x2068,
    0x2069, 0x206A, 0x206B, 0x206C, 0x206D, 0x206E, 0x206F, 0xFEFF, 0xFFF9, 0xFFFA, 0xFFFB, 0xFFFC};

constexpr uint8_t CheckInvisible = 0x02, CheckControl = 0x04, CheckSurrogate = 0x08, CheckInRange = 0x10,
                  CheckOutOfRange = 0x20;
constexpr uint8_t CheckAny = CheckInvisible | CheckControl | CheckSurrogate | CheckInRange | CheckOutOfRange;

bool IsInvisible(char16_t c)
{
    return c >= 0x0085 && std::binary_search(std::begin(acInvisibleChars), std::end(acInvisibleChars), c);
}

bool IsControl(char16_t c)
{
    return (c >= 0x01 && c <= 0x1F && c != 0x09 && c != 0x0A && c != 0x0D) || (c >= 0x7F && c <= 0x9F);
}

// End of the cluster of the invisible character at i: at most one variation selector and
// the combining marks after it, only when the next unit is U+0300 or above.
int64_t InvisibleClusterEnd(const char16_t* text, int64_t len, int64_t i)
{
    int64_t j = i + 1;
    if (j >= len || text[j] < 0x0300)
        return j;
    if (IsVariationSelectorUnit(text[j]))
        ++j;
    else if (j + 1 < len && IsSupplementaryVariationSelector(text[j], text[j + 1]))
        j += 2;
    while (j < len && IsCombiningMark(text[j]))
        ++j;
    return j;
}

// Whether a unit may be reported by the invisible, control or BMP checks: all three pass
// over text whose units are printable ASCII, tab, line ends or NUL.
bool MayBeChecked(char16_t c)
{
    return c >= 0x7F || (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D && c != 0);
}

bool AnyMayBeChecked(const char16_t* text, int64_t len)
{
    for (int64_t i = 0; i < len; ++i) {
        // One comparison for printable ASCII, the common case.
        if (uint32_t(text[i]) - 0x20u >= 0x5Fu && MayBeChecked(text[i]))
            return true;
    }
    return false;
}

int64_t FindInvisible(const char16_t* text, int64_t len)
{
    for (int64_t i = 0; i < len; ++i) {
        if (!IsInvisible(text[i]))
            continue;
        const int64_t clusterEnd = InvisibleClusterEnd(text, len, i);
        const char16_t* start = PrevCharCluster(text, text + clusterEnd);
        const char16_t* emojiEnd = NextEmojiClusterEnd(start, text + len);
        if (!emojiEnd)
            return i;
        i = std::max<int64_t>(emojiEnd - text, clusterEnd) - 1;
    }
    return -1;
}

int64_t FindControl(const char16_t* text, int64_t len)
{
    for (int64_t i = 0; i < len; ++i)
        if (IsControl(text[i]))
            return i;
    return -1;
}

int64_t FindSurrogate(const char16_t* text, int64_t len)
{
    for (int64_t i = 0; i < len; ++i)
        if (IsSurrogateUnit(text[i]))
            return i;
    return -1;
}

// The user ranges with the answer for every ASCII code point worked out once.
struct CRangeSet {
    const std::vector<CCharRange>& ranges;
    bool wide = false;
    bool ascii[128] = {};

    explicit CRangeSet(const std::vector<CCharRange>& r) : ranges(r)
    {
        wide = std::any_of(ranges.begin(), ranges.end(), [](const CCharRange& x) { return x.m_nMax > 0xFFFF; });
        for (uint32_t c = 0; c < 128; ++c)
            ascii[c] = MatchSlow(c);
    }
    bool MatchSlow(uint32_t cp) const
    {
        return std::any_of(ranges.begin(), ranges.end(), [cp](const CCharRange& x) { return x.Match(cp); });
    }
    bool Match(uint32_t cp) const { return cp < 128 ? ascii[cp] : MatchSlow(cp); }
};

// First character that some range matches (inside) or that no range matches.
int64_t FindByRanges(const char16_t* text, int64_t len, const CRangeSet& set, bool inside)
{
    for (int64_t i = 0; i < len;) {
        while (i < len && text[i] < 128 && set.ascii[text[i]] != inside)
            ++i;
        if (i == len)
            break;
        uint32_t cp = text[i];
        int units = 1;
        if (set.wide && i + 1 < len && IsHighSurrogateUnit(text[i]) && IsLowSurrogateUnit(text[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            units = 2;
        }
        if (set.Match(cp) == inside)
            return i;
        i += units;
    }
    return -1;
}

// For every ASCII unit, whether some check of flags could report it; other units always
// need the full checks.
struct CAsciiFilter {
    bool attention[128] = {};
    CAsciiFilter(uint8_t flags, const CRangeSet& ranges)
    {
        const bool outside = !(flags & CheckInRange) && (flags & CheckOutOfRange) && !ranges.ranges.empty();
        for (char16_t c = 0; c < 128; ++c)
            attention[c] = ((flags & (CheckInvisible | CheckControl | CheckSurrogate)) && MayBeChecked(c)) ||
                           ((flags & CheckInRange) && ranges.ascii[c]) || (outside && !ranges.ascii[c]);
    }
    bool Clean(const char16_t* text, int64_t len) const
    {
        for (int64_t i = 0; i < len; ++i)
            if (text[i] >= 128 || attention[text[i]])
                return false;
        return true;
    }
};

// The checks of one line in their order; the kind of the first that reports (x its
// index), else 0.
uint8_t CheckLine(const char16_t* text, int64_t len, uint8_t flags, const CRangeSet& ranges, int64_t& x)
{
    if ((flags & (CheckInvisible | CheckControl | CheckSurrogate)) && AnyMayBeChecked(text, len)) {
        if ((flags & CheckInvisible) && (x = FindInvisible(text, len)) >= 0)
            return CheckInvisible;
        if ((flags & CheckControl) && (x = FindControl(text, len)) >= 0)
            return CheckControl;
        if ((flags & CheckSurrogate) && (x = FindSurrogate(text, len)) >= 0)
            return CheckSurrogate;
    }
    if (flags & CheckInRange)
        return (x = FindByRanges(text, len, ranges, true)) >= 0 ? CheckInRange : 0;
    if ((flags & CheckOutOfRange) && !ranges.ranges.empty())
        return (x = FindByRanges(text, len, ranges, false)) >= 0 ? CheckOutOfRange : 0;
    return 0;
}

}  // namespace

const char16_t* NextEmojiClusterEnd(const char16_t* p, const char16_t* end)
{
    return NextEmojiCluster(p, end);
}

int CBasicDoc::FindCheckedChar(CPointU& pos, uint8_t& kind, int64_t first)
{
    const uint8_t flags = m_pConfig ? m_pConfig->m_CustomizeInfo.m_byteCharCheck : 0;
    if ((flags & CheckAny) == 0)
        return 0;
    static const std::vector<CCharRange> NoRanges;
    const CRangeSet rangeSet(m_pConfig ? m_pConfig->m_aCharRanges : NoRanges);
    const CAsciiFilter filter(flags, rangeSet);
    // Lines read in place from a file another program changed are not the document's: the
    // check fails in the words of that change instead of answering for them.
    const CSourceWatch watch(*this);
    CLineBuf buf;
    for (int64_t y = std::max<int64_t>(first, 0); y < GetLogicalLines(); ++y) {
        CStrLine* rec = RecordAt(y);
        if (!rec)
            continue;
        CStrPtrT<char16_t> line;
        TakeLineReadFailure();  // a cause noted before this read is none of its own
        rec->GetStrPtrBuf(this, line, buf);
        if (!line.m_p) {
            if (rec->HasNoText())
                continue;
            return int(LineUnreadStatus(*this));
        }
        if (line.m_nLen <= 0 || filter.Clean(line.m_p, line.m_nLen))
            continue;
        int64_t x = -1;
        if (const uint8_t found = CheckLine(line.m_p, line.m_nLen, flags, rangeSet, x)) {
            if (const ov::HRESULT changed = watch.Check(); changed < 0)
                return int(changed);
            pos = CPointU{x, y};
            kind = found;
            return 1;
        }
    }
    if (const ov::HRESULT changed = watch.Check(); changed < 0)
        return int(changed);
    return 0;
}

// Range expressions: `CNumRange::ParseStringChars` reads an expression into the record
// in one left-to-right pass, `CNumRange::Match` tests a whole text against the record.
// Pieces are copied only into the caller's buffers or into buffers on the stack, and
// a piece longer than its buffer makes the expression invalid: a cut bound would
// silently change the range.
#include "core/search/num_range.h"

#include "core/runtime/host/codepage/escape.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/psort/address_parse.h"
#include "core/search/address_text.h"
#include "core/search/date_value.h"
#include "core/search/num_range_match.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace {

/// Buffers of the short form: bound, mask and step texts, and the setting.
constexpr int PieceUnits = 80;
constexpr int SettingUnits = 260;
/// A number text read by `NumRangeParseDouble`, its NUL included.
constexpr int NumberUnits = 520;
/// Longest integer text, sign and group separators included: 18 units cannot overflow.
constexpr ptrdiff_t MaxIntegerUnits = 18;
/// An IPv6 address text with its NUL (the recogniser stops at 39 units).
constexpr int AddressUnits = 48;

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

const char16_t* SkipBlanks(const char16_t* p, const char16_t* last)
{
    while (p < last && IsBlank(*p))
        ++p;
    return p;
}

NumRangeIPv6Value Join(uint64_t high, uint64_t low)
{
    return NumRangeIPv6Value(high) << 64 | low;
}

/// One text the caller wants filled: null buffer or capacity 0 means not wanted.
struct CTextOut {
    char16_t* buffer = nullptr;
    int capacity = 0;

    bool Wanted() const { return buffer && capacity > 0; }

    void Clear() const
    {
        if (Wanted())
            buffer[0] = 0;
    }

    /// False when the text does not fit with its NUL; nothing is written then.
    bool Put(const char16_t* text, size_t n) const
    {
        if (!Wanted())
            return true;
        if (n + 1 > size_t(capacity))
            return false;
        std::memcpy(buffer, text, n * sizeof(char16_t));
        buffer[n] = 0;
        return true;
    }

    bool Put(const char16_t* first, const char16_t* last) const { return Put(first, size_t(last - first)); }
    bool Put(const std::u16string& text) const { return Put(text.data(), text.size()); }
};

struct CParseTexts {
    CTextOut lower, upper, mask, step, setting, prefix, suffix;
};

/// The whole part of a number token at p: digits and, with a group separator, groups of
/// exactly three digits after it; it ends before a separator whose group has more or
/// fewer digits. A separator counts only after a digit.
const char16_t* ScanWholePart(const char16_t* p, const char16_t* last, char16_t group)
{
    const char16_t* start = p;
    while (p < last && IsDigit(*p))
        ++p;
    if (group == 0 || p == start)
        return p;
    while (last - p >= 4 && p[0] == group && IsDigit(p[1]) && IsDigit(p[2]) && IsDigit(p[3]) &&
           !(last - p > 4 && IsDigit(p[4])))
        p += 4;
    return p;
}

/// A number token of a range expression or of a real value.
struct CToken {
    const char16_t* first;
    const char16_t* last;
    bool fraction = false;
    bool exponent = false;

    bool Empty() const { return first == last; }
    bool Whole() const { return !fraction && !exponent; }
};

CToken ScanToken(const char16_t* p, const char16_t* last, char16_t decimal, char16_t group)
{
    CToken token{p, p};
    if (p < last && *p == u'-')
        ++p;
    p = ScanWholePart(p, last, group);
    if (p < last && *p == decimal) {
        token.fraction = true;
        ++p;
        while (p < last && (IsDigit(*p) || *p == decimal))
            ++p;
    } else if (p < last && *p == u'e') {
        token.exponent = true;
        ++p;
        if (p < last && (*p == u'+' || *p == u'-'))
            ++p;
        while (p < last && IsDigit(*p))
            ++p;
    }
    token.last = p;
    return token;
}

/// The token's value without the group separators of its whole part (those stand
/// between digits); `units` receives how many units of that copy were read, 0 for none.
double ReadTokenValue(const CToken& token, char16_t decimal, char16_t group, ptrdiff_t& units)
{
    char16_t copy[NumberUnits];
    int n = 0;
    units = 0;
    for (const char16_t* p = token.first; p < token.last; ++p) {
        if (group != 0 && *p == group)
            continue;
        if (n == NumberUnits - 1)
            return 0;  // longer than the reader reads: read as nothing
        copy[n++] = *p;
    }
    copy[n] = 0;
    const char16_t* end = copy;
    const double value = NumRangeParseDouble(copy, &end, decimal);
    units = end - copy;
    return value;
}

bool SameUnits(const char16_t* p, const std::u16string& text, bool matchCase)
{
    if (text.empty())
        return true;
    if (matchCase)
        return std::memcmp(p, text.data(), text.size() * sizeof(char16_t)) == 0;
    return ov::EqualOrdinalIgnoreCase(p, int(text.size()), text.data(), int(text.size()));
}

/// The locale's short date format, made once per thread and again when the locale
/// changes: every bracketed range tries it on its bounds, so it must not be built per
/// parse.
const std::vector<CDateFormat>& DefaultDateFormats()
{
    thread_local std::vector<CDateFormat> formats;
    thread_local std::u16string locale;
    char16_t name[96] = {};
    GetCurrentLocaleName(name, 96);
    if (formats.empty() || locale != name) {
        CDateFormats list;
        list.Init(std::u16string_view());
        formats = list.m_formats;
        locale = name;
    }
    return formats;
}

/// The same calendar day's successor at the same time of day.
void NextDay(ov_date_time& d)
{
    if (d.m_wMonth < 1 || d.m_wMonth > 12)
        return;
    if (++d.m_wDay <= NumRangeDaysInMonth(d.m_wYear, d.m_wMonth))
        return;
    d.m_wDay = 1;
    if (++d.m_wMonth > 12) {
        d.m_wMonth = 1;
        ++d.m_wYear;
    }
}

bool DateNotAfter(const ov_date_time& a, const ov_date_time& b)
{
    return NumRangeDateInRange(a, a, b);
}

bool TimeOfDayFits(const ov_date_time& t)
{
    return t.m_wHour <= 23 && t.m_wMinute <= 59 && t.m_wSecond <= 60;
}

bool StepFits(int64_t value, int64_t base, int64_t step)
{
    if (step <= 1)
        return true;
    // The distance in unsigned 64 bits: no overflow for any pair of 64-bit values.
    const uint64_t distance = value >= base ? uint64_t(value) - uint64_t(base) : uint64_t(base) - uint64_t(value);
    return distance % uint64_t(step) == 0;
}

bool ReadIPv6(const char16_t* first, const char16_t* last, uint64_t& high, uint64_t& low)
{
    char16_t copy[AddressUnits];
    if (last - first >= AddressUnits)
        return false;
    std::memcpy(copy, first, size_t(last - first) * sizeof(char16_t));
    copy[last - first] = 0;
    return ParseIpAddress(copy, high, low);
}

/// What reading one piece of the expression gave.
enum class EPiece { None, Read, Fail };

/// One parse: the record, the expression [m_pText, m_pLast) and the wanted texts.
class CRangeParser {
public:
    CRangeParser(CNumRange& range, const char16_t* text, const CParseTexts& out)
        : m_r(range), m_pText(text ? text : u""), m_pLast(m_pText + std::char_traits<char16_t>::length(m_pText)),
          m_out(out)
    {
    }

    int Parse(char16_t decimal, char16_t group)
    {
        m_r.Reset();
        for (const CTextOut* t : {&m_out.lower, &m_out.upper, &m_out.mask, &m_out.step, &m_out.setting,
                                  &m_out.prefix, &m_out.suffix})
            t->Clear();
        const int result = ParseAll(decimal, group);
        m_r.m_bValid = result != 0;
        if (!m_r.m_bDate)
            m_r.m_aDateFormats.clear();
        return result;
    }

private:
    int ParseAll(char16_t decimal, char16_t group)
    {
        m_pBracket = FindBracket();
        if (!ReadAffix(m_pText, m_pBracket ? m_pBracket : m_pText, m_r.m_sPrefix, m_out.prefix))
            return 0;
        if (decimal != 0)
            m_r.m_chDecimal = decimal;
        if (group != 0)
            m_r.m_chGroup = group;
        if (m_out.setting.Wanted() && !ReadSetting())
            return 0;
        if (m_r.m_chGroup == m_r.m_chDecimal)
            m_r.m_chGroup = 0;
        if (!m_r.m_bDate)
            m_r.m_aDateFormats.clear();
        if (!m_pBracket)
            return ParseBlock() ? 2 : 0;
        return ParseBracketed() ? 1 : 0;
    }

    /// The first "(" or "[" no backslash escapes; null when there is none.
    const char16_t* FindBracket() const
    {
        for (const char16_t* p = m_pText; p < m_pLast; ++p) {
            if (*p == u'\\') {
                if (p + 1 >= m_pLast)
                    return nullptr;
                ++p;
                continue;
            }
            if (*p == u'(' || *p == u'[')
                return p;
        }
        return nullptr;
    }

    /// Prefix or suffix [first, last): unescaped into the record (a line feed fails),
    /// escaped again into the wanted text.
    bool ReadAffix(const char16_t* first, const char16_t* last, std::u16string& affix, const CTextOut& out)
    {
        if (first < last) {
            affix = UnescapeString(std::u16string(first, last).c_str(), false);
            if (affix.find(u'\n') != std::u16string::npos)
                return false;
        }
        if (!out.Wanted())
            return true;
        return out.Put(affix.empty() ? std::u16string() : EscapeString(affix.c_str(), false, false, false, false));
    }

    /// The text between the first two double quotes after the bracket: one unit is the
    /// decimal separator, a longer text a "|" list of date formats.
    bool ReadSetting()
    {
        if (!m_pBracket)
            return true;
        const char16_t* open = std::char_traits<char16_t>::find(m_pBracket, size_t(m_pLast - m_pBracket), u'"');
        if (!open)
            return true;
        const char16_t* close = std::char_traits<char16_t>::find(open + 1, size_t(m_pLast - open - 1), u'"');
        if (!close)
            return true;
        m_pSettingEnd = close + 1;
        const char16_t* first = open + 1;
        const size_t n = size_t(close - first);
        if (!m_out.setting.Put(first, n))
            return false;
        if (n == 1) {
            const char16_t c = *first;
            if (c < 0x21 || c > 0x7E || c == u'e' || IsDigit(c))
                return false;
            m_r.m_chDecimal = c;
        } else if (n > 1) {
            CDateFormats formats;
            if (!formats.Init(std::u16string_view(first, n)))
                return false;
            m_r.m_aDateFormats = std::move(formats.m_formats);
            m_r.m_bDate = true;
        }
        return true;
    }

    /// An address, "/" and a prefix length, then only blanks.
    bool ParseBlock()
    {
        int kind = NumRangeAddressNone;
        const char16_t* end = NumRangeParseValue(m_pText, m_pLast, kind);
        if (kind == NumRangeAddressNone || m_pLast - end < 2 || *end != u'/')
            return false;
        const bool v4 = kind == NumRangeAddressIPv4;
        const char16_t* digits = end + 1;
        const char16_t* p = digits;
        int length = 0;
        while (p < m_pLast && IsDigit(*p) && p - digits < (v4 ? 2 : 3))
            length = length * 10 + (*p++ - u'0');
        if (p == digits || SkipBlanks(p, m_pLast) != m_pLast || length > (v4 ? 32 : 128))
            return false;
        if (!m_out.mask.Put(m_pText, p))
            return false;
        if (v4) {
            const char16_t* q = m_pText;
            uint32_t value = 0;
            if (!ParseIPv4Text(&q, end, &value) || q != end)
                return false;
            m_r.m_bIPv4 = true;
            m_r.m_nIPv4Min = m_r.m_nIPv4Base = NumRangeNetworkIPv4(value, length);
            m_r.m_nIPv4Max = NumRangeBroadcastIPv4(value, length);
            return PutIPv4(m_out.lower, m_r.m_nIPv4Min) && PutIPv4(m_out.upper, m_r.m_nIPv4Max);
        }
        uint64_t high = 0, low = 0;
        if (!ReadIPv6(m_pText, end, high, low))
            return false;
        m_r.m_bIPv6 = true;
        const NumRangeIPv6Value value = Join(high, low);
        SetIPv6(NumRangeNetworkIPv6(value, length), m_r.m_nIPv6MinHi, m_r.m_nIPv6MinLo);
        SetIPv6(NumRangeNetworkIPv6(value, length), m_r.m_nIPv6BaseHi, m_r.m_nIPv6BaseLo);
        SetIPv6(NumRangeBroadcastIPv6(value, length), m_r.m_nIPv6MaxHi, m_r.m_nIPv6MaxLo);
        return PutIPv6(m_out.lower, MinIPv6()) && PutIPv6(m_out.upper, MaxIPv6());
    }

    bool ParseBracketed()
    {
        m_r.m_bMinIncluded = *m_pBracket == u'[';
        const char16_t* p = SkipBlanks(m_pBracket + 1, m_pLast);
        const bool lowerPlus = p < m_pLast && *p == u'+';
        p += lowerPlus ? 1 : 0;
        bool lowerDate = false, lowerOpen = false;
        if (!ReadLower(p, lowerPlus, lowerDate, lowerOpen))
            return false;
        p = SkipBlanks(p, m_pLast);
        if (p >= m_pLast || *p != u',')
            return false;
        p = SkipBlanks(p + 1, m_pLast);
        const bool upperPlus = p < m_pLast && *p == u'+';
        p += upperPlus ? 1 : 0;
        const bool tryDate = (lowerDate || lowerOpen) && !lowerPlus && !upperPlus;
        if (!ReadUpper(p, tryDate))
            return false;
        p = SkipBlanks(p, m_pLast);
        if (p < m_pLast && *p == u',' && !ReadStep(p))
            return false;
        if (m_pSettingEnd && p < m_pLast && *p == u'"')
            p = SkipBlanks(m_pSettingEnd, m_pLast);
        if (p >= m_pLast || (*p != u']' && *p != u')'))
            return false;
        m_r.m_bMaxIncluded = *p == u']';
        if (!m_r.m_bMaxIncluded && m_r.m_bDate && !IsAddress())
            ExcludeDateMax();
        if (!ReadAffix(p + 1, m_pLast, m_r.m_sSuffix, m_out.suffix))
            return false;
        return FinalCheck();
    }

    bool IsAddress() const { return m_r.m_bIPv4 || m_r.m_bIPv6; }

    /// The group separator inside bounds and the step. A "," groups digits only in the
    /// values of the text: in the expression it separates the bounds, so that [1,100]
    /// and [100,200] read as written under a number locale that groups with ",".
    char16_t BoundGroup() const { return m_r.m_chGroup == u',' ? 0 : m_r.m_chGroup; }

    bool ReadLower(const char16_t*& p, bool plus, bool& isDate, bool& open)
    {
        const EPiece address = ReadAddress(p, m_out.lower, true);
        if (address != EPiece::None)
            return address == EPiece::Read;
        const EPiece date = plus ? EPiece::None : ReadDate(p, m_out.lower, m_r.m_dateMin);
        if (date != EPiece::None) {
            isDate = true;
            if (date == EPiece::Read && !m_r.m_bMinIncluded)
                ExcludeDateMin();
            return date == EPiece::Read;
        }
        const CToken token = ScanToken(p, m_pLast, m_r.m_chDecimal, BoundGroup());
        // With "," as decimal separator "[, 100]" scans the comma as a bare fraction: it
        // is the open lower bound of a whole-number range, and the comma stays.
        if (token.Empty() || (token.last - token.first == 1 && *token.first == u',')) {
            m_r.m_bInteger = m_r.m_bInteger || !token.Empty();
            open = true;
            return true;
        }
        m_r.m_bInteger = token.Whole();
        double value = 0;
        if (!ReadBound(token, m_out.lower, value))
            return false;
        m_r.m_dMin = value;
        m_r.m_nStepBase = NumRangeSaturatedWhole(std::ceil(value));
        m_bLowerExact = token.Whole() && ReadExact(token, m_nLowerExact);
        p = token.last;
        return true;
    }

    bool ReadUpper(const char16_t*& p, bool tryDate)
    {
        if (IsAddress()) {
            // An address range needs both bounds of one kind.
            if (ReadAddress(p, m_out.upper, false) != EPiece::Read) {
                m_r.m_bIPv4 = m_r.m_bIPv6 = false;
                return false;
            }
            return true;
        }
        const EPiece date = tryDate ? ReadDate(p, m_out.upper, m_r.m_dateMax) : EPiece::None;
        if (date != EPiece::None)
            return date == EPiece::Read;
        const CToken token = ScanToken(p, m_pLast, m_r.m_chDecimal, BoundGroup());
        if (token.Empty())
            return true;
        if (!token.Whole())
            m_r.m_bInteger = false;
        double value = 0;
        if (!ReadBound(token, m_out.upper, value))
            return false;
        m_r.m_dMax = value;
        m_bUpperExact = token.Whole() && ReadExact(token, m_nUpperExact);
        p = token.last;
        return true;
    }

    /// A whole bound's own value: a double holds 53 bits, an 18-digit bound needs 60.
    bool ReadExact(const CToken& token, int64_t& value) const
    {
        bool ok = true;
        value = NumRangeParseInt64(token.first, token.last, ok, BoundGroup());
        return ok;
    }

    /// The integer bounds of whole bounds from their exact values (the derived ones
    /// from the doubles can be off by up to 64 beyond 2^53).
    void SetExactBounds()
    {
        if (m_bLowerExact) {
            m_r.m_nStepBase = m_r.m_nMinFloor = m_nLowerExact;
            m_r.m_nMin = m_nLowerExact + (m_r.m_bMinIncluded ? 0 : 1);
        }
        if (m_bUpperExact)
            m_r.m_nMax = m_nUpperExact - (m_r.m_bMaxIncluded || m_r.m_bDate ? 0 : 1);
    }

    /// A number bound: its text, its value; an integer bound of more than 18 units fails.
    bool ReadBound(const CToken& token, const CTextOut& out, double& value)
    {
        if (!out.Put(token.first, token.last))
            return false;
        ptrdiff_t units = 0;
        value = ReadTokenValue(token, m_r.m_chDecimal, BoundGroup(), units);
        return units > 0 && !(m_r.m_bInteger && units > MaxIntegerUnits);
    }

    /// An address of the record's kind (any kind for the lower bound) at p.
    EPiece ReadAddress(const char16_t*& p, const CTextOut& out, bool lower)
    {
        int kind = NumRangeAddressNone;
        const char16_t* end = NumRangeParseValue(p, m_pLast, kind);
        if (kind == NumRangeAddressNone)
            return EPiece::None;
        const bool v4 = kind == NumRangeAddressIPv4;
        if (!lower && v4 != m_r.m_bIPv4)
            return EPiece::None;
        if (!out.Put(p, end))
            return EPiece::Fail;
        if (v4) {
            const char16_t* q = p;
            uint32_t value = 0;
            if (ParseIPv4Text(&q, end, &value) && q == end)
                (lower ? m_r.m_nIPv4Min : m_r.m_nIPv4Max) = value;
            m_r.m_bIPv4 = true;
        } else {
            uint64_t high = 0, low = 0;
            if (ReadIPv6(p, end, high, low)) {
                (lower ? m_r.m_nIPv6MinHi : m_r.m_nIPv6MaxHi) = high;
                (lower ? m_r.m_nIPv6MinLo : m_r.m_nIPv6MaxLo) = low;
            }
            m_r.m_bIPv6 = true;
        }
        p = end;
        return EPiece::Read;
    }

    /// A date bound by the record's formats (the locale's short date format when it has
    /// none): None when no format reads one.
    EPiece ReadDate(const char16_t*& p, const CTextOut& out, ov_date_time& bound)
    {
        const std::vector<CDateFormat>& formats = m_r.m_aDateFormats.empty() ? DefaultDateFormats() : m_r.m_aDateFormats;
        ov_date_time value{};
        const char16_t* end = NumRangeParseDate(p, m_pLast, formats, value);
        if (!end)
            return EPiece::None;
        if (!out.Put(p, end))
            return EPiece::Fail;
        if (m_r.m_aDateFormats.empty())
            m_r.m_aDateFormats = formats;
        bound = value;
        m_r.m_bDate = true;
        p = end;
        return EPiece::Read;
    }

    bool TimeOfDayFormats() const { return !m_r.m_aDateFormats.empty() && m_r.m_aDateFormats.front().IsTimeOnly(); }

    void ExcludeDateMin()
    {
        // Times of day alone have no next day to move to: the bound becomes the instant
        // just after its own time, so only that time is left out (readings carry
        // millisecond 0).
        if (TimeOfDayFormats())
            m_r.m_dateMin.m_wMilliseconds = 1;
        else
            NextDay(m_r.m_dateMin);
    }

    void ExcludeDateMax()
    {
        // Millisecond 1000 is an instant before the written time; an open upper bound
        // holds it already and must not move up.
        uint16_t& ms = m_r.m_dateMax.m_wMilliseconds;
        if (ms == 0)
            ms = 1000;
        else if (ms != 1000)
            --ms;
    }

    bool ReadStep(const char16_t*& p)
    {
        p = SkipBlanks(p + 1, m_pLast);
        const CToken token = ScanToken(p, m_pLast, m_r.m_chDecimal, BoundGroup());
        if (!token.Whole())
            return false;
        if (!token.Empty()) {
            if (m_r.m_dMin != double(m_r.m_nStepBase))
                return false;
            if (!m_out.step.Put(token.first, token.last))
                return false;
            bool ok = true;
            const int64_t step = NumRangeParseInt64(token.first, token.last, ok, BoundGroup());
            if (!ok || step < 1)
                return false;
            m_r.m_nStep = step;
        }
        p = SkipBlanks(token.last, m_pLast);
        return true;
    }

    bool FinalCheck()
    {
        if (m_r.m_bIPv4)
            return CheckIPv4();
        if (m_r.m_bIPv6)
            return CheckIPv6();
        // A date range with whole-number bounds matches whole texts as integers: its
        // integer bounds are derived too, its ")" having gone to the date bound.
        m_r.SetRealBounds(m_r.m_dMin, m_r.m_bMinIncluded, m_r.m_dMax, m_r.m_bMaxIncluded || m_r.m_bDate);
        SetExactBounds();
        if (m_r.m_bDate)
            return CheckDates();
        return m_r.m_dMin <= m_r.m_dMax;
    }

    bool CheckIPv4()
    {
        uint32_t& min = m_r.m_nIPv4Min;
        uint32_t& max = m_r.m_nIPv4Max;
        m_r.m_nIPv4Base = min;
        // An excluded bound at the end of the space leaves nothing: no wrap-around.
        if ((!m_r.m_bMinIncluded && min == UINT32_MAX) || (!m_r.m_bMaxIncluded && max == 0))
            return false;
        min += m_r.m_bMinIncluded ? 0 : 1;
        max -= m_r.m_bMaxIncluded ? 0 : 1;
        if (max < min)
            return false;
        return NumRangeBlockIPv4(min, max) < 0 || !m_out.mask.Wanted() ||
               NumRangeFormatBlockIPv4(m_out.mask.buffer, m_out.mask.capacity, min, max);
    }

    bool CheckIPv6()
    {
        NumRangeIPv6Value min = MinIPv6(), max = MaxIPv6();
        SetIPv6(min, m_r.m_nIPv6BaseHi, m_r.m_nIPv6BaseLo);
        if ((!m_r.m_bMinIncluded && min == ~NumRangeIPv6Value(0)) || (!m_r.m_bMaxIncluded && max == 0))
            return false;
        min += m_r.m_bMinIncluded ? 0 : 1;
        max -= m_r.m_bMaxIncluded ? 0 : 1;
        SetIPv6(min, m_r.m_nIPv6MinHi, m_r.m_nIPv6MinLo);
        SetIPv6(max, m_r.m_nIPv6MaxHi, m_r.m_nIPv6MaxLo);
        if (max < min)
            return false;
        return NumRangeBlockIPv6(min, max) < 0 || !m_out.mask.Wanted() ||
               NumRangeFormatBlockIPv6(m_out.mask.buffer, m_out.mask.capacity, min, max);
    }

    bool CheckDates() const
    {
        const ov_date_time& min = m_r.m_dateMin;
        const ov_date_time& max = m_r.m_dateMax;
        if (TimeOfDayFormats())
            return TimeOfDayFits(min) && TimeOfDayFits(max) && DateNotAfter(min, max);
        return NumRangeIsValidDateTime(min) && NumRangeIsValidDateTime(max) && DateNotAfter(min, max);
    }

    NumRangeIPv6Value MinIPv6() const { return Join(m_r.m_nIPv6MinHi, m_r.m_nIPv6MinLo); }
    NumRangeIPv6Value MaxIPv6() const { return Join(m_r.m_nIPv6MaxHi, m_r.m_nIPv6MaxLo); }

    static void SetIPv6(NumRangeIPv6Value value, uint64_t& high, uint64_t& low)
    {
        high = uint64_t(value >> 64);
        low = uint64_t(value);
    }

    static bool PutIPv4(const CTextOut& out, uint32_t value)
    {
        return !out.Wanted() || NumRangeFormatIPv4(out.buffer, out.capacity, value);
    }

    static bool PutIPv6(const CTextOut& out, NumRangeIPv6Value value)
    {
        return !out.Wanted() || NumRangeFormatIPv6(out.buffer, out.capacity, value);
    }

    CNumRange& m_r;
    const char16_t* m_pText;
    const char16_t* m_pLast;
    const CParseTexts& m_out;
    const char16_t* m_pBracket = nullptr;
    const char16_t* m_pSettingEnd = nullptr;  ///< after the setting's closing quote
    int64_t m_nLowerExact = 0, m_nUpperExact = 0;
    bool m_bLowerExact = false, m_bUpperExact = false;
};

}  // namespace

int CNumRange::ParseStringChars(const char16_t* text, char16_t decimal, char16_t group, char16_t* lower,
                                int lowerCap, char16_t* upper, int upperCap, char16_t* mask, int maskCap,
                                char16_t* step, int stepCap, char16_t* setting, int settingCap, char16_t* prefix,
                                int prefixCap, char16_t* suffix, int suffixCap)
{
    const CParseTexts out{{lower, lowerCap}, {upper, upperCap},     {mask, maskCap},    {step, stepCap},
                          {setting, settingCap}, {prefix, prefixCap}, {suffix, suffixCap}};
    return CRangeParser(*this, text, out).Parse(decimal, group);
}

int CNumRange::ParseStringChars(const char16_t* text, char16_t decimal, char16_t group, uint64_t flags)
{
    char16_t lower[PieceUnits], upper[PieceUnits], mask[PieceUnits], step[PieceUnits], setting[SettingUnits];
    const int result = ParseStringChars(text, decimal, group, lower, PieceUnits, upper, PieceUnits, mask, PieceUnits,
                                        step, PieceUnits, setting, SettingUnits, nullptr, 0, nullptr, 0);
    m_bMatchCase = (flags & 0x2) != 0;
    return result;
}

int64_t NumRangeParseInt64(const char16_t* first, const char16_t* last, bool& ok, char16_t group)
{
    const ptrdiff_t n = last - first;
    if (n < 1 || n > MaxIntegerUnits) {
        ok = false;
        return 0;
    }
    const bool negative = *first == u'-';
    if (negative && n == 1) {
        ok = false;
        return 0;
    }
    int64_t value = 0;
    for (const char16_t* p = first + (negative ? 1 : 0); p < last; ++p) {
        if (group != 0 && *p == group)
            continue;
        if (!IsDigit(*p)) {
            ok = false;
            return 0;
        }
        value = value * 10 + (*p - u'0');
    }
    return negative ? -value : value;
}

int CNumRange::Match(const char16_t* text, ov_date_time* date) const
{
    if (!text)
        return 0;
    const size_t n = std::char_traits<char16_t>::length(text);
    const size_t pre = m_sPrefix.size(), suf = m_sSuffix.size();
    if (n < pre + suf)
        return 0;
    if (!SameUnits(text, m_sPrefix, m_bMatchCase) || !SameUnits(text + n - suf, m_sSuffix, m_bMatchCase))
        return 0;
    const char16_t* first = text + pre;
    const char16_t* last = text + n - suf;
    if (m_bIPv4 || m_bIPv6) {
        int kind = NumRangeAddressNone;
        if (NumRangeParseValue(first, last, kind) != last || kind == NumRangeAddressNone)
            return 0;
        if (m_bIPv4) {
            const char16_t* q = first;
            uint32_t value = 0;
            return kind == NumRangeAddressIPv4 && ParseIPv4Text(&q, last, &value) && q == last &&
                   value >= m_nIPv4Min && value <= m_nIPv4Max;
        }
        uint64_t high = 0, low = 0;
        if (kind != NumRangeAddressIPv6 || !ReadIPv6(first, last, high, low))
            return 0;
        const NumRangeIPv6Value value = Join(high, low);
        return value >= Join(m_nIPv6MinHi, m_nIPv6MinLo) && value <= Join(m_nIPv6MaxHi, m_nIPv6MaxLo);
    }
    if (m_bInteger) {
        const char16_t* digits = first < last && *first == u'-' ? first + 1 : first;
        if (digits == last || !IsDigit(*digits) || ScanWholePart(digits, last, m_chGroup) != last)
            return 0;
        bool ok = true;
        const int64_t value = NumRangeParseInt64(first, last, ok, m_chGroup);
        return ok && value >= m_nMin && value <= m_nMax && StepFits(value, m_nStepBase, m_nStep);
    }
    if (m_bDate) {
        ov_date_time local{};
        ov_date_time& value = date ? *date : local;
        const char16_t* end = NumRangeParseDate(first, last, m_aDateFormats, value);
        return end == last && NumRangeDateInRange(value, m_dateMin, m_dateMax);
    }
    const CToken token = ScanToken(first, last, m_chDecimal, m_chGroup);
    if (token.last != last || token.Empty())
        return 0;
    ptrdiff_t units = 0;
    const double value = ReadTokenValue(token, m_chDecimal, m_chGroup, units);
    if (units == 0)
        return 0;
    const bool aboveMin = value > m_dMin || (m_bMinIncluded && value == m_dMin);
    const bool belowMax = value < m_dMax || (m_bMaxIncluded && value == m_dMax);
    return aboveMin && belowMax;
}

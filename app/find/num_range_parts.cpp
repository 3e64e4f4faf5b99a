#include "app/find/num_range_parts.h"

#include "core/runtime/host/codepage/escape.h"
#include "core/search/address_text.h"
#include "core/search/date_value.h"
#include "core/search/num_range.h"

#include <algorithm>

namespace {

/// The buffers of the long parse: bounds, address and multiple, and the setting and texts.
constexpr int FieldUnits = 80;
constexpr int TextUnits = 260;
/// The most digits of a whole number the core reads without overflow.
constexpr size_t MaxIntegerDigits = 18;

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool OnlyBlanks(const char16_t* p, const char16_t* end)
{
    return std::all_of(p, end, IsBlank);
}

const char16_t* SkipBlanks(const char16_t* p, const char16_t* end)
{
    while (p < end && IsBlank(*p))
        ++p;
    return p;
}

/// A prefix or suffix as the expression holds it: its escapes resolved, then written again
/// with brackets escaped (so no bracket of it begins or ends the range) and double quotes as
/// "\u0022" (so none of them opens the quoted setting).
std::u16string AffixText(const std::u16string& field)
{
    if (field.empty())
        return {};
    const std::u16string plain = UnescapeString(field.c_str(), false);
    const std::u16string escaped = EscapeString(plain.c_str(), false, true, false, false);
    std::u16string out;
    for (char16_t c : escaped) {
        if (c == u'"')
            out += u"\\u0022";
        else
            out += c;
    }
    return out;
}

/// The decimal point a custom point field gives, or 0 when it is not one printable ASCII
/// character other than "e" and the digits.
char16_t CustomPoint(const std::u16string& point)
{
    if (point.size() != 1)
        return 0;
    const char16_t c = point[0];
    if (c < u'!' || c > u'~' || c == u'e' || IsDigit(c))
        return 0;
    return c;
}

bool CheckDate(const char16_t* p, const char16_t* end, const CDateFormats& formats)
{
    for (const CDateFormat& format : formats.m_formats) {
        ov_date_time value {};
        if (const char16_t* after = NumRangeParseDateByFormat(p, end, format, value); after && OnlyBlanks(after, end))
            return true;
    }
    return false;
}

bool CheckAddress(const char16_t* p, const char16_t* end, int32_t& kind)
{
    int found = NumRangeAddressNone;
    const char16_t* after = NumRangeParseValue(p, end, found);
    if (found != NumRangeAddressIPv4 && found != NumRangeAddressIPv6)
        return false;
    if (!OnlyBlanks(after, end))
        return false;
    kind = found;
    return true;
}

bool CheckInteger(const char16_t* p, const char16_t* end)
{
    const char16_t* digits = p;
    while (p < end && IsDigit(*p))
        ++p;
    const size_t count = size_t(p - digits);
    return count >= 1 && count <= MaxIntegerDigits && OnlyBlanks(p, end);
}

/// A decimal bound from number (after blanks and sign) to end; bound is rewritten when the
/// number has no fraction and no exponent.
bool CheckDecimal(std::u16string& bound, size_t number, char16_t decimal, char16_t group)
{
    const char16_t* first = bound.c_str() + number;
    const char16_t* end = bound.c_str() + bound.size();
    const char16_t* read = first;
    NumRangeParseDouble(first, &read, decimal);
    if (read == first || !OnlyBlanks(read, end))
        return false;
    // Only the characters of a plain number: no "inf", "nan" or hexadecimal forms.
    bool digit = false;
    for (const char16_t* p = first; p < read; ++p) {
        const char16_t c = *p;
        digit |= IsDigit(c);
        if (!IsDigit(c) && c != decimal && (group == 0 || c != group) && c != u'e' && c != u'E' && c != u'+' && c != u'-')
            return false;
    }
    if (!digit)
        return false;
    // The digits, with groups of three after a grouping character.
    const char16_t* p = first;
    while (p < read) {
        if (IsDigit(*p)) {
            ++p;
        } else if (group != 0 && *p == group && read - p > 3 && std::all_of(p + 1, p + 4, IsDigit)) {
            p += 4;
        } else {
            break;
        }
    }
    if (p < read && (*p == decimal || *p == u'e' || *p == u'E'))
        return true;
    bound.resize(size_t(p - bound.c_str()));
    bound += decimal;
    bound += u'0';
    return true;
}

/// The bracket that closes a bracketed expression: the first "]" or ")" after the opening
/// bracket (the first one no backslash escapes) and outside the quoted setting; 0 when none.
char16_t ClosingBracketOf(const std::u16string& text)
{
    size_t i = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == u'\\') {
            ++i;
            continue;
        }
        if (text[i] == u'(' || text[i] == u'[')
            break;
    }
    int quotes = 0;
    for (++i; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'"' && quotes < 2)
            ++quotes;
        else if ((c == u']' || c == u')') && quotes != 1)
            return c;
    }
    return 0;
}

}  // namespace

int32_t NumRangeModeOf(const CNumRange& range)
{
    if (range.m_bDate)
        return NumRangeDates;
    if (range.m_bIPv4 || range.m_bIPv6)
        return NumRangeAddresses;
    return range.m_bInteger ? NumRangeIntegers : NumRangeDecimals;
}

bool NumRangeToParts(const std::u16string& range, char16_t decimal, char16_t group, NumRangeParts& parts, CNumRange* parsed)
{
    char16_t lower[FieldUnits], upper[FieldUnits], mask[FieldUnits], step[FieldUnits];
    char16_t setting[TextUnits], prefix[TextUnits], suffix[TextUnits];
    CNumRange local;
    CNumRange& r = parsed ? *parsed : local;
    const int result = r.ParseStringChars(range.c_str(), decimal, group, lower, FieldUnits, upper, FieldUnits, mask, FieldUnits,
                                          step, FieldUnits, setting, TextUnits, prefix, TextUnits, suffix, TextUnits);
    if (result == 0)
        return false;
    NumRangeParts out;
    out.mode = NumRangeModeOf(r);
    out.cidr = result == 2;
    out.includeMin = r.m_bMinIncluded;
    // A date range keeps an excluded maximum in its date bound, not in its flag.
    out.includeMax = out.mode == NumRangeDates && result == 1 ? ClosingBracketOf(range) == u']' : r.m_bMaxIncluded;
    out.multiples = r.m_nStep != 0;
    out.min = lower;
    out.max = upper;
    out.ip = mask;
    out.multiple = step;
    out.prefix = prefix;
    out.suffix = suffix;
    if (out.mode == NumRangeDates)
        out.dateFormat = setting;
    else if (out.mode == NumRangeDecimals)
        out.point = setting;
    out.useDefaultDate = !(out.mode == NumRangeDates && !out.dateFormat.empty());
    out.useDefaultPoint = !(out.mode == NumRangeDecimals && !out.point.empty());
    parts = std::move(out);
    return true;
}

bool NumRangeCheckBound(std::u16string& bound, int32_t mode, char16_t decimal, char16_t group, const CDateFormats& formats,
                        int32_t& kind)
{
    if (bound.empty())
        return true;
    const char16_t* start = bound.c_str();
    const char16_t* end = start + bound.size();
    const char16_t* p = SkipBlanks(start, end);
    if ((mode == NumRangeIntegers || mode == NumRangeDecimals) && p < end && (*p == u'+' || *p == u'-'))
        ++p;
    switch (mode) {
    case NumRangeDates: return CheckDate(p, end, formats);
    case NumRangeAddresses: return CheckAddress(p, end, kind);
    case NumRangeIntegers: return CheckInteger(p, end);
    default: return CheckDecimal(bound, size_t(p - start), decimal, group);
    }
}

int32_t NumRangeFromParts(const NumRangeParts& parts, char16_t decimal, char16_t group, CDateFormats& formats,
                          std::u16string& output)
{
    output.clear();
    if (parts.mode == NumRangeAddresses && parts.cidr) {
        if (parts.ip.size() >= NumRangeMaxLength)
            return NumRangeInvalid;
        CNumRange range;
        // Only an address with a prefix length; a bracketed range typed here is not one.
        if (range.ParseStringChars(parts.ip.c_str(), decimal, group, 0) != 2 || NumRangeModeOf(range) != NumRangeAddresses)
            return NumRangeInvalid;
        if (parts.prefix.empty() && parts.suffix.empty()) {
            output = parts.ip;
            return NumRangeValid;
        }
    }

    // The texts before and after must fit where the sheet reads them back.
    for (const std::u16string* affix : {&parts.prefix, &parts.suffix})
        if (!affix->empty()
            && EscapeString(UnescapeString(affix->c_str(), false).c_str(), false, false, false, false).size() >= size_t(TextUnits))
            return NumRangeInvalid;
    std::u16string out = AffixText(parts.prefix);
    out += parts.includeMin ? u'[' : u'(';

    std::u16string format;
    if (parts.mode == NumRangeDates) {
        if (!parts.useDefaultDate)
            format = parts.dateFormat;
        if (!formats.Init(format))
            return NumRangeInvalidDate;
    } else if (parts.mode == NumRangeDecimals && !parts.useDefaultPoint) {
        const char16_t point = CustomPoint(parts.point);
        if (point == 0)
            return NumRangeInvalidPoint;
        format = parts.point;
        decimal = point;
    }

    int32_t minKind = 0, maxKind = 0;
    std::u16string min = parts.min, max = parts.max;
    if (!NumRangeCheckBound(min, parts.mode, decimal, group, formats, minKind))
        return NumRangeInvalid;
    out += min;
    out += u" , ";
    if (!NumRangeCheckBound(max, parts.mode, decimal, group, formats, maxKind) || maxKind != minKind)
        return NumRangeInvalid;
    out += max;

    if (parts.mode != NumRangeDates && parts.multiples) {
        std::u16string multiple = parts.multiple;
        int32_t unused = 0;
        const char16_t* sign = SkipBlanks(multiple.c_str(), multiple.c_str() + multiple.size());
        if (multiple.empty() || *sign == u'+' || !NumRangeCheckBound(multiple, NumRangeIntegers, decimal, group, formats, unused))
            return NumRangeInvalid;
        const char16_t* first = SkipBlanks(multiple.c_str(), multiple.c_str() + multiple.size());
        const char16_t* last = multiple.c_str() + multiple.size();
        while (last > first && IsBlank(last[-1]))
            --last;
        bool ok = true;
        const int64_t value = NumRangeParseInt64(first, last, ok, group);
        if (!ok || value <= 0)
            return NumRangeInvalid;
        out += u" , ";
        out += multiple;
    }

    if ((parts.mode == NumRangeDecimals || parts.mode == NumRangeDates) && !format.empty()) {
        out += u" \"";
        out += format;
        out += u"\" ";
    }
    out += parts.includeMax ? u']' : u')';
    out += AffixText(parts.suffix);

    if (out.size() >= NumRangeMaxLength)
        return NumRangeInvalid;
    CNumRange range;
    if (range.ParseStringChars(out.c_str(), decimal, group, 0) == 0 || NumRangeModeOf(range) != parts.mode)
        return NumRangeInvalid;
    output = std::move(out);
    return NumRangeValid;
}

/*
 * Turns a replacement template into the text that replaces one match. ExpandReplacement is the
 * widest entry: a template that starts with \J goes through ParseReplaceString to a script engine,
 * and other templates go to ExpandReplaceString. That one lets a CExpander read the template once
 * from left to right, copying plain text and resolving escapes, group references, placeholders and
 * conditionals as it meets them. Group text is read straight from the subject of the last match,
 * so the regex object must still hold that match. Case, width, normalisation and date modes are
 * state of the expander: they outlive the form that set them, and a last Flush must write out what
 * is still collected.
 */
#include "core/search/replace_template.h"

#include "core/runtime/host/hex_digit.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/regex/detail/onig.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/host/width/full_half.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/detail/path_utf.h"

#include <cstdio>
#include <vector>

namespace {

// Upper and Lower hold until \E or another case escape; the two Next modes fall back to None after
// one code point.
enum class ECase : uint8_t { None, Upper, Lower, UpperNext, LowerNext };
enum class EWidth : uint8_t { None, Full, Half };
enum class EDate : uint8_t { None, Date, Time };

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

/// The text of group `group` of the match; false when it yields nothing (outside the
/// region, not taking part, an end before its start or outside the subject).
bool GroupText(const CRegex* regex, const char16_t* matched, int group, std::u16string_view& text)
{
    // Without a regex the group number is ignored: any group gives the whole matched text, or an
    // empty text when matched is null, and the call still succeeds.
    if (!regex) {
        text = matched ? std::u16string_view(matched) : std::u16string_view();
        return true;
    }
    const CRegexMatcher& m = regex->m_u16;
    const OnigRegion* region = m.m_pRegion ? ov::regex_detail::RegionOf(m) : nullptr;
    if (!region || !m.m_pStart || group < 0 || group >= region->num_regs)
        return false;
    // The region counts bytes and the text is UTF-16, so offsets are halved: bytes 6 to 10 are
    // units 3 to 5.
    const int64_t begin = region->beg[group] / 2;
    const int64_t end = region->end[group] / 2;
    // The sign is tested on the undivided offset, because -1 / 2 is 0 and would pass for the start
    // of the subject. An end of 0 yields nothing too, so an empty match at the very start counts
    // as a group without text.
    if (region->beg[group] < 0 || region->end[group] == 0 || end < begin)
        return false;
    const auto* start = static_cast<const char16_t*>(m.m_pStart);
    if (m.m_pEnd && end > static_cast<const char16_t*>(m.m_pEnd) - start)
        return false;
    // The view points into the subject and copies nothing; it is good only as long as the subject
    // is.
    text = std::u16string_view(start + begin, size_t(end - begin));
    return true;
}

/// Units of the code point at p (two for a surrogate pair), never past end.
size_t CodePointUnits(const char16_t* p, const char16_t* end)
{
    return p + 1 < end && p[0] >= 0xD800 && p[0] <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF ? 2 : 1;
}

/// The group number of a name, or of a name that starts with a digit; -1 when none.
int NamedGroup(const CRegex* regex, std::u16string_view name)
{
    if (name.empty())
        return -1;
    // Leading digits are the number and the rest is ignored: "12ab" is group 12. The bound stops
    // the loop once n has six digits, so n cannot overflow; so large a number is then turned down
    // by GroupText's range check.
    if (IsDigit(name[0])) {
        int n = 0;
        for (size_t i = 0; i < name.size() && IsDigit(name[i]) && n < 100000; ++i)
            n = n * 10 + (name[i] - u'0');
        return n;
    }
    const CRegexMatcher& m = regex->m_u16;
    if (!m.m_pRegex)
        return -1;
    const auto* first = reinterpret_cast<const OnigUChar*>(name.data());
    // The name's end is given in bytes, hence twice its units. The region lets the library choose,
    // among groups that share a name, one that took part in the match. Errors come back as
    // negative numbers and become -1.
    const int n = onig_name_to_backref_number(static_cast<OnigRegex>(m.m_pRegex), first, first + name.size() * 2,
                                              m.m_pRegion ? ov::regex_detail::RegionOf(m) : nullptr);
    return n > 0 ? n : -1;
}

/// Where the conditional starting at p ("(?") ends, with its group number and the bounds
/// of its two parts; false when it is incomplete.
struct CConditional {
    int m_nGroup = -1;
    const char16_t* m_pThen = nullptr;
    const char16_t* m_pThenEnd = nullptr;
    const char16_t* m_pElse = nullptr;
    const char16_t* m_pElseEnd = nullptr;
    const char16_t* m_pNext = nullptr;
};

// For "(?1yes:no)" the group is 1, the parts are "yes" and "no", and m_pNext stands after the
// closing parenthesis. The scan stops only at the terminating NUL and knows no other end, so the
// caller has to compare m_pNext with its own.
bool ReadConditional(const char16_t* p, CConditional& c)
{
    const char16_t* q = p + 2;
    // Without braces exactly one digit is read: "(?12:x)" tests group 1 and has "2" as its first
    // part.
    if (IsDigit(*q)) {
        c.m_nGroup = *q - u'0';
        ++q;
    } else if (*q == u'{') {
        // One or two digits in braces; further characters are ignored; braces may nest.
        int depth = 0;
        int digits = 0;
        c.m_nGroup = 0;
        for (; *q; ++q) {
            if (*q == u'{') {
                ++depth;
            } else if (*q == u'}') {
                if (--depth == 0)
                    break;
            } else if (digits < 2 && IsDigit(*q) && depth == 1) {
                c.m_nGroup = c.m_nGroup * 10 + (*q - u'0');
                ++digits;
            }
        }
        if (!*q || digits == 0)
            return false;
        ++q;
    } else {
        return false;
    }
    c.m_pThen = q;
    // The first unescaped colon ends this part. Parentheses are not counted here, so a colon
    // inside them must be written "\:" to stay in the part.
    while (*q && *q != u':') {
        if (*q == u'\\' && q[1])
            ++q;
        ++q;
    }
    if (!*q)
        return false;
    c.m_pThenEnd = q;
    c.m_pElse = ++q;
    int depth = 0;
    // Here parentheses are counted, so the else part may hold balanced ones: in "(?1a:(b))" it is
    // "(b)". An escaped parenthesis is skipped along with its backslash and does not count.
    for (; *q; ++q) {
        if (*q == u'\\') {
            if (!q[1])
                return false;
            ++q;
        } else if (*q == u'(') {
            ++depth;
        } else if (*q == u')') {
            if (depth-- == 0)
                break;
        }
    }
    if (!*q)
        return false;
    c.m_pElseEnd = q;
    c.m_pNext = q + 1;
    return true;
}

/// The placeholder names after "$(" and their kinds.
enum class EPlace : uint8_t { Path, Dir, Filename, FilenameEx, Ext, Lines, CsvColumns };

struct CPlaceName {
    std::u16string_view m_sName;
    EPlace m_kind;
};

// The closing parenthesis is part of the name, so a prefix comparison accepts whole names only:
// "Filename)" does not match "FilenameEx)", and the order of the entries does not matter.
constexpr CPlaceName acPlaces[] = {
    {u"Path)", EPlace::Path},         {u"Dir)", EPlace::Dir},     {u"FilenameEx)", EPlace::FilenameEx},
    {u"Filename)", EPlace::Filename}, {u"Ext)", EPlace::Ext},     {u"Lines)", EPlace::Lines},
    {u"CsvColumns)", EPlace::CsvColumns},
};

std::u16string Decimal(int64_t n)
{
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

/// The extension of a file name with its dot: from the last '.' not followed later by a
/// space; empty when there is none.
size_t ExtensionStart(std::u16string_view name)
{
    const size_t dot = name.rfind(u'.');
    // Returning the size instead of npos lets the callers cut the name at this index in either
    // case. "a.tar.gz" splits before ".gz", "v1. notes" has no extension, and ".profile" is all
    // extension.
    if (dot == std::u16string_view::npos || name.find(u' ', dot) != std::u16string_view::npos)
        return name.size();
    return dot;
}

std::u16string PlaceValue(EPlace kind, const CReplaceContext& c)
{
    // The path as text: each byte of a name that is not UTF-8 (kept in the path as a lone
    // surrogate so the file opens) is inserted as U+FFFD.
    const std::u16string text = ov::posix::detail::PathAsText(c.m_sPath);
    // The views below point into text, which therefore has to be a named local that lives until
    // the return.
    const std::u16string_view path = text;
    const size_t slash = path.rfind(u'/');
    const std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    switch (kind) {
    case EPlace::Path: return std::u16string(path);
    case EPlace::Dir:
        if (slash == std::u16string_view::npos)
            return {};
        // The directory loses its trailing slash, except for the root: "/docs/a.txt" gives "/docs"
        // and "/a.txt" gives "/".
        return slash == 0 ? u"/" : std::u16string(path.substr(0, slash));
    case EPlace::FilenameEx: return std::u16string(name);
    case EPlace::Filename: return std::u16string(name.substr(0, ExtensionStart(name)));
    case EPlace::Ext: return std::u16string(name.substr(ExtensionStart(name)));
    // A negative count inserts nothing, while 0 inserts "0".
    case EPlace::Lines: return c.m_nLines < 0 ? std::u16string() : Decimal(c.m_nLines);
    case EPlace::CsvColumns: return c.m_nCsvColumns < 0 ? std::u16string() : Decimal(c.m_nCsvColumns);
    }
    return {};
}

/// One expansion: the template read left to right by one function per family of forms
/// (backslash, dollar, parenthesis), the modes shared with the conditionals it expands.
class CExpander {
public:
    CExpander(std::u16string& out, const CRegex* regex, bool allowCR, const char16_t* matched,
              const CReplaceContext* context)
        : m_sOut(out), m_pRegex(regex), m_bAllowCR(allowCR), m_pMatched(matched), m_pContext(context)
    {
        m_sOut.clear();
    }

    // Paren calls this again for the chosen part of a conditional. It does not flush at the end of
    // a part, so a mode set inside a conditional goes on after it. Each handler returns a position
    // past at least one unit, which is what ends the loop.
    bool Run(const char16_t* p, const char16_t* end)
    {
        while (p < end && *p) {
            switch (*p) {
            case u'\\': p = Backslash(p, end); break;
            case u'$': p = Dollar(p, end); break;
            case u'(': p = Paren(p, end); break;
            default: p = Literal(p, end); break;
            }
            if (m_bFailed)
                return false;
        }
        return true;
    }

    /// Applies the pending date or time format and normalisation, then ends every mode.
    bool Flush()
    {
        // With both pending, the date is appended before the normalised text. Both go to the
        // output as they are, without case or width conversion.
        if (m_date != EDate::None) {
            if (!AppendDate())
                return false;
        }
        if (m_bNormalize && !AppendNormalized())
            return false;
        m_case = ECase::None;
        m_width = EWidth::None;
        m_bNormalize = false;
        m_date = EDate::None;
        return true;
    }

    std::u16string& m_sOut;

private:
    const char16_t* Backslash(const char16_t* p, const char16_t* end)
    {
        const char16_t c = p + 1 < end ? p[1] : 0;
        if (!c)
            return p + 1;  // a backslash at the very end gives nothing
        p += 2;
        switch (c) {
        case u'0': Group(0); return p;
        case u'a': Char(7); return p;
        case u'b': Char(8); return p;
        case u't': Char(9); return p;
        case u'n': Char(10); return p;
        case u'v': Char(11); return p;
        case u'f': Char(12); return p;
        case u'r':
            // The escape is consumed even when carriage returns are not allowed, so no stray "r"
            // is left in the text.
            if (m_bAllowCR)
                Char(13);
            return p;
        case u'x':
        case u'X': return CodePoint(p, end);
        case u'U': m_case = ECase::Upper; return p;
        case u'L': m_case = ECase::Lower; return p;
        case u'u': m_case = ECase::UpperNext; return p;
        case u'd': m_case = ECase::LowerNext; return p;
        case u'F': m_width = EWidth::Full; return p;
        case u'H': m_width = EWidth::Half; return p;
        case u'N': return Normalization(p, end);
        case u'D':
        case u'T':
            // Without a local time the escape is dropped and the text after it stays ordinary
            // text. With one, the following plain characters are collected as the format until \E
            // or the end; another \D or \T starts the format over.
            if (m_pContext && m_pContext->m_pLocalTime) {
                m_date = c == u'D' ? EDate::Date : EDate::Time;
                m_sDate.clear();
            }
            return p;
        case u'E':
            if (!Flush())
                m_bFailed = true;
            return p;
        case u'k':
            if (m_pRegex) {
                const char16_t* close = p;
                if (*close == u'<') {
                    while (close < end && *close && *close != u'>')
                        ++close;
                    if (close < end && *close == u'>') {
                        const std::u16string_view name(p + 1, size_t(close - p - 1));
                        // An unknown name gives -1, which inserts nothing, but the whole
                        // "\k<name>" is consumed. Without the closing ">" only a "k" is written
                        // and reading goes on at the "<".
                        Group(NamedGroup(m_pRegex, name));
                        return close + 1;
                    }
                }
            }
            Char(u'k');
            return p;
        default:
            // A backslash takes one digit: "\12" is group 1 followed by "2", whereas "$12" is
            // group 12. Without a regex the digit is written as text.
            if (IsDigit(c) && m_pRegex) {
                Group(c - u'0');
                return p;
            }
            Char(c);
            return p;
        }
    }

    const char16_t* Dollar(const char16_t* p, const char16_t* end)
    {
        const char16_t c = p + 1 < end ? p[1] : 0;
        if (c == u'0') {
            const char16_t d = p + 2 < end ? p[2] : 0;
            // "$05" is group 5 when there is a regex; without one it is the matched text followed
            // by "5".
            if (m_pRegex && IsDigit(d)) {
                Group(d - u'0');
                return p + 3;
            }
            Group(0);
            return p + 2;
        }
        if (IsDigit(c) && m_pRegex) {
            const char16_t d = p + 2 < end ? p[2] : 0;
            // Two digits are always taken together, however many groups the pattern has: with
            // three groups "$12" inserts nothing and does not fall back to group 1 and a "2".
            if (IsDigit(d)) {
                Group((c - u'0') * 10 + (d - u'0'));
                return p + 3;
            }
            Group(c - u'0');
            return p + 2;
        }
        if (c == u'(' && m_pContext) {
            const std::u16string_view rest(p + 2, size_t(end - p - 2));
            for (const CPlaceName& place : acPlaces) {
                if (rest.substr(0, place.m_sName.size()) == place.m_sName) {
                    // Passing the value through Char makes the modes treat it like text typed in
                    // the template, so it can be upper-cased or become part of a date format.
                    for (const char16_t ch : PlaceValue(place.m_kind, *m_pContext))
                        Char(ch);
                    return p + 2 + place.m_sName.size();
                }
            }
        }
        Char(u'$');
        return p + 1;
    }

    const char16_t* Paren(const char16_t* p, const char16_t* end)
    {
        CConditional c;
        // Inside a part of an outer conditional, ReadConditional may find its closing parenthesis
        // beyond that part. The comparison with end rejects this, and the parenthesis is then
        // written as text.
        if (m_pRegex && p + 1 < end && p[1] == u'?' && ReadConditional(p, c) && c.m_pNext <= end) {
            std::u16string_view ignored;
            // Only whether the group yields a text counts, not the text: a group that matched
            // nothing but took part further on in the subject still selects the first part.
            const bool matched = GroupText(m_pRegex, m_pMatched, c.m_nGroup, ignored);
            if (matched ? !Run(c.m_pThen, c.m_pThenEnd) : !Run(c.m_pElse, c.m_pElseEnd))
                m_bFailed = true;
            return c.m_pNext;
        }
        Char(u'(');
        return p + 1;
    }

    const char16_t* CodePoint(const char16_t* p, const char16_t* end)
    {
        const bool brace = p < end && *p == u'{';
        if (brace)
            ++p;
        uint32_t cp = 0;
        // Up to six hex digits are taken with or without braces, so "\x41BC" is the single
        // character U+41BC. Braces end the number early: "\x{41}BC" is "ABC". No digit at all
        // gives U+0000.
        for (int i = 0; i < 6 && p < end && ov::HexDigitValue(*p) >= 0; ++i, ++p)
            cp = cp * 16 + uint32_t(ov::HexDigitValue(*p));
        if (brace && p < end && *p == u'}')
            ++p;
        // Lone surrogates and values past the last code point would corrupt the text.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        char16_t units[2];
        int n = 1;
        if (cp > 0xFFFF) {
            // U+1F600 leaves 0xF600 after the subtraction: the upper bits give 0x3D and the lower
            // ten 0x200, so the pair is D83D DE00.
            units[0] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            units[1] = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            n = 2;
        } else {
            units[0] = char16_t(cp);
        }
        // The character goes straight to the output; of the modes only case applies to it.
        const size_t at = m_sOut.size();
        m_sOut.append(units, size_t(n));
        CaseFrom(at);
        return p;
    }

    const char16_t* Normalization(const char16_t* p, const char16_t* end)
    {
        const char16_t c = p < end ? *p : 0;
        if (!c)
            return p;
        switch (c) {
        case u'c': m_nForm = 1; break;
        case u'd': m_nForm = 2; break;
        case u'C': m_nForm = 5; break;
        case u'D': m_nForm = 6; break;
        default:
            // The character taken is a whole code point: half a surrogate pair left behind
            // would corrupt the text.
            m_bNormalize = false;
            return p + CodePointUnits(p, end);
        }
        m_bNormalize = true;
        // Collecting starts from nothing, so text of an earlier \N stays only if \E wrote it out
        // before.
        m_sNormalize.clear();
        return p + 1;
    }

    /// A run of plain characters up to the next form: appended in one piece when no mode
    /// collects or converts it unit by unit (the case modes convert the run as they would
    /// its characters one after the other).
    const char16_t* Literal(const char16_t* p, const char16_t* end)
    {
        if (m_date != EDate::None || m_bNormalize || m_width != EWidth::None) {
            Char(*p);
            return p + 1;
        }
        // The first unit is taken untested, since Run sends only plain characters here; this also
        // guarantees progress.
        const char16_t* q = p + 1;
        while (q < end && *q && *q != u'\\' && *q != u'$' && *q != u'(')
            ++q;
        const size_t at = m_sOut.size();
        m_sOut.append(p, size_t(q - p));
        CaseFrom(at);
        return q;
    }

    /// A plain character: to the pending date format, the pending normalisation text, or
    /// converted (case, then width) into the output.
    void Char(char16_t c)
    {
        // The order of these tests decides who gets the character: a date format first, then the
        // normalisation text, and the output last. Collected characters are stored unconverted.
        if (m_date != EDate::None) {
            m_sDate.push_back(c);
            return;
        }
        if (m_bNormalize) {
            m_sNormalize.push_back(c);
            return;
        }
        const size_t at = m_sOut.size();
        m_sOut.push_back(c);
        CaseFrom(at);
        if (m_width != EWidth::None && m_pContext && m_pContext->m_pFullHalf) {
            // The character is copied out first because the converter appends to the same string
            // it would otherwise be read from.
            const std::u16string one = m_sOut.substr(at);
            m_sOut.resize(at);
            AppendWidthConverted(*m_pContext->m_pFullHalf, m_width == EWidth::Full, one, m_sOut);
        }
    }

    void Group(int group)
    {
        std::u16string_view text;
        if (group < 0 || !GroupText(m_pRegex, m_pMatched, group, text))
            return;
        if (m_bNormalize) {
            m_sNormalize.append(text);
            return;
        }
        const size_t at = m_sOut.size();
        // Width comes before case here, the reverse of Char. The source is not the output string,
        // so no copy is needed.
        if (m_width != EWidth::None && m_pContext && m_pContext->m_pFullHalf)
            AppendWidthConverted(*m_pContext->m_pFullHalf, m_width == EWidth::Full, text, m_sOut);
        else
            m_sOut.append(text);
        CaseFrom(at);
    }

    /// Case conversion of what was appended from `at` (its first unit only in the
    /// next-character modes, which then end).
    void CaseFrom(size_t at)
    {
        if (at >= m_sOut.size())
            return;
        char16_t* first = m_sOut.data() + at;
        const long n = long(m_sOut.size() - at);
        switch (m_case) {
        case ECase::None: return;
        case ECase::Upper: MakeUpperFast(first, first, n); return;
        case ECase::Lower: MakeLowerFast(first, first, n); return;
        // A surrogate pair is handed over whole, since half of one has no case of its own.
        case ECase::UpperNext: MakeUpperFast(first, first, long(CodePointUnits(first, first + n))); break;
        case ECase::LowerNext: MakeLowerFast(first, first, long(CodePointUnits(first, first + n))); break;
        }
        m_case = ECase::None;
    }

    bool AppendDate()
    {
        const ov::CLocalTime* time = m_pContext ? m_pContext->m_pLocalTime : nullptr;
        if (!time)
            return false;
        const bool date = m_date == EDate::Date;
        m_date = EDate::None;
        if (m_sDate.empty())
            return true;
        // The formatter says how much room it needs; the text is never cut short.
        const int need = ov::FormatLocalDateTime(*time, date, m_sDate.c_str(), nullptr, 0);
        if (need <= 0)
            return false;
        std::vector<char16_t> buf(size_t(need) + 1);
        const int written = ov::FormatLocalDateTime(*time, date, m_sDate.c_str(), buf.data(), int(buf.size()));
        if (written <= 0)
            return false;
        // The formatter's text can end inside a surrogate pair of the format's literal
        // text (after a letter it does not know): half a pair becomes U+FFFD.
        const size_t at = m_sOut.size();
        // The count includes the terminating NUL, which must not get into the text: an answer of
        // 11 appends 10 units.
        m_sOut.append(buf.data(), size_t(written - 1));
        for (size_t i = at; i < m_sOut.size(); ++i) {
            const char16_t c = m_sOut[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < m_sOut.size() && m_sOut[i + 1] >= 0xDC00 && m_sOut[i + 1] <= 0xDFFF)
                ++i;
            else if (c >= 0xD800 && c <= 0xDFFF)
                m_sOut[i] = 0xFFFD;
        }
        return true;
    }

    bool AppendNormalized()
    {
        m_bNormalize = false;
        if (m_sNormalize.empty())
            return true;
        const int len = int(m_sNormalize.size());
        // The first call, without a buffer, asks for the room needed; the second converts and may
        // answer with a smaller length, to which the string is then cut.
        const int need = ov::Normalize(m_nForm, m_sNormalize.data(), len, nullptr, 0);
        if (need <= 0)
            return false;
        std::u16string out(size_t(need), u'\0');
        const int n = ov::Normalize(m_nForm, m_sNormalize.data(), len, out.data(), need);
        if (n <= 0)
            return false;
        out.resize(size_t(n));
        m_sOut += out;
        return true;
    }

    const CRegex* m_pRegex;
    bool m_bAllowCR;
    const char16_t* m_pMatched;
    const CReplaceContext* m_pContext;
    // The handlers return a position and have no other way to report an error. Once set it stays
    // set, so nested runs stop as well.
    bool m_bFailed = false;
    ECase m_case = ECase::None;
    EWidth m_width = EWidth::None;
    bool m_bNormalize = false;
    // Read only while m_bNormalize is set; the letter after \N chooses it.
    int m_nForm = 1;
    std::u16string m_sNormalize;
    EDate m_date = EDate::None;
    std::u16string m_sDate;
};

// Escapes group text so that it can stand between quotes in the script: a line feed becomes a
// backslash and an "n", and both kinds of quotes get a backslash, so the text cannot end the
// string early.
void AppendForScript(std::u16string& out, std::u16string_view text)
{
    for (const char16_t c : text) {
        switch (c) {
        case u'\n': out += u"\\n"; break;
        case u'\r': out += u"\\r"; break;
        case u'"':
        case u'\'':
        case u'\\':
            out += u'\\';
            out += c;
            break;
        default: out += c; break;
        }
    }
}

}  // namespace

bool ExpandReplaceString(std::u16string& output, const CRegex* regex, const char16_t* templ, bool allowCR,
                         const char16_t* matched, const CReplaceContext* context)
{
    if (!templ)
        templ = u"";
    // The expansion is built in a buffer of the thread and swapped in on success, so a
    // failure leaves the output alone and steady use allocates nothing.
    thread_local std::u16string scratch;
    CExpander expander(scratch, regex, allowCR, matched, context);
    const char16_t* end = templ + std::char_traits<char16_t>::length(templ);
    // The last Flush stands in for a missing \E; without it a date or normalised text still being
    // collected would be lost.
    if (!expander.Run(templ, end) || !expander.Flush())
        return false;
    if (context && scratch.size() > context->m_nMaxLength)
        return false;
    // Nothing before this line writes to output. The swap leaves its old buffer in scratch, where
    // the next expander clears it and reuses its memory.
    output.swap(scratch);
    return true;
}

// Replaces group references only and leaves all else to the script. Unlike ExpandReplaceString it
// clears output first, so text and matched must not point into it.
void ParseReplaceString(std::u16string& output, const CRegex* regex, const char16_t* text, const char16_t* matched)
{
    output.clear();
    if (!text)
        return;
    for (const char16_t* p = text; *p; ++p) {
        if (*p != u'\\' || !p[1]) {
            output += *p;
            continue;
        }
        const char16_t c = p[1];
        if (c == u'0' || (regex && c >= u'1' && c <= u'9')) {
            std::u16string_view group;
            if (GroupText(regex, matched, c - u'0', group))
                AppendForScript(output, group);
        } else {
            // Other escapes are copied as a pair. This keeps an escaped backslash together, so the
            // "1" in "\\1" is not taken for a group.
            output += p[0];
            output += c;
        }
        ++p;
    }
}

// Returns 0 on failure, with output unchanged. Otherwise it returns 1, or the engine's own nonzero
// answer, passed on as it is.
int ExpandReplacement(std::u16string& output, const CRegex* regex, const char16_t* templ, bool allowCR,
                      const char16_t* matched, const CReplaceContext* context, const CReplaceScript& script)
{
    const PFN_RUN_REPLACE_SCRIPT engine = g_HostSettings.m_pfnRunReplaceScript;
    // \J counts only at the very start. When scripts are not allowed or no engine is set, the
    // template is expanded as usual and \J gives a plain "J".
    if (script.m_bAllowed && engine && templ && templ[0] == u'\\' && templ[1] == u'J') {
        std::u16string expression;
        ParseReplaceString(expression, regex, templ + 2, matched);
        // An empty expression means an empty replacement, and the engine is not called.
        if (expression.empty()) {
            output.clear();
            return 1;
        }
        std::u16string result;
        const int answer = engine(expression.c_str(), script.m_nIndex, script.m_nLine, script.m_nColumn,
                                  script.m_bQuiet, result, g_HostSettings.m_pReplaceScriptContext);
        if (!answer)
            return 0;
        output = std::move(result);
        return answer;
    }
    std::u16string expanded;
    if (!ExpandReplaceString(expanded, regex, templ, allowCR, matched, context))
        return 0;
    output = std::move(expanded);
    return 1;
}

// Errs towards true: any backslash or dollar sign counts, even one that would only yield itself.
// False means that expanding the text would give it back unchanged, so it can be inserted as it
// stands.
bool ReplaceStringNeedsRegex(const char16_t* text)
{
    if (!text)
        return false;
    for (const char16_t* p = text; *p; ++p) {
        if (*p == u'\\' || *p == u'$' || (p[0] == u'(' && p[1] == u'?'))
            return true;
    }
    return false;
}

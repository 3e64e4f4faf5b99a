// Runs for text recognised by its form: line comments, tab and space marks, IPv4 and IPv6
// addresses, hex and rgb colour values, HTML character references and universal character
// names, characters the checked code page cannot hold, invalid or invisible characters and
// tag-jump links. Every look-back is bounded (7, 15, 24, 31 or 39 units) so that a window of
// a long line costs no more than its own length.

#include "core/document/colour/special_text.h"
#include "core/document/colour/links.h"

#include "core/document/basic_doc.h"
#include "core/document/doc_core.h"
#include "core/document/layout/char_cluster.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/color_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/runtime/host/html_entities.h"
#include "core/runtime/host/regex/tag_jump.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/psort/address_parse.h"
#include "core/search/tag_pos.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// Scans one line at a time for marks, addresses, colour values, references and unfit characters,
// and hands the hits to the CColorArrayInfo as unit offsets from the line's start with a colour
// slot. The window is [first, visEnd): scanners whose matches are longer than one unit start
// somewhat before it, and may read past it up to the line end, so that a match cut by an edge is
// still seen whole. Several scanners read a lower-cased copy and others the original text; both
// share the same offsets. Options in m_CustomizeInfo or document flags switch most of the scanners
// off before any text is read.
static_assert(ovColorSpell == 35 && ovColorUnicode == 36 && ovColorHtmlCharRef == 45 && ovColorUcn == 46);
// The build stops when one of these slots is renumbered. ColorToSpell in the spelling code
// compares link slots such as 75 as bare numbers, so the names and the literals have to move
// together.
static_assert(ovColorLinkUrlVisited == 75 && ovColorLinkIpv4 == 83 && ovColorHexColor == 87 &&
              ovColorRgbColor == 88 && ovColorInvalidCharacters == 101);

// The order matters because IsInvisibleChar searches by halving. A new entry goes in its sorted
// place and InvisibleCharCount rises with it: too many values do not compile, but too few leave
// zeros at the end, which breaks the order.
const char16_t acInvisibleChars[InvisibleCharCount] = {
    0x0085, 0x00AD, 0x061C, 0x180E, 0x200B, 0x200C, 0x200D, 0x200E, 0x200F, 0x2028, 0x2029, 0x202A,
    0x202B, 0x202C, 0x202D, 0x202E, 0x2060, 0x2061, 0x2062, 0x2063, 0x2064, 0x2066, 0x2067, 0x2068,
    0x2069, 0x206A, 0x206B, 0x206C, 0x206D, 0x206E, 0x206F, 0xFEFF, 0xFFF9, 0xFFFA, 0xFFFB, 0xFFFC};

namespace ov {

bool IsInvisibleChar(char16_t c)
{
    // The first comparison spares ordinary ASCII the search. Its bound is the table's first entry,
    // so a smaller entry would never be found unless the bound is lowered too.
    return c >= 0x0085 && std::binary_search(std::begin(acInvisibleChars), std::end(acInvisibleChars), c);
}

bool IsControlChar(char16_t c)
{
    // U+0085 passes here and is also in the invisible table, so with both options on it carries
    // two reasons, and the emoji exemption of CalcInvalid does not apply to it.
    return (c >= 0x01 && c <= 0x1F && c != 0x09 && c != 0x0A && c != 0x0D) || (c >= 0x7F && c <= 0x9F);
}

bool IsSeparatorUnit(char16_t c)
{
    // Zero is tested ahead of the table so that the end of a line counts as a boundary whatever
    // type the table gives it.
    return c == 0 || g_abBasicWordType[c] != 0;
}

int CharUnits(const char16_t* p, const char16_t* end)
{
    // A pair cut by end counts as one unit, as does a lone half. The result is at least 1, so a
    // loop that advances by it always moves on. The caller must ensure p < end.
    return p + 1 < end && IsHighSurrogateUnit(p[0]) && IsLowSurrogateUnit(p[1]) ? 2 : 1;
}

uint32_t CodePointAt(const char16_t* p, const char16_t* end)
{
    // For the pair D83D DE00 the halves give 0x3D << 10 = 0xF400 and 0x200, and with 0x10000 added
    // the result is U+1F600. A lone half comes back as its own value.
    if (CharUnits(p, end) == 2)
        return 0x10000 + ((uint32_t(p[0]) - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00);
    return p[0];
}

uint8_t InvalidReasons(const CDocCore& doc, const char16_t* p, const char16_t* end, const char16_t* text)
{
    const CConfigCore* config = doc.m_pConfig;
    const uint8_t options = config ? config->m_CustomizeInfo.m_byteCharCheck : 0;
    // The mask 0x3E is the sum of the five option bits 0x02 to 0x20. CalcInvalid leaves early on
    // the same mask, so a new option bit has to be added in both places.
    if ((options & 0x3E) == 0)
        return 0;
    const char16_t c = *p;
    uint8_t reasons = 0;
    if (options & (0x10 | 0x20)) {
        const uint32_t cp = CodePointAt(p, end);
        const auto& ranges = config->m_aCharRanges;
        const bool inside = std::any_of(ranges.begin(), ranges.end(), [cp](const CCharRange& r) { return r.Match(cp); });
        // The inside option wins: with 0x10 set, 0x20 is not looked at. An empty range list flags
        // nothing under 0x20, as otherwise every character would lie outside and be marked.
        if (options & 0x10) {
            if (inside)
                reasons |= 0x10;
        } else if (!ranges.empty() && !inside) {
            reasons |= 0x20;
        }
    }
    if ((options & 0x04) && IsControlChar(c))
        reasons |= 0x04;
    if ((options & 0x02) && IsInvisibleChar(c))
        reasons |= 0x02;
    // A second half looks backward for its partner, which is why the text's start is passed in: a
    // call that lands in the middle of a valid pair does not report it as broken.
    if ((options & 0x08) && IsSurrogateUnit(c)) {
        const bool paired = IsHighSurrogateUnit(c) ? (p + 1 < end && IsLowSurrogateUnit(p[1]))
                                                   : (p > text && IsHighSurrogateUnit(p[-1]));
        if (!paired)
            reasons |= 0x08;
    }
    return reasons;
}

const char16_t* InvisibleInEmoji(const char16_t* text, const char16_t* p, const char16_t* end)
{
    // One cluster forward and one back gives the start of the cluster that p lies in, even when p
    // is not its first unit. The emoji test has to begin there, since p itself is the joiner and
    // not the emoji.
    const char16_t* clusterEnd = NextCharCluster(p, end);
    const char16_t* start = PrevCharCluster(text, clusterEnd);
    const char16_t* emojiEnd = NextEmojiClusterEnd(start, end);
    // The joiner belongs to the sequence only when an emoji stands on both of its sides.
    if (!emojiEnd || emojiEnd <= p + 1 || start == p)
        return nullptr;
    return emojiEnd;
}

void CharClusterAt(const char16_t* text, const char16_t* p, const char16_t* end, const char16_t*& first,
                   const char16_t*& last)
{
    const char16_t* clusterEnd = NextCharCluster(p, end);
    first = PrevCharCluster(text, clusterEnd);
    // Keeps p inside the result even if the step back stops behind it. The emoji end below can
    // lengthen the range but never shorten it.
    if (first > p)
        first = p;
    last = clusterEnd;
    if (const char16_t* emojiEnd = NextEmojiClusterEnd(first, end))
        last = std::max(last, emojiEnd);
}

}  // namespace ov

namespace {

using ov::IsSeparatorUnit;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Small letters suffice for CalcHexColor, which reads the lower-cased copy. Scans of the original
// text use IsHex.
bool IsHexLower(char16_t c) { return IsDigit(c) || (c >= u'a' && c <= u'f'); }
bool IsHex(char16_t c) { return IsHexLower(c) || (c >= u'A' && c <= u'F'); }

// Counts hexadecimal digits at p, at most n, before end.
int HexRun(const char16_t* p, const char16_t* end, int n)
{
    int k = 0;
    while (k < n && p + k < end && IsHex(p[k]))
        ++k;
    return k;
}

// first moved back by n units, not before start (computed on offsets: no pointer before the
// buffer is formed).
const char16_t* LookBack(const char16_t* start, const char16_t* first, ptrdiff_t n)
{
    // With n = 15, a window starting 100 units into the line is scanned from 85, and one starting
    // at 5 from 0.
    return start + std::max<ptrdiff_t>(0, (first - start) - n);
}

void Colour(CColorArrayInfo* info, const char16_t* base, const char16_t* from, const char16_t* to, uint8_t slot)
{
    // Both pointers must lie in the same buffer as base, or the differences mean nothing. Hits in
    // the lower-cased copy fit the displayed text because only offsets are passed on.
    info->InsertColorPos(int(from - base), int(to - base), slot, false, false);
}

// Reads a decimal component 0 to 255 without leading zeros at p (a zero-terminated text).
bool ReadByte(const char16_t*& p)
{
    // A single "0" passes, while "05" is refused at its first digit.
    if (!IsDigit(*p) || (*p == u'0' && IsDigit(p[1])))
        return false;
    int value = 0, digits = 0;
    // Reading stops after a fourth digit, which keeps value small however long the number is.
    // "256" then fails on its value and "1234" on its digit count. On failure p may already have
    // moved, so the caller has to give up the match.
    while (IsDigit(*p) && digits < 4) {
        value = value * 10 + (*p++ - u'0');
        ++digits;
    }
    return digits <= 3 && value <= 255;
}

// The alpha component of rgba(): 0 or 1, optionally with a fraction, or a bare fraction.
bool ReadAlpha(const char16_t*& p)
{
    // Works on a copy, so p moves only when the whole component is accepted.
    const char16_t* q = p;
    if (*q == u'0' || *q == u'1')
        ++q;
    else if (*q != u'.')
        return false;
    if (*q == u'.') {
        if (!IsDigit(q[1]))
            return false;
        ++q;
        while (IsDigit(*q))
            ++q;
    }
    // Refuses a second digit before the point, as in "10", where the digit behind the 1 is still
    // unread.
    if (IsDigit(*q))
        return false;
    p = q;
    return true;
}

// The rgb() or rgba() value at p; gives its end (after ")") or null.
const char16_t* RgbEnd(const char16_t* p)
{
    // The caller has already matched "rgb". One blank at most is skipped at each place that allows
    // one, so two blanks in a row end the match.
    const char16_t* q = p + 3;
    const bool rgba = *q == u'a';
    if (rgba)
        ++q;
    if (*q == u' ')
        ++q;
    // The increment may step past the closing zero, but then the comparison has failed and nothing
    // more is read.
    if (*q++ != u'(')
        return nullptr;
    if (*q == u' ')
        ++q;
    for (int k = 0; k < 3; ++k) {
        if (!ReadByte(q))
            return nullptr;
        if (*q == u' ')
            ++q;
        if (k < 2) {
            if (*q++ != u',')
                return nullptr;
            if (*q == u' ')
                ++q;
        }
    }
    if (rgba) {
        if (*q++ != u',')
            return nullptr;
        if (*q == u' ')
            ++q;
        if (!ReadAlpha(q))
            return nullptr;
        if (*q == u' ')
            ++q;
    }
    return *q == u')' ? q + 1 : nullptr;
}

// Whether [amp + 1, semi) names a character reference ("#x" hex, "#" decimal or an entity).
bool IsNumericRef(const char16_t* body, const char16_t* semi)
{
    if (body[0] != u'#')
        return false;
    if (body + 1 < semi && body[1] == u'x') {
        // Without this test "&#x;" would pass, because all_of is true for an empty range. The
        // decimal branch guards against "&#;" by its length test in the same way.
        if (body + 2 == semi)
            return false;
        return std::all_of(body + 2, semi, IsHex);
    }
    return body + 1 < semi && std::all_of(body + 1, semi, IsDigit);
}

bool IsEntityName(const char16_t* body, const char16_t* semi)
{
    char16_t name[32];
    const size_t n = size_t(semi - body);
    // Leaves room for the closing zero: names up to 31 units are looked up, longer ones are
    // refused without a lookup.
    if (n >= std::size(name))
        return false;
    std::copy(body, semi, name);
    name[n] = 0;
    return FindHtmlEntity(name) != 0;
}

bool IsUtf16CodePage(uint32_t cp)
{
    // CannotEncodeChar takes these pages as able to hold every character except an unpaired
    // surrogate half, and so does not ask a converter.
    return cp == 1200 || cp == 1201 || cp == 65537 || cp == 65538;
}

}  // namespace

// ---- line comments and tab marks -------------------------------------------------------------

const char16_t* CDocCore::CalcLineComment(CColorArrayInfo* info, const char16_t* lower, const char16_t* from,
                                          const char16_t* to, uint8_t kind)
{
    // The kind indexes the slot array below, so a value outside it has to be refused first.
    if (!m_pConfig || kind >= CConfigCore::SlotCount || from >= to)
        return nullptr;
    const CHiliteSlot& slot = m_pConfig->m_aSlots[kind];
    const char16_t* hit = nullptr;
    for (const char16_t* delim : {slot.m_szLowerComment1, slot.m_szLowerComment2}) {
        const size_t n = std::char_traits<char16_t>::length(delim);
        // An empty delimiter would match at from and turn the whole range into a comment.
        if (n == 0)
            continue;
        const char16_t* found = std::search(from, to, delim, delim + n);
        // The leftmost of the two delimiters decides. If the first is found at 9 and the second at
        // 4, the run goes from 4 to the end of the range, and 4 is also the position returned.
        if (found != to && (!hit || found < hit))
            hit = found;
    }
    if (hit)
        Colour(info, lower, hit, to, ovColorComment);
    return hit;
}

void CDocCore::CalcTab(CColorArrayInfo* info, const char16_t* lower, const char16_t* first, const char16_t* visEnd)
{
    // A mark is one unit wide, so no look-back is needed here or in CalcTabSpace. The scan ends at
    // visEnd or at the line's zero, whichever comes first.
    for (const char16_t* p = first; p < visEnd && *p; ++p)
        if (*p == u'\t')
            Colour(info, lower, p, p + 1, 24);
}

void CDocCore::CalcTabSpace(CColorArrayInfo* info, const char16_t* lower, const char16_t* first,
                            const char16_t* visEnd)
{
    for (const char16_t* p = first; p < visEnd && *p; ++p)
        if (*p == u'\t' || *p == u' ')
            Colour(info, lower, p, p + 1, 24);
}

// ---- addresses -------------------------------------------------------------------------------

bool CDocCore::IsVisitedLink(const char16_t* first, const char16_t* end) const
{
    if (!m_pConfig || !m_pConfig->m_CustomizeInfo.m_bRememberVisitedLinks || m_aVisitedLinks.empty() || end <= first)
        return false;
    // The comparison is exact, and the callers here pass ranges of the lower-cased copy. A stored
    // link therefore matches only if it is held in that spelling.
    return m_aVisitedLinks.count(std::u16string(first, end)) != 0;
}

void CDocCore::CalcIPv4(CColorArrayInfo* info, const char16_t* lower, const char16_t* lineEnd, const char16_t* first,
                        const char16_t* visEnd)
{
    if (!m_pConfig || !(m_pConfig->m_CustomizeInfo.m_nAS & 0x08))
        return;
    for (const char16_t* p = LookBack(lower, first, 15); p < visEnd && *p; ++p) {
        if (!IsDigit(*p) || (p > lower && (!IsSeparatorUnit(p[-1]) || p[-1] == u'.')))
            continue;
        const char16_t* q = p;
        // The parser may read up to the line end, not just visEnd, and moves q behind the address.
        // A failed parse leaves p alone, as q is a copy.
        if (ParseIPv4(&q, lineEnd) && (q == lineEnd || IsSeparatorUnit(*q))) {
            Colour(info, lower, p, q, IsVisitedLink(p, q) ? ovColorLinkIpv4Visited : ovColorLinkIpv4);
            // Stands on the last unit of the address because the loop adds one.
            p = q - 1;
        }
    }
}

void CDocCore::CalcIPv6(CColorArrayInfo* info, const char16_t* lower, const char16_t* lineEnd, const char16_t* first,
                        const char16_t* visEnd, const char16_t* text)
{
    if (!m_pConfig || !(m_pConfig->m_CustomizeInfo.m_nAS & 0x10))
        return;
    const int64_t len = lineEnd - lower;
    const int64_t stop = visEnd - lower;
    // Thirty-nine units is eight groups of four digits and seven colons, the longest form accepted
    // below.
    for (int64_t i = std::max<int64_t>(0, (first - lower) - 39); i < stop && text[i];) {
        const char16_t c = text[i];
        // A start needs a separator in front that is not itself a colon, or the later groups of an
        // address would each be tried as a new one.
        if ((!IsHex(c) && c != u':') || (i > 0 && (!IsSeparatorUnit(text[i - 1]) || text[i - 1] == u':'))) {
            ++i;
            continue;
        }
        int64_t j = i;
        int colons = 0, doubles = 0, group = 0;
        bool rejected = false;
        // Up to 40 units are read, one more than allowed, so that an overlong run is seen as such
        // and fails the n <= 39 test.
        while (j < len && j - i < 40 && (IsHex(text[j]) || text[j] == u':')) {
            if (text[j] == u':') {
                // Three colons in a row are refused here, and a second "::" by the doubles count
                // below: "1::2::3" breaks off at its second pair.
                if (j - i >= 2 && text[j - 1] == u':' && text[j - 2] == u':')
                    rejected = true;
                else if (j > i && text[j - 1] == u':' && ++doubles > 1)
                    rejected = true;
                ++colons;
                group = 0;
            } else {
                // A group may be "0" but not start with a zero followed by another digit, so
                // "0db8" is refused while "db8" passes.
                if (group == 0 && text[j] == u'0' && j + 1 < len && IsHex(text[j + 1]))
                    rejected = true;
                if (++group > 4)
                    rejected = true;
            }
            if (rejected)
                break;
            ++j;
        }
        const int64_t n = j - i;
        // Either seven colons separate eight groups, or one "::" stands for the omitted ones.
        // "fe80::1" has n = 7, two colons and one double and passes; a time such as "12:30:45" has
        // two colons but no double and is left alone.
        if (!rejected && n >= 3 && n <= 39 && colons >= 2 && colons <= 7 && (colons == 7 || doubles == 1) &&
            (j == len || IsSeparatorUnit(text[j]))) {
            Colour(info, lower, lower + i, lower + j,
                   IsVisitedLink(lower + i, lower + j) ? ovColorLinkIpv6Visited : ovColorLinkIpv6);
        }
        // Moves past the unit that ended the run or broke a rule, so i grows on every pass even
        // after a rejection.
        i = j + 1;
    }
}

// ---- colour values ---------------------------------------------------------------------------

void CDocCore::CalcHexColor(CColorArrayInfo* info, const char16_t* lower, const char16_t* first,
                            const char16_t* visEnd)
{
    if (!m_pConfig || !(m_pConfig->m_CustomizeInfo.m_nAS & 0x200))
        return;
    // The longest value is "#" with six digits, hence seven units of look-back.
    for (const char16_t* p = LookBack(lower, first, 7); p < visEnd && *p; ++p) {
        // An ampersand in front means a numeric character reference such as "&#123456;", which is
        // not a colour.
        if (*p != u'#' || (p > lower && (!IsSeparatorUnit(p[-1]) || p[-1] == u'&')))
            continue;
        int digits = 0;
        while (digits < 6 && IsHexLower(p[1 + digits]))
            ++digits;
        // Six digits are taken whatever follows them, but three only if no fourth comes: "#abc" is
        // coloured, "#abcd" is not. The zero at the end of the copy stops the digit count.
        if (digits == 6 || (digits == 3 && !IsHexLower(p[4]))) {
            Colour(info, lower, p, p + 1 + digits, ovColorHexColor);
            p += digits;
        }
    }
}

void CDocCore::CalcRgbColor(CColorArrayInfo* info, const char16_t* lower, const char16_t* lineEnd,
                            const char16_t* first, const char16_t* visEnd)
{
    (void)lineEnd;  // the lower-cased copy ends with a zero, which stops every read
    if (!m_pConfig || !(m_pConfig->m_CustomizeInfo.m_nAS & 0x400))
        return;
    // The longest rgb() form, with a blank at every allowed place, has 23 units, which the
    // look-back covers.
    for (const char16_t* p = LookBack(lower, first, 24); p < visEnd && *p; ++p) {
        // The tests run left to right and stop at the first mismatch, so the closing zero is not
        // passed when the line ends in "r" or "rg".
        if (p[0] != u'r' || p[1] != u'g' || p[2] != u'b' || (p > lower && !IsSeparatorUnit(p[-1])))
            continue;
        if (const char16_t* end = RgbEnd(p)) {
            Colour(info, lower, p, end, ovColorRgbColor);
            p = end - 1;
        }
    }
}

// ---- character references --------------------------------------------------------------------

namespace {

void ScanCharRefs(CColorArrayInfo* info, const char16_t* text, const char16_t* lineEnd, const char16_t* first,
                  const char16_t* visEnd, bool html, bool ucn)
{
    // Holds the ampersand of a reference still waiting for its semicolon. While it is set the scan
    // goes unit by unit and may pass visEnd; while it is null the scan jumps and stops at visEnd.
    const char16_t* amp = nullptr;
    // Outside a reference only the units that can start one (and the line's zero) matter:
    // a vector search passes over the rest.
    char16_t starts[4];
    // At most four units are stored: the zero, backslash, percent sign and ampersand. Another kind
    // of start needs a larger array.
    size_t nStarts = 0;
    starts[nStarts++] = 0;
    if (ucn) {
        starts[nStarts++] = u'\\';
        starts[nStarts++] = u'%';
    }
    if (html)
        starts[nStarts++] = u'&';
    for (const char16_t* p = LookBack(text, first, 31); p < lineEnd && *p; ++p) {
        if (!amp) {
            const char16_t* stop = std::min(visEnd, lineEnd);
            if (p >= stop)
                break;
            p = text + ov::FindAnyUnit(text, p - text, stop - text, starts, nStarts);
            if (p >= stop || !*p)
                break;
        }
        const char16_t c = *p;
        if (ucn && p < visEnd && (c == u'\\' || c == u'%')) {
            int want = 0, prefix = 2;
            if (p + 1 < lineEnd && p[1] == u'u')
                want = 4;
            else if (c == u'\\' && p + 1 < lineEnd && p[1] == u'U')
                want = 8;
            if (want && HexRun(p + 2, lineEnd, want) == want) {
                Colour(info, text, p, p + prefix + want, ovColorUcn);
                p += prefix + want - 1;
                // An escape cannot be part of a reference, so the open ampersand is dropped.
                amp = nullptr;
                continue;
            }
            if (c == u'%' && HexRun(p + 1, lineEnd, 2) == 2) {
                Colour(info, text, p, p + 3, ovColorUcn);
                p += 2;
                amp = nullptr;
                continue;
            }
        }
        if (!html)
            continue;
        if (c == u'&') {
            // A later ampersand replaces an open one: in "&x&lt;" the reference found is "&lt;".
            amp = p;
        } else if (amp && c == u';') {
            const char16_t* body = amp + 1;
            // The body needs two units or more, as in "lt" or "#9". The entity lookup is skipped
            // if the semicolon lies before the window, where the reference would not show.
            if (p - body >= 2 && (IsNumericRef(body, p) || (p >= first && IsEntityName(body, p))))
                Colour(info, text, amp, p + 1, ovColorHtmlCharRef);
            amp = nullptr;
        } else if (amp && p - amp > 30) {
            // A semicolon 31 units behind the ampersand is still accepted, and another unit at
            // that distance ends the wait. This agrees with the look-back of 31, so raising one
            // limit means raising the other.
            amp = nullptr;
        }
    }
}

}  // namespace

void CDocCore::CalcCharRef(CColorArrayInfo* info, const char16_t* text, const char16_t* lineEnd,
                           const char16_t* first, const char16_t* visEnd)
{
    // Both families are found in one pass, so an escape between an ampersand and a semicolon
    // cancels the reference. With a single family, as in the two methods below, this cannot
    // happen.
    ScanCharRefs(info, text, lineEnd, first, visEnd, true, true);
}

void CDocCore::CalcHtmlCharRef(CColorArrayInfo* info, const char16_t* text, const char16_t* lineEnd,
                               const char16_t* first, const char16_t* visEnd)
{
    ScanCharRefs(info, text, lineEnd, first, visEnd, true, false);
}

void CDocCore::CalcUcn(CColorArrayInfo* info, const char16_t* text, const char16_t* lineEnd, const char16_t* first,
                       const char16_t* visEnd)
{
    ScanCharRefs(info, text, lineEnd, first, visEnd, false, true);
}

// ---- characters the code page cannot hold, invalid characters --------------------------------

bool CDocCore::CannotEncodeChar(const char16_t* p, const char16_t* end, bool warning) const
{
    const uint32_t cp = m_nCheckCodePage;
    const char16_t c = *p;
    switch (cp) {
    // For this value a blank and the hexadecimal digits in either case are accepted. This case and
    // the next judge the single unit and return before surrogate pairs are considered.
    case 65540:
        return !(c == u' ' || IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
    // The warning flag matters only here, where it lowers the limit from 0x100 to 0x80: U+00E9 is
    // reported with it and accepted without it.
    case 65539:
        return c >= (warning ? 0x80 : 0x100) && c != 0x3100;
    default:
        break;
    }
    // A valid surrogate pair is one character: converted together, never as two halves.
    const int units = ov::CharUnits(p, end);
    // Has to come before the Unicode test below, since a lone half is no character even in UTF-8
    // or UTF-16.
    if (IsSurrogateUnit(c) && units == 1)
        return true;
    // UTF-8 (65001) and GB18030 (54936) cover all of Unicode, so a whole character needs no
    // conversion.
    if (IsUtf16CodePage(cp) || cp == 65001 || cp == 54936)
        return false;
    if (c < 0x80 && cp != 50220 && ov::HasConverter(cp)) {
        // ASCII converts to itself in every code page with a table but EBCDIC ones; ask anyway
        // for those few.
        static thread_local uint32_t s_lastCp = 0;
        static thread_local bool s_asciiSafe = false;
        // The probe's answer is kept per thread and renewed when the code page changes, so a long
        // ASCII text costs one conversion. A page that yields other bytes for "Az09" has its ASCII
        // converted character by character below.
        if (s_lastCp != cp) {
            char out[4];
            bool used = false;
            s_asciiSafe = ov::Utf16ToMultiByte(cp, 0, u"Az09", 4, out, 4, &used) == 4 && !used &&
                          std::memcmp(out, "Az09", 4) == 0;
            s_lastCp = cp;
        }
        if (s_asciiSafe)
            return false;
    }
    char out[16];
    bool usedDefault = false;
    // Page 50220 (ISO-2022-JP) is tested through 932 (Shift-JIS), which gives plain bytes without
    // escape sequences.
    const int n = ov::Utf16ToMultiByte(cp == 50220 ? 932 : cp, 0, p, units, out, int(sizeof out), &usedDefault);
    if (n <= 0 || usedDefault)
        return true;
    // A single byte from 0xA1 to 0xDF is half-width katakana in Shift-JIS and is reported for
    // 50220: U+FF71 gives 0xB1 and so counts as not encodable.
    return cp == 50220 && n == 1 && uint8_t(out[0]) >= 0xA1 && uint8_t(out[0]) <= 0xDF;
}

namespace {

/// The first character a scan of [first, visEnd) tests: the start of the cluster first lies
/// in (the pair whose second half first is, the character its combining marks follow).
const char16_t* CharacterStart(const char16_t* text, const char16_t* lineEnd, const char16_t* first,
                               const char16_t* visEnd)
{
    if (first <= text || first >= visEnd)
        return first;
    const char16_t* from = nullptr;
    const char16_t* to = nullptr;
    ov::CharClusterAt(text, first, lineEnd, from, to);
    // The start can move back but never forward, so no character of the window is skipped.
    return from && from < first ? from : first;
}

}  // namespace

// The characters that start before visEnd are tested; each is read whole up to the line end
// (a pair, a cluster or an emoji sequence may run past the window's edge).
void CDocCore::CalcUnicode(CColorArrayInfo* info, const char16_t* text, const char16_t* lineEnd,
                           const char16_t* first, const char16_t* visEnd)
{
    if (!m_bCheckEncoding || m_nCheckCodePage == 0)
        return;
    for (const char16_t* p = CharacterStart(text, lineEnd, first, visEnd); p < visEnd;) {
        const int units = ov::CharUnits(p, lineEnd);
        if (CannotEncodeChar(p, lineEnd, false))
            Colour(info, text, p, p + units, ovColorUnicode);
        // Stepping by whole characters keeps the second half of a pair from being tested, and
        // reported, on its own.
        p += units;
    }
}

void CDocCore::CalcInvalid(CColorArrayInfo* info, const char16_t* text, const char16_t* lineEnd,
                           const char16_t* first, const char16_t* visEnd)
{
    const uint8_t options = m_pConfig ? m_pConfig->m_CustomizeInfo.m_byteCharCheck : 0;
    if ((options & 0x3E) == 0)
        return;
    // Follows the precedence in InvalidReasons, where the inside option hides the outside one.
    // With either in force even a plain letter can be flagged, so the fast path must be off.
    const bool ascii0x10 = (options & 0x10) != 0, outside = !(options & 0x10) && (options & 0x20);
    const bool passAscii = !ascii0x10 && !outside;
    for (const char16_t* p = CharacterStart(text, lineEnd, first, visEnd); p < visEnd;) {
        // Printable ASCII is only ever flagged through the character ranges: a vector search
        // passes over it.
        if (passAscii && *p >= 0x20 && *p < 0x7F) {
            p = NextOutsideRange(p, visEnd, 0x20, 0x7F);
            if (!p)
                break;
        }
        const uint8_t reasons = ov::InvalidReasons(*this, p, lineEnd, text);
        if (!reasons) {
            p += ov::CharUnits(p, lineEnd);
            continue;
        }
        // A joiner inside an emoji sequence is exempt only if being invisible is its sole reason.
        // If a character range flags it as well, it is marked.
        if (reasons == 0x02) {
            if (const char16_t* emojiEnd = ov::InvisibleInEmoji(text, p, lineEnd)) {
                p = emojiEnd;
                continue;
            }
        }
        const char16_t* from = nullptr;
        const char16_t* to = nullptr;
        ov::CharClusterAt(text, p, lineEnd, from, to);
        Colour(info, text, from, to, ovColorInvalidCharacters);
        // The whole cluster has been coloured, so the scan resumes behind it. The p + 1 guarantees
        // progress should the cluster end not lie beyond p.
        p = std::max(to, p + 1);
    }
}

// ---- tag links -------------------------------------------------------------------------------

void CDocCore::CalcTagLink(CColorArrayInfo* info, const char16_t* lower, const char16_t* text, int32_t length,
                           int32_t first)
{
    if (!m_bTagLink || length <= 0)
        return;
    int32_t start = 0, end = 0;
    if (m_bGrepOutput || !IsTagRegexpHost()) {
        // The built-in parser, without a column: its length counts from the trimmed start.
        const char16_t *from = nullptr, *lineStart = nullptr, *columnStart = nullptr, *nameEnd = nullptr;
        const int32_t tag = GetTagPos(text, text + length, &from, &lineStart, &columnStart, &nameEnd, true,
                                         m_bGrepOutput ? TagLineKind::Results : TagLineKind::Text);
        if (tag > 0) {
            // The run leaves out the leading blanks: with the trimmed start at 4 and a length of
            // 10 it covers 4 to 14.
            start = int32_t(from - text);
            end = start + tag;
        }
    } else {
        // The host gives an end but no start, so this run begins at the start of the line.
        end = GetTagPosRegexpHost(text, text + length);
    }
    // Covers both the case of no link, where end is still 0, and a link that ends before the
    // window.
    if (end <= 0 || end < first)
        return;
    end = std::min(end, length);
    info->InsertColorPos(start, end, IsVisitedLink(lower + start, lower + end) ? ovColorLinkTagVisited : ovColorTag,
                         false, false);
}

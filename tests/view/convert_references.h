/*
 * Computes the expected text of a conversion from the piece and its arguments alone. ConvertPiece
 * picks a function by conversion id; the functions share small steps: IsHigh and IsLow find
 * surrogate pairs, PutCodePoint writes code points back as UTF-16, and HexDigit reads digits. They
 * keep no state between calls and return a new string, so the order of calls does not matter. The
 * decoders copy whatever they cannot decode into the result unchanged instead of dropping it.
 */
#pragma once
// Plainly written references of the selection conversions for the hostile-text check: ICU
// for case and normalization, a loop per conversion for width, references, escapes,
// percent-encoding, blanks and indentation, each following the conversion's rules on one
// piece of a line.

#include "core/runtime/host/html_entities.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace convert_ref {

// These ids select the case in ConvertPiece. The numbering has gaps (11, 0x10005, 0x10007); an id
// without a case gives the piece back unchanged.
constexpr uint32_t Lower = 0, Upper = 1, FullWidth = 2, HalfWidth = 3, Capitalize = 4, Nfc = 5, Nfd = 6, Nfkc = 7,
                   Nfkd = 8, LowerLocale = 9, UpperLocale = 10, TrimTrailing = 12, TrimLeading = 13, Indent = 14,
                   Unindent = 15, EncodeNumeric = 0x10000, EncodeEntities = 0x10001, DecodeRefs = 0x10002,
                   DecodeUcn = 0x10003, EncodeUcn = 0x10004, DecodePercentUtf8 = 0x10006, EncodePercentUtf8 = 0x10008;
constexpr int32_t EmptyRange = int32_t(0x80004005u);

// Makes text printable for a message. '<' is itself written as <3C>, so a '<' in the result can
// only open an escape and the output stays unambiguous.
inline std::string Show(const std::u16string& s)
{
    std::string out;
    for (const char16_t c : s) {
        if (c >= 0x20 && c < 0x7F && c != u'<') {
            out += char(c);
        } else {
            char b[12];
            std::snprintf(b, sizeof b, "<%X>", unsigned(c));
            out += b;
        }
    }
    return out;
}

// Puts each line in brackets, which keeps empty lines visible as []. A line above 200 units is cut
// to its first 40 plus its full length in UTF-16 units.
inline std::string Show(const std::vector<std::u16string>& lines)
{
    std::string out;
    for (const std::u16string& l : lines)
        out += "[" + (l.size() > 200 ? Show(l.substr(0, 40)) + "...(" + std::to_string(l.size()) + ")" : Show(l)) + "]";
    return out;
}

inline bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
// Tab, space and the ideographic space only. The no-break space is not a blank, so trimming and
// unindenting stop at it.
inline bool IsBlank(char16_t u) { return u == u'\t' || u == u' ' || u == 0x3000; }

// Accepts surrogate values too and writes them as a single unit; callers rely on this to carry
// unpaired surrogates through.
inline void PutCodePoint(std::u16string& out, uint32_t cp)
{
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        // 0xD7C0 is 0xD800 - (0x10000 >> 10), which folds the subtraction of 0x10000 into the
        // constant. U+1F600 gives 0xD7C0 + 0x7D = 0xD83D, then 0xDC00 + 0x200 = 0xDE00.
        out += char16_t(0xD7C0 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    }
}

// ---- the references ------------------------------------------------------------------------

/// The blocks the core's case tables cover (either side of a pair).
inline bool InCaseTables(uint32_t cp)
{
    static const std::pair<uint32_t, uint32_t> Blocks[] = {
        {0x00C0, 0x024F}, {0x0250, 0x02AF}, {0x0370, 0x03FF}, {0x0400, 0x0523}, {0x0531, 0x0586},
        {0x10A0, 0x10C5}, {0x1D79, 0x1D79}, {0x1D7D, 0x1D7D}, {0x1E00, 0x1FFF}, {0x2132, 0x2132},
        {0x214E, 0x214E}, {0x2160, 0x217F}, {0x2183, 0x2184}, {0x24B6, 0x24E9}, {0x2C00, 0x2CE3},
        {0x2D00, 0x2D25}, {0xA640, 0xA69F}, {0xA722, 0xA78C}, {0xFF21, 0xFF5A}, {0x10400, 0x1044F},
    };
    return std::any_of(std::begin(Blocks), std::end(Blocks),
                       [&](const auto& b) { return cp >= b.first && cp <= b.second; });
}

/// The simple case mapping of the core's tables: ASCII by rule, every other character of
/// the blocks they cover through ICU's simple mapping when it is a mutual pair of the same
/// length.
inline uint32_t SimpleCase(uint32_t cp, bool upper)
{
    if (cp < 0x80)
        return upper ? (cp >= 'a' && cp <= 'z' ? cp - 32 : cp) : (cp >= 'A' && cp <= 'Z' ? cp + 32 : cp);
    // Map there and back. Dotless i (U+0131) goes up to 'I', but 'I' goes down to 'i', so the pair
    // is not mutual and the character stays as it is.
    const uint32_t d = upper ? uint32_t(u_toupper(UChar32(cp))) : uint32_t(u_tolower(UChar32(cp)));
    const uint32_t back = upper ? uint32_t(u_tolower(UChar32(d))) : uint32_t(u_toupper(UChar32(d)));
    // Both sides must lie in the blocks: U+0265 and U+A78D are a mutual pair, yet U+A78D is just
    // past the block ending at U+A78C, so neither is mapped. The comparison with 0xFFFF keeps a
    // one-unit character at one unit.
    if (d == cp || back != cp || (d > 0xFFFF) != (cp > 0xFFFF) || !InCaseTables(cp) || !InCaseTables(d))
        return cp;
    return d;
}

// The result has exactly as many units as the input, which CapitalizeText depends on when it
// replaces letters in place.
inline std::u16string SimpleCaseText(const std::u16string& s, bool upper)
{
    std::u16string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (IsHigh(s[i]) && i + 1 < s.size() && IsLow(s[i + 1])) {
            PutCodePoint(out, SimpleCase(0x10000 + ((uint32_t(s[i]) - 0xD800) << 10) + (s[i + 1] - 0xDC00u), upper));
            ++i;
        } else {
            // An unpaired surrogate is copied. The narrowing cast loses nothing, since SimpleCase
            // never maps a character below 0x10000 to one above.
            out += IsHigh(s[i]) || IsLow(s[i]) ? s[i] : char16_t(SimpleCase(s[i], upper));
        }
    }
    return out;
}

/// Lower case, then the first letter or digit of each word upper case. The rule goes by
/// whole characters and their Unicode categories, not unit by unit with the C library's
/// character classes: so a letter beyond ASCII counts as a letter ("élan" gives "Élan", not
/// "éLan"), a supplementary letter can start a word, and every space separator (the
/// no-break space too) ends a word.
inline std::u16string CapitalizeText(const std::u16string& s)
{
    std::u16string out = SimpleCaseText(s, false);
    bool start = true;
    for (size_t i = 0; i < out.size(); ++i) {
        const bool pair = IsHigh(out[i]) && i + 1 < out.size() && IsLow(out[i + 1]);
        const UChar32 cp = pair ? UChar32(0x10000 + ((uint32_t(out[i]) - 0xD800) << 10) + (out[i + 1] - 0xDC00u))
                                : UChar32(out[i]);
        if (start) {
            // Punctuation leaves start set, so "(abc" becomes "(Abc". A digit uses it up although
            // it has no upper case: "3RD" ends as "3rd", not "3Rd".
            if (U_GET_GC_MASK(cp) & (U_GC_L_MASK | U_GC_N_MASK)) {
                std::u16string upper;
                PutCodePoint(upper, SimpleCase(uint32_t(cp), true));
                // The replacement is as long as what it replaces, so i and pair remain valid for
                // the rest of the step.
                out.replace(i, pair ? 2 : 1, upper);
                start = false;
            }
        } else if ((cp >= 9 && cp <= 0x0D) || cp == 0x85 || (U_GET_GC_MASK(cp) & U_GC_Z_MASK)) {
            // The controls are tested by value because their category is Cc, not a separator.
            // Hyphens and apostrophes do not end a word: "don't" becomes "Don't".
            start = true;
        }
        if (pair)
            ++i;
    }
    return out;
}

// Full, locale-dependent case mapping, unlike SimpleCaseText: the length may change, as when
// U+00DF becomes "SS" in upper case.
inline std::u16string LocaleCaseText(const std::u16string& s, bool upper, const char* locale)
{
    // One unit can grow to three in upper case (U+0390 does), hence the factor. The extra 16 keep
    // the buffer non-empty for an empty input.
    std::u16string out(s.size() * 3 + 16, u'\0');
    UErrorCode e = U_ZERO_ERROR;
    const int32_t n = upper ? u_strToUpper(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                           reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()), locale, &e)
                            : u_strToLower(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                           reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()), locale, &e);
    // Cuts the buffer to the length ICU reports; on an ICU error the result is an empty string.
    out.resize(U_SUCCESS(e) ? size_t(n) : 0);
    return out;
}

// Expects one of the four normalization ids; any value other than Nfc, Nfd and Nfkc selects NFKD.
// The ICU instances are shared singletons and must not be deleted.
inline std::u16string NormalizeText(const std::u16string& s, uint32_t id)
{
    UErrorCode e = U_ZERO_ERROR;
    const icu::Normalizer2* n = id == Nfc    ? icu::Normalizer2::getNFCInstance(e)
                                : id == Nfd  ? icu::Normalizer2::getNFDInstance(e)
                                : id == Nfkc ? icu::Normalizer2::getNFKCInstance(e)
                                             : icu::Normalizer2::getNFKDInstance(e);
    // This constructor aliases the characters of s without copying, so s has to outlive src. The
    // false says that the text need not be zero-terminated.
    const icu::UnicodeString src(false, reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()));
    if (n->isNormalized(src, e))
        return s;
    const icu::UnicodeString out = n->normalize(src, e);
    return std::u16string(reinterpret_cast<const char16_t*>(out.getBuffer()), size_t(out.length()));
}

/// The width pairs of the characters the model's text uses (the default width table).
struct CWidthPair {
    // mark is the second half-width unit, the voiced or semi-voiced sound mark, of a character
    // that needs two; 0 means that half alone is the counterpart.
    char16_t full, half, mark;
};
// Several rows share a half value and differ only in mark: 0xFF8A alone is 0x30CF, with 0xFF9E it
// is 0x30D0 and with 0xFF9F it is 0x30D1. A search by half must therefore check mark as well.
constexpr CWidthPair WidthPairs[] = {
    {0x2019, 0x27, 0},       {0x201D, 0x22, 0},       {0x3000, 0x20, 0},       {0x30AB, 0xFF76, 0},
    {0x30AC, 0xFF76, 0xFF9E}, {0x30CF, 0xFF8A, 0},     {0x30D0, 0xFF8A, 0xFF9E}, {0x30D1, 0xFF8A, 0xFF9F},
    {0x30A2, 0xFF71, 0},     {0x30A6, 0xFF73, 0},     {0x30F4, 0xFF73, 0xFF9E}, {0x309B, 0xFF9E, 0},
    {0x309C, 0xFF9F, 0},
};

inline std::u16string ToHalfWidth(const std::u16string& s)
{
    std::u16string out;
    for (const char16_t c : s) {
        // The full-width forms sit 0xFEE0 above ASCII: 0xFF21 becomes 0x41. The full-width quotes
        // 0xFF07 and 0xFF02 are left out and have no row in the table, so they stay unchanged; the
        // ASCII quotes pair with 0x2019 and 0x201D instead.
        if (c >= 0xFF01 && c <= 0xFF5E && c != 0xFF07 && c != 0xFF02) {
            out += char16_t(c - 0xFEE0);
            continue;
        }
        const auto* p = std::find_if(std::begin(WidthPairs), std::end(WidthPairs),
                                     [&](const CWidthPair& w) { return w.full == c; });
        if (p == std::end(WidthPairs)) {
            out += c;
        } else {
            out += p->half;
            if (p->mark)
                out += p->mark;
        }
    }
    return out;
}

inline std::u16string ToFullWidth(const std::u16string& s)
{
    std::u16string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        // The two-unit form must be tried before the single one. 0xFF76 0xFF9E becomes 0x30AC;
        // taken singly it would give 0x30AB followed by 0x309B. A combination without a row, such
        // as 0xFF76 0xFF9F, falls through and is converted unit by unit.
        if (i + 1 < s.size() && (s[i + 1] == 0xFF9E || s[i + 1] == 0xFF9F)) {
            const auto* p = std::find_if(std::begin(WidthPairs), std::end(WidthPairs),
                                         [&](const CWidthPair& w) { return w.half == c && w.mark == s[i + 1]; });
            if (p != std::end(WidthPairs)) {
                out += p->full;
                ++i;
                continue;
            }
        }
        // The quotes skip this shift and reach the table below, as does the space, which lies just
        // under the range and becomes 0x3000.
        if (c >= 0x21 && c <= 0x7E && c != 0x27 && c != 0x22) {
            out += char16_t(c + 0xFEE0);
            continue;
        }
        const auto* p = std::find_if(std::begin(WidthPairs), std::end(WidthPairs),
                                     [&](const CWidthPair& w) { return w.half == c && !w.mark; });
        out += p == std::end(WidthPairs) ? c : p->full;
    }
    return out;
}

// Returns -1 for anything but an ASCII hex digit. Callers test the sign and clamp with max before
// adding, so a -1 never enters a value.
inline int HexDigit(char16_t c)
{
    return c >= u'0' && c <= u'9'   ? c - u'0'
           : c >= u'a' && c <= u'f' ? c - u'a' + 10
           : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                    : -1;
}

// Text up to U+009F is copied, '&' included, so references already present are not escaped again.
// U+20AC becomes &#8364; and U+1F600 becomes &#128512;. An unpaired surrogate is written by its
// own value, which DecodeRefsText turns back into the same unit.
inline std::u16string EncodeNumericText(const std::u16string& s)
{
    std::u16string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        if (cp <= 0x9F) {
            out += s[i];
            continue;
        }
        if (IsHigh(s[i]) && i + 1 < s.size() && IsLow(s[i + 1]))
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00u);
        const std::string d = std::to_string(cp);
        out += u"&#" + std::u16string(d.begin(), d.end()) + u";";
    }
    return out;
}

/// The five markup characters and every character from U+00A0 that has a name.
inline std::u16string EncodeEntitiesText(const std::u16string& s)
{
    std::u16string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        if (cp <= 0x9F && std::u16string_view(u"\"&'<>").find(s[i]) == std::u16string_view::npos) {
            out += s[i];
            continue;
        }
        const bool pair = IsHigh(s[i]) && i + 1 < s.size() && IsLow(s[i + 1]);
        if (pair)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
        // A null name means the character has none; it is then copied whole, both units of a pair
        // together.
        if (const char16_t* name = GetHtmlEntity(cp))
            out += u"&" + std::u16string(name) + u";";
        else
            out += s.substr(i, pair ? 2 : 1);
        if (pair)
            ++i;
    }
    return out;
}

/// Named, decimal and hexadecimal references; a value of 0 or above U+10FFFF is none.
inline std::u16string DecodeRefsText(const std::u16string& s)
{
    std::u16string out;
    size_t p = 0;
    while (p < s.size()) {
        std::optional<uint32_t> value;
        size_t semi = 0;
        // The shortest reference considered has four units, such as "&#9;". The semicolon must
        // come within 32 units of the '&', which bounds the body to 31 units. A found semicolon is
        // never at index 0, so semi == 0 can stand for none.
        if (s[p] == u'&' && p + 3 < s.size()) {
            for (size_t k = p + 1; k < s.size() && k <= p + 32; ++k)
                if (s[k] == u';') {
                    semi = k;
                    break;
                }
        }
        if (semi) {
            const std::u16string body = s.substr(p + 1, semi - p - 1);
            uint64_t v = 0;
            bool ok = false;
            // Only a lower-case x marks hexadecimal. "&#X41;" goes to the decimal branch, fails on
            // the X and stays as text.
            if (body.size() >= 2 && body[0] == u'#' && body[1] == u'x') {
                ok = body.size() > 2;
                for (size_t k = 2; k < body.size() && ok; ++k) {
                    ok = HexDigit(body[k]) >= 0;
                    // A body can hold 29 hex digits, more than 64 bits take. The cap stops v from
                    // wrapping round to a valid value, and being above 0x10FFFF it is still
                    // rejected below.
                    v = std::min<uint64_t>(v * 16 + uint64_t(std::max(HexDigit(body[k]), 0)), 0xFFFFFFFFFull);
                }
            } else if (!body.empty() && body[0] == u'#') {
                ok = body.size() > 1;
                for (size_t k = 1; k < body.size() && ok; ++k) {
                    ok = body[k] >= u'0' && body[k] <= u'9';
                    v = std::min<uint64_t>(v * 10 + uint64_t(body[k] - u'0'), 0xFFFFFFFFFull);
                }
            } else {
                // The lookup takes a zero-terminated string, so the name is cut at the first null
                // explicitly. A result of 0 fails the v > 0 test and leaves the reference as text.
                std::u16string name = body.substr(0, body.find(u'\0'));
                v = uint64_t(FindHtmlEntity(name.c_str()));
                ok = true;
            }
            if (ok && v > 0 && v <= 0x10FFFF)
                value = uint32_t(v);
        }
        if (value) {
            PutCodePoint(out, *value);
            // Decoded output is not scanned again: "&#38;lt;" becomes "&lt;" and stops there.
            p = semi + 1;
        } else {
            // Only one unit is given up, so a reference starting later is still found: "&#x&#65;"
            // becomes "&#xA".
            out += s[p++];
        }
    }
    return out;
}

inline std::u16string EncodeUcnText(const std::u16string& s)
{
    static const char16_t Hex[] = u"0123456789abcdef";
    std::u16string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        // '$', '@' and '`' are escaped although they are ASCII; everything else up to U+009F, the
        // backslash included, is copied.
        if (cp <= 0x9F && cp != 0x24 && cp != 0x40 && cp != 0x60) {
            out += s[i];
            continue;
        }
        const bool pair = IsHigh(s[i]) && i + 1 < s.size() && IsLow(s[i + 1]);
        if (pair)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00u);
        // A pair takes the eight-digit form, so U+1F600 becomes \U0001f600. Everything else, an
        // unpaired surrogate included, takes four digits.
        out += pair ? u"\\U" : u"\\u";
        for (int shift = pair ? 28 : 12; shift >= 0; shift -= 4)
            out += Hex[(cp >> shift) & 15];
    }
    return out;
}

inline std::u16string DecodeUcnText(const std::u16string& s)
{
    std::u16string out;
    size_t p = 0;
    while (p < s.size()) {
        size_t digits = 0;
        if ((s[p] == u'\\' || s[p] == u'%') && p + 1 < s.size() && s[p + 1] == u'u')
            digits = 4;
        else if (s[p] == u'\\' && p + 1 < s.size() && s[p + 1] == u'U')
            digits = 8;
        uint64_t v = 0;
        bool ok = digits && p + 2 + digits <= s.size();
        for (size_t k = 0; ok && k < digits; ++k) {
            ok = HexDigit(s[p + 2 + k]) >= 0;
            v = v * 16 + uint64_t(std::max(HexDigit(s[p + 2 + k]), 0));
        }
        if (ok && v > 0 && v <= 0x10FFFF) {
            PutCodePoint(out, uint32_t(v));
            p += 2 + digits;
        } else {
            out += s[p++];
        }
    }
    return out;
}

// Does not check for surrogates, so the caller has to replace an unpaired one first, as
// EncodePercentText does. U+20AC gives the bytes E2 82 AC.
inline void PutUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// '%' is encoded like other reserved characters, so an existing "%41" becomes "%2541". The hex
// digits are lower case: U+20AC becomes %e2%82%ac.
inline std::u16string EncodePercentText(const std::u16string& s)
{
    static const char16_t Hex[] = u"0123456789abcdef";
    std::u16string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
            c == u'.' || c == u'_' || c == u'~') {
            out += c;
            continue;
        }
        std::string bytes;
        if (IsHigh(c) && i + 1 < s.size() && IsLow(s[i + 1]))
            PutUtf8(bytes, 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (s[++i] - 0xDC00u));
        else
            PutUtf8(bytes, IsHigh(c) || IsLow(c) ? 0xFFFD : c);
        // The casts to uint8_t matter where char is signed: a byte such as 0xE2 would otherwise
        // give a negative index.
        for (const char b : bytes)
            out += {u'%', Hex[uint8_t(b) >> 4], Hex[uint8_t(b) & 15]};
    }
    return out;
}

/// The code points of bytes when they are well-formed UTF-8 throughout.
inline std::optional<std::u16string> Utf8Text(const std::string& b)
{
    std::u16string out;
    for (size_t i = 0; i < b.size();) {
        const uint8_t c = uint8_t(b[i]);
        // C0 and C1 could only begin overlong forms, F5 and above would pass U+10FFFF, and 80 to
        // BF are continuation bytes; all of them get length 0 and fail.
        const int len = c < 0x80                 ? 1
                        : c >= 0xC2 && c <= 0xDF ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
        if (!len || i + size_t(len) > b.size())
            return std::nullopt;
        // The shifted mask keeps the payload of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        uint32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (int k = 1; k < len; ++k) {
            const uint8_t t = uint8_t(b[i + size_t(k)]);
            if ((t & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Rejects overlong forms, surrogates and values past U+10FFFF. Two bytes need no test,
        // since a lead from C2 up already gives at least 0x80.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return std::nullopt;
        PutCodePoint(out, cp);
        i += size_t(len);
    }
    return out;
}

/// Percent escapes as UTF-8: a single escape below 0x80 on its own, a run of escapes whole
/// when it is well-formed, else its longest well-formed pieces of up to four bytes, each
/// byte that begins none keeping its escape. The rule keeps undecodable escapes rather than
/// removing them: removing a run that is not valid UTF-8 would delete the user's text,
/// the valid characters of the same run with it ("%C3%A9%FF" would lose its é).
inline std::u16string DecodePercentText(const std::u16string& s)
{
    std::u16string out;
    bool decoded = false;
    // Returns the byte of a complete escape at p, or -1. An escape cut off by the end of the text
    // counts as none.
    const auto escape = [&](size_t p) {
        return p + 2 < s.size() && s[p] == u'%' && HexDigit(s[p + 1]) >= 0 && HexDigit(s[p + 2]) >= 0
                   ? HexDigit(s[p + 1]) * 16 + HexDigit(s[p + 2])
                   : -1;
    };
    size_t p = 0;
    while (p < s.size()) {
        const int b = escape(p);
        // Covers both no escape (-1) and a %00 met here, which is copied as text.
        if (b <= 0) {
            out += s[p++];
            continue;
        }
        if (b < 0x80) {
            out += char16_t(b);
            decoded = true;
            p += 3;
            continue;
        }
        std::string run;
        // Each escape is three units long, so byte i of the run comes from position first + 3 * i.
        const size_t first = p;
        // A run opens with a byte from 0x80 up but then takes in every escape that follows
        // directly, ASCII values included.
        for (int v; (v = escape(p)) >= 0; p += 3)
            run += char(v);
        for (size_t i = 0; i < run.size();) {
            bool found = false;
            // Longest piece first, so a character is not split. For "%C3%A9%FF" three bytes fail,
            // two give U+00E9, and the remaining FF fails alone and keeps its escape.
            for (size_t l = std::min<size_t>(4, run.size() - i); l >= 1 && !found; --l) {
                if (const auto text = Utf8Text(run.substr(i, l))) {
                    out += *text;
                    i += l;
                    found = decoded = true;
                }
            }
            if (!found) {
                // Copied from the source, so the escape keeps the letter case of its hex digits.
                out += s.substr(first + 3 * i, 3);
                ++i;
            }
        }
    }
    return decoded ? out : s;
}

// Trims one end only. A piece made up entirely of blanks becomes empty either way.
inline std::u16string TrimText(const std::u16string& s, bool trailing)
{
    size_t a = 0, b = s.size();
    if (trailing)
        while (b > 0 && IsBlank(s[b - 1]))
            --b;
    else
        while (a < b && IsBlank(s[a]))
            ++a;
    return s.substr(a, b - a);
}

// Removes at most one indentation level, measured in columns rather than characters; with tab at 0
// nothing is removed.
inline std::u16string UnindentText(const std::u16string& s, int tab)
{
    size_t i = 0;
    int column = 0;
    while (i < s.size() && column < tab && IsBlank(s[i])) {
        // A tab fills the rest of the level and ends the loop: with tab 4, two spaces and a tab
        // all go. The ideographic space counts as two columns, so with an odd width the last one
        // removed may overshoot the level.
        column = s[i] == u'\t' ? tab : column + (s[i] == 0x3000 ? 2 : 1);
        ++i;
    }
    return s.substr(i);
}

struct CConversion {
    uint32_t id;
    const char* name;
    // Set for indent and unindent alone.
    bool lineWise;
};
// Each id listed here has a case in ConvertPiece. A new row needs one too, or its reference result
// would be the unchanged input.
constexpr CConversion Conversions[] = {
    {Lower, "lower", false},
    {Upper, "upper", false},
    {Capitalize, "capitalize", false},
    {LowerLocale, "lower tr", false},
    {UpperLocale, "upper tr", false},
    {Nfc, "NFC", false},
    {Nfd, "NFD", false},
    {Nfkc, "NFKC", false},
    {Nfkd, "NFKD", false},
    {FullWidth, "full width", false},
    {HalfWidth, "half width", false},
    {EncodeNumeric, "encode references", false},
    {EncodeEntities, "encode named references", false},
    {DecodeRefs, "decode references", false},
    {EncodeUcn, "encode escapes", false},
    {DecodeUcn, "decode escapes", false},
    {EncodePercentUtf8, "percent-encode", false},
    {DecodePercentUtf8, "percent-decode", false},
    {TrimTrailing, "trim trailing", false},
    {TrimLeading, "trim leading", false},
    {Indent, "indent", true},
    {Unindent, "unindent", true},
};

/// The reference conversion of one piece of a line; an empty cell takes indentation too.
inline std::u16string ConvertPiece(uint32_t id, const std::u16string& s, int tab, bool cell)
{
    // tab matters only to Unindent and cell only to Indent.
    switch (id) {
    case Lower: return SimpleCaseText(s, false);
    case Upper: return SimpleCaseText(s, true);
    case Capitalize: return CapitalizeText(s);
    // The Turkish locale makes a visible difference to Lower and Upper: 'I' goes down to U+0131
    // and 'i' goes up to U+0130.
    case LowerLocale: return LocaleCaseText(s, false, "tr");
    case UpperLocale: return LocaleCaseText(s, true, "tr");
    case Nfc:
    case Nfd:
    case Nfkc:
    case Nfkd: return NormalizeText(s, id);
    case FullWidth: return ToFullWidth(s);
    case HalfWidth: return ToHalfWidth(s);
    case EncodeNumeric: return EncodeNumericText(s);
    case EncodeEntities: return EncodeEntitiesText(s);
    case DecodeRefs: return DecodeRefsText(s);
    case EncodeUcn: return EncodeUcnText(s);
    case DecodeUcn: return DecodeUcnText(s);
    case EncodePercentUtf8: return EncodePercentText(s);
    case DecodePercentUtf8: return DecodePercentText(s);
    case TrimTrailing: return TrimText(s, true);
    case TrimLeading: return TrimText(s, false);
    // An empty piece outside a cell stays empty, so indenting adds no trailing tab to a blank
    // line.
    case Indent: return s.empty() && !cell ? s : u"\t" + s;
    case Unindent: return UnindentText(s, tab);
    default: return s;
    }
}

}  // namespace convert_ref

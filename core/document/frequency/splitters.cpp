// The splitters of the frequent-item commands.

#include "core/document/frequency/splitters.h"

#include "core/document/doc_core.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/config/customize_info.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/address_parse.h"
#include "core/runtime/psort/count_keys.h"
#include "core/search/address_text.h"
#include "core/search/char_width.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <string>

std::atomic<int64_t> g_nWordCopiesBeforeFailForTest{-1};

namespace {

uint8_t WordClass(char16_t c)
{
    return g_abBasicWordType[c];
}

bool IsAsciiAlnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool IsHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

void CheckLength(int64_t length)
{
    if (length < 0)
        ov::RaiseBadSize();
}

/// The URL classes of a configuration's defaults, for a document without configuration:
/// the printable ASCII characters but " < > [ ] ` { | } are URL characters, and
/// ! ' ( ) , . : ; ? may not end a URL.
const uint8_t* DefaultUrlClasses()
{
    static const auto Table = [] {
        std::array<uint8_t, 128> table{};
        for (int c = 33; c < 127; ++c)
            table[size_t(c)] = 1;
        for (char c : std::string_view("\"<>[]`{|}"))
            table[uint8_t(c)] = 0;
        for (char c : std::string_view("!'(),.:;?"))
            table[uint8_t(c)] = 2;
        return table;
    }();
    return Table.data();
}

/// What the URI and e-mail splitters take of a document: the URL classes of ASCII units,
/// the wide and narrow options and the separated-values separator.
struct CLinkRules {
    explicit CLinkRules(const CDocCore* doc)
    {
        if (doc && doc->m_pConfig) {
            const CCustomizeInfo& info = doc->m_pConfig->m_CustomizeInfo;
            urlClass = info.m_abUrlChar;
            wide = info.m_bDBCharUrl;
            narrow = info.m_bKanaUrl;
        } else {
            urlClass = DefaultUrlClasses();
        }
        const CSV* mode = doc && doc->m_nCsvMode ? GetSVFromMode(doc->m_nCsvMode) : nullptr;
        if (mode && mode->m_nDelimiterLen > 0) {
            sep = mode->m_szDelimiter;
            sepLen = mode->m_nDelimiterLen;
        }
    }

    /// A non-ASCII character at i (below n) that the wide or narrow option admits; never
    /// U+3000, a lone surrogate half or a high half at the text's end.
    bool Admitted(const char16_t* t, int32_t n, int32_t i) const
    {
        const char16_t c = t[i];
        if (c == 0x3000 || (!wide && !narrow) || IsLowSurrogate(c))
            return false;
        if (IsHighSurrogate(c) && (i + 1 >= n || !IsLowSurrogate(t[i + 1])))
            return false;
        const int w = GetUnicodeCharWidth(t + i);
        return (w == 2 && wide) || (w == 1 && narrow);
    }
    /// Units of the character at i: 2 for a surrogate pair, else 1.
    static int32_t Step(const char16_t* t, int32_t n, int32_t i)
    {
        return IsHighSurrogate(t[i]) && i + 1 < n && IsLowSurrogate(t[i + 1]) ? 2 : 1;
    }
    /// 0 not in a URI, 1 in a URI, 2 in a URI but not at its end.
    int UriClass(const char16_t* t, int32_t n, int32_t i) const
    {
        const char16_t c = t[i];
        if (c < 0x80)
            return urlClass[c];
        return Admitted(t, n, i) ? 1 : 0;
    }
    bool SeparatorAt(const char16_t* t, int32_t n, int32_t i) const
    {
        return sepLen > 0 && n - i >= sepLen && std::memcmp(t + i, sep, size_t(sepLen) * sizeof(char16_t)) == 0;
    }

    const uint8_t* urlClass = nullptr;
    bool wide = false;
    bool narrow = false;
    const char16_t* sep = nullptr;
    int32_t sepLen = 0;
};

// ---- URIs --------------------------------------------------------------------------------

template <bool TFold>
bool SchemeAt(const char16_t* t, int32_t n, int32_t i, const std::u16string& scheme)
{
    if (int64_t(scheme.size()) >= int64_t(n) - i)
        return false;
    for (size_t k = 0; k < scheme.size(); ++k) {
        const char16_t a = t[i + int32_t(k)], b = scheme[k];
        if (TFold ? AsciiLower(a) != AsciiLower(b) : a != b)
            return false;
    }
    return true;
}

template <bool TFold>
bool Contains(const char16_t* t, int32_t n, const std::u16string& scheme)
{
    if (scheme.empty() || int64_t(scheme.size()) > n)
        return false;
    if (!TFold)
        return std::u16string_view(t, size_t(n)).find(scheme) != std::u16string_view::npos;
    for (int32_t i = 0; i + int32_t(scheme.size()) <= n; ++i) {
        size_t k = 0;
        while (k < scheme.size() && AsciiLower(t[i + int32_t(k)]) == AsciiLower(scheme[k]))
            ++k;
        if (k == scheme.size())
            return true;
    }
    return false;
}

/// A unit before a scheme that keeps it from starting a URI: an ASCII letter, digit or
/// underscore, or an admitted non-ASCII character.
bool BlocksScheme(const CLinkRules& r, const char16_t* t, int32_t n, int32_t i)
{
    if (i == 0)
        return false;
    const char16_t c = t[i - 1];
    if (c < 0x80)
        return IsAsciiAlnum(c) || c == u'_';
    const int32_t at = IsLowSurrogate(c) && i >= 2 && IsHighSurrogate(t[i - 2]) ? i - 2 : i - 1;
    return r.Admitted(t, n, at);
}

/// The end of the URI whose first unit after its scheme is at j: the first unit that does
/// not continue it (a separator, a unit outside the URL classes), and the start of its
/// trailing run of class-2 units (-1: none).
int32_t UriEnd(const CLinkRules& r, const char16_t* t, int32_t n, int32_t j, int32_t& mark)
{
    mark = -1;
    bool first = true;
    while (j < n) {
        if (!first && r.SeparatorAt(t, n, j))
            break;
        const int c = r.UriClass(t, n, j);
        if (c == 0)
            break;
        if (c == 2) {
            if (mark < 0)
                mark = j;
        } else {
            mark = -1;
        }
        first = false;
        j += CLinkRules::Step(t, n, j);
    }
    return j;
}

template <bool TLower>
void ExtractUris(const CDocCore* doc, const char16_t* t, int32_t n, CWordList& list, CWordStore& store)
{
    CheckLength(n);
    if (n == 0 || g_UriArray.empty())
        return;
    // The schemes that occur in the text (the first 64 of the list; the host's list is short).
    const std::u16string* present[64];
    size_t count = 0;
    for (const std::u16string& scheme : g_UriArray)
        if (count < std::size(present) && Contains<TLower>(t, n, scheme))
            present[count++] = &scheme;
    if (count == 0)
        return;
    const CLinkRules rules(doc);
    int32_t i = 0;
    while (i < n) {
        int32_t schemeLen = 0;
        for (size_t k = 0; k < count && schemeLen == 0; ++k)
            if (SchemeAt<TLower>(t, n, i, *present[k]))
                schemeLen = int32_t(present[k]->size());
        if (schemeLen == 0 || BlocksScheme(rules, t, n, i) || rules.UriClass(t, n, i + schemeLen) == 0) {
            i += CLinkRules::Step(t, n, i);
            continue;
        }
        int32_t mark = -1;
        const int32_t end = UriEnd(rules, t, n, i + schemeLen, mark);
        const int32_t stop = mark >= 0 ? mark : end;
        if (TLower)
            PushLowerWord(list, t + i, stop - i, store);
        else
            PushWord(list, t + i, stop - i, store);
        // The unit that ended the URI does not start another.
        i = end < n ? end + CLinkRules::Step(t, n, end) : n;
    }
}

// ---- E-mail addresses --------------------------------------------------------------------

bool IsMailAscii(char16_t c)
{
    return IsAsciiAlnum(c) || std::u16string_view(u"!#$%&*+-./=?^_`{}~").find(c) != std::u16string_view::npos;
}

bool IsLocalChar(const CLinkRules& r, const char16_t* t, int32_t n, int32_t i)
{
    return t[i] < 0x80 ? IsMailAscii(t[i]) : r.Admitted(t, n, i);
}

bool IsDomainChar(const CLinkRules& r, const char16_t* t, int32_t n, int32_t i)
{
    const char16_t c = t[i];
    return c < 0x80 ? IsAsciiAlnum(c) || c == u'-' || c == u'.' : r.Admitted(t, n, i);
}

constexpr int32_t MailLeast = 6;

template <bool TLower>
void ExtractMails(const CDocCore* doc, const char16_t* t, int32_t n, CWordList& list, CWordStore& store)
{
    CheckLength(n);
    if (n < MailLeast)
        return;
    const CLinkRules rules(doc);
    int32_t pos = 0;
    while (n - pos >= MailLeast) {
        const char16_t* hit = std::char_traits<char16_t>::find(t + pos, size_t(n - pos), u'@');
        if (!hit)
            break;
        const int32_t at = int32_t(hit - t);
        int32_t s = at;
        while (s > pos && IsLocalChar(rules, t, n, s - 1))
            --s;
        bool ok = s < at;
        if (ok && s > 0 && (IsLocalChar(rules, t, n, s - 1) || t[s - 1] == u'@'))
            ok = false;
        while (ok && s < at && t[s] < 0x80 && !IsAsciiAlnum(t[s]))
            ++s;
        ok = ok && s < at;
        int32_t d = at + 1;
        if (ok) {
            int32_t lastDot = -1;
            while (d < n && IsDomainChar(rules, t, n, d)) {
                if (t[d] == u'.' && d > at + 1)
                    lastDot = d;
                ++d;
            }
            if (lastDot >= 0 && d - lastDot - 1 >= 2 && d - s >= MailLeast) {
                if (TLower)
                    PushLowerWord(list, t + s, d - s, store);
                else
                    PushWord(list, t + s, d - s, store);
            }
        }
        pos = d > at + 1 ? d : at + 1;
    }
}

}  // namespace

char16_t* CWordStore::Copy(const char16_t* text, int64_t length)
{
    CheckLength(length);
    if (uint64_t(length) > MostWordUnits)
        ov::RaiseBadSize();
    if (g_nWordCopiesBeforeFailForTest.load(std::memory_order_relaxed) > 0 &&
        g_nWordCopiesBeforeFailForTest.fetch_sub(1, std::memory_order_relaxed) == 1)
        ov::RaiseNoMemory();
    const size_t units = WordCopyUnits(size_t(length));
    if (units > m_nLeft) {
        const size_t block = std::max(units, m_nBlockUnits);
        m_nBlockUnits = std::min(m_nBlockUnits * 2, MostBlockUnits);
        auto* p = static_cast<char16_t*>(m_heap.Alloc(block * sizeof(char16_t)));
        if (!p)
            ov::RaiseNoMemory();
        m_pNext = p;
        m_nLeft = block;
    }
    char16_t* copy = PlaceWord(m_pNext, text, size_t(length));
    m_pNext += units;
    m_nLeft -= units;
    return copy;
}

void PushWord(CWordList& list, const char16_t* text, int64_t length, CWordStore& store)
{
    list.push_back(store.Copy(text, length));
}

void PushLowerWord(CWordList& list, const char16_t* text, int64_t length, CWordStore& store)
{
    char16_t* copy = store.Copy(text, length);
    if (length > 0)
        ::MakeLowerFast(copy, copy, long(length));
    list.push_back(copy);
}

int AddWordCopy(const char16_t* text, int32_t length, CWordList& list, CWordStore& store)
{
    CheckLength(length);
    int32_t i = 0;
    while (i < length) {
        const uint8_t kind = WordClass(text[i]);
        if (kind == 1) {
            ++i;
            continue;
        }
        const int32_t start = i;
        while (++i < length && WordClass(text[i]) == kind) {
        }
        PushWord(list, text + start, i - start, store);
    }
    return 0;
}

int64_t CountWords(const char16_t* text, int32_t length)
{
    CheckLength(length);
    return ::CountWordRuns(text, length);
}

void ExtractIPv4Words(const char16_t* text, int32_t length, CWordList& list, CWordStore& store)
{
    CheckLength(length);
    const char16_t* const end = text + length;
    int32_t i = 0;
    while (i < length) {
        const bool start = i == 0 || (text[i - 1] != u'.' && WordClass(text[i - 1]) != 0);
        if (!start || text[i] < u'0' || text[i] > u'9') {
            ++i;
            continue;
        }
        const char16_t* p = text + i;
        // ParseIPv4 refuses a "." or a digit after the address; a letter is refused here.
        // Past the text's end counts as no unit at all.
        if (ParseIPv4(&p, end) && (p == end || WordClass(*p) != 0)) {
            PushWord(list, text + i, p - (text + i), store);
            i = int32_t(p - text);
            continue;
        }
        ++i;
    }
}

void ExtractIPv6Words(const char16_t* text, int32_t length, CWordList& list, CWordStore& store)
{
    CheckLength(length);
    constexpr int32_t MostUnits = 40;
    const char16_t* const end = text + length;
    int32_t i = 0;
    while (i < length) {
        const bool start = i == 0 || (text[i - 1] != u'.' && WordClass(text[i - 1]) != 0);
        if (!start || !(IsHexDigit(text[i]) || text[i] == u':')) {
            ++i;
            continue;
        }
        // The candidate's end: where the run of digits and colons stops, or the unit that
        // breaks a shape rule (the scan goes on after it); the shape is the address parser's.
        int32_t j = i, run = 0, digits = 0, doubles = 0;
        bool leadingZero = false, broken = false;
        for (; j < length && j - i < MostUnits && (IsHexDigit(text[j]) || text[j] == u':'); ++j) {
            if (text[j] == u':') {
                digits = 0;
                ++run;
                if (run == 3 || (run == 2 && ++doubles > 1)) {
                    broken = true;
                    break;
                }
                continue;
            }
            run = 0;
            if (digits == 0)
                leadingZero = text[j] == u'0';
            else if (leadingZero || digits == 4) {
                broken = true;
                break;
            }
            ++digits;
        }
        int kind = NumRangeAddressNone;
        if (!broken && NumRangeParseValue(text + i, end, kind) == text + j && kind == NumRangeAddressIPv6 &&
            (j == length || WordClass(text[j]) != 0))
            PushWord(list, text + i, j - i, store);
        i = j + 1;
    }
}

void ExtractUriWords(const CDocCore* doc, const char16_t* text, int32_t length, CWordList& list, CWordStore& store)
{
    ExtractUris<false>(doc, text, length, list, store);
}

void ExtractUriWordsLower(const CDocCore* doc, const char16_t* text, int32_t length, CWordList& list,
                          CWordStore& store)
{
    ExtractUris<true>(doc, text, length, list, store);
}

void ExtractMailWords(const CDocCore* doc, const char16_t* text, int32_t length, CWordList& list, CWordStore& store)
{
    ExtractMails<false>(doc, text, length, list, store);
}

void ExtractMailWordsLower(const CDocCore* doc, const char16_t* text, int32_t length, CWordList& list,
                           CWordStore& store)
{
    ExtractMails<true>(doc, text, length, list, store);
}

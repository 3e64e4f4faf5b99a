// Links of a line: URLs that begin with a configured scheme and mail addresses. One scanner
// template specialised by the characters the line may hold (plain: ASCII only, narrow:
// non-ASCII tested by width, full: whole character clusters), by the link kinds wanted and by
// whether a separated-values separator ends a URL.

#include "core/document/colour/links.h"

#include "core/document/doc_core.h"
#include "core/document/layout/char_cluster.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/color_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/any_unit.h"
#include "core/search/char_width.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <string_view>
#include <vector>

namespace {

constexpr int64_t LookBack = 260;
constexpr int64_t LookAhead = 2084;

enum class CharSet { Plain, Narrow, Full };

bool IsMailAscii(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    return std::u16string_view(u"!#$%&*+-./=?^_`{}~").find(c) != std::u16string_view::npos;
}

bool IsAlnumAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

struct CSchemeKeys;
int64_t NextSchemeStart(const CSchemeKeys& keys, const char16_t* lower, int64_t at, int64_t startEnd,
                        int64_t keyEnd);

// What one scan needs of the document and its configuration.
struct CLinkScan {
    const CDocCore* doc;
    const uint8_t* urlChar;  // the URL-character table
    bool wide, narrow;       // the non-ASCII options
    const char16_t* sep = nullptr;
    int sepLen = 0;
    bool sepEscape = false;
    /// The schemes' key units, by which a scan for URLs alone finds where a scheme may start
    /// (null: it tries every unit).
    const CSchemeKeys* keys = nullptr;

    // A non-ASCII character (cluster start at p) that links may hold.
    bool Admitted(const char16_t* p) const
    {
        if (*p == 0x3000 || (!wide && !narrow))
            return false;
        const int w = GetUnicodeCharWidth(p);
        return (w == 2 && wide) || (w == 1 && narrow);
    }
};

// Step over one character of the set: a unit, or a whole cluster for the full set.
template <CharSet S>
const char16_t* Step(const char16_t* p, const char16_t* end)
{
    if constexpr (S == CharSet::Full) {
        if (*p >= 0x80) {
            const char16_t* q = NextCharCluster(p, end);
            return q > p ? q : p + 1;
        }
    }
    return p + 1;
}

template <CharSet S>
bool NonAsciiAdmitted(const CLinkScan& s, const char16_t* p)
{
    if constexpr (S == CharSet::Plain)
        return false;
    else
        return s.Admitted(p);
}

// The URL class of the character at p: 0 outside, 1 may end a URL, 2 never ends one.
template <CharSet S>
int UrlClass(const CLinkScan& s, const char16_t* p)
{
    const char16_t c = *p;
    if (c < 0x80)
        return s.urlChar[c];
    return NonAsciiAdmitted<S>(s, p) ? 1 : 0;
}

// The character before p (whose cluster start is not needed: a low surrogate or a mark is
// never admitted on its own, so the unit decides) may not precede a scheme.
template <CharSet S>
bool BlocksScheme(const CLinkScan& s, const char16_t* text, const char16_t* p)
{
    if (p == text)
        return false;
    const char16_t c = p[-1];
    if (c < 0x80)
        return IsAlnumAscii(c) || c == u'_';
    if constexpr (S == CharSet::Full) {
        const char16_t* start = PrevCharCluster(text, p);
        return NonAsciiAdmitted<S>(s, start);
    } else {
        return NonAsciiAdmitted<S>(s, p - 1);
    }
}

template <CharSet S>
bool MailChar(const CLinkScan& s, const char16_t* p)
{
    return *p < 0x80 ? IsMailAscii(*p) : NonAsciiAdmitted<S>(s, p);
}

template <CharSet S>
bool MailLetter(const CLinkScan& s, const char16_t* p)
{
    return *p < 0x80 ? IsAlnumAscii(*p) : NonAsciiAdmitted<S>(s, p);
}

// The first index in [from, to) of a unit outside ASCII, or to; blocks of units are tested
// at once.
int64_t FirstNonAscii(const char16_t* text, int64_t from, int64_t to)
{
    constexpr int64_t Block = 32;
    int64_t i = from;
    for (; i + Block <= to; i += Block) {
        char16_t any = 0;
        for (int64_t k = 0; k < Block; ++k)
            any = char16_t(any | text[i + k]);
        if (any >= 0x80)
            break;
    }
    for (; i < to; ++i)
        if (text[i] >= 0x80)
            return i;
    return to;
}

// The scan of one window. text and lower share offsets; [scan, scanEnd) is the window, first
// and visEnd the range.
template <CharSet S, bool Urls, bool Mail, bool Sv>
void ScanLinks(const CLinkScan& s, CColorArrayInfo* info, const char16_t* lower, const char16_t* text,
               int64_t scan, int64_t scanEnd, int64_t first, int64_t visEnd)
{
    const CDocCore& doc = *s.doc;
    const char16_t* E = text + scanEnd;
    // URL state.
    int64_t urlStart = -1, urlLastEnd = -1;
    // Mail state: 0 none, 1 local part, 2 domain.
    int mail = 0;
    int64_t mailStart = -1, lastDot = -1;

    auto endUrl = [&](int64_t at) {
        (void)at;
        const int64_t end = urlLastEnd;
        if (end > urlStart && end > first && urlStart < visEnd)
            info->InsertColorPos(int(urlStart), int(end),
                                 doc.IsVisitedLink(lower + urlStart, lower + end) ? ovColorLinkUrlVisited : ovColorURL,
                                 false, false);
        urlStart = -1;
    };
    auto endMail = [&](int64_t end) {
        if (mail == 2 && lastDot >= 0 && end - lastDot - 1 >= 2 && end - mailStart >= 6 && end > first)
            info->InsertColorPos(int(mailStart), int(end),
                                 doc.IsVisitedLink(lower + mailStart, lower + end) ? ovColorLinkIdVisited
                                                                                   : ovColorMailTo,
                                 false, false);
        mail = 0;
        mailStart = lastDot = -1;
    };

    const char16_t* p = text + scan;
    // Without mail addresses, a unit outside a URL acts only where a scheme starts: the scan
    // passes over the units before the next place whose scheme key unit stands at its offset
    // (or a NUL, where the loop ends). The full set steps by character clusters from a unit
    // outside ASCII, so it stops there too and goes on from the cluster's end. (No cluster
    // rule today lets a cluster that starts outside ASCII take in a following ASCII unit, so
    // passing to the next scheme start would give the same runs; the stop keeps them the same
    // should such a rule come.)
    const int64_t startEnd = std::min(scanEnd, visEnd);
    int64_t nextStart = -1;
    while (p < E && *p) {
        if constexpr (Urls && !Mail) {
            if (urlStart < 0 && s.keys) {
                const int64_t at = p - text;
                if (nextStart < at)
                    nextStart = NextSchemeStart(*s.keys, lower, at, startEnd, scanEnd);
                int64_t to = nextStart;
                if constexpr (S == CharSet::Full)
                    to = FirstNonAscii(text, at, to);
                g_nLinkScanPassedOver += uint64_t(to - at);
                p = text + to;
                if (to >= startEnd || !*p)
                    break;
            }
        }
        const int64_t i = p - text;
        const char16_t* next = Step<S>(p, E);
        if (Urls && urlStart >= 0) {
            int cls = UrlClass<S>(s, p);
            if (Sv && s.sepLen > 0 && *p == s.sep[0] && p + s.sepLen <= E &&
                std::equal(s.sep, s.sep + s.sepLen, p) && !(s.sepEscape && p > text && p[-1] == u'\\'))
                cls = 0;
            if (cls == 0) {
                endUrl(i);
            } else {
                if (cls == 1)
                    urlLastEnd = next - text;
                p = next;
                continue;
            }
        }
        if (i >= visEnd && (!Mail || mail == 0))
            break;
        if (Urls && i < visEnd && !BlocksScheme<S>(s, text, p)) {
            bool opened = false;
            for (const std::u16string& scheme : g_UriArray) {
                const int64_t n = int64_t(scheme.size());
                if (n == 0 || i + n > scanEnd || lower[i] != scheme[0] ||
                    !std::equal(scheme.begin(), scheme.end(), lower + i))
                    continue;
                if (i + n < scanEnd && (text[i + n] == 0 || UrlClass<S>(s, text + i + n) == 0))
                    continue;
                urlStart = i;
                urlLastEnd = i;
                for (int64_t k = 0; k < n; ++k)
                    if (UrlClass<S>(s, text + i + k) == 1)
                        urlLastEnd = i + k + 1;
                opened = true;
                p = text + i + n;
                break;
            }
            if (opened) {
                mail = 0;
                mailStart = lastDot = -1;
                continue;
            }
        }
        if (Mail) {
            const char16_t c = lower[i];
            if (mail == 2) {
                if (*p < 0x80 ? (IsAlnumAscii(c) || c == u'-' || c == u'.') : NonAsciiAdmitted<S>(s, p)) {
                    if (c == u'.')
                        lastDot = i;
                    p = next;
                    continue;
                }
                endMail(i);
            } else if (mail == 1) {
                if (c == u'@' && mailStart >= 0) {
                    mail = 2;
                    p = next;
                    continue;
                }
                if (c != u'@' && MailChar<S>(s, p)) {
                    if (mailStart < 0 && MailLetter<S>(s, p))
                        mailStart = i;
                    p = next;
                    continue;
                }
                mail = 0;
                mailStart = -1;
            }
            if (mail == 0 && MailChar<S>(s, p)) {
                bool starts = p == text;
                if (!starts) {
                    const char16_t* prev = S == CharSet::Full ? PrevCharCluster(text, p) : p - 1;
                    starts = *prev != u'@' && !MailChar<S>(s, prev);
                }
                if (starts) {
                    mail = 1;
                    mailStart = MailLetter<S>(s, p) ? i : -1;
                }
            }
        }
        p = next;
    }
    const int64_t stop = std::min<int64_t>(p - text, scanEnd);
    if (Urls && urlStart >= 0)
        endUrl(stop);
    if (Mail && mail == 2)
        endMail(stop);
}

using PFN_SCAN = void (*)(const CLinkScan&, CColorArrayInfo*, const char16_t*, const char16_t*, int64_t, int64_t,
                          int64_t, int64_t);

// The family: [set][kind], kind 0 both, 1 both with a separator, 2 URLs, 3 URLs with a
// separator, 4 mail only (the plain and narrow sets share the narrow member, which gives
// the plain answer on lines without admitted characters).
constexpr PFN_SCAN apfnScanners[3][5] = {
    {ScanLinks<CharSet::Plain, true, true, false>, ScanLinks<CharSet::Plain, true, true, true>,
     ScanLinks<CharSet::Plain, true, false, false>, ScanLinks<CharSet::Plain, true, false, true>,
     ScanLinks<CharSet::Narrow, false, true, false>},
    {ScanLinks<CharSet::Narrow, true, true, false>, ScanLinks<CharSet::Narrow, true, true, true>,
     ScanLinks<CharSet::Narrow, true, false, false>, ScanLinks<CharSet::Narrow, true, false, true>,
     ScanLinks<CharSet::Narrow, false, true, false>},
    {ScanLinks<CharSet::Full, true, true, false>, ScanLinks<CharSet::Full, true, true, true>,
     ScanLinks<CharSet::Full, true, false, false>, ScanLinks<CharSet::Full, true, false, true>,
     ScanLinks<CharSet::Full, false, true, false>},
};

// The key units of the schemes (each scheme's first ":", "/", "." or "@", else its last unit)
// and the longest scheme, worked out again only when the scheme list changed.
struct CSchemeKeys {
    std::u16string flat;  // the scheme list the keys were made from (FlatSchemes)
    bool made = false;
    uint8_t units[128] = {};
    int64_t longest = 0;
    /// Where each key unit stands: (scheme index, offset of the unit in it).
    std::vector<std::pair<uint16_t, uint16_t>> at[128];
    /// The distinct key units, for the vector search (empty: test every unit).
    std::vector<char16_t> distinct;
    /// The key units and NUL, for the scan for URLs alone (none: it tries every unit), and
    /// the largest offset of a key unit in its scheme.
    char16_t skipUnits[ov::kernels::AnyUnitMax] = {};
    size_t nSkipUnits = 0;
    int64_t maxOffset = 0;
};

// The scheme list is read on every line: it is compared with a copy kept as one block of
// units (each scheme's length in two units, then the scheme), without a call per scheme.
std::u16string FlatSchemes(const std::vector<std::u16string>& schemes)
{
    std::u16string flat;
    for (const std::u16string& scheme : schemes) {
        flat += char16_t(scheme.size() & 0xFFFF);
        flat += char16_t(scheme.size() >> 16);
        flat += scheme;
    }
    return flat;
}

// Four units at a time, the last four overlapping the ones before.
bool SameUnits(const char16_t* a, const char16_t* b, size_t n)
{
    auto four = [](const char16_t* p) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    if (n < 4) {
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    for (size_t i = 0; i + 4 < n; i += 4)
        if (four(a + i) != four(b + i))
            return false;
    return four(a + n - 4) == four(b + n - 4);
}

bool SameSchemes(const std::u16string& flat, const std::vector<std::u16string>& schemes)
{
    size_t k = 0;
    const size_t n = flat.size();
    for (const std::u16string& scheme : schemes) {
        const size_t len = scheme.size();
        if (n - k < len + 2 || flat[k] != char16_t(len & 0xFFFF) || flat[k + 1] != char16_t(len >> 16))
            return false;
        k += 2;
        if (!SameUnits(flat.data() + k, scheme.data(), len))
            return false;
        k += len;
    }
    return k == n;
}

const CSchemeKeys& SchemeKeys()
{
    thread_local CSchemeKeys keys;
    if (!keys.made || !SameSchemes(keys.flat, g_UriArray)) {
        keys = CSchemeKeys{};
        keys.flat = FlatSchemes(g_UriArray);
        keys.made = true;
        for (const std::u16string& scheme : g_UriArray) {
            if (scheme.empty())
                continue;
            const size_t k = scheme.find_first_of(u":/.@");
            const size_t offset = k == std::u16string::npos ? scheme.size() - 1 : k;
            const char16_t key = scheme[offset];
            if (key >= 128) {
                keys.units[0] = 2;  // a key outside ASCII: every unit is tested (rare)
                continue;
            }
            keys.units[key] = 1;
            keys.at[key].emplace_back(uint16_t(&scheme - g_UriArray.data()), uint16_t(offset));
            if (std::find(keys.distinct.begin(), keys.distinct.end(), key) == keys.distinct.end())
                keys.distinct.push_back(key);
            keys.longest = std::max<int64_t>(keys.longest, int64_t(scheme.size()));
        }
        // The scan for URLs alone passes over text by the key units, unless a key unit lies
        // outside ASCII, a scheme holds a NUL, or the units are more than one search takes.
        bool skip = keys.units[0] != 2 && keys.distinct.size() < std::size(keys.skipUnits);
        for (const std::u16string& scheme : g_UriArray)
            if (scheme.find(u'\0') != std::u16string::npos)
                skip = false;
        for (const char16_t key : keys.distinct)
            for (const auto& [index, offset] : keys.at[key])
                keys.maxOffset = std::max<int64_t>(keys.maxOffset, offset);
        if (skip) {
            keys.skipUnits[keys.nSkipUnits++] = 0;
            for (const char16_t key : keys.distinct)
                keys.skipUnits[keys.nSkipUnits++] = key;
        }
    }
    return keys;
}

// The first index in [at, startEnd) where a scheme of keys may start (its first unit there
// and its key unit at its offset, in the lower-case copy) or a NUL stands, else startEnd.
// Key units and NUL are searched from at (below keyEnd) in order until none after them can
// give an earlier start; a scheme starting before a NUL and reaching past it is never a
// match, so the NUL ends the search.
int64_t NextSchemeStart(const CSchemeKeys& keys, const char16_t* lower, int64_t at, int64_t startEnd,
                        int64_t keyEnd)
{
    int64_t best = startEnd;
    const int64_t end = std::min(keyEnd, startEnd + keys.maxOffset);
    for (int64_t k = ov::FindAnyUnit(lower, at, end, keys.skipUnits, keys.nSkipUnits);
         k < end && k - keys.maxOffset < best;
         k = ov::FindAnyUnit(lower, k + 1, end, keys.skipUnits, keys.nSkipUnits)) {
        const char16_t c = lower[k];
        if (c == 0)
            return std::min(best, k);
        for (const auto& [index, offset] : keys.at[c]) {
            const int64_t i = k - offset;
            if (i >= at && i < best && lower[i] == g_UriArray[index][0])
                best = i;
        }
    }
    return best;
}

}  // namespace

bool IsUrlChar(const CDocCore* doc, const char16_t* p)
{
    if (*p < 0x80)
        return IsMailAscii(*p);
    if (!doc || !doc->m_pConfig || *p == 0x3000)
        return false;
    const CCustomizeInfo& ci = doc->m_pConfig->m_CustomizeInfo;
    const int w = GetUnicodeCharWidth(p);
    return (w == 2 && ci.m_bDBCharUrl) || (w == 1 && ci.m_bKanaUrl);
}

namespace ov {

int64_t FindAnyUnit(const char16_t* text, int64_t from, int64_t end, const char16_t* units, size_t n)
{
    if (n == 0 || from >= end)
        return end;
    const ov::kernels::PFN_FIND_ANY_UNIT find = ov::kernels::FindAnyUnitKernel();
    int64_t hit = end;
    for (size_t g = 0; g < n && from < hit; g += ov::kernels::AnyUnitMax)
        hit = find(text, from, hit, units + g, std::min(ov::kernels::AnyUnitMax, n - g));
    return hit;
}

int PickLinkScanner(const CDocCore* doc, const char16_t* text, int64_t scan, int64_t scanEnd, bool mayHoldWide,
                    int forceSet)
{
    if (forceSet >= 0)
        return forceSet;
    if (mayHoldWide)
        return 2;
    const CCustomizeInfo& ci = doc->m_pConfig->m_CustomizeInfo;
    bool ascii = true, ideographicSpace = false;
    for (int64_t i = scan; i < scanEnd && text[i]; ++i) {
        if (text[i] >= 0x80) {
            ascii = false;
            if (text[i] == 0x3000)
                ideographicSpace = true;
        }
    }
    if (ascii || (!ci.m_bDBCharUrl && !ci.m_bKanaUrl && !ideographicSpace))
        return 0;
    return 1;
}

}  // namespace ov

int g_nForceLinkScannerSet = -1;
bool g_bLinkScanEveryUnit = false;
uint64_t g_nLinkScanPassedOver = 0;

void CDocCore::CalcUrl(CColorArrayInfo* info, const char16_t* lower, const char16_t* first, const char16_t* visEnd,
                       const char16_t* text, int32_t length, bool mayHoldWide)
{
    if (!m_pConfig || m_pMarkdown || length <= 0)
        return;
    const uint32_t flags = m_pConfig->m_CustomizeInfo.m_nAS;
    if (!(flags & 3))
        return;
    const int64_t firstIdx = std::clamp<int64_t>(first - lower, 0, length);
    const int64_t visIdx = std::clamp<int64_t>(visEnd - lower, 0, length);
    const int64_t scan = std::max<int64_t>(0, firstIdx - LookBack);
    const int64_t scanEnd = std::min<int64_t>(length, visIdx + LookAhead);

    // One walk over the window finds an "@" (mail addresses) and the schemes: each scheme is
    // tried only where its key unit (its first ":", "/", "." or "@", else its last unit)
    // stands, so a line without any of them costs one search.
    const bool wantMail = (flags & 2) != 0, wantUrls = (flags & 1) != 0 && !g_UriArray.empty();
    const int64_t mailEnd = std::min<int64_t>(length, visIdx + LookBack);
    const CSchemeKeys& keys = SchemeKeys();
    bool mail = false, urls = false;
    if (wantUrls && keys.units[0] == 2) {
        // A scheme with no ASCII key unit: the plain search.
        const std::u16string_view window(lower + scan, size_t(scanEnd - scan));
        for (const std::u16string& scheme : g_UriArray) {
            const size_t n = size_t(std::min<int64_t>(scanEnd, visIdx + int64_t(scheme.size()) - 1) - scan);
            urls = urls || (!scheme.empty() && window.substr(0, n).find(scheme) != std::u16string_view::npos);
        }
    }
    // Every distinct key unit (at most the 128 ASCII units) and "@".
    char16_t wanted[130];
    size_t nWanted = 0;
    if (wantUrls && keys.units[0] != 2)
        for (char16_t k : keys.distinct)
            wanted[nWanted++] = k;
    if (wantMail)
        wanted[nWanted++] = u'@';
    const int64_t schemeEnd = wantUrls ? std::min<int64_t>(scanEnd, visIdx + keys.longest - 1) : scan;
    const int64_t searchEnd = std::max(wantMail ? mailEnd : scan, schemeEnd);
    for (int64_t i = ov::FindAnyUnit(lower, scan, searchEnd, wanted, nWanted); i < searchEnd;
         i = ov::FindAnyUnit(lower, i + 1, searchEnd, wanted, nWanted)) {
        const char16_t c = lower[i];
        if (c == u'@') {
            mail = mail || i < mailEnd;
        } else if (!urls) {
            for (const auto& [index, offset] : keys.at[c]) {
                const std::u16string& scheme = g_UriArray[index];
                const int64_t at = i - offset, n = int64_t(scheme.size());
                if (at >= scan && at < visIdx && at + n <= scanEnd &&
                    std::equal(scheme.begin(), scheme.end(), lower + at)) {
                    urls = true;
                    break;
                }
            }
        }
        if ((urls || !wantUrls) && (mail || !wantMail))
            break;
    }
    if (!mail && !urls)
        return;

    CLinkScan s{this, m_pConfig->m_CustomizeInfo.m_abUrlChar, m_pConfig->m_CustomizeInfo.m_bDBCharUrl != 0,
                m_pConfig->m_CustomizeInfo.m_bKanaUrl != 0};
    const CSV* mode = m_nCsvMode ? GetSVFromMode(m_nCsvMode) : nullptr;
    if (mode && mode->m_nDelimiterLen > 0) {
        s.sep = mode->m_szDelimiter;
        s.sepLen = mode->m_nDelimiterLen;
        s.sepEscape = mode->m_bEscape;
    }
    if (!g_bLinkScanEveryUnit && keys.nSkipUnits > 0)
        s.keys = &keys;
    const int set = ov::PickLinkScanner(this, text, scan, scanEnd, mayHoldWide, g_nForceLinkScannerSet);
    const bool sv = s.sepLen > 0;
    const int kind = !urls ? 4 : (mail ? 0 : 2) + (sv ? 1 : 0);
    apfnScanners[set][kind](s, info, lower, text, scan, scanEnd, firstIdx, visIdx);
}

#include "core/runtime/host/regex/regex_subject.h"

#include "core/runtime/host/hex_digit.h"
#include "core/runtime/host/regex/regex.h"

#include <atomic>
#include <new>
#include <vector>

namespace ov {

std::atomic<bool> g_bRegexSubjectCopyFailsForTest{false};
std::atomic<bool> g_bRegexSubjectAsGivenForTest{false};

namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool IsLoneHighAt(const char16_t* at, const char16_t* last)
{
    return IsHigh(at[0]) && (at + 1 == last || !IsLow(at[1]));
}

/// This thread's copy for searches outside a scope; it keeps at most this much room.
constexpr size_t KeptCopyUnits = 32 * 1024;
thread_local std::u16string t_copy;
thread_local CRegexSubjectScope* t_pScope = nullptr;
thread_local bool t_bNoMemory = false;

/// out = [first, last) with every lone high surrogate from lone on replaced by standIn.
bool CopyWithStandIns(const char16_t* first, const char16_t* last, const char16_t* lone, char16_t standIn,
                      std::u16string& out) noexcept
{
    try {
        if (g_bRegexSubjectCopyFailsForTest.load(std::memory_order_relaxed))
            throw std::bad_alloc();
        out.assign(first, size_t(last - first));
    } catch (const std::bad_alloc&) {
        std::u16string().swap(out);
        return false;
    }
    for (const char16_t* at = lone; at < last; ++at)
        if (IsLoneHighAt(at, last))
            out[size_t(at - first)] = standIn;
    return true;
}

/// The values a pattern names, in order: a unit or a surrogate pair as itself, an escape
/// by its number (\x{...}, \o{...}, \uHHHH, \xHH; the short octal escapes name no unit
/// this high); -1 for a '-', -2 for anything else.
std::vector<int64_t> NamedValues(const char16_t* pattern)
{
    const auto hex = ov::HexDigitValue;
    std::vector<int64_t> values;
    for (const char16_t* p = pattern; p && *p;) {
        if (p[0] == u'\\' && p[1]) {
            int64_t v = -2;
            const char16_t kind = p[1];
            p += 2;
            if ((kind == u'x' || kind == u'o') && *p == u'{') {
                // \x{...} in hexadecimal, \o{...} in octal.
                const int base = kind == u'x' ? 16 : 8;
                int64_t n = 0;
                const char16_t* q = p + 1;
                while (hex(*q) >= 0 && hex(*q) < base && n <= 0x10FFFF)
                    n = n * base + hex(*q++);
                if (*q == u'}' && q > p + 1) {
                    v = n;
                    p = q + 1;
                }
            } else if (kind == u'x' || kind == u'u') {
                const int digits = kind == u'x' ? 2 : 4;
                int64_t n = 0;
                int i = 0;
                for (; i < digits && hex(p[i]) >= 0; ++i)
                    n = n * 16 + hex(p[i]);
                if (i > 0) {
                    v = n;
                    p += i;
                }
            }
            values.push_back(v);
        } else if (IsHigh(p[0]) && IsLow(p[1])) {
            values.push_back(0x10000 + ((int64_t(p[0]) - 0xD800) << 10) + (int64_t(p[1]) - 0xDC00));
            p += 2;
        } else {
            values.push_back(*p == u'-' ? -1 : int64_t(*p));
            ++p;
        }
    }
    return values;
}

bool Names(const std::vector<int64_t>& values, int64_t unit)
{
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] == unit)
            return true;
        // A range a-b above the high surrogates that holds the unit (one that holds the
        // surrogates too takes a lone one as well, as the stand-in).
        if (i >= 2 && values[i - 1] == -1 && values[i - 2] > 0xDBFF && values[i - 2] <= unit && unit <= values[i])
            return true;
    }
    return false;
}

}  // namespace

const char16_t* FirstLoneHighSurrogate(const char16_t* first, const char16_t* last)
{
    // The first pass only asks whether any unit is a high surrogate, eight units a step in
    // 16-bit lanes with no early exit (so it vectorises); the exact test runs only then.
    const char16_t* at = first;
    unsigned any = 0;
    for (; last - at >= 8; at += 8) {
        uint16_t lanes = 0;
        for (int i = 0; i < 8; ++i)
            lanes |= uint16_t(uint16_t(at[i] - 0xD800u) < 0x400u);
        any |= lanes;
    }
    for (; at < last; ++at)
        any |= unsigned(uint16_t(*at - 0xD800u) < 0x400u);
    if (!any)
        return nullptr;
    for (at = first; at < last; ++at)
        if (IsLoneHighAt(at, last))
            return at;
    return nullptr;
}

char16_t ChooseLoneHighStandIn(const char16_t* pattern)
{
    const std::vector<int64_t> values = NamedValues(pattern);
    if (!Names(values, 0xFFFF))
        return u'\uFFFF';
    if (!Names(values, 0xFFFE))
        return u'\uFFFE';
    for (char16_t c = 0xFDD0; c <= 0xFDEF; ++c)
        if (!Names(values, c))
            return c;
    // A range over every noncharacter of the plane: units no version of the character
    // tables has given a character (no class, no word unit either).
    for (const char16_t c : {u'\u0378', u'\u0379', u'\u0380', u'\u0381', u'\u0382', u'\u0383'})
        if (!Names(values, c))
            return c;
    return u'\uFFFF';
}

CRegexSubjectScope::CRegexSubjectScope(const CRegex& regex, const char16_t* first, const char16_t* last) noexcept
    : m_pMatcher(&regex.m_u16), m_pFirst(first), m_pLast(last), m_pOuter(t_pScope)
{
    t_bNoMemory = false;
    m_pText = first;
    if (!first || last <= first || g_bRegexSubjectAsGivenForTest.load(std::memory_order_relaxed)) {
        t_pScope = this;
        return;
    }
    // Inside a scope that already reads this range (a loop over one line opened it) the
    // copy is that scope's: no second scan.
    const char16_t* covered = CoveredBy(m_pOuter, *m_pMatcher, first, last, m_bNoMemory);
    t_pScope = this;
    if (covered || m_bNoMemory) {
        m_pText = covered;
        t_bNoMemory = m_bNoMemory;
        return;
    }
    if (const char16_t* lone = FirstLoneHighSurrogate(first, last)) {
        if (CopyWithStandIns(first, last, lone, m_pMatcher->m_chStandIn, m_copy)) {
            m_pText = m_copy.data();
        } else {
            m_bNoMemory = true;
            t_bNoMemory = true;
            m_pText = nullptr;
        }
    }
}

CRegexSubjectScope::~CRegexSubjectScope()
{
    t_pScope = m_pOuter;
}

const char16_t* CoveredBy(const CRegexSubjectScope* scope, const CRegexMatcher& matcher, const char16_t* first,
                          const char16_t* last, bool& noMemory)
{
    noMemory = false;
    for (; scope; scope = scope->m_pOuter) {
        // A subject cut inside a pair the scope reads whole is read on its own.
        if (scope->m_pMatcher == &matcher && scope->m_pFirst <= first && last <= scope->m_pLast &&
            (last == scope->m_pLast || last == first || !IsHigh(last[-1]))) {
            if (scope->m_bNoMemory) {
                noMemory = true;
                return nullptr;
            }
            return scope->m_pText ? scope->m_pText + (first - scope->m_pFirst) : nullptr;
        }
    }
    return nullptr;
}

const char16_t* EngineSubject(const CRegexMatcher& matcher, const char16_t* first, const char16_t* last)
{
    if (g_bRegexSubjectAsGivenForTest.load(std::memory_order_relaxed)) {
        t_bNoMemory = false;
        return first;
    }
    bool noMemory = false;
    if (const char16_t* covered = CoveredBy(t_pScope, matcher, first, last, noMemory)) {
        t_bNoMemory = false;
        return covered;
    }
    t_bNoMemory = noMemory;
    if (noMemory)
        return nullptr;
    const char16_t* lone = FirstLoneHighSurrogate(first, last);
    if (!lone)
        return first;
    if (!CopyWithStandIns(first, last, lone, matcher.m_chStandIn, t_copy)) {
        t_bNoMemory = true;
        return nullptr;
    }
    return t_copy.data();
}

void ReleaseLongSubjectCopy() noexcept
{
    if (t_copy.capacity() > KeptCopyUnits)
        std::u16string().swap(t_copy);
}

bool RegexSubjectNoMemory()
{
    return t_bNoMemory;
}

}  // namespace ov

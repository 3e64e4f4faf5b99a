// A conservative syntactic walk over a pattern collecting the literal runs outside groups.

#include "core/search/regex_literal.h"

#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ov {

namespace {

struct CLiteralWalk {
    std::u16string run;
    std::u16string best;
    /// Every run of two units or more, in pattern order.
    std::vector<std::u16string> runs;
    /// Every run of one unit (no half of a surrogate pair), in pattern order.
    std::u16string units;

    void Keep()
    {
        if (run.size() > best.size())
            best = run;
        if (run.size() >= 2)
            runs.push_back(run);
        else if (run.size() == 1 && (run[0] < 0xD800 || run[0] > 0xDFFF))
            units.push_back(run[0]);
    }
    void Break()
    {
        Keep();
        run.clear();
    }
    // Drops the last code point of the run (an optional unit), then breaks.
    void DropLastAndBreak()
    {
        if (!run.empty()) {
            const char16_t last = run.back();
            run.pop_back();
            if (last >= 0xDC00 && last <= 0xDFFF && !run.empty() && run.back() >= 0xD800 && run.back() <= 0xDBFF)
                run.pop_back();
        }
        Break();
    }
    /// The last code point of the run (both units of a surrogate pair); empty when the run
    /// is.
    std::u16string LastCodePoint() const
    {
        if (run.empty())
            return {};
        const size_t n = run.size();
        const bool pair = n >= 2 && run[n - 1] >= 0xDC00 && run[n - 1] <= 0xDFFF && run[n - 2] >= 0xD800 &&
                          run[n - 2] <= 0xDBFF;
        return run.substr(n - (pair ? 2 : 1));
    }
    /// Breaks after a quantifier that repeats the run's last code point at least once: the
    /// last repetition stands right before what follows, so a new run starts with it.
    void BreakAndRepeatLast(bool atTop)
    {
        std::u16string last = atTop ? LastCodePoint() : std::u16string();
        Break();
        run = std::move(last);
    }
};

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

/// Compares two runs of decimal digits by value (any length): negative, zero or positive.
int CompareDigits(const char16_t* a, const char16_t* aEnd, const char16_t* b, const char16_t* bEnd)
{
    while (a < aEnd && *a == u'0')
        ++a;
    while (b < bEnd && *b == u'0')
        ++b;
    if (aEnd - a != bEnd - b)
        return aEnd - a < bEnd - b ? -1 : 1;
    for (; a < aEnd; ++a, ++b)
        if (*a != *b)
            return *a < *b ? -1 : 1;
    return 0;
}

/// The walk over pattern; false when the pattern uses a construct it does not model.
bool WalkLiterals(const char16_t* pattern, CLiteralWalk& w)
{
    if (!pattern)
        return false;
    static constexpr char16_t LiteralEscapes[] = u".[]{}()\\*+?|^$-/";
    static constexpr char16_t BreakEscapes[] = u"dDwWsSbBAzZ";
    auto contains = [](const char16_t* set, char16_t c) {
        for (; *set; ++set)
            if (*set == c)
                return true;
        return false;
    };
    // What stands right before the next token: a quantifier may be followed by one lazy
    // `?` or possessive `+`; any other quantifier after it (`a+*`, `a+{0}`, `a{2}?` where
    // `{n}?` reads as an optional `{n}`, `a+??`) may make the repeated unit optional after
    // its run was kept, so the walk gives up.
    enum class EAfter { Atom, Quantifier, FixedInterval, Modifier };
    int depth = 0;
    EAfter after = EAfter::Atom;
    const char16_t* p = pattern;
    while (*p) {
        const char16_t c = *p;
        EAfter next = EAfter::Atom;
        if ((c == u'*' || c == u'{') && after != EAfter::Atom)
            return false;
        if ((c == u'?' || c == u'+') && (after == EAfter::Modifier || (c == u'?' && after == EAfter::FixedInterval)))
            return false;
        const bool quantifier = after != EAfter::Atom;
        switch (c) {
        case u'$':
        case u'.':
        case u'^':
            w.Break();
            ++p;
            break;
        case u'(':
            if ((p[1] == u'?' && p[2] != u':') || p[1] == u'*')
                return false;
            w.Break();
            ++depth;
            ++p;
            break;
        case u')':
            if (depth == 0)
                return false;
            w.Break();
            --depth;
            ++p;
            break;
        case u'+':
            if (quantifier)
                w.Break();  // the possessive marker of the quantifier before
            else
                w.BreakAndRepeatLast(depth == 0);
            next = quantifier ? EAfter::Modifier : EAfter::Quantifier;
            ++p;
            break;
        case u'?':
            if (quantifier) {
                next = EAfter::Modifier;
                ++p;  // lazy marker after a quantifier
                break;
            }
            [[fallthrough]];
        case u'*':
            w.DropLastAndBreak();
            next = EAfter::Quantifier;
            ++p;
            break;
        case u'[': {
            ++p;
            if (*p == u'^')
                ++p;
            if (*p == u']')
                ++p;
            for (;;) {
                if (!*p)
                    return false;
                if (*p == u'\\') {
                    if (!p[1])
                        return false;
                    p += 2;
                    continue;
                }
                if (*p == u'[') {
                    const char16_t kind = p[1];
                    if (kind != u':' && kind != u'=' && kind != u'.')
                        return false;
                    p += 2;
                    while (*p && !(p[0] == kind && p[1] == u']'))
                        ++p;
                    if (!*p)
                        return false;
                    p += 2;
                    continue;
                }
                if (*p == u']')
                    break;
                ++p;
            }
            ++p;
            w.Break();
            break;
        }
        case u'\\': {
            const char16_t e = p[1];
            if (e && contains(LiteralEscapes, e)) {
                if (depth == 0)
                    w.run.push_back(e);
            } else if (e && contains(BreakEscapes, e)) {
                w.Break();
            } else {
                return false;
            }
            p += 2;
            break;
        }
        case u']':
        case u'}':
            return false;
        case u'{': {
            ++p;
            const char16_t* lo = p;
            while (IsDigit(*p))
                ++p;
            const char16_t* loEnd = p;
            const bool comma = *p == u',';
            const char16_t* hi = comma ? ++p : p;
            while (IsDigit(*p))
                ++p;
            const char16_t* hiEnd = p;
            if (*p != u'}' || (loEnd == lo && hiEnd == hi))
                return false;
            ++p;
            // An upper bound below the lower one (`{3,0}`) is read by one syntax as the
            // bounds swapped: the walk does not model it.
            if (loEnd != lo && hiEnd != hi && CompareDigits(hi, hiEnd, lo, loEnd) < 0)
                return false;
            if (CompareDigits(lo, loEnd, lo, lo) == 0)
                w.DropLastAndBreak();
            else
                w.BreakAndRepeatLast(depth == 0);
            next = comma ? EAfter::Quantifier : EAfter::FixedInterval;
            break;
        }
        case u'|':
            if (depth == 0)
                return false;
            ++p;
            break;
        default:
            if (depth == 0)
                w.run.push_back(c);
            ++p;
            break;
        }
        after = next;
    }
    if (depth != 0)
        return false;
    w.Keep();
    return true;
}

}  // namespace

std::u16string GetRegexRequiredLiteral(const char16_t* pattern)
{
    CLiteralWalk w;
    if (!WalkLiterals(pattern, w))
        return {};
    return w.best.size() >= 2 ? w.best : std::u16string();
}

std::vector<std::u16string> GetRegexRequiredLiterals(const char16_t* pattern)
{
    CLiteralWalk w;
    if (!WalkLiterals(pattern, w))
        return {};
    // Longest first, the earlier of equal lengths first (the first is the required literal).
    std::stable_sort(w.runs.begin(), w.runs.end(),
                     [](const std::u16string& a, const std::u16string& b) { return a.size() > b.size(); });
    return std::move(w.runs);
}

std::u16string GetRegexRequiredUnits(const char16_t* pattern)
{
    CLiteralWalk w;
    if (!WalkLiterals(pattern, w) || !w.runs.empty())
        return {};
    return std::move(w.units);
}

namespace {

/// The longest run of ASCII units in text (the earlier of equal runs).
std::u16string LongestAsciiRun(const std::u16string& text)
{
    size_t bestAt = 0, bestLen = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] >= 0x80) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && text[j] < 0x80)
            ++j;
        if (j - i > bestLen) {
            bestAt = i;
            bestLen = j - i;
        }
        i = j;
    }
    return text.substr(bestAt, bestLen);
}

char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
}

char16_t AsciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c;
}

}  // namespace

CRegexPrefilter::CRegexPrefilter(const char16_t* pattern, uint64_t flags)
{
    constexpr size_t MostLiterals = 4;
    m_bIgnoreCase = !(flags & ovFindReplaceCase);
    for (const std::u16string& required : GetRegexRequiredLiterals(pattern)) {
        if (m_literals.size() == MostLiterals)
            break;
        CLiteral literal;
        if (!m_bIgnoreCase) {
            literal.find = required;
            if (flags & FindLowerCaseText)
                MakeLowerFast(literal.find.data(), literal.find.data(), static_cast<long>(literal.find.size()));
        } else {
            literal.find = LongestAsciiRun(required);
            if (literal.find.size() < 2)
                continue;
            literal.alt = literal.find;
            for (char16_t& c : literal.find)
                c = AsciiLower(c);
            for (char16_t& c : literal.alt)
                c = AsciiUpper(c);
        }
        m_literals.push_back(std::move(literal));
    }
    // Without a longer run, single units: a vector scan for one unit still costs far less
    // than the engine's search of a line (ignoring case only ASCII units, as above).
    if (m_literals.empty()) {
        for (const char16_t unit : GetRegexRequiredUnits(pattern)) {
            if (m_literals.size() == MostLiterals)
                break;
            if (m_bIgnoreCase && unit >= 0x80)
                continue;
            CLiteral literal;
            literal.find.assign(1, m_bIgnoreCase ? AsciiLower(unit) : unit);
            if (m_bIgnoreCase)
                literal.alt.assign(1, AsciiUpper(unit));
            else if (flags & FindLowerCaseText)
                MakeLowerFast(literal.find.data(), literal.find.data(), 1);
            m_literals.push_back(std::move(literal));
        }
    }
    // A literal without letters has no other case: no character folds to a digit, a space or
    // a sign, so it is tested exactly, and a subject outside ASCII without it holds no match.
    for (CLiteral& literal : m_literals) {
        bool letters = false;
        for (const char16_t c : literal.find)
            letters = letters || AsciiLower(c) != AsciiUpper(c);
        if (m_bIgnoreCase && !letters)
            literal.alt.clear();
    }
    // The longest first, as the runs came.
    std::stable_sort(m_literals.begin(), m_literals.end(),
                     [](const CLiteral& a, const CLiteral& b) { return a.find.size() > b.find.size(); });
}

std::vector<std::u16string> CRegexPrefilter::Literals() const
{
    std::vector<std::u16string> out;
    for (const CLiteral& literal : m_literals)
        out.push_back(literal.find);
    return out;
}

bool CRegexPrefilter::MayMatch(const char16_t* subject, int64_t len) const
{
    for (const CLiteral& literal : m_literals) {
        const auto n = static_cast<int64_t>(literal.find.size());
        const bool variants = m_bIgnoreCase && !literal.alt.empty();
        const bool holds =
            len >= n && (variants ? wmemstr_ic(subject, subject + len, literal.find.data(), static_cast<int>(n),
                                               literal.alt.data()) != nullptr
                                  : wmemstr(subject, subject + len, literal.find.data(), static_cast<int>(n)) !=
                                        nullptr);
        // A unit outside ASCII may fold to ASCII letters, or be matched by them.
        if (!holds)
            return variants && len > 0 && NextOutsideRange(subject, subject + len, 0, 0x80) != nullptr;
    }
    return true;
}

}  // namespace ov

// A conservative syntactic walk over a pattern collecting the literal runs outside groups.

#include "core/search/regex_literal.h"

#include "core/runtime/kernels/kernel_table.h"

#include <cstring>

namespace ov {

namespace {

struct CLiteralWalk {
    std::u16string run;
    std::u16string best;

    void Keep()
    {
        if (run.size() > best.size())
            best = run;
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
};

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

}  // namespace

std::u16string GetRegexRequiredLiteral(const char16_t* pattern)
{
    if (!pattern)
        return {};
    static constexpr char16_t LiteralEscapes[] = u".[]{}()\\*+?|^$-/";
    static constexpr char16_t BreakEscapes[] = u"dDwWsSbBAzZ";
    auto contains = [](const char16_t* set, char16_t c) {
        for (; *set; ++set)
            if (*set == c)
                return true;
        return false;
    };
    CLiteralWalk w;
    int depth = 0;
    bool quantifier = false;
    const char16_t* p = pattern;
    while (*p) {
        const char16_t c = *p;
        bool setQuantifier = false;
        switch (c) {
        case u'$':
        case u'.':
        case u'^':
            w.Break();
            ++p;
            break;
        case u'(':
            if ((p[1] == u'?' && p[2] != u':') || p[1] == u'*')
                return {};
            w.Break();
            ++depth;
            ++p;
            break;
        case u')':
            if (depth == 0)
                return {};
            w.Break();
            --depth;
            ++p;
            break;
        case u'+':
            w.Break();
            setQuantifier = !quantifier;
            ++p;
            break;
        case u'?':
            if (quantifier) {
                ++p;  // lazy marker after a quantifier
                break;
            }
            [[fallthrough]];
        case u'*':
            w.DropLastAndBreak();
            setQuantifier = true;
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
                    return {};
                if (*p == u'\\') {
                    if (!p[1])
                        return {};
                    p += 2;
                    continue;
                }
                if (*p == u'[') {
                    const char16_t kind = p[1];
                    if (kind != u':' && kind != u'=' && kind != u'.')
                        return {};
                    p += 2;
                    while (*p && !(p[0] == kind && p[1] == u']'))
                        ++p;
                    if (!*p)
                        return {};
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
                return {};
            }
            p += 2;
            break;
        }
        case u']':
        case u'}':
            return {};
        case u'{': {
            ++p;
            const char16_t* lo = p;
            while (IsDigit(*p))
                ++p;
            const char16_t* loEnd = p;
            size_t hiDigits = 0;
            if (*p == u',') {
                ++p;
                while (IsDigit(*p)) {
                    ++p;
                    ++hiDigits;
                }
            }
            if (*p != u'}' || (loEnd == lo && hiDigits == 0))
                return {};
            ++p;
            bool zero = true;
            for (const char16_t* d = lo; d < loEnd; ++d)
                zero = zero && *d == u'0';
            if (zero)
                w.DropLastAndBreak();
            else
                w.Break();
            setQuantifier = true;
            break;
        }
        case u'|':
            if (depth == 0)
                return {};
            ++p;
            break;
        default:
            if (depth == 0)
                w.run.push_back(c);
            ++p;
            break;
        }
        quantifier = setQuantifier;
    }
    if (depth != 0)
        return {};
    w.Keep();
    return w.best.size() >= 2 ? w.best : std::u16string();
}

}  // namespace ov

namespace ov {

std::u16string RegexPrefilterLiteral(const char16_t* pattern, uint64_t flags)
{
    if (!(flags & (uint64_t(1) << 1)))
        return {};
    std::u16string literal = GetRegexRequiredLiteral(pattern);
    if ((flags & FindLowerCaseText) && !literal.empty())
        MakeLowerFast(literal.data(), literal.data(), static_cast<long>(literal.size()));
    return literal;
}

}  // namespace ov

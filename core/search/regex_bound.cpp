// The reach of a regular expression: a walk over the pattern that sums the longest text
// each part may take (the longest alternative, a bounded repeat times its part) and gives
// up on every construct whose length it cannot bound or does not model.

#include "core/search/regex_bound.h"

#include <algorithm>

namespace ov {
namespace {

constexpr int64_t Unbounded = -1;
constexpr int64_t MaxReach = int64_t(1) << 24;
/// Units one code point may take, and one pattern character ignoring case (full case
/// folding turns one character into at most three).
constexpr int64_t PointUnits = 2;
constexpr int64_t FoldedUnits = 6;
/// Units around a match its tests may read: one code point before and one after (a
/// line anchor, a word boundary, the whole-word test).
constexpr int64_t ContextUnits = 4;

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

class CBoundWalk {
public:
    CBoundWalk(const char16_t* pattern, bool ignoreCase, bool perl) : m_p(pattern), m_icase(ignoreCase), m_perl(perl)
    {
    }

    int64_t Reach()
    {
        const int64_t len = Alternatives();
        if (len < 0 || m_failed || *m_p != 0)
            return Unbounded;
        return len + ContextUnits;
    }

private:
    /// a|b|c up to a closing parenthesis or the end: the longest.
    int64_t Alternatives()
    {
        int64_t best = Sequence();
        while (!m_failed && *m_p == u'|') {
            ++m_p;
            best = std::max(best, Sequence());
        }
        return m_failed ? Unbounded : best;
    }

    /// Atoms with their repeats, summed.
    int64_t Sequence()
    {
        int64_t sum = 0;
        while (!m_failed && *m_p != 0 && *m_p != u'|' && *m_p != u')') {
            const int64_t atom = Atom();
            if (m_failed)
                return Unbounded;
            const int64_t times = Repeats();
            if (m_failed)
                return Unbounded;
            sum += atom * times;
            if (sum > MaxReach)
                return Fail();
        }
        return sum;
    }

    int64_t Fail()
    {
        m_failed = true;
        return Unbounded;
    }

    /// The most times the atom just read may repeat (1 without a quantifier).
    int64_t Repeats()
    {
        int64_t times = 1;
        bool quantified = false;
        for (;;) {
            const char16_t c = *m_p;
            if (c == u'*' || (c == u'+' && !quantified)) {
                return Fail();
            } else if (c == u'?') {
                // Optional, or lazy after a quantifier: never more than before.
                ++m_p;
                quantified = true;
            } else if (c == u'+') {
                // Possessive after "?" in both syntaxes; after an interval Ruby reads a
                // second repeat: no bound is claimed either way.
                return Fail();
            } else if (c == u'{') {
                int64_t most = 0;
                if (!Interval(most))
                    return times;  // a literal brace, read as the next atom
                if (m_failed)
                    return Unbounded;
                times *= std::max<int64_t>(most, 0);
                if (times > MaxReach)
                    return Fail();
                quantified = true;
            } else {
                return times;
            }
        }
    }

    /// {n}, {n,m} and (Ruby) {,m}: the upper bound; false (nothing read) when the brace
    /// is a literal; {n,} has no bound.
    bool Interval(int64_t& most)
    {
        const char16_t* q = m_p + 1;
        int64_t low = -1, high = -1;
        auto number = [&q](int64_t& out) {
            if (!IsDigit(*q))
                return;
            out = 0;
            while (IsDigit(*q)) {
                out = std::min<int64_t>(out * 10 + (*q - u'0'), MaxReach + 1);
                ++q;
            }
        };
        number(low);
        bool comma = false;
        if (*q == u',') {
            comma = true;
            ++q;
            number(high);
        }
        if (*q != u'}' || (low < 0 && high < 0))
            return false;
        if (low < 0 && m_perl) {
            // Whether Perl's syntax reads {,m} as a repeat or as text, no bound is claimed.
            Fail();
            most = 0;
            return true;
        }
        m_p = q + 1;
        if (comma && high < 0) {
            Fail();
            most = 0;
            return true;
        }
        most = comma ? high : low;
        return true;
    }

    int64_t Char() const { return m_icase ? FoldedUnits : PointUnits; }

    int64_t Atom()
    {
        const char16_t c = *m_p;
        if (c == u'(')
            return Group();
        if (c == u'[') {
            ++m_p;
            return Class() ? Char() : Fail();
        }
        if (c == u'\\')
            return Escape();
        ++m_p;
        if (c == u'^' || c == u'$')
            return 0;
        if (c >= 0xD800 && c <= 0xDBFF && *m_p >= 0xDC00 && *m_p <= 0xDFFF)
            ++m_p;
        return Char();
    }

    int64_t Escape()
    {
        ++m_p;
        const char16_t c = *m_p;
        if (c == 0)
            return Fail();
        ++m_p;
        switch (c) {
        case u'b': case u'B': case u'A': case u'z': case u'Z':
            return 0;
        case u'R':
            return 2 * PointUnits;
        // \G anchors at the search's own start, which a slice moves; \K moves the match's;
        // a grapheme boundary (\y, \Y) reads back over any run of regional indicators or of
        // extending characters and joiners, as \X reads forward.
        case u'y': case u'Y': case u'X': case u'K': case u'G': case u'k': case u'g': case u'C': case u'M':
            return Fail();
        case u'p': case u'P':
            if (*m_p == u'{')
                SkipBraces();
            else if (*m_p != 0)
                ++m_p;
            return Char();
        case u'x': case u'o':
            // Braces may hold a sequence of code points, one a space-separated number.
            if (*m_p == u'{')
                return BracedPoints();
            else
                for (int k = 0; k < 2 && *m_p && IsHexDigit(*m_p); ++k)
                    ++m_p;
            return Char();
        case u'u':
            for (int k = 0; k < 4 && *m_p && IsHexDigit(*m_p); ++k)
                ++m_p;
            return Char();
        case u'c':
            if (*m_p != 0)
                ++m_p;
            return Char();
        case u'0':
            for (int k = 0; k < 2 && *m_p >= u'0' && *m_p <= u'7'; ++k)
                ++m_p;
            return Char();
        case u'Q':
            return Quoted();
        default:
            if (IsDigit(c))
                return Fail();  // a back reference (or an octal escape the walk does not tell apart)
            if (c >= 0xD800 && c <= 0xDBFF && *m_p >= 0xDC00 && *m_p <= 0xDFFF)
                ++m_p;
            return Char();
        }
    }

    static bool IsHexDigit(char16_t c)
    {
        return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }

    /// \x{..} or \o{..} outside a class: every number in the braces is one character.
    int64_t BracedPoints()
    {
        ++m_p;
        int64_t sum = 0;
        bool inNumber = false;
        while (*m_p && *m_p != u'}') {
            const bool space = *m_p == u' ' || *m_p == u'\t' || *m_p == u'\n';
            if (!space && !inNumber)
                sum += Char();
            inNumber = !space;
            ++m_p;
        }
        if (*m_p != u'}')
            return Fail();
        ++m_p;
        return std::max(sum, Char());
    }

    void SkipBraces()
    {
        while (*m_p && *m_p != u'}')
            ++m_p;
        if (*m_p == u'}')
            ++m_p;
        else
            Fail();
    }

    /// \Q...\E: every character up to \E (or the end) taken as written.
    int64_t Quoted()
    {
        int64_t sum = 0;
        while (*m_p && !(m_p[0] == u'\\' && m_p[1] == u'E')) {
            ++m_p;
            sum += Char();
        }
        if (*m_p)
            m_p += 2;
        return sum;
    }

    /// A bracket class up to its closing bracket (nested classes, POSIX brackets and
    /// escapes passed over); false when it does not close.
    bool Class()
    {
        if (*m_p == u'^')
            ++m_p;
        if (*m_p == u']')
            ++m_p;
        int depth = 1;
        while (*m_p) {
            const char16_t c = *m_p;
            if (c == u'\\') {
                if (m_p[1] == 0)
                    return false;
                m_p += 2;
                if (*m_p == u'{' && (m_p[-1] == u'p' || m_p[-1] == u'P' || m_p[-1] == u'x' || m_p[-1] == u'o')) {
                    SkipBraces();
                    if (m_failed)
                        return false;
                }
                continue;
            }
            if (c == u'[' && m_p[1] == u':') {
                const char16_t* q = m_p + 2;
                while (*q && !(q[0] == u':' && q[1] == u']'))
                    ++q;
                if (*q) {
                    m_p = q + 2;
                    continue;
                }
            }
            ++m_p;
            if (c == u'[') {
                ++depth;
                if (*m_p == u'^')
                    ++m_p;
                if (*m_p == u']')
                    ++m_p;
            } else if (c == u']' && --depth == 0) {
                return true;
            }
        }
        return false;
    }

    int64_t Group()
    {
        ++m_p;
        if (*m_p == u'?') {
            ++m_p;
            const char16_t c = *m_p;
            if (c == u'#') {
                while (*m_p && *m_p != u')')
                    ++m_p;
                if (*m_p != u')')
                    return Fail();
                ++m_p;
                return 0;
            }
            if (c == u':' || c == u'>' || c == u'=' || c == u'!') {
                ++m_p;
            } else if (c == u'<' && (m_p[1] == u'=' || m_p[1] == u'!')) {
                m_p += 2;
            } else if (c == u'<' || c == u'\'' || (c == u'P' && m_p[1] == u'<')) {
                const char16_t close = c == u'\'' ? u'\'' : u'>';
                while (*m_p && *m_p != close)
                    ++m_p;
                if (*m_p != close)
                    return Fail();
                ++m_p;
            } else if (!Options()) {
                return Fail();
            } else if (*m_p == u')') {
                ++m_p;  // options for the rest of the enclosing group
                return 0;
            } else {
                ++m_p;  // the ':' of an option group
            }
        }
        const int64_t inner = Alternatives();
        if (m_failed || *m_p != u')')
            return Fail();
        ++m_p;
        return inner;
    }

    /// Option letters up to ':' or ')': extended syntax gives up; ignoring case anywhere
    /// counts characters folded everywhere after it.
    bool Options()
    {
        bool on = true;
        for (; *m_p && *m_p != u':' && *m_p != u')'; ++m_p) {
            const char16_t c = *m_p;
            if (c == u'-') {
                on = false;
            } else if (c == u'x') {
                if (on)
                    return false;
            } else if (c == u'i') {
                if (on)
                    m_icase = true;
            } else if (c != u'm' && c != u's' && c != u'a' && c != u'u' && c != u'd' && c != u'l' && c != u'W' &&
                       c != u'D' && c != u'S' && c != u'P') {
                return false;
            }
        }
        return *m_p == u':' || *m_p == u')';
    }

    const char16_t* m_p;
    bool m_icase;
    bool m_perl;
    bool m_failed = false;
};

}  // namespace

int64_t RegexReach(const char16_t* pattern, bool ignoreCase, bool perl)
{
    if (!pattern)
        return Unbounded;
    CBoundWalk walk(pattern, ignoreCase, perl);
    return walk.Reach();
}

}  // namespace ov

// The `.editorconfig` glob matcher against a plain backtracking reference over seeded globs
// and subjects: "*", "**", "?", sets, negated sets, alternatives (nested), number ranges
// (negative and past 32 bits), escapes, "/**/", unpaired braces and an unclosed set.
// OV_GLOB_MODEL_SEEDS=n runs n seeds instead of the default few.

#include "core/settings/edit_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

// One parsed element of a reference glob.
struct CNode {
    enum EKind { Literal, Star, DoubleStar, Question, Set, Alternatives, Number, AnyFolders };
    EKind kind = Literal;
    char c = 0;                                 // Literal
    bool negated = false;                       // Set
    std::vector<std::pair<char, char>> items;   // Set: single characters are (c, c)
    std::vector<std::vector<CNode>> choices;    // Alternatives
    __int128 lo = 0, hi = 0;                    // Number
};
using CSeq = std::vector<CNode>;

// The reference reading of a glob the generator below writes. Braces that do not pair up
// are plain text, and so are commas outside alternatives.
class CReferenceGlob {
public:
    explicit CReferenceGlob(const std::string& glob) : m_glob(glob)
    {
        long depth = 0;
        for (size_t i = 0; i < glob.size(); ++i) {
            if (glob[i] == '\\')
                ++i;
            else if (glob[i] == '{')
                ++depth;
            else if (glob[i] == '}' && --depth < 0)
                break;
        }
        m_bPaired = depth == 0;
        m_seq = ParseSeq(0);
    }

    /// 1 match, 0 none, -1 the glob does not compile (an unclosed set or alternation, a set
    /// range from a higher character to a lower one).
    int Match(const std::string& subject) const
    {
        if (m_bBroken)
            return -1;
        m_subject = &subject;
        return Walk(m_seq, 0, 0, [&](size_t end) { return end == subject.size(); }) ? 1 : 0;
    }

private:
    using CCont = std::function<bool(size_t)>;

    CSeq ParseSeq(int level)
    {
        CSeq seq;
        while (m_i < m_glob.size()) {
            const char c = m_glob[m_i];
            if (level > 0 && m_bPaired && (c == ',' || c == '}'))
                break;
            seq.push_back(ParseOne(level));
        }
        return seq;
    }

    CNode ParseOne(int level)
    {
        CNode node;
        const char c = m_glob[m_i++];
        if (c == '\\' && m_i < m_glob.size()) {
            node.c = m_glob[m_i++];
        } else if (c == '*' && m_i < m_glob.size() && m_glob[m_i] == '*') {
            ++m_i;
            node.kind = CNode::DoubleStar;
        } else if (c == '*') {
            node.kind = CNode::Star;
        } else if (c == '?') {
            node.kind = CNode::Question;
        } else if (c == '/' && m_glob.compare(m_i, 3, "**/") == 0) {
            m_i += 3;
            node.kind = CNode::AnyFolders;
        } else if (c == '[' && SlashBeforeClose()) {
            // Plain text up to and with the next unescaped "]" (or to the end): a set never
            // holds "/".
            const size_t close = std::min(UnescapedClose(), m_glob.size() - 1);
            node.kind = CNode::Alternatives;
            node.choices.emplace_back();
            node.choices[0].push_back(LiteralNode('['));
            for (; m_i <= close; ++m_i)
                node.choices[0].push_back(LiteralNode(m_glob[m_i]));
        } else if (c == '[') {
            ParseSet(node);
        } else if (c == '{' && m_bPaired) {
            ParseBrace(node, level);
        } else {
            node.c = c;
        }
        return node;
    }

    static CNode LiteralNode(char c)
    {
        CNode node;
        node.c = c;
        return node;
    }

    size_t UnescapedClose() const
    {
        for (size_t i = m_i; i < m_glob.size(); ++i) {
            if (m_glob[i] == '\\')
                ++i;
            else if (m_glob[i] == ']')
                return i;
        }
        return m_glob.size();
    }

    bool SlashBeforeClose() const
    {
        for (size_t i = m_i; i < m_glob.size(); ++i) {
            if (m_glob[i] == '\\')
                ++i;
            else if (m_glob[i] == ']' || m_glob[i] == '/')
                return m_glob[i] == '/';
        }
        return false;
    }

    void ParseSet(CNode& node)
    {
        node.kind = CNode::Set;
        if (m_i < m_glob.size() && m_glob[m_i] == '!') {
            node.negated = true;
            ++m_i;
        }
        while (m_i < m_glob.size() && m_glob[m_i] != ']') {
            const char first = m_glob[m_i++];
            if (m_i + 1 < m_glob.size() && m_glob[m_i] == '-' && m_glob[m_i + 1] != ']') {
                node.items.emplace_back(first, m_glob[m_i + 1]);
                m_bBroken = m_bBroken || first > m_glob[m_i + 1];
                m_i += 2;
            } else {
                node.items.emplace_back(first, first);
            }
        }
        if (m_i == m_glob.size())
            m_bBroken = true;
        else
            ++m_i;
    }

    // A bound of a number range, exactly (the bounds drawn stay far below 2^100).
    static __int128 Read128(const std::string& text)
    {
        __int128 value = 0;
        for (char c : text) {
            if (c >= '0' && c <= '9')
                value = value * 10 + (c - '0');
        }
        return text[0] == '-' ? -value : value;
    }

    void ParseBrace(CNode& node, int level)
    {
        // A number range: the text up to the first "," or "}" (past escapes) is
        // sign, digits, "..", sign, digits, and a "}" ends it.
        size_t close = m_i;
        while (close < m_glob.size() && m_glob[close] != ',' && m_glob[close] != '}')
            close += m_glob[close] == '\\' ? 2 : 1;
        const std::string inside = m_glob.substr(m_i, close - m_i);
        static const std::regex range("[+-]?[0-9]+\\.\\.[+-]?[0-9]+");
        if (close < m_glob.size() && m_glob[close] == '}' && std::regex_match(inside, range)) {
            const size_t dots = inside.find("..");
            node.kind = CNode::Number;
            node.lo = Read128(inside.substr(0, dots));
            node.hi = Read128(inside.substr(dots + 2));
            m_i = close + 1;
            return;
        }
        node.kind = CNode::Alternatives;
        for (;;) {
            node.choices.push_back(ParseSeq(level + 1));
            // A set that took the closing "}" leaves the alternatives open: no glob.
            if (m_i == m_glob.size()) {
                m_bBroken = true;
                return;
            }
            if (m_glob[m_i++] == '}')
                return;
        }
    }

    bool Walk(const CSeq& seq, size_t k, size_t pos, const CCont& cont) const
    {
        if (k == seq.size())
            return cont(pos);
        const std::string& s = *m_subject;
        const CNode& n = seq[k];
        const CCont next = [&](size_t end) { return Walk(seq, k + 1, end, cont); };
        switch (n.kind) {
        case CNode::Literal: return pos < s.size() && s[pos] == n.c && next(pos + 1);
        case CNode::Question: return pos < s.size() && s[pos] != '/' && next(pos + 1);
        case CNode::Set: {
            if (pos == s.size())
                return false;
            bool in = false;
            for (const auto& [a, b] : n.items)
                in = in || (s[pos] >= a && s[pos] <= b);
            return in != n.negated && next(pos + 1);
        }
        case CNode::Star:
            for (size_t end = pos;; ++end) {
                if (next(end))
                    return true;
                if (end == s.size() || s[end] == '/')
                    return false;
            }
        case CNode::DoubleStar:
            for (size_t end = pos; end <= s.size(); ++end) {
                if (next(end))
                    return true;
            }
            return false;
        case CNode::AnyFolders:
            if (pos == s.size() || s[pos] != '/')
                return false;
            for (size_t end = pos + 1; end <= s.size(); ++end) {
                if ((end == pos + 1 || s[end - 1] == '/') && next(end))
                    return true;
            }
            return false;
        case CNode::Alternatives:
            for (const CSeq& choice : n.choices) {
                if (Walk(choice, 0, pos, next))
                    return true;
            }
            return false;
        case CNode::Number: return WalkNumber(n, pos, next);
        }
        return false;
    }

    // An optional sign and one or more digits, read exactly (saturating far beyond any bound).
    bool WalkNumber(const CNode& n, size_t pos, const CCont& next) const
    {
        const std::string& s = *m_subject;
        const bool negative = pos < s.size() && s[pos] == '-';
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
            ++pos;
        __int128 value = 0;
        for (size_t end = pos; end < s.size() && s[end] >= '0' && s[end] <= '9'; ++end) {
            value = std::min<__int128>(value * 10 + (s[end] - '0'), __int128(1) << 100);
            const __int128 signedValue = negative ? -value : value;
            if (signedValue >= n.lo && signedValue <= n.hi && next(end + 1))
                return true;
        }
        return false;
    }

    std::string m_glob;
    size_t m_i = 0;
    bool m_bPaired = true;
    bool m_bBroken = false;
    CSeq m_seq;
    mutable const std::string* m_subject = nullptr;
};

// Writes seeded globs and subjects that often match them.
class CGlobGen {
public:
    explicit CGlobGen(uint32_t seed) : m_rng(seed) {}

    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    bool Chance(int percent) { return Int(0, 99) < percent; }

    std::string Glob()
    {
        std::string glob = Seq(0, true);
        if (Chance(5))
            glob.insert(size_t(Int(0, int(glob.size()))), 1, Chance(50) ? '{' : '}');
        // An unclosed set (does not compile), or a bracket made plain text by a "/", which
        // runs to the end or to a "]" no backslash escapes.
        if (Chance(3)) {
            const char* tails[] = {"[a", "[a/b", "[a\\]/b]*", "[\\]\\]/"};
            glob += tails[Int(0, 3)];
        }
        return glob;
    }

    // A subject that the glob likely matches: the reference's own sample, sometimes changed
    // by one character.
    std::string Subject(const std::string& glob)
    {
        std::string s;
        for (size_t i = 0; i < glob.size(); ++i) {
            const char c = glob[i];
            if (c == '\\' && i + 1 < glob.size()) {
                s += glob[++i];
            } else if (c == '*') {
                s += Pick("", "a", "ab", "b/a", "1");
                i += glob.compare(i, 2, "**") == 0;
            } else if (c == '{' && glob.find("..", i) < glob.find_first_of(",}", i) &&
                       glob.find('}', i) != std::string::npos) {
                s += Number();
                i = glob.find('}', i);
            } else if (c == '[' || c == '{' || c == '}' || c == ',' || c == '!' || c == '?') {
                s += Pick("a", "b", "1", "c", "");
            } else {
                s += c;
            }
        }
        if (Chance(30) && !s.empty())
            s[size_t(Int(0, int(s.size()) - 1))] = "ab1-./+0"[Int(0, 7)];
        if (Chance(10))
            s.insert(size_t(Int(0, int(s.size()))), 1, "ab1-/0"[Int(0, 5)]);
        return s;
    }

private:
    const char* Pick(const char* a, const char* b, const char* c, const char* d, const char* e)
    {
        const char* all[] = {a, b, c, d, e};
        return all[Int(0, 4)];
    }

    // Leading zeros, signs, small and huge magnitudes.
    std::string Number()
    {
        std::string digits = std::to_string(Chance(20) ? int64_t(Int(0, 999999)) * 1000003 : Int(0, 40));
        if (Chance(10))
            digits = "0" + digits;
        if (Chance(5))
            digits += "000000000000000";
        const int sign = Int(0, 5);
        return (sign == 0 ? "-" : sign == 1 ? "+" : "") + digits;
    }

    std::string Bound()
    {
        const int64_t magnitudes[] = {0, 1, 3, 9, 10, 15, 20, 99, 100, 2147483647, 2147483648LL, 999999999999LL,
                                      1000000000000LL, 999999999999999999LL};
        const int64_t m = Chance(70) ? Int(0, 40) : magnitudes[Int(0, 13)];
        std::string text = std::to_string(m);
        // Past 64 bits: the same digits with twelve more behind.
        if (Chance(10))
            text += Chance(50) ? "000000000000" : "999999999999";
        if (Chance(10))
            text = "00" + text;
        const int sign = Int(0, 5);
        return (sign == 0 ? "-" : sign == 1 ? "+" : "") + text;
    }

    // The first alternative of an alternation is drawn without number ranges (rangesAllowed
    // false): their "}" would come before the alternation's first "," and make the brace
    // plain text.
    std::string Seq(int depth, bool rangesAllowed)
    {
        std::string out;
        const int atoms = Int(1, 4);
        for (int a = 0; a < atoms; ++a)
            out += Atom(depth, rangesAllowed);
        return out;
    }

    std::string Atom(int depth, bool rangesAllowed)
    {
        switch (Int(0, 12)) {
        case 0: return "*";
        case 1: return "**";
        case 2: return "?";
        case 3: return Chance(50) ? "[ab1]" : "[a-c.]";
        case 4: {
            const char* sets[] = {"[!a]", "[!0-9/]", "[.*/]"};
            return sets[Int(0, 2)];
        }
        case 5: return "/";
        case 6: return "/**/";
        case 7: {
            if (depth >= 2)
                return "a";
            std::string out = "{" + Seq(depth + 1, false);
            for (int n = Int(2, 3); n > 1; --n)
                out += "," + Seq(depth + 1, true);
            return out + "}";
        }
        case 8:
            if (!rangesAllowed)
                return "1";
            return "{" + Bound() + ".." + Bound() + "}";
        case 9: {
            const char* escapes[] = {"\\*", "\\?", "\\[", "\\]", "\\{", "\\}", "\\,", "\\a", "\\1"};
            return escapes[Int(0, 8)];
        }
        default: {
            const char* literals[] = {"a", "b", "1", "-", ".", "0", "+"};
            return literals[Int(0, 6)];
        }
        }
    }

    std::mt19937 m_rng;
};

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

TEST(EditConfigGlobModel, MatcherAgreesWithTheReference)
{
    uint32_t seeds = 3;
    if (const char* v = std::getenv("OV_GLOB_MODEL_SEEDS"))
        seeds = uint32_t(std::strtoul(v, nullptr, 10));
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        CGlobGen gen(seed);
        int mismatches = 0;
        for (int round = 0; round < 1500 && mismatches < 10; ++round) {
            const std::string glob = gen.Glob();
            const CReferenceGlob reference(glob);
            const std::u16string pattern = Wide(glob);
            for (int s = 0; s < 4; ++s) {
                const std::string subject = gen.Subject(glob);
                const std::u16string wide = Wide(subject);
                const int32_t got =
                    CEditConfig::MatchGlob(pattern.c_str(), wide.data(), wide.data() + wide.size());
                const int expected = reference.Match(subject);
                // A match that ran past the step limit counts as no match (-1); the
                // reference has no limit. Only globs of many stars take that many steps.
                if (got == -1 && std::count(glob.begin(), glob.end(), '*') >= 4)
                    continue;
                if (got != expected) {
                    ++mismatches;
                    ADD_FAILURE() << "seed " << seed << " glob \"" << glob << "\" subject \"" << subject
                                  << "\": matcher " << got << ", reference " << expected;
                }
            }
        }
    }
}

} // namespace

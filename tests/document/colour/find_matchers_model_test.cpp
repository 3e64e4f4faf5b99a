// Model check of the find-highlight matchers: a naive left-to-right scan written from the
// rules (one position at a time, the whole-word start and end tests, no match of one string
// or of a list splitting a surrogate pair, the shortest string of a list first) against
// CalcFindSub and CalcFindSimpleArray (with and without its quick index), on seeded lines
// over ASCII letters of both cases, word and non-word units, accented letters, surrogate
// pairs and lone low surrogates, with scans that start inside the line and end positions
// before its end.

#include "core/runtime/host/core_globals.h"
#include "tests/document/colour/find_hilite_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using findtest::CFindDoc;
using findtest::Paint;

constexpr uint64_t Case = 0x2;
constexpr uint64_t Word = 0x40;

bool NonWord(char16_t c)
{
    return g_abBasicWordType[c] != 0;
}

bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

/// Units of the seeded text; a surrogate pair is one piece.
const std::u16string Pieces[] = {u"a", u"b", u"A",  u"B",  u" ", u".", u"\u00E9", u"\u00C9",
                                 u"\xD83D\xDE00", u"\xDE00", u"_", u"ab", u"aB"};

std::u16string Seeded(std::mt19937& rng, size_t pieces)
{
    std::u16string s;
    for (size_t i = 0; i < pieces; ++i)
        s += Pieces[rng() % std::size(Pieces)];
    return s;
}

/// Units of a string, or -1 past the line's end of the NUL-terminated copy.
struct CLine {
    std::u16string text;
    std::u16string lower;
    int32_t length;

    explicit CLine(std::u16string t) : text(std::move(t)), lower(findtest::Lower(text)), length(int32_t(text.size()))
    {
    }
    char16_t Lower(int32_t i) const { return i < length ? lower[size_t(i)] : char16_t(0); }
};

/// One string, naively: every position the scan visits, from scan to end.
std::vector<int> ReferenceOne(const CLine& l, int32_t scan, int32_t end, const std::u16string& find, uint64_t flags)
{
    std::vector<int> painted(size_t(l.length), 0);
    const int32_t n = int32_t(find.size());
    const bool word = flags & Word;
    const bool matchCase = flags & Case;
    const std::u16string& cmp = matchCase ? l.text : l.lower;
    if (n == 0)
        return painted;
    // A match never begins or ends between the two halves of a pair of the line's text.
    auto inside = [&](int32_t x) {
        return x > 0 && x < l.length && IsHigh(l.text[size_t(x - 1)]) && IsLow(l.text[size_t(x)]);
    };
    for (int32_t pos = scan; pos <= end;) {
        if (matchCase && pos >= l.length)
            break;
        const bool start = !word || pos == scan || NonWord(l.Lower(pos - 1)) || NonWord(l.Lower(pos));
        bool match = start && pos + n <= l.length && cmp.compare(size_t(pos), size_t(n), find) == 0 &&
                     !inside(pos) && !inside(pos + n);
        if (match && word)
            match = pos + n >= l.length || NonWord(cmp[size_t(pos + n)]) || NonWord(cmp[size_t(pos + n - 1)]);
        if (match) {
            std::fill(painted.begin() + pos, painted.begin() + pos + n, 4);
            pos += n;
            continue;
        }
        ++pos;
    }
    return painted;
}

struct CModelLists {
    std::vector<std::u16string> texts[4];
    std::vector<CFindSimple> lists[4];
};

CModelLists SeededLists(std::mt19937& rng)
{
    CModelLists m;
    for (int i = 0; i < 4; ++i) {
        const size_t count = rng() % 5;
        for (size_t k = 0; k < count; ++k) {
            std::u16string s = rng() % 12 == 0 ? std::u16string() : Seeded(rng, 1 + rng() % 2);
            if (i == 1 || i == 3)
                s = findtest::Lower(s);
            m.texts[i].push_back(s);
        }
        auto& t = m.texts[i];
        std::sort(t.begin(), t.end(), [](const std::u16string& a, const std::u16string& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        t.erase(std::unique(t.begin(), t.end()), t.end());
        for (const auto& s : t)
            m.lists[i].push_back({s.c_str(), int32_t(s.size())});
    }
    return m;
}

/// The lists, naively: at each position the shortest string of each list in turn.
std::vector<int> ReferenceLists(const CLine& l, int32_t scan, int32_t end, const CModelLists& m)
{
    std::vector<int> painted(size_t(l.length), 0);
    int32_t shortest = INT32_MAX;
    for (const auto& t : m.texts)
        if (!t.empty())
            shortest = std::min(shortest, int32_t(t.front().size()));
    if (shortest == INT32_MAX)
        return painted;
    auto look = [&](int list, const std::u16string& units, int32_t pos) {
        int32_t best = -1;
        for (const auto& s : m.texts[list]) {
            const int32_t n = int32_t(s.size());
            if (n == 0 || pos + n > end || units.compare(size_t(pos), size_t(n), s) != 0 ||
                (pos + n < end && IsHigh(units[size_t(pos + n - 1)]) && IsLow(units[size_t(pos + n)])))
                continue;
            if (list >= 2 && !(pos + n == end || NonWord(units[size_t(pos + n)]) || NonWord(units[size_t(pos + n - 1)])))
                continue;
            if (best < 0 || n < best)
                best = n;
        }
        return best < 0 ? -1 : pos + best;
    };
    const bool words = !m.texts[2].empty() || !m.texts[3].empty();
    char16_t before = 0;
    for (int32_t pos = scan; pos <= end - shortest;) {
        // Every start is tried but one between the halves of a pair.
        if (pos > 0 && pos < end && IsHigh(l.Lower(pos - 1)) && IsLow(l.Lower(pos))) {
            before = l.Lower(pos);
            ++pos;
            continue;
        }
        const std::u16string* matched = &l.text;
        int32_t e = look(0, l.text, pos);
        if (e < 0)
            e = look(1, l.lower, pos), matched = &l.lower;
        if (e < 0 && words && (pos == scan || NonWord(before) || NonWord(l.Lower(pos)))) {
            e = look(2, l.text, pos), matched = &l.text;
            if (e < 0)
                e = look(3, l.lower, pos), matched = &l.lower;
        }
        if (e >= 0) {
            std::fill(painted.begin() + pos, painted.begin() + e, 4);
            before = (*matched)[size_t(e - 1)];
            pos = e;
            continue;
        }
        before = l.Lower(pos);
        ++pos;
    }
    return painted;
}

std::string Describe(const CLine& l, int32_t scan, int32_t end)
{
    std::string s = "line:";
    for (char16_t c : l.text) {
        char buf[8];
        std::snprintf(buf, sizeof buf, " %04X", unsigned(c));
        s += buf;
    }
    return s + " scan " + std::to_string(scan) + " end " + std::to_string(end);
}

TEST(FindMatchersModel, OneStringEqualsTheNaiveScan)
{
    CFindDoc d;
    std::mt19937 rng(7301);
    int coloured = 0;
    for (int iter = 0; iter < 20000; ++iter) {
        const CLine l(Seeded(rng, rng() % 24));
        const int32_t scan = int32_t(rng() % uint32_t(l.length + 1));
        const int32_t end = rng() % 3 == 0 ? l.length : int32_t(rng() % uint32_t(l.length + 1));
        const uint64_t flags = (rng() % 2 ? Case : 0) | (rng() % 2 ? Word : 0);
        std::u16string find = Seeded(rng, 1 + rng() % 2);
        if (!(flags & Case))
            find = findtest::Lower(find);
        SCOPED_TRACE(Describe(l, scan, end) + " find " + std::to_string(find.size()) + " units flags " +
                     std::to_string(flags));
        const CFindHilite entry{find, flags};
        const auto got = Paint(d, l.text, [&](CColorArrayInfo* info, const char16_t* lower, const char16_t* text,
                                              int32_t n) {
            d.doc.CalcFindSub(info, lower, lower + scan, lower + end, text, n, entry, 4);
        });
        const auto expected = ReferenceOne(l, scan, end, find, flags);
        ASSERT_EQ(got, expected);
        coloured += std::count(got.begin(), got.end(), 4) > 0;
    }
    EXPECT_GT(coloured, 1500) << "the seeded strings are found often";
}

TEST(FindMatchersModel, ListsEqualTheNaiveScan)
{
    CFindDoc d;
    std::mt19937 rng(7302);
    int coloured = 0;
    for (int iter = 0; iter < 20000; ++iter) {
        const CLine l(Seeded(rng, rng() % 24));
        const int32_t scan = int32_t(rng() % uint32_t(l.length + 1));
        const int32_t end = rng() % 3 == 0 ? l.length : int32_t(rng() % uint32_t(l.length + 1));
        const CModelLists m = SeededLists(rng);
        SCOPED_TRACE(Describe(l, scan, end));
        const auto expected = ReferenceLists(l, scan, end, m);
        CFindSimpleIndex index;
        index.Build(m.lists);
        const CFindSimpleIndex* const forms[] = {nullptr, &index};
        for (const CFindSimpleIndex* with : forms) {
            const auto got = Paint(d, l.text, [&](CColorArrayInfo* info, const char16_t* lower, const char16_t* text,
                                                  int32_t) {
                CalcFindSimpleArray(info, lower, lower + scan, lower + end, text, m.lists, 4, with);
            });
            ASSERT_EQ(got, expected) << (with ? "with the index" : "without the index");
        }
        coloured += std::count(expected.begin(), expected.end(), 4) > 0;
    }
    EXPECT_GT(coloured, 4000) << "the seeded lists match often";
}

}  // namespace

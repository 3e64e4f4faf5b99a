// A seeded model check of the find highlight as the rows of a line draw it: the colouring of
// a window of the line (a row of a wrapped line, a screen far along a long line, through the
// colour cache or not) gives every unit of the window the colour of the newest highlighted
// string whose match covers it, as a plain search over the whole line finds the matches
// (from its start, each resuming after the last, case and whole-word rules as the find
// uses them), whatever the window's start.

#include "core/document/colour/colour_state.h"
#include "core/runtime/host/core_globals.h"
#include "core/search/find_flags.h"
#include "tests/document/colour/find_hilite_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using findtest::CFindDoc;

/// Pieces of seeded lines and find strings: letters in both cases, separators, a tab, a
/// surrogate pair, a letter with a combining mark, a letter whose lower case is not ASCII and
/// a cased letter written as a surrogate pair (upper and lower).
const std::u16string Pieces[] = {u"a", u"A", u"ab", u"AB", u"b", u" ", u",", u"\t", u"\U0001F600", u"e\u0301",
                                 u"\u00C9", u"\u00E9", u"x", u"\U00010400", u"\U00010428"};

std::u16string SeededText(std::mt19937& rng, size_t most)
{
    std::u16string text;
    const size_t pieces = 1 + rng() % most;
    for (size_t i = 0; i < pieces; ++i)
        text += Pieces[rng() % std::size(Pieces)];
    return text;
}

bool IsWordUnit(char16_t c)
{
    return g_abBasicWordType[c] == 0;
}

/// The match spans of one string in the whole line: from the line's start, a match resumes
/// the search after it, no match starts inside a surrogate pair; ignore-case strings compare
/// lower-cased units; whole words start where a word may start and end where one ends.
std::vector<std::pair<size_t, size_t>> PlainMatches(const std::u16string& line, const std::u16string& lowerLine,
                                                    std::u16string find, uint64_t flags)
{
    std::vector<std::pair<size_t, size_t>> spans;
    const bool matchCase = flags & ovFindReplaceCase;
    const bool word = flags & ovFindReplaceOnlyWord;
    if (!matchCase)
        find = findtest::Lower(find);
    const std::u16string& in = matchCase ? line : lowerLine;
    const size_t n = find.size();
    if (n == 0)
        return spans;
    char16_t before = 0;
    bool atStart = true;
    for (size_t pos = 0; pos < line.size();) {
        const bool wordStart = atStart || !IsWordUnit(before) || !IsWordUnit(lowerLine[pos]);
        if (pos + n <= line.size() && in.compare(pos, n, find) == 0 &&
            (!word || (wordStart && (pos + n >= line.size() || !IsWordUnit(in[pos + n]) || !IsWordUnit(in[pos + n - 1]))))) {
            spans.emplace_back(pos, pos + n);
            before = lowerLine[pos + n - 1];
            atStart = false;
            pos += n;
            continue;
        }
        before = lowerLine[pos];
        atStart = false;
        pos += pos + 1 < line.size() && (line[pos + 1] & 0xFC00) == 0xDC00 ? 2 : 1;
    }
    return spans;
}

/// The colour index the reference gives each unit (0 none): entries oldest first, the newest
/// laid on top; the newest is "Find" (4), the one i places older 104 + i.
std::vector<int> Reference(const std::u16string& line, const std::vector<CFindHilite>& newestFirst)
{
    const std::u16string lower = findtest::Lower(line);
    std::vector<int> colours(line.size(), 0);
    for (size_t i = newestFirst.size(); i-- > 0;) {
        const int colour = i == 0 ? 4 : int(104 + i);
        for (const auto& [from, to] : PlainMatches(line, lower, newestFirst[i].m_strFind, newestFirst[i].m_nFlags))
            for (size_t k = from; k < to; ++k)
                colours[k] = colour;
    }
    return colours;
}

std::string Escaped(const std::u16string& s, size_t from, size_t to)
{
    std::ostringstream out;
    for (size_t i = from; i < to && i < s.size(); ++i) {
        if (s[i] >= 0x20 && s[i] < 0x7F)
            out << char(s[i]);
        else
            out << "\\u" << std::hex << int(s[i]) << std::dec;
    }
    return out.str();
}

/// The highlight colour of each unit of [first, end) as the colouring of that window gives it.
std::vector<int> WindowColours(CFindDoc& d, const std::u16string& line, int32_t first, int32_t end, bool cached)
{
    CColorArrayInfo info;
    const int32_t length = int32_t(line.size());
    if (cached)
        d.doc.CalcColorPosCached(&info, line.c_str(), length, first, end, 0, 0, false, false, 0, 0, 0, 0,
                                 d.doc.ColorCacheKeyOf(0));
    else
        d.doc.CalcColorPos(&info, line.c_str(), length, first, end, 0, 0, false, false, 0, 0, 0, 0);
    std::vector<int> out;
    for (int32_t k = first; k < end; ++k) {
        const size_t at = size_t(k - info.m_nFrom);
        out.push_back(k >= info.m_nFrom && at < info.m_adwColor.size() ? int(info.m_adwColor[at] & 0xFF) : -1);
    }
    return out;
}

bool RunSeed(uint32_t seed, std::string& report)
{
    std::mt19937 rng(seed);
    // Short lines, and lines longer than the colouring's look-around and the cache's margin.
    static const size_t Lengths[] = {40, 3000, 9000, 80000};
    const size_t target = Lengths[rng() % std::size(Lengths)];
    std::u16string line;
    const std::u16string unit = SeededText(rng, 6);
    // Some lines repeat one piece over their whole length: there, where a match starts
    // depends on every match before it from the line's start.
    const bool periodic = rng() % 2 == 0;
    while (line.size() < target)
        line += periodic || rng() % 4 ? unit : SeededText(rng, 3);
    if (rng() % 2)
        line += SeededText(rng, 3);
    CFindDoc d(4);
    std::vector<CFindHilite> newestFirst;
    const size_t entries = 1 + rng() % 3;
    for (size_t i = 0; i < entries; ++i) {
        const uint64_t flags = (rng() % 2 ? ovFindReplaceCase : 0) | (rng() % 3 == 0 ? ovFindReplaceOnlyWord : 0);
        std::u16string find = rng() % 2 ? unit.substr(0, 1 + rng() % unit.size()) : SeededText(rng, 2);
        if ((find.back() & 0xFC00) == 0xD800)
            find.pop_back();  // a string ends at a whole character
        if (find.empty())
            continue;
        if (d.doc.SetFindHiliteCore(find, flags, false))
            newestFirst.insert(newestFirst.begin(), CFindHilite{find, flags});
    }
    d.doc.m_bFindHiliteOn = 1;
    const std::vector<int> want = Reference(line, newestFirst);
    for (int window = 0; window < 6; ++window) {
        const int32_t length = int32_t(line.size());
        const int32_t first = int32_t(rng() % uint32_t(length));
        const int32_t end = std::min<int32_t>(length, first + 1 + int32_t(rng() % 200));
        const bool cached = rng() % 2;
        const std::vector<int> got = WindowColours(d, line, first, end, cached);
        for (int32_t k = first; k < end; ++k) {
            const int g = got[size_t(k - first)], w = want[size_t(k)];
            if (g == w)
                continue;
            std::ostringstream out;
            out << "line of " << length << " units, window " << first << "-" << end << (cached ? " cached" : "")
                << ": unit " << k << " has colour " << g << ", not " << w << "\n    text around it: "
                << Escaped(line, size_t(std::max(k - 10, 0)), size_t(k + 10)) << "\n    strings (newest first):";
            for (const CFindHilite& h : newestFirst)
                out << " [" << Escaped(h.m_strFind, 0, h.m_strFind.size()) << " flags " << h.m_nFlags << "]";
            report = out.str();
            return false;
        }
    }
    return true;
}

// Each match resumes the search after the one before it, from the line's start: in a line
// of "A"s ended by a "B", "aa" ignoring case pairs the units from the first on, so an odd
// count leaves the last "A" in no match, whichever window of the line is coloured.
TEST(FindHiliteRows, AWindowFarAlongALineShowsTheMatchesOfTheWholeLine)
{
    for (const int32_t count : {9001, 80001}) {
        const std::u16string line = std::u16string(size_t(count), u'A') + u"B";
        CFindDoc d;
        d.doc.SetFindHiliteCore(u"aa", 0, false);
        d.doc.m_bFindHiliteOn = 1;
        const int32_t last = count - 1;
        for (const bool cached : {false, true}) {
            for (const int32_t first : {last - 2 * 2084 - 1, last - 2 * 2084, last - 40001, last - 3}) {
                if (first < 0)
                    continue;
                SCOPED_TRACE(std::to_string(count) + " units from " + std::to_string(first) +
                             (cached ? " cached" : ""));
                const std::vector<int> got = WindowColours(d, line, first, last + 2, cached);
                EXPECT_EQ(std::vector<int>(got.end() - 4, got.end()), (std::vector<int>{4, 4, 0, 0}));
            }
        }
    }
}

// A cased letter written as a surrogate pair is lower-cased whole also where a window's
// lower-cased part would begin between its two units: in a line of 5,001 U+10400 ended by a
// "B", "\U00010428\U00010428" ignoring case pairs the letters from the first on, leaving the
// last letter in no match; a letter missed there would shift every pair after it.
TEST(FindHiliteRows, ACasedLetterWrittenAsAPairIsLowerCasedWholeWhereAWindowBegins)
{
    std::u16string line;
    for (int k = 0; k < 5001; ++k)
        line += u"\U00010400";
    line += u"B";
    CFindDoc d;
    d.doc.SetFindHiliteCore(u"\U00010428\U00010428", 0, false);
    d.doc.m_bFindHiliteOn = 1;
    const int32_t length = int32_t(line.size());
    for (const bool cached : {false, true}) {
        // Odd starts: the look-around before each ends between the two units of a letter.
        for (const int32_t first : {2085 + 2, 5001, 7001, length - 5}) {
            SCOPED_TRACE(std::to_string(first) + (cached ? " cached" : ""));
            const std::vector<int> got = WindowColours(d, line, first, length, cached);
            EXPECT_EQ(std::vector<int>(got.end() - 5, got.end()), (std::vector<int>{4, 4, 0, 0, 0}));
        }
    }
}

uint32_t SeedCount()
{
    const char* more = std::getenv("OV_FIND_HILITE_ROW_SEEDS");
    return more ? uint32_t(std::strtoul(more, nullptr, 10)) : 4000;
}

TEST(FindHiliteRowsModel, EveryWindowOfALineShowsTheMatchesOfTheWholeLine)
{
    for (uint32_t seed = 1; seed <= SeedCount(); ++seed) {
        std::string report;
        if (!RunSeed(seed, report)) {
            ADD_FAILURE() << "seed " << seed << ": " << report;
            break;
        }
    }
}

}  // namespace

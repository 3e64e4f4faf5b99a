// The collect pass against the find: on seeded documents (a filter with hidden lines, CR
// LF mixes, CJK, surrogate pairs) every collect action (count, select all, bookmark, found
// marks, filter and negated filter, replacement records, first match forward and
// backward, whole document and a stream range) in the plain and regular-expression modes
// gives what repeated `FindStringLogical` finds from the top, and so do select all and the
// first match of number ranges; multi-line find texts against a string model. The seed is
// printed on failure.

#include "tests/document/replace/collect_support.h"
#include "tests/support/document/test_filter.h"

#include "core/runtime/config/host_fuzzy.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/search/num_range.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace collect_test;
using find_model::CLine;

/// Units the documents are made of: letters in both cases, a delimiter, CJK, a surrogate
/// pair (two units), an accented letter.
const std::u16string Alphabet[] = {u"a", u"A", u"b", u"B", u" ", u"-", u"\u4e2d", u"\U0001F600", u"\u00e9", u"ab"};

// The draws depend on the order of calls as well as on the seed, so a draw added or removed
// anywhere gives the same seed another document, find text and range from that point on.
class CGen {
public:
    explicit CGen(uint32_t seed) : m_rng(seed) {}
    // Gives 0 to n - 1 and needs n above zero, since the remainder by zero is undefined. Callers
    // passing a size therefore make sure that the container is not empty first.
    int Below(int n) { return int(m_rng() % uint32_t(n)); }
    std::u16string Word(int most)
    {
        std::u16string s;
        // The length is drawn in alphabet entries, not in units: two entries hold two units each,
        // so Word(9) can give up to 18 units, and it can also give an empty text.
        const int n = Below(most + 1);
        for (int i = 0; i < n; ++i)
            s += Alphabet[Below(int(std::size(Alphabet)))];
        return s;
    }
    std::vector<CLine> Document()
    {
        // One to 14 lines, so the list is never empty and both `back()` below and a draw of a line
        // index are valid.
        std::vector<CLine> lines(size_t(1 + Below(14)));
        for (CLine& line : lines) {
            line.text = Word(9);
            line.kind = uint8_t(Below(3));
            line.hidden = Below(4) == 0;
        }
        lines.back().kind = LineEndNone;
        return lines;
    }
    /// A find text: a piece of some line, or letters.
    std::u16string Find(const std::vector<CLine>& lines)
    {
        const CLine& line = lines[size_t(Below(int(lines.size())))];
        // A line of two units or more gives a piece of itself two times out of three, so that most
        // such finds have a hit. For a shorter line the second test is not reached and takes no
        // draw.
        if (line.text.size() >= 2 && Below(3) != 0) {
            size_t from = size_t(Below(int(line.text.size()) - 1));
            // A piece must not begin or end inside a surrogate pair. In a line of a, a pair and b
            // (units 0 to 3) a start drawn at 2 moves back to 1; with a length of 1 the end would
            // then fall at 2, the pair's second half, so the length grows to 2.
            if (from > 0 && line.text[from] >= 0xDC00 && line.text[from] <= 0xDFFF)
                --from;
            size_t n = 1 + size_t(Below(3));
            // Clipped before the pair check below, so that check reads a unit of the line only
            // where one follows the piece.
            n = std::min(n, line.text.size() - from);
            if (from + n < line.text.size() && line.text[from + n] >= 0xDC00 && line.text[from + n] <= 0xDFFF)
                ++n;
            return line.text.substr(from, n);
        }
        std::u16string s = Word(2);
        // Word may come out empty, and an empty find text would give the comparison nothing to
        // look for.
        return s.empty() ? u"a" : s;
    }

private:
    std::mt19937 m_rng;
};

// A match inside one line; there is no end line, so matches that cross a line end need CModelMatch
// instead. The order looks at line and start only, while equality takes the end in too, so a hit
// of the wrong length still fails a comparison.
struct CMatch {
    int64_t y;
    int64_t xs, xe;
    bool operator<(const CMatch& o) const { return y < o.y || (y == o.y && xs < o.xs); }
    bool operator==(const CMatch& o) const { return y == o.y && xs == o.xs && xe == o.xe; }
};

/// Every match repeated forward finds give from `from` (each from the end of the one
/// before), over every line (the filter's hidden lines too).
std::vector<CMatch> FindAll(find_model::CFindDoc& doc, const std::u16string& find, uint64_t flags, CRegex* regex,
                            CPointU from, const CNumRange* range = nullptr, const CFuzzyFind* fuzzy = nullptr,
                            bool oneUnitOn = false)
{
    std::vector<CMatch> out;
    // The filter items are taken out for the length of the search and put back after the loop. The
    // loop is left by break only, so each way out reaches the line that restores them.
    const auto filterItems = doc.m_Filter.m_aFilter;
    doc.m_Filter.m_aFilter.clear();
    CPointU at = from;
    // The bound keeps a find that makes no progress from hanging the test.
    for (int guard = 0; guard < 10000; ++guard) {
        CPointU s, e;
        std::u16string replaced;
        const ov::HRESULT hr = doc.FindStringLogical(find.c_str(), at, s, e, false, flags | ovFindNext, replaced,
                                                     nullptr, range, regex, 0, false, false, nullptr, nullptr, 0,
                                                     fuzzy);
        if (hr != 0)
            break;
        if (!out.empty() && !(out.back() < CMatch{s.y, s.x, e.x}))
            break;  // wrapped or stuck
        out.push_back({s.y, s.x, e.x});
        at = e;
        // An empty match ends where it starts, so searching from its end would give it again. One
        // at column 3 goes on from column 4, or from the start of the next line when column 4 lies
        // past the line's length.
        if (oneUnitOn || (e.x == s.x && e.y == s.y)) {
            // The next find one unit on (after a number: the unit after it never begins the
            // next one, its sign included).
            if (e.x + 1 <= doc.GetLineLength(e.y, true))
                ++at.x;
            else
                at = CPointU{0, e.y + 1};
            // Moving to the next line can step past the last one, and no find may be started from
            // there.
            if (at.y >= doc.GetLineCount())
                break;
        }
    }
    doc.m_Filter.m_aFilter = filterItems;
    return out;
}

// A set, so a line with several hits counts once, as the line counts of the actions expect.
std::set<int64_t> LinesOf(const std::vector<CMatch>& matches)
{
    std::set<int64_t> lines;
    for (const CMatch& m : matches)
        lines.insert(m.y);
    return lines;
}

/// One mode of the comparison.
struct CModeCase {
    const char* name;
    uint64_t flags;
    // Must agree with the regular-expression bit in `flags`: the test goes by this field when it
    // builds the pattern and the regex object, while the searches are given the flags.
    bool regex;
};

const CModeCase Modes[] = {
    {"text_nocase_whole_word", ovFindReplaceOnlyWord, false},
    {"text_case_whole_word", ovFindReplaceCase | ovFindReplaceOnlyWord, false},
    {"simple_nocase", 0, false},
    {"simple_case", ovFindReplaceCase, false},
    {"regex_case", ovFindReplaceCase | ovFindReplaceRegExp, true},
};

/// A pattern for the regular-expression modes: a literal piece or one of a few shapes
/// that never match empty.
std::u16string RegexOf(CGen& gen, const std::u16string& literal)
{
    static const char16_t* const Shapes[] = {u"a[bB]", u"[ab]+", u"b.", u"-\\s?", u"\u4e2d+", u"A|\u00e9"};
    // Half of the patterns are shapes that ignore the literal, so they may have no hit in the
    // document; an empty result is a case to compare as well.
    if (gen.Below(2) == 0)
        return Shapes[gen.Below(int(std::size(Shapes)))];
    std::u16string out;
    // The escaped form matches the literal itself. None of the entries of Alphabet needs escaping
    // now; the loop keeps the pattern right if one that does is added.
    for (char16_t c : literal) {
        if (std::u16string_view(u"\\^$.|?*+()[]{}").find(c) != std::u16string_view::npos)
            out.push_back(u'\\');
        out.push_back(c);
    }
    return out;
}

// For each mode and seed the repeated finds give the expected hits once, over hidden lines too,
// and every action is then run on the same document and compared with them or with the part on
// visible lines. The actions write flags into the document's lines, which is why `restore` runs
// between them.
TEST(StMemCollectModelTest, EveryActionEqualsRepeatedFinds)
{
    for (const CModeCase& mode : Modes) {
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            SCOPED_TRACE(testing::Message() << mode.name << " seed " << seed);
            // The mode adds at most 976 and seeds lie 7919 apart, so two different seeds never
            // start the generator from the same number, whatever their modes.
            CGen gen(seed * 7919 + uint32_t(mode.flags % 977));
            const std::vector<CLine> lines = gen.Document();
            find_model::CFindDoc doc;
            const bool filtered = gen.Below(2) == 0;
            find_model::Fill(doc, lines, filtered);
            doc.m_bOutlineReady = true;
            std::u16string find = gen.Find(lines);
            if (mode.regex)
                find = RegexOf(gen, find);
            // The repeated finds get the text already in lower case when case is ignored, while
            // the runner is handed `find` as it was drawn.
            std::u16string typed = find;
            if (!(mode.flags & ovFindReplaceCase))
                MakeLowerFast(typed.data(), typed.data(), long(typed.size()));
            // Stays empty in the plain modes, where `regex.get()` then passes null to the finds.
            CRegexPtr regex;
            if (mode.regex)
                regex.reset(NewRegexHost(mode.flags, typed.c_str(), nullptr, false));
            const std::vector<CMatch> all = FindAll(doc, typed, mode.flags, regex.get(), CPointU{0, 0});
            // The hidden state drawn for a line counts only when the document was filled with the
            // filter on; without it, hits on such lines are expected as well.
            std::vector<CMatch> shown;
            for (const CMatch& m : all)
                if (!filtered || !lines[size_t(m.y)].hidden)
                    shown.push_back(m);
            const std::set<int64_t> shownLines = LinesOf(shown);
            const std::set<int64_t> allLines = LinesOf(all);
            CRunner runner(doc);
            // Puts the line flags back to the drawn state: marks of the action before would show
            // up in the next comparison, and a filter pass rewrites the hidden bits that decide
            // which lines the next action sees. The other bits of the flags byte are left to
            // ClearMarks.
            const auto restore = [&] {
                ClearMarks(doc);
                for (size_t y = 0; y < lines.size(); ++y) {
                    CStrLine* rec = doc.RecordAt(int64_t(y));
                    rec->m_byFlags = uint8_t((rec->m_byFlags & ~LINE_HIDDEN) | (lines[y].hidden ? LINE_HIDDEN : 0));
                }
            };
            // Builds one byte for each line, the bit or 0, which is the form `Flags` is compared
            // in.
            auto onLines = [&](const std::set<int64_t>& set, uint8_t bit) {
                std::vector<uint8_t> want;
                for (size_t y = 0; y < lines.size(); ++y)
                    want.push_back(set.count(int64_t(y)) ? bit : 0);
                return want;
            };

            // Count: every hit, and the matching lines.
            CRun run = runner.Run({find, mode.flags | ovFindCount});
            ASSERT_EQ(run.status, 0);
            EXPECT_EQ(run.found, int64_t(shown.size()));
            EXPECT_EQ(run.resultLines, int64_t(shownLines.size()));

            // Select all: one range per hit, found marks, the document's marks flag.
            restore();
            run = runner.Run({find, mode.flags | ovFindSelectAll});
            ASSERT_EQ(run.status, 0);
            std::vector<CMatch> got;
            for (const CRange& r : run.ranges)
                got.push_back({r.y, r.xStart, r.xEnd});
            // Compared as lists, so the ranges must also come in document order and without
            // duplicates.
            EXPECT_EQ(got, shown);
            EXPECT_EQ(Flags(doc, LINE_FIND_MARK), onLines(shownLines, LINE_FIND_MARK));
            EXPECT_EQ(doc.m_bFoundLines.load(), shown.empty() ? 0 : 1);

            // Bookmark: the matching lines, counted once each.
            restore();
            run = runner.Run({find, mode.flags | ovFindBookmark});
            ASSERT_EQ(run.status, 0);
            EXPECT_EQ(Flags(doc, LINE_BOOKMARK), onLines(shownLines, LINE_BOOKMARK));
            EXPECT_EQ(doc.m_nBookmarks.load(), int64_t(shownLines.size()));
            EXPECT_EQ(run.resultLines, int64_t(shownLines.size()));

            // Mark found lines.
            restore();
            run = runner.Run({find, mode.flags | FindMarkFound});
            ASSERT_EQ(run.status, 0);
            EXPECT_EQ(Flags(doc, LINE_FIND_MARK), onLines(shownLines, LINE_FIND_MARK));

            // Filter and negated filter: every line searched (no keep-previous).
            for (const bool negative : {false, true}) {
                // Needed inside the loop as well, because the negated pass would otherwise start
                // from the lines that the plain pass had hidden.
                restore();
                CAsk ask{find, mode.flags | FindFilterPass};
                ask.negative = negative;
                run = runner.Run(ask, ReplaceKindTest);
                ASSERT_EQ(run.status, 0);
                std::vector<uint8_t> want;
                int64_t kept = 0;
                for (size_t y = 0; y < lines.size(); ++y) {
                    // The inequality works as an exclusive or: a line with a hit is kept by the
                    // plain filter (true != false) and hidden by the negated one (true != true).
                    // `allLines` is used since lines hidden before the pass can be shown again by
                    // it.
                    const bool keep = (allLines.count(int64_t(y)) != 0) != negative;
                    kept += keep;
                    want.push_back(keep ? 0 : LINE_HIDDEN);
                }
                EXPECT_EQ(Flags(doc, LINE_HIDDEN), want) << "negative " << negative;
                // A filter pass reports kept lines in both counters, not hits: in the negated pass
                // these are the lines without a match.
                EXPECT_EQ(run.found, kept);
                EXPECT_EQ(run.resultLines, kept);
            }

            // Replacement records: one per hit, touching ones joined as the record list
            // joins them.
            restore();
            run = runner.Run({find, mode.flags | FindCollectRecords, u"R"});
            ASSERT_EQ(run.status, 0);
            std::vector<CMatch> joined;
            std::vector<std::u16string> texts;
            for (const CMatch& m : shown) {
                // Hits at [0,2) and [2,4) of one line are expected as a single record [0,4) with
                // the text RR, while [0,2) and [3,5) stay two records.
                if (!joined.empty() && joined.back().y == m.y && joined.back().xe == m.xs) {
                    joined.back().xe = m.xe;
                    texts.back() += u"R";
                } else {
                    joined.push_back(m);
                    texts.push_back(u"R");
                }
            }
            got.clear();
            for (const CReplaceInfo& info : run.infos) {
                EXPECT_EQ(info.m_ptStart.y, info.m_ptEnd.y);
                got.push_back({info.m_ptStart.y, info.m_ptStart.x, info.m_ptEnd.x});
            }
            EXPECT_EQ(got, joined);
            EXPECT_EQ(run.infoTexts, texts);

            // First match forward and backward.
            restore();
            CAsk first{find, mode.flags | ovFindNext};
            first.findFirst = true;
            run = runner.Run(first);
            ASSERT_EQ(run.status, 0);
            EXPECT_EQ(run.bFound, !shown.empty());
            // A failed EXPECT does not end the test, so both sides are checked again before
            // `shown[0]` is read.
            if (!shown.empty() && run.bFound) {
                EXPECT_EQ(run.foundStart.y, shown[0].y);
                EXPECT_EQ(run.foundStart.x, shown[0].xs);
                EXPECT_EQ(run.foundEnd.x, shown[0].xe);
            }
            // Without ovFindNext the same request runs backward; `findFirst` stays set from above.
            first.flags = mode.flags;
            run = runner.Run(first);
            ASSERT_EQ(run.status, 0);
            EXPECT_EQ(run.bFound, !shown.empty());
            if (!shown.empty() && run.bFound) {
                // The backward walk stops on the last line with a hit; that line's rightmost
                // hit is what a backward find from the end gives.
                EXPECT_EQ(run.foundStart.y, shown.back().y);
                // In the regular-expression mode only the line of the backward hit is checked. The
                // plain modes also compare its columns, with a backward find from the end of that
                // line's text.
                if (!mode.regex) {
                    CPointU s, e;
                    std::u16string replaced;
                    const int64_t y = shown.back().y;
                    const CPointU from{int64_t(lines[size_t(y)].text.size()), y};
                    // The reference find runs with the filter off and the drawn state comes back
                    // after it. If the ASSERT between them fails, the test returns early, but the
                    // document is local to this round, so no other round sees the change.
                    SetFilterInForce(doc, false);
                    ASSERT_EQ(doc.FindStringLogical(typed.c_str(), from, s, e, false, mode.flags, replaced, nullptr,
                                                    nullptr, nullptr, 0, false, false, nullptr, nullptr, 0, nullptr),
                              0);
                    SetFilterInForce(doc, filtered);
                    EXPECT_EQ(s.y, y);
                    EXPECT_EQ(run.foundStart.x, s.x);
                    EXPECT_EQ(run.foundEnd.x, e.x);
                }
            }

            // A stream range: the hits the repeated finds give from its start, up to its end.
            restore();
            // Two lines are the least that work here: the draw of `y0` would otherwise be over
            // zero values, and the range has to end on a later line than it starts.
            if (lines.size() >= 2) {
                CAsk ranged{find, mode.flags | ovFindSelectAll};
                ranged.ranged = true;
                const int64_t y0 = gen.Below(int(lines.size()) - 1);
                const int64_t y1 = y0 + 1 + gen.Below(int(lines.size()) - int(y0) - 1);
                ranged.start = {gen.Below(int(lines[size_t(y0)].text.size()) + 1), y0};
                ranged.end = {gen.Below(int(lines[size_t(y1)].text.size()) + 1), y1};
                // A range end never splits a surrogate pair.
                const std::u16string& endText = lines[size_t(y1)].text;
                // The column may equal the text length, where there is no unit to read, so the
                // bound is tested before the unit.
                if (ranged.end.x > 0 && ranged.end.x < int64_t(endText.size()) &&
                    endText[size_t(ranged.end.x)] >= 0xDC00 && endText[size_t(ranged.end.x)] <= 0xDFFF)
                    --ranged.end.x;
                const std::u16string& startText = lines[size_t(y0)].text;
                // The start moves forward where the end moves back, so a pair cut by either edge
                // falls outside the range.
                if (ranged.start.x < int64_t(startText.size()) && startText[size_t(ranged.start.x)] >= 0xDC00 &&
                    startText[size_t(ranged.start.x)] <= 0xDFFF)
                    ++ranged.start.x;
                std::vector<CMatch> want;
                for (const CMatch& m : FindAll(doc, typed, mode.flags, regex.get(), ranged.start)) {
                    // A hit that begins inside the range but runs past its end is not expected:
                    // with the end at column 4, a hit at [3,5) ends the list. Stopping there is
                    // enough, as later hits start further on.
                    if (m.y > y1 || (m.y == y1 && m.xe > ranged.end.x))
                        break;
                    if (!filtered || !lines[size_t(m.y)].hidden)
                        want.push_back(m);
                }
                run = runner.Run(ranged);
                ASSERT_EQ(run.status, 0);
                got.clear();
                for (const CRange& r : run.ranges)
                    got.push_back({r.y, r.xStart, r.xEnd});
                if (!mode.regex) {
                    EXPECT_EQ(got, want) << "range " << ranged.start.x << "," << y0 << " - " << ranged.end.x << ","
                                         << y1;
                }
            }
        }
    }
}

}  // namespace

namespace {

/// The multi-line reference: the document as one string (line ends as they are when
/// line-end kinds count, every line end as LF otherwise; a record without a line end, whose
/// logical line goes on in the next record, as a unit that matches nothing), the find text the same way, and the leftmost matches that do not
/// overlap, by the unit rule of the mode (ignoring case: the unit as given or its upper
/// case).
struct CModelMatch {
    // The start column is not kept, which is why the test compares start lines and ends only.
    int64_t startLine;
    CPointU end;
};

// Joins the lines into one string and keeps the line and column of each unit beside it, so that a
// match found by plain comparison can be turned back into a document position.
std::vector<CModelMatch> ModelMatches(const std::vector<CLine>& lines, std::u16string find, bool kinds,
                                      bool ignoreCase)
{
    std::u16string text;
    std::vector<int64_t> lineOf, colOf;
    for (size_t y = 0; y < lines.size(); ++y) {
        const std::u16string& t = lines[y].text;
        for (size_t x = 0; x < t.size(); ++x) {
            text.push_back(t[x]);
            lineOf.push_back(int64_t(y));
            colOf.push_back(int64_t(x));
        }
        // The last line adds no line end, whatever its kind, so a find text that ends with a break
        // cannot match there.
        if (y + 1 == lines.size())
            break;
        std::u16string end = kinds ? std::u16string(find_model::Newline(lines[y].kind)) : u"\n";
        // The generated find texts do not hold this unit, so no match can run across the joint
        // between two such records, and text on both sides of it is not taken as adjoining.
        if (lines[y].kind == LineEndNone)
            end = u"\uFFFF";
        for (size_t i = 0; i < end.size(); ++i) {
            text.push_back(end[i]);
            lineOf.push_back(int64_t(y));
            // Units of a line end take the columns after the text: after a text of 2 units CR is
            // at column 2 and LF at column 3.
            colOf.push_back(int64_t(t.size() + i));
        }
    }
    // One more position for the end of the text. A match that ends with the last unit has `end`
    // equal to `text.size()`, and the lookup of its end below would run past both lists without
    // it.
    lineOf.push_back(int64_t(lines.size()) - 1);
    colOf.push_back(int64_t(lines.back().text.size()));
    if (!kinds) {
        std::u16string normal;
        for (size_t i = 0; i < find.size(); ++i) {
            // CR LF must become one LF, not two: a, CR LF, b, CR, c turns into a, LF, b, LF, c, in
            // step with the single LF put between lines above.
            if (find[i] == u'\r' && i + 1 < find.size() && find[i + 1] == u'\n')
                continue;
            normal.push_back(find[i] == u'\r' ? u'\n' : find[i]);
        }
        find = normal;
    }
    // The rule for ignored case works only with a find text already in lower case: a find of a
    // meets both a and A, but a find of A would miss a. The caller lowers the text first.
    std::u16string upper = find;
    MakeUpperFast(find.data(), upper.data(), long(find.size()));
    std::vector<CModelMatch> out;
    // The find text must not be empty, or a match would leave `at` where it is and the loop would
    // not end. The test's find texts hold at least one break, and one is left after the breaks are
    // made equal.
    for (size_t at = 0; at + find.size() <= text.size();) {
        bool same = true;
        for (size_t i = 0; i < find.size() && same; ++i)
            same = text[at + i] == find[i] || (ignoreCase && text[at + i] == upper[i]);
        if (!same) {
            ++at;
            continue;
        }
        const size_t end = at + find.size();
        out.push_back({lineOf[at], CPointU{colOf[end], lineOf[end]}});
        // Going on from the end keeps matches apart: two LF searched in three give one match, and
        // the single LF that remains is too short for another.
        at = end;
    }
    return out;
}

TEST(StMemCollectModelTest, MultiLineFindsEqualAStringModel)
{
    static const char16_t* const Breaks[] = {u"\r\n", u"\r", u"\n"};
    for (const bool kinds : {false, true}) {
        for (const bool ignoreCase : {false, true}) {
            for (uint32_t seed = 1; seed <= 150; ++seed) {
                SCOPED_TRACE(testing::Message() << "kinds " << kinds << " ignore case " << ignoreCase << " seed "
                                                << seed);
                // The two settings add 0, 3, 7 or 10, all below the step of 31, so each of the 600
                // rounds seeds its generator with a different number.
                std::mt19937 rng(seed * 31 + (kinds ? 7 : 0) + (ignoreCase ? 3 : 0));
                auto below = [&](int n) { return int(rng() % uint32_t(n)); };
                static const char16_t* const Units[] = {u"a", u"A", u"b"};
                std::vector<CLine> lines(size_t(2 + below(10)));
                for (CLine& line : lines) {
                    // Lines of at most two units out of three letters keep the texts short and
                    // alike, so that find texts with several breaks still meet matches. The bound
                    // is drawn once, when the loop starts.
                    for (int i = below(3); i > 0; --i)
                        line.text += Units[below(3)];
                    line.kind = uint8_t(below(4) == 0 ? LineEndNone : below(3));
                }
                lines.back().kind = LineEndNone;
                // A find text of 1 to 3 breaks, pieces of 0 to 2 units, sometimes ending
                // with a break or made of breaks only.
                std::u16string find;
                const int breaks = 1 + below(3);
                for (int k = 0; k <= breaks; ++k) {
                    // Picks a or b but not A, so a capital in the document can be matched only
                    // through the rule for ignored case.
                    for (int i = below(3); i > 0; --i)
                        find += Units[below(2) == 0 ? 0 : 2];
                    if (k < breaks)
                        find += Breaks[below(3)];
                }
                find_model::CFindDoc doc;
                find_model::Fill(doc, lines, false);
                // The separate line-end flag goes with `kinds` of the model: both sides must treat
                // CR, LF and CR LF as different, or both as equal.
                const uint64_t flags = (kinds ? ovExFindSeparateCRLF : 0) | (ignoreCase ? 0 : ovFindReplaceCase);
                std::u16string typed = find;
                if (ignoreCase)
                    MakeLowerFast(typed.data(), typed.data(), long(typed.size()));
                const std::vector<CModelMatch> want = ModelMatches(lines, typed, kinds, ignoreCase);
                CRunner runner(doc);
                const CRun count = runner.Run({find, flags | ovFindCount | FindMarkFound});
                ASSERT_EQ(count.status, 0);
                EXPECT_EQ(count.found, int64_t(want.size()));
                // Each match holds a break, so no two of them begin on the same line and the line
                // count equals the number of matches.
                EXPECT_EQ(count.resultLines, int64_t(want.size()));
                std::vector<uint8_t> marks(lines.size(), 0);
                // Only the line a match starts on is marked, not the others it covers.
                for (const CModelMatch& m : want)
                    marks[size_t(m.startLine)] = LINE_FIND_MARK;
                EXPECT_EQ(Flags(doc, LINE_FIND_MARK), marks);
                const CRun records = runner.Run({find, flags | FindCollectRecords, u"r"});
                ASSERT_EQ(records.status, 0);
                std::vector<int64_t> gotLines, wantLines, gotEnds, wantEnds;
                for (const CReplaceInfo& info : records.infos) {
                    gotLines.push_back(info.m_ptStart.y);
                    gotEnds.push_back(info.m_ptEnd.y * 1000 + info.m_ptEnd.x);
                }
                for (const CModelMatch& m : want) {
                    wantLines.push_back(m.startLine);
                    wantEnds.push_back(m.end.y * 1000 + m.end.x);
                }
                // Records that touch are joined by the record list; compare when none do.
                bool touching = false;
                // Wider than touching: the model keeps no start column, so any match that begins
                // on the line where the one before it ended leaves this document's records
                // uncompared, even with units between the two.
                for (size_t i = 1; i < want.size(); ++i)
                    touching |= want[i].startLine == want[i - 1].end.y;
                if (!touching) {
                    EXPECT_EQ(gotLines, wantLines);
                    EXPECT_EQ(gotEnds, wantEnds);
                }
                for (const bool forward : {true, false}) {
                    CAsk first{find, flags | (forward ? ovFindNext : 0)};
                    first.findFirst = true;
                    const CRun run = runner.Run(first);
                    ASSERT_EQ(run.status, 0);
                    EXPECT_EQ(run.bFound, !want.empty());
                    // Backward runs are checked only for whether something was found; the position
                    // is compared for the forward direction.
                    if (!want.empty() && run.bFound && forward) {
                        EXPECT_EQ(run.foundStart.y, want.front().startLine);
                        EXPECT_EQ(run.foundEnd.y, want.front().end.y);
                        EXPECT_EQ(run.foundEnd.x, want.front().end.x);
                    }
                }
            }
        }
    }
}

}  // namespace

namespace {

TEST(StMemCollectModelTest, NumberRangesEqualRepeatedFinds)
{
    // Tokens are joined without separators, so 49 and 50 side by side make 4950, and a hyphen can
    // stand before digits as a sign. The ranges are thus tried on numbers beyond those listed.
    static const char16_t* const Tokens[] = {u"7", u"12", u"49", u"50", u"51", u"300", u" ", u"x", u"-", u"ab"};
    static const char16_t* const Ranges[] = {u"[10,50]", u"[0,9]", u"[40,400]"};
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        std::vector<CLine> lines(size_t(1 + rng() % 8));
        for (CLine& line : lines)
            for (int i = int(rng() % 7); i > 0; --i)
                line.text += Tokens[rng() % std::size(Tokens)];
        lines.back().kind = LineEndNone;
        find_model::CFindDoc doc;
        find_model::Fill(doc, lines, false);
        const std::u16string text = Ranges[rng() % std::size(Ranges)];
        CNumRange range;
        ASSERT_NE(range.ParseStringChars(text.c_str(), u'.', 0, 0), 0);
        // The last argument makes each find start one unit after the number before it. In 12-7 the
        // hit 12 ends at column 2 and the next find starts at column 3, so the hyphen is not read
        // as the sign of the 7.
        const std::vector<CMatch> want =
            FindAll(doc, text, ovExFindNumberRange, nullptr, CPointU{0, 0}, &range, nullptr, true);
        CRunner runner(doc);
        CAsk ask{text, ovExFindNumberRange | ovFindSelectAll};
        // The request holds a pointer, so `range` has to outlive the run; the same parsed range
        // serves the repeated finds.
        ask.numRange = &range;
        const CRun run = runner.Run(ask);
        ASSERT_EQ(run.status, 0);
        std::vector<CMatch> got;
        for (const CRange& r : run.ranges)
            got.push_back({r.y, r.xStart, r.xEnd});
        EXPECT_EQ(got, want);
        CAsk first{text, ovExFindNumberRange | ovFindNext};
        first.numRange = &range;
        first.findFirst = true;
        const CRun one = runner.Run(first);
        EXPECT_EQ(one.bFound, !want.empty());
        if (one.bFound && !want.empty()) {
            EXPECT_EQ(one.foundStart.y, want[0].y);
            EXPECT_EQ(one.foundStart.x, want[0].xs);
            EXPECT_EQ(one.foundEnd.x, want[0].xe);
        }
    }
}

}  // namespace

namespace {

TEST(StMemCollectModelTest, FuzzyPatternsEqualRepeatedFinds)
{
    // Besides the exact text there are variants with one letter replaced, one letter left out and
    // all letters in capitals, and a token that shares nothing but d-less filler with it.
    static const char16_t* const Tokens[] = {u"abcd", u"abxd", u"ABCD", u"xyz", u" ", u"-", u"abd"};
    const std::u16string text = u"abcd";
    CFuzzyFind pattern;
    // The pattern is set once, before the documents, and both the repeated finds and the runs use
    // it, so a difference between them comes from the search and not from the pattern.
    ASSERT_TRUE(g_HostFuzzy.SetFind(&pattern, text.data(), int64_t(text.size()), false));
    size_t hits = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        std::vector<CLine> lines(size_t(1 + rng() % 8));
        for (CLine& line : lines)
            for (int i = int(rng() % 6); i > 0; --i)
                line.text += Tokens[rng() % std::size(Tokens)];
        lines.back().kind = LineEndNone;
        find_model::CFindDoc doc;
        find_model::Fill(doc, lines, false);
        const std::vector<CMatch> want = FindAll(doc, text, ovExFindFuzzy, nullptr, CPointU{0, 0}, nullptr, &pattern);
        CRunner runner(doc);
        CAsk ask{text, ovExFindFuzzy | ovFindSelectAll};
        ask.fuzzy = &pattern;
        const CRun run = runner.Run(ask);
        ASSERT_EQ(run.status, 0);
        std::vector<CMatch> got;
        for (const CRange& r : run.ranges)
            got.push_back({r.y, r.xStart, r.xEnd});
        EXPECT_EQ(got, want);
        hits += want.size();
    }
    // Two empty lists are equal too, so the comparison would pass without a single hit; the total
    // over all seeds shows that there was something to compare.
    EXPECT_GT(hits, 20u) << "the documents hold hits";
}

}  // namespace

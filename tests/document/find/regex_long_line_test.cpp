// Regular-expression finds over lines longer than the engine takes at once (its window
// lowered by the test seam): Find Next, Find Previous, Count, Select All and Replace All
// against std::regex over each line and against the engine given each line whole, on
// lines around the window's length with matches at the start, across the window's edge
// and at the end; an expression without a bound on its matches is refused in words
// (its status) on such a line and searched as before on a shorter one.

#include "core/document/basic_doc.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/find_flags.h"
#include "core/search/find_regex.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t LineTooLong = 0xA0000035u;
constexpr int64_t Window = 256;
constexpr uint64_t Ruby = ovExFindRegexOnigmo;

class CLongLineDoc : public CBasicDoc {
public:
    CLongLineDoc() : CBasicDoc(nullptr, nullptr) {}
};

/// The engine's window for the life of the object.
struct CEngineWindow {
    explicit CEngineWindow(int64_t units) { ov::SetRegexWindowUnitsForTest(units); }
    ~CEngineWindow() { ov::SetRegexWindowUnitsForTest(0); }
};

struct CRegexDeleter {
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};
using CRegexPtr = std::unique_ptr<CRegex, CRegexDeleter>;

struct CSpan {
    CPointU s, e;
    bool operator==(const CSpan& o) const { return s.x == o.s.x && s.y == o.s.y && e.x == o.e.x && e.y == o.e.y; }
};

std::string Show(const std::vector<CSpan>& spans)
{
    std::string out;
    for (const CSpan& m : spans)
        out += "(" + std::to_string(m.s.x) + "," + std::to_string(m.s.y) + ")-(" + std::to_string(m.e.x) + "," +
               std::to_string(m.e.y) + ") ";
    return out;
}

std::string Narrow(const std::u16string& s)
{
    return std::string(s.begin(), s.end());
}

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

struct CPattern {
    const char* name;
    const char* pattern;  // the same text for the engine and std::regex (ECMAScript)
    bool ignoreCase;
    const char* sample;   // a match put at the start, across the window's edge and at the end
    const char* alphabet; // the filler's letters
};

std::vector<CPattern> Patterns()
{
    return {
        {"bounded_repeat", "ab{2,3}c", false, "abbbc", "abcx"},
        {"class_repeat", "x[0-9]{2}y", false, "x12y", "xy0129"},
        {"alternation", "(cat|dogs)s?", false, "cats", "catdogsx"},
        {"dot_run", "q.{0,20}z", false, "q123456789z", "qz ab"},
        {"line_start", "^ab", false, "ab", "abx"},
        {"line_end", "bc$", false, "bc", "bcx"},
        {"group_times", "(?:ab|ba){3}", false, "ababab", "abx"},
        {"word", "\\bcab\\b", false, " cab ", "cab "},
        {"ignoring_case", "AB{2,3}C", true, "aBbC", "aAbBcC"},
    };
}

/// The line: seeded filler of len units over the alphabet, the sample at its start, across
/// the window's edge (and the second window's) and at its end.
std::u16string LongLine(const CPattern& p, int64_t len, std::mt19937& rng)
{
    const std::string alphabet = p.alphabet;
    std::string line(size_t(len), 'x');
    for (char& c : line)
        c = alphabet[rng() % alphabet.size()];
    const std::string sample = p.sample;
    const int64_t n = int64_t(sample.size());
    for (int64_t at : {int64_t(0), Window - n / 2, 2 * Window - 1 - n / 2, len - n})
        if (at >= 0 && at + n <= len)
            line.replace(size_t(at), size_t(n), sample);
    return Wide(line);
}

std::regex Reference(const CPattern& p)
{
    return std::regex(p.pattern, p.ignoreCase ? std::regex::ECMAScript | std::regex::icase : std::regex::ECMAScript);
}

/// The matches of a find loop from the text's start, one after the other (each from the
/// end of the one before), by std::regex over each line.
std::vector<CSpan> ReferenceMatches(const CPattern& p, const std::vector<std::u16string>& lines)
{
    const std::regex re = Reference(p);
    std::vector<CSpan> out;
    for (size_t y = 0; y < lines.size(); ++y) {
        const std::string text = Narrow(lines[y]);
        auto from = text.cbegin();
        std::smatch m;
        while (std::regex_search(from, text.cend(), m, re,
                                 from == text.cbegin() ? std::regex_constants::match_default
                                                       : std::regex_constants::match_prev_avail)) {
            const int64_t s = m.position(0) + (from - text.cbegin());
            const int64_t e = s + m.length(0);
            out.push_back({{s, int64_t(y)}, {e, int64_t(y)}});
            from = text.cbegin() + e;
        }
    }
    return out;
}

uint64_t Flags(const CPattern& p)
{
    return ovFindReplaceRegExp | Ruby | (p.ignoreCase ? 0 : ovFindReplaceCase);
}

CRegexPtr Compile(const CPattern& p)
{
    const std::u16string pattern = Wide(p.pattern);
    return CRegexPtr(NewRegexHost(Flags(p), pattern.c_str(), nullptr, false));
}

/// Find Next from the start of the document, each from the end of the last match, until
/// none; the status that ended the walk.
uint32_t FindNextWalk(CLongLineDoc& doc, const CPattern& p, CRegex* regex, std::vector<CSpan>& out)
{
    const std::u16string pattern = Wide(p.pattern);
    CPointU at{0, 0};
    for (int guard = 0; guard < 10000; ++guard) {
        CPointU s{-7, -7}, e{-7, -7};
        std::u16string replaced;
        const auto status = uint32_t(doc.FindStringLogical(pattern.c_str(), at, s, e, false, Flags(p) | ovFindNext,
                                                           replaced, nullptr, nullptr, regex, 0, false, false, nullptr,
                                                           nullptr, 0, nullptr));
        if (status != 0)
            return status;
        out.push_back({s, e});
        at = e;
    }
    return 0;
}

/// Find Previous from the end of the document, each from the start of the last match.
uint32_t FindPreviousWalk(CLongLineDoc& doc, const CPattern& p, CRegex* regex, std::vector<CSpan>& out)
{
    const std::u16string pattern = Wide(p.pattern);
    const int64_t last = doc.GetLineCount() - 1;
    CPointU at{doc.RecordAt(last)->GetLength(), last};
    for (int guard = 0; guard < 10000; ++guard) {
        CPointU s{-7, -7}, e{-7, -7};
        std::u16string replaced;
        const auto status = uint32_t(doc.FindStringLogical(pattern.c_str(), at, s, e, false, Flags(p), replaced,
                                                           nullptr, nullptr, regex, 0, false, false, nullptr, nullptr,
                                                           0, nullptr));
        if (status != 0)
            return status;
        out.push_back({s, e});
        at = s;
    }
    return 0;
}

std::u16string Join(const std::vector<std::u16string>& lines)
{
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? u"\n" : u"") + lines[i];
    return text;
}

std::u16string DocText(CLongLineDoc& doc)
{
    std::u16string text;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        text += (y ? u"\n" : u"") + std::u16string(rec->GetText() ? rec->GetText() : u"", size_t(rec->GetLength()));
    }
    return text;
}

struct CLoaded {
    std::unique_ptr<CLongLineDoc> doc = std::make_unique<CLongLineDoc>();
    std::unique_ptr<CTempTestFile> file;
};

CLoaded Load(const std::vector<std::u16string>& lines)
{
    CLoaded d;
    EXPECT_TRUE(FillDocument(*d.doc, EDocStorage::Memory, Join(lines), d.file));
    return d;
}

TEST(RegexLongLine, FindsAgreeWithTheReferenceAroundTheEnginesWindow)
{
    std::mt19937 rng(34);
    for (const CPattern& p : Patterns()) {
        for (int64_t len : {Window - 10, Window - 1, Window, Window + 1, Window + 37, 2 * Window + 5, 4 * Window + 3}) {
            SCOPED_TRACE(std::string(p.name) + " over a line of " + std::to_string(len));
            const std::vector<std::u16string> lines = {LongLine(p, len, rng), Wide(p.sample) + u" tail"};
            const std::vector<CSpan> want = ReferenceMatches(p, lines);
            ASSERT_FALSE(want.empty());
            CLoaded d = Load(lines);
            CLongLineDoc& doc = *d.doc;
            CRegexPtr regex = Compile(p);
            ASSERT_TRUE(regex);

            // The engine given each line whole: the reference of Find Previous.
            std::vector<CSpan> wholePrev;
            ASSERT_EQ(FindPreviousWalk(doc, p, regex.get(), wholePrev), 1u);

            const CEngineWindow window(Window);
            std::vector<CSpan> next, prev;
            EXPECT_EQ(FindNextWalk(doc, p, regex.get(), next), 1u);
            EXPECT_EQ(Show(next), Show(want)) << "Find Next";
            EXPECT_EQ(FindPreviousWalk(doc, p, regex.get(), prev), 1u);
            EXPECT_EQ(Show(prev), Show(wholePrev)) << "Find Previous";

            long long count = -1;
            EXPECT_EQ(doc.FindAll(Wide(p.pattern).c_str(), Flags(p), &count, nullptr, nullptr, nullptr), 0);
            EXPECT_EQ(count, (long long)want.size()) << "Count";
            std::vector<CSel> sels;
            EXPECT_EQ(doc.FindAll(Wide(p.pattern).c_str(), Flags(p), nullptr, nullptr, &sels, nullptr), 0);
            std::vector<CSpan> selected;
            for (const CSel& s : sels)
                selected.push_back({{s.m_nStartPos, s.m_nStartLine}, {s.m_nEndPos, s.m_nEndLine}});
            std::sort(selected.begin(), selected.end(), [](const CSpan& a, const CSpan& b) {
                return a.s.y < b.s.y || (a.s.y == b.s.y && a.s.x < b.s.x);
            });
            EXPECT_EQ(Show(selected), Show(want)) << "Select All";

            long long replacedCount = -1;
            EXPECT_EQ(doc.ReplaceAll(Wide(p.pattern).c_str(), u"#", Flags(p), &replacedCount, nullptr), 0);
            EXPECT_EQ(replacedCount, (long long)want.size()) << "Replace All";
            std::vector<std::u16string> replaced;
            for (const std::u16string& line : lines)
                replaced.push_back(Wide(std::regex_replace(Narrow(line), Reference(p), "#")));
            EXPECT_EQ(Narrow(DocText(doc)), Narrow(Join(replaced))) << "Replace All";
        }
    }
}

// An expression whose matches have no bound cannot be cut into slices: on a line longer than
// the engine's window every road says so (never "not found"); on a shorter line it finds.
TEST(RegexLongLine, AnUnboundedExpressionOnALineTooLongIsToldOnEveryRoad)
{
    const CPattern p{"unbounded", "ab+c", false, "abbc", "x"};
    for (const int64_t len : {Window, 3 * Window}) {
        SCOPED_TRACE("a line of " + std::to_string(len));
        std::mt19937 rng(7);
        const std::vector<std::u16string> lines = {LongLine(p, len, rng), u"abc"};
        CLoaded d = Load(lines);
        CLongLineDoc& doc = *d.doc;
        CRegexPtr regex = Compile(p);
        const CEngineWindow window(Window);
        const uint32_t want = len > Window ? LineTooLong : 0u;
        std::vector<CSpan> next, prev;
        const uint32_t nextStatus = FindNextWalk(doc, p, regex.get(), next);
        const uint32_t prevStatus = FindPreviousWalk(doc, p, regex.get(), prev);
        if (want == 0u) {
            EXPECT_EQ(nextStatus, 1u);
            EXPECT_EQ(Show(next), Show(ReferenceMatches(p, lines)));
            EXPECT_EQ(prev.size(), next.size());
        } else {
            EXPECT_EQ(nextStatus, want) << "Find Next";
            EXPECT_TRUE(next.empty()) << Show(next);
            // Backward the short line below is searched first, then the long one refuses.
            EXPECT_EQ(prevStatus, want) << "Find Previous";
        }
        long long count = -1;
        EXPECT_EQ(uint32_t(doc.FindAll(u"ab+c", Flags(p), &count, nullptr, nullptr, nullptr)), want) << "Count";
        long long replacedCount = -1;
        const std::u16string before = DocText(doc);
        EXPECT_EQ(uint32_t(doc.ReplaceAll(u"ab+c", u"#", Flags(p), &replacedCount, nullptr)), want) << "Replace All";
        if (want != 0u) {
            EXPECT_EQ(Narrow(DocText(doc)), Narrow(before)) << "a refused Replace All changes nothing";
        }
    }
}

}  // namespace

// Result lines of find in files as a worker adds them: UTF-16 and byte texts (NULs as spaces,
// the code page kept on request, bytes that do not convert), found texts for a frequency
// count, the shown part of a truncated line around every kind of character, line counts over
// a CR LF split by a view, and context groups against a reference that marks lines.

#include "core/document/grep/grep_result_lines.h"

#include "core/document/grep/grep_format.h"
#include "core/runtime/memory/private_heap_internal.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_flags.h"
#include "tests/support/document/grep_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace grep_test;

namespace {

std::vector<std::string> Texts(const CGrepResultLineArray& array, bool withLines = false)
{
    std::vector<std::string> out;
    for (const CGrepResultLine& line : array.m_Lines) {
        std::string text = Narrow(std::u16string(line.m_pszText, line.m_nLength));
        if (withLines && line.m_pszPath)
            text = std::to_string(line.m_nLine) + ":" + text;
        out.push_back(text);
    }
    return out;
}

// The lines of a text: start, end (its line end or the text's end) per line; a final line
// end closes the last line (no empty line after it).
template <class TUnit>
struct CLines {
    explicit CLines(const std::basic_string<TUnit>& text) : m_text(text)
    {
        const TUnit* p = m_text.data();
        const TUnit* const end = p + m_text.size();
        while (p < end) {
            const TUnit* q = p;
            while (q < end && *q != TUnit('\r') && *q != TUnit('\n'))
                ++q;
            m_lines.push_back({p, q});
            p = q < end && *q == TUnit('\r') && q + 1 < end && q[1] == TUnit('\n') ? q + 2 : q + (q < end ? 1 : 0);
        }
    }
    CGrepMatchedLine<TUnit> Match(size_t i, uint64_t base = 0) const
    {
        return {m_lines[i].first, m_lines[i].second, m_lines[i].first, m_lines[i].second, base + i};
    }
    CGrepContextView<TUnit> View(const char16_t* path) const
    {
        CGrepContextView<TUnit> view;
        view.m_pStart = m_text.data();
        view.m_pEnd = m_text.data() + m_text.size();
        view.m_pszPath = path;
        return view;
    }
    std::basic_string<TUnit> m_text;
    std::vector<std::pair<const TUnit*, const TUnit*>> m_lines;
};

std::u16string NumberedLines(int n, const char16_t* end = u"\n")
{
    std::u16string text;
    for (int i = 0; i < n; ++i) {
        const std::string name = "L" + std::to_string(i);
        text += std::u16string(name.begin(), name.end()) + end;
    }
    return text;
}

}  // namespace

TEST(GrepAddResultLine, UnitsAndBytesBecomeLineTexts)
{
    CGrepData run;
    CGrepResultLineArray& array = run.m_Results;
    const char16_t* path = u"/f.txt";
    const std::u16string wide = std::u16string(u"a\0b", 3);
    CGrepResultLine* line = GrepAddResultLineW(run, path, wide.data(), wide.data() + 3, 4, 1252, array);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->m_pszPath, path);  // the file's path, not copied
    EXPECT_EQ(line->m_nLine, 4u);
    EXPECT_EQ(line->m_nCodePage, 0u);  // kept only on request
    EXPECT_EQ(GrepAddResultLineW(run, path, wide.data() + 2, wide.data(), 0, 0, array)->m_nLength, 0u);
    run.m_nFindFlags = ovExFindOutputEncoding;
    EXPECT_EQ(GrepAddResultLineW(run, path, wide.data(), wide.data() + 1, 0, 1252 | 0x60000, array)->m_nCodePage, 1252u);

    const std::string utf8 = std::string("\xc3\xa9\0z", 4);
    EXPECT_NE(GrepAddResultLineA(run, path, utf8.data(), utf8.data() + 4, 0, 65001, array), nullptr);
    const std::string latin = "caf\xe9";
    EXPECT_NE(GrepAddResultLineA(run, path, latin.data(), latin.data() + 4, 0, 1252, array), nullptr);
    EXPECT_EQ(Texts(array), (std::vector<std::string>{"a b", "", "a", "\xc3\xa9 z", "caf\xc3\xa9"}));

    // Bytes in a code page that does not convert: a failure line for the file, never an
    // empty text line.
    array.Clear();
    EXPECT_EQ(GrepAddResultLineA(run, path, latin.data(), latin.data() + 4, 7, 12345, array), nullptr);
    ASSERT_EQ(array.m_nCount, 1u);
    EXPECT_EQ(array.m_Lines.front().m_pszPath, nullptr);
    const std::string failure = Texts(array)[0];
    EXPECT_EQ(failure.rfind("/f.txt: *** ", 0), 0u) << failure;
}

// A line whose text finds no memory is never dropped silently: the run's heap raises the
// out-of-memory escape, which the worker's scope turns into 0x8007000E for the file.
TEST(GrepAddResultLine, NoMemoryRaisesInsteadOfDroppingTheLine)
{
    CGrepData run;
    const std::u16string text = u"found";
    ov::detail::SetHeapRecordCap(ov::detail::LivePrivateHeaps());
    auto add = [&] { GrepAddResultLineW(run, u"/f", text.data(), text.data() + 5, 0, 0, run.m_Results); };
    const bool returned = ov::CallCatchNoMemory(add);
    ov::detail::SetHeapRecordCap(-1);
    EXPECT_FALSE(returned);
    EXPECT_EQ(run.m_Results.m_nCount, 0u);
    EXPECT_TRUE(ov::CallCatchNoMemory(add));
    EXPECT_EQ(run.m_Results.m_nCount, 1u);
}

TEST(GrepEmitMatch, FoundTextsGoToTheFrequencyListWhenCounted)
{
    CGrepData run;
    std::vector<const char16_t*> frequency;
    const std::u16string text = u"alpha";
    const std::string bytes = "caf\xe9";
    // Without the count bit, or without a list, matches are lines.
    GrepEmitMatchW(run, u"/f", text.data(), text.data() + 5, 0, 0, run.m_Results, &frequency);
    run.m_nFindFlags = ovExFindCountFrequency;
    GrepEmitMatchW(run, u"/f", text.data(), text.data() + 2, 0, 0, run.m_Results, nullptr);
    EXPECT_EQ(Texts(run.m_Results), (std::vector<std::string>{"alpha", "al"}));
    EXPECT_TRUE(frequency.empty());
    EXPECT_EQ(GrepEmitMatchW(run, u"/f", text.data(), text.data() + 3, 0, 0, run.m_Results, &frequency), nullptr);
    EXPECT_EQ(GrepEmitMatchA(run, u"/f", bytes.data(), bytes.data() + 4, 0, 1252, run.m_Results, &frequency), nullptr);
    EXPECT_EQ(GrepEmitMatchA(run, u"/f", bytes.data(), bytes.data(), 0, 1252, run.m_Results, &frequency), nullptr);
    // A NUL in a found text becomes a space (the list holds 0-terminated texts).
    const std::u16string withNul(u"a\0b", 3);
    const std::string bytesWithNul("a\0b", 3);
    GrepEmitMatchW(run, u"/f", withNul.data(), withNul.data() + 3, 0, 0, run.m_Results, &frequency);
    GrepEmitMatchA(run, u"/f", bytesWithNul.data(), bytesWithNul.data() + 3, 0, 65001, run.m_Results, &frequency);
    ASSERT_EQ(frequency.size(), 5u);
    EXPECT_EQ(Narrow(frequency[0]), "alp");
    EXPECT_EQ(Narrow(frequency[1]), "caf\xc3\xa9");
    EXPECT_EQ(Narrow(frequency[2]), "");
    EXPECT_EQ(Narrow(frequency[3]), "a b");
    EXPECT_EQ(Narrow(frequency[4]), "a b");
    EXPECT_EQ(run.m_Results.m_nCount, 2u);
}

TEST(GrepTruncated, TheShownPartNeverSplitsACharacter)
{
    const std::u16string a(400, u'a');
    const std::u16string pair = u"\U0001F600", flag = u"\U0001F1EF\U0001F1F5", family = u"\U0001F468\u200D\U0001F469",
                         marks = u"e\u0301\u0301", jamo = u"\u1100\u1161\u11A8", heart = u"\u2764\uFE0F";
    struct {
        const char* name;
        std::u16string text;
        size_t match;         ///< index of the match start
        size_t start;         ///< expected start index
    } starts[] = {
        {"300 units into letters", a, 300, 201},
        {"50 units into a line", a, 50, 0},
        {"100 units into a line", a, 100, 0},
        {"101 units into a line", a, 101, 2},
        {"a line end among the 100 before", a.substr(0, 150) + u"\n" + a, 220, 151},
        {"a match on the LF of a CR LF", u"q\nab\r\nxyz", 5, 2},
        {"a surrogate pair's second half", a.substr(0, 201) + pair + a, 301, 203},
        {"a surrogate pair that starts there", a.substr(0, 202) + pair + a, 301, 202},
        {"a flag's second indicator", a.substr(0, 200) + flag + a, 301, 204},
        {"a flag's first indicator", a.substr(0, 200) + flag + a, 299, 200},
        {"the first indicator of a second flag", a.substr(0, 198) + flag + flag + a, 301, 202},
        {"after a zero-width joiner", a.substr(0, 199) + family + a, 301, 204},
        {"combining marks", a.substr(0, 201) + marks + a, 301, 204},
        {"a Hangul vowel and final", a.substr(0, 201) + jamo + a, 301, 204},
        {"a variation selector", a.substr(0, 201) + heart + a, 301, 203},
    };
    for (const auto& c : starts) {
        const char16_t* text = c.text.data();
        EXPECT_EQ(GrepTruncatedStart(text, text + c.match) - text, ptrdiff_t(c.start)) << c.name;
    }
    struct {
        const char* name;
        std::u16string text;
        size_t from, lineEnd, end;
    } ends[] = {
        {"the line end within 100", a, 10, 110, 110},
        {"100 after the match", a, 10, 400, 110},
        {"a surrogate pair straddles", a.substr(0, 109) + pair + a, 10, 400, 111},
        {"combining marks", a.substr(0, 109) + marks + a, 10, 400, 112},
        {"a flag's second half", a.substr(0, 108) + flag + a, 10, 400, 112},
        {"never past the line end", a.substr(0, 109) + marks, 10, 111, 111},
    };
    for (const auto& c : ends) {
        const char16_t* text = c.text.data();
        EXPECT_EQ(GrepTruncatedEnd(text, text + c.from, text + c.lineEnd) - text, ptrdiff_t(c.end)) << c.name;
    }
}

TEST(GrepTruncated, ByteTextKeepsCharactersWhole)
{
    const std::string a(400, 'a');
    // UTF-8: a point inside a character moves to its end.
    const std::string utf8 = a.substr(0, 200) + "\xe4\xb8\xad" + a;
    EXPECT_EQ(GrepTruncatedStartA(utf8.data(), utf8.data() + 300, 65001) - utf8.data(), 203);
    EXPECT_EQ(GrepTruncatedStartA(a.data(), a.data() + 300, 65001) - a.data(), 201);
    EXPECT_EQ(GrepTruncatedEndA(utf8.data() + 101, utf8.data() + 400, 65001) - utf8.data(), 203);
    EXPECT_EQ(GrepTruncatedEndA(utf8.data() + 100, utf8.data() + 400, 65001) - utf8.data(), 200);
    // A double-byte code page: 100 bytes before when the byte there is a lead byte, else 99;
    // 99 after when the byte there is a lead byte, else 100.
    std::string sjis = a;
    sjis[200] = '\x82';
    EXPECT_EQ(GrepTruncatedStartA(sjis.data(), sjis.data() + 300, 932) - sjis.data(), 200);
    EXPECT_EQ(GrepTruncatedStartA(sjis.data(), sjis.data() + 301, 932) - sjis.data(), 202);
    EXPECT_EQ(GrepTruncatedEndA(sjis.data() + 101, sjis.data() + 400, 932) - sjis.data(), 200);
    EXPECT_EQ(GrepTruncatedEndA(sjis.data() + 100, sjis.data() + 400, 932) - sjis.data(), 200);
    EXPECT_EQ(GrepTruncatedEndA(sjis.data() + 100, sjis.data() + 150, 932) - sjis.data(), 150);
    // Trail bytes in the lead range: "x" and 150 times 0x88 0x9F, then "zm". 100 bytes
    // before "m" and 100 bytes after the first character's start lie on trail bytes.
    std::string pairs = "x";
    for (int i = 0; i < 150; ++i)
        pairs += "\x88\x9f";
    pairs += "zm";
    for (const uint32_t codePage : {932u, 936u}) {
        SCOPED_TRACE(codePage);
        EXPECT_EQ(GrepTruncatedStartA(pairs.data(), pairs.data() + 302, codePage) - pairs.data(), 203);
        EXPECT_EQ(GrepTruncatedStartA(pairs.data(), pairs.data() + 301, codePage) - pairs.data(), 201);
        EXPECT_EQ(GrepTruncatedEndA(pairs.data() + 1, pairs.data() + 303, codePage) - pairs.data(), 101);
        EXPECT_EQ(GrepTruncatedEndA(pairs.data() + 2 * 50 + 1, pairs.data() + 303, codePage) - pairs.data(), 201);
        EXPECT_EQ(GrepTruncatedEndA(pairs.data(), pairs.data() + 303, codePage) - pairs.data(), 99);
    }
    const std::string lines = "ab\r\ncd";
    EXPECT_EQ(GrepTruncatedStartA(lines.data(), lines.data() + 5, 1252) - lines.data(), 4);
}

TEST(GrepCountLines, ACrLfSplitByFromCountsOnce)
{
    const std::u16string w = u"a\r\nb\nc\r";
    const std::string b = "a\r\nb\nc\r";
    struct {
        size_t from, to;
        int64_t count;
    } cases[] = {{0, 7, 3}, {0, 2, 1}, {2, 7, 2}, {3, 7, 2}, {0, 1, 0}, {5, 5, 0}, {6, 2, 0}, {6, 7, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(GrepCountLinesW(w.data(), w.data() + c.from, w.data() + c.to), c.count) << c.from << " " << c.to;
        EXPECT_EQ(GrepCountLinesA(b.data(), b.data() + c.from, b.data() + c.to), c.count) << c.from << " " << c.to;
    }
    // The view's first unit has no CR before it.
    const std::u16string lf = u"\nx";
    EXPECT_EQ(GrepCountLinesW(lf.data(), lf.data(), lf.data() + 2), 1);
}

TEST(GrepEmitWithContext, Groups)
{
    struct {
        const char* name;
        std::vector<size_t> matches;
        int before, after;
        const char16_t* separator;
        const char16_t* lineEnd;
        std::vector<std::string> lines;
    } cases[] = {
        {"close matches join", {5, 7}, 1, 1, u"--", u"\n", {"--", "4:L4", "5:L5", "6:L6", "7:L7", "8:L8"}},
        {"far matches apart", {5, 20}, 1, 1, u"--", u"\r\n",
         {"--", "4:L4", "5:L5", "6:L6", "--", "19:L19", "20:L20", "21:L21"}},
        {"a match among the lines after", {5, 6}, 1, 1, u"--", u"\n", {"--", "4:L4", "5:L5", "6:L6", "7:L7"}},
        {"first match at line 0", {0}, 1, 1, u"--", u"\n", {"0:L0", "1:L1"}},
        {"first match at line 3", {3}, 1, 1, u"--", u"\r", {"--", "2:L2", "3:L3", "4:L4"}},
        {"no separator text", {5, 20}, 1, 0, u"", u"\n", {"4:L4", "5:L5", "19:L19", "20:L20"}},
        {"the view's end", {23, 24}, 2, 3, nullptr, u"\n", {"21:L21", "22:L22", "23:L23", "24:L24"}},
        {"the view's start", {1}, 3, 0, u"--", u"\n", {"0:L0", "1:L1"}},
    };
    for (const auto& c : cases) {
        CGrepData run;
        run.m_nLinesBefore = c.before;
        run.m_nLinesAfter = c.after;
        run.m_pszSeparator = c.separator;
        const CLines<char16_t> lines(NumberedLines(25, c.lineEnd));
        auto view = lines.View(u"/f");
        for (size_t m : c.matches)
            GrepEmitWithContextW(run, view, lines.Match(m), run.m_Results);
        EXPECT_EQ(Texts(run.m_Results, true), c.lines) << c.name;
    }
}

TEST(GrepEmitWithContext, BytesAndTruncatedContextLines)
{
    CGrepData run;
    run.m_nLinesBefore = 1;
    run.m_nLinesAfter = 1;
    run.m_pszSeparator = u"--";
    const CLines<char> lines("a\r\n\xc3\xa9t\xc3\xa9\nc\n");
    auto view = lines.View(u"/f");
    view.m_nCodePage = 65001;
    GrepEmitWithContextA(run, view, lines.Match(1), run.m_Results);
    EXPECT_EQ(Texts(run.m_Results, true), (std::vector<std::string>{"0:a", "1:\xc3\xa9t\xc3\xa9", "2:c"}));

    // Format 6 cuts a context line 100 units after its start; the match line is what the
    // worker passes.
    CGrepData cut;
    cut.m_nOutputFormat = GrepFormat::FileLineTruncated;
    cut.m_nLinesAfter = 1;
    const std::u16string longLine(300, u'x');
    const CLines<char16_t> wide(u"m\n" + longLine + u"\n");
    auto wideView = wide.View(u"/f");
    GrepEmitWithContextW(cut, wideView, wide.Match(0), cut.m_Results);
    ASSERT_EQ(cut.m_Results.m_nCount, 2u);
    EXPECT_EQ(cut.m_Results.m_Lines.back().m_nLength, 100u);
}

// Seeded views with matches close together and at the view's start and end, against a
// reference that marks each line (match, before, after) and prints the marked groups.
TEST(GrepEmitWithContext, MatchesAReferenceThatMarksLines)
{
    std::mt19937 random(291226);
    const char16_t* ends[] = {u"\n", u"\r\n", u"\r"};
    for (int round = 0; round < 3000; ++round) {
        const int count = 1 + int(random() % 30);
        std::u16string text;
        for (int i = 0; i < count; ++i) {
            const std::string name = "L" + std::to_string(i);
            text += std::u16string(name.begin(), name.end());
            if (i + 1 < count || random() % 2)
                text += ends[random() % 3];
        }
        const CLines<char16_t> lines(text);
        ASSERT_EQ(int(lines.m_lines.size()), count);
        std::vector<size_t> matches;
        for (int i = 0; i < count; ++i)
            if (random() % 4 == 0 || (i == 0 && random() % 3 == 0) || (i == count - 1 && random() % 3 == 0))
                matches.push_back(size_t(i));
        CGrepData run;
        run.m_nLinesBefore = int(random() % 4);
        run.m_nLinesAfter = int(random() % 4);
        run.m_pszSeparator = random() % 2 ? u"--" : u"";
        auto view = lines.View(u"/f");
        int returned = 0;
        for (size_t m : matches)
            returned += GrepEmitWithContextW(run, view, lines.Match(m), run.m_Results) != nullptr;

        // The reference: every line a match or within its context is marked; groups of
        // marked lines, a separator before each that does not start at line 0.
        std::vector<char> mark(size_t(count), 0);
        for (size_t m : matches)
            for (int64_t i = int64_t(m) - run.m_nLinesBefore; i <= int64_t(m) + run.m_nLinesAfter; ++i)
                if (i >= 0 && i < count)
                    mark[size_t(i)] = 1;
        std::vector<std::string> expected;
        for (int i = 0; i < count; ++i) {
            if (!mark[size_t(i)])
                continue;
            if (*run.m_pszSeparator && i > 0 && !mark[size_t(i - 1)])
                expected.push_back("--");
            expected.push_back(std::to_string(i) + ":L" + std::to_string(i));
        }
        ASSERT_EQ(Texts(run.m_Results, true), expected) << "round " << round;
        // A match already written as a line after another is not written twice, and every
        // other match gives its own record.
        int inAfter = 0;
        for (size_t k = 1; k < matches.size(); ++k)
            inAfter += int64_t(matches[k]) <= int64_t(matches[k - 1]) + run.m_nLinesAfter;
        ASSERT_EQ(returned + inAfter, int(matches.size())) << "round " << round;
    }
}

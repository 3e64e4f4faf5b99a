#include "core/csv/sep_multiline.h"

#include "core/csv/scan.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/support/python/python_tools.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ov::test::PythonPath;
using ov::test::RunOutput;
using ov::test::UnderCi;
using ov::test::Utf16;
using ov::test::Utf8;

// Lines held in a vector; a line may be marked unreadable.
class CVectorLines : public ILineSource {
public:
    std::vector<std::u16string> m_lines;
    std::vector<uint8_t> m_ends;  // empty: every line ends in CR LF
    int64_t m_nUnreadable = -1;

    int64_t LineCount() const override { return int64_t(m_lines.size()); }
    int32_t ReadLine(int64_t line, const char16_t*& text, int32_t& len) override
    {
        if (line == m_nUnreadable || line < 0 || line >= LineCount())
            return -1;
        text = m_lines[size_t(line)].data();
        len = int32_t(m_lines[size_t(line)].size());
        return 0;
    }
    uint8_t LineEnd(int64_t line) const override { return m_ends.empty() ? 0 : m_ends[size_t(line)]; }
};

std::u16string Q(std::u16string text)
{
    for (char16_t& c : text)
        if (c == u'Q')
            c = u'"';
    return text;
}

enum class EForm { Count, Units, Disp, Lenient };

struct CCase {
    const char* m_pszName;
    std::vector<std::u16string> m_lines;
    EForm m_form;
    const char16_t* m_pszSep;
    int64_t m_nUnreadable;
    int m_nCount;
    uint32_t m_nFlags;
    int m_nProblem;
    int64_t m_nLine;  // the record's last line
    std::vector<CSepJoin> m_joins;
    CSepWidths m_widths;
};

struct CRun {
    uint32_t m_nFlags = 0;
    int m_nCount = -7;
    int m_nProblem = -1;
    CSepWidths m_widths;
    std::vector<CSepJoin> m_joins;
    int64_t m_nLine = 0;
};

CRun Scan(CVectorLines& source, int64_t line, EForm form, const char16_t* sep, int linesCell)
{
    CRun r;
    CSepRecord record{&source, line, linesCell, &r.m_joins};
    const std::u16string& text = source.m_lines[size_t(line)];
    const char16_t* b = text.data();
    const char16_t* e = b + text.size();
    const int len = int(std::char_traits<char16_t>::length(sep));
    if (len == 1) {
        switch (form) {
        case EForm::Count:
            r.m_nFlags = CountSepQuotedMultiLine(record, b, e, &r.m_nCount, sep[0], &r.m_nProblem, u'"');
            break;
        case EForm::Units:
            r.m_nFlags = AdjustSepPosQuotedMultiLine(record, b, e, -1, &r.m_nCount, sep[0], r.m_widths, &r.m_nProblem,
                                                     u'"', false);
            break;
        case EForm::Disp:
            r.m_nFlags = AdjustSepPosQuotedMultiLineDisp(record, b, e, -1, &r.m_nCount, sep[0], r.m_widths,
                                                         &r.m_nProblem, u'"', false);
            break;
        case EForm::Lenient:
            r.m_nFlags = AdjustSepPosQuotedAny(&record, b, e, -1, &r.m_nCount, sep[0], r.m_widths, &r.m_nProblem,
                                               u'"', false, 0);
            break;
        }
    } else {
        switch (form) {
        case EForm::Count:
            r.m_nFlags = CountSepQuotedMultiLineStr(record, b, e, &r.m_nCount, sep, len, &r.m_nProblem, u'"');
            break;
        case EForm::Units:
            r.m_nFlags = AdjustSepPosQuotedMultiLineStr(record, b, e, -1, &r.m_nCount, sep, len, r.m_widths,
                                                        &r.m_nProblem, u'"');
            break;
        case EForm::Disp:
            r.m_nFlags = AdjustSepPosQuotedMultiLineStrDisp(record, b, e, -1, &r.m_nCount, sep, len, r.m_widths,
                                                            &r.m_nProblem, u'"');
            break;
        case EForm::Lenient:
            r.m_nFlags = AdjustSepPosQuotedStrAny(&record, b, e, -1, &r.m_nCount, sep, len, r.m_widths,
                                                  &r.m_nProblem, u'"', 0);
            break;
        }
    }
    r.m_nLine = record.m_nLine;
    return r;
}

std::vector<std::u16string> Lines(std::initializer_list<std::u16string> lines)
{
    std::vector<std::u16string> out;
    for (const std::u16string& l : lines)
        out.push_back(Q(l));
    return out;
}

TEST(SepMultiLine, EdgeCases)
{
    std::vector<std::u16string> beyond = Lines({u"a,Qb"});
    std::vector<std::u16string> atBound = Lines({u"a,Qb"});
    for (int i = 0; i < 10; ++i) {
        beyond.push_back(u"x");
        if (i < 9)
            atBound.push_back(u"x");
    }
    beyond.push_back(Q(u"cQ,d"));
    atBound.push_back(Q(u"cQ,d"));
    std::u16string nineLines;
    for (int i = 0; i < 9; ++i)
        nineLines += u"\r\n";
    const CCase cases[] = {
        {"two_lines", Lines({u"a,Qb", u"cQ,d"}), EForm::Units, u",", -1, 2, 0, -1, 1, {{0, 4, 1, u"\r\n"}}, {1, 6, 1}},
        {"two_lines_count", Lines({u"a,Qb", u"cQ,d"}), EForm::Count, u",", -1, 2, 0, -1, 1, {{0, 4, 1, u"\r\n"}}, {}},
        {"empty_line_inside", Lines({u"a,Qb", u"", u"cQ,d"}), EForm::Units, u",", -1, 2, 0, -1, 2,
         {{0, 4, 2, u"\r\n\r\n"}}, {1, 8, 1}},
        {"closing_beyond_bound", beyond, EForm::Units, u",", -1, 1, 8, 2, 0, {}, {1, 2}},
        {"closing_at_bound", atBound, EForm::Count, u",", -1, 2, 0, -1, 10,
         {{0, 4, 1, u"\r\n"}, {1, 1, 2, u"\r\n"}, {2, 1, 3, u"\r\n"}, {3, 1, 4, u"\r\n"}, {4, 1, 5, u"\r\n"},
          {5, 1, 6, u"\r\n"}, {6, 1, 7, u"\r\n"}, {7, 1, 8, u"\r\n"}, {8, 1, 9, u"\r\n"}, {9, 1, 10, u"\r\n"}},
         {}},
        {"middle_line_xQy", Lines({u"a,Qb", u"xQy,z", u"cQ,d"}), EForm::Units, u",", -1, 2, 0, -1, 2,
         {{0, 4, 1, u"\r\n"}, {1, 5, 2, u"\r\n"}}, {1, 13, 1}},
        {"multiline_flag_0", Lines({u"a,Qb", u"cQ,d"}), EForm::Lenient, u",", -1, 1, 8, 2, 0, {}, {1, 2}},
        {"doubled_quote_first_in_next_line", Lines({u"Qa", u"QQbQ,c"}), EForm::Units, u",", -1, 1, 0, -1, 1,
         {{0, 2, 1, u"\r\n"}}, {8, 1}},
        {"text_after_closing_in_next_line", Lines({u"Qa", u"bQx,c"}), EForm::Count, u",", -1, 0, 8, 0, 0, {}, {}},
        {"string_separator", Lines({u"a::Qb", u"cQ::d"}), EForm::Units, u"::", -1, 2, 0, -1, 1,
         {{0, 5, 1, u"\r\n"}}, {1, 6, 1}},
        {"display_widths", Lines({u"a,Q\u4e2d", u"\u00e9 Q,d"}), EForm::Disp, u",", -1, 2, 0, -1, 1,
         {{0, 4, 1, u"\r\n"}}, {1, 8, 1}},
        {"unreadable_line", Lines({u"a,Qb", u"x", u"cQ,d"}), EForm::Units, u",", 1, 1, 8 | SepLineReadFailed, 2, 0,
         {}, {1, 2}},
        {"no_quote", Lines({u"a,b,c"}), EForm::Units, u",", -1, 2, 0, -1, 0, {}, {1, 1, 1}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        CVectorLines source;
        source.m_lines = c.m_lines;
        source.m_nUnreadable = c.m_nUnreadable;
        const CRun r = Scan(source, 0, c.m_form, c.m_pszSep, 10);
        EXPECT_EQ(r.m_nCount, c.m_nCount);
        EXPECT_EQ(r.m_nFlags, c.m_nFlags);
        EXPECT_EQ(r.m_nProblem, c.m_nProblem);
        EXPECT_EQ(r.m_nLine, c.m_nLine);
        EXPECT_EQ(r.m_joins, c.m_joins);
        EXPECT_EQ(r.m_widths, c.m_widths);
    }
}

TEST(SepMultiLine, LineEndKindsGiveJoinTexts)
{
    CVectorLines source;
    source.m_lines = Lines({u"Qa", u"b", u"", u"cQ"});
    source.m_ends = {2, 1, 3, 0};
    const CRun r = Scan(source, 0, EForm::Units, u",", 10);
    EXPECT_EQ(r.m_nFlags, 0u);
    EXPECT_EQ(r.m_joins, (std::vector<CSepJoin>{{0, 2, 1, u"\n"}, {1, 1, 3, u"\r"}}));
    EXPECT_EQ(r.m_widths, (CSepWidths{2 + 1 + 1 + 1 + 0 + 0 + 2}));
    EXPECT_EQ(r.m_nLine, 3);
}

TEST(SepMultiLine, FollowersMoveTheScanOrFlag)
{
    CVectorLines source;
    source.m_lines = Lines({u"a,Qb", u"xQy,z", u"cQQdQ,e", u"Qf"});
    std::vector<CSepJoin> joins;
    CSepRecord record{&source, 0, 10, &joins};
    const char16_t* lineStart = source.m_lines[0].data();
    const char16_t* lineEnd = lineStart + source.m_lines[0].size();
    const char16_t* cellStart = lineStart + 2;
    uint32_t flags = 0;
    int problem = -1, carried = 3;
    const char16_t* next = FollowQuotedCellWidth(record, lineStart, lineEnd, lineStart + 2, flags, &problem, u'"', u",",
                                                 1, cellStart, carried, false);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(record.m_nLine, 2);
    EXPECT_EQ(lineStart, source.m_lines[2].data());
    EXPECT_EQ(next, lineStart + 1);
    EXPECT_EQ(cellStart, lineStart);
    EXPECT_EQ(carried, 3 + 2 + 2 + 5 + 2);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(joins.size(), 2u);

    // From the last line nothing follows: flagged at the quote before the cursor.
    record.m_nLine = 3;
    lineStart = source.m_lines[3].data();
    lineEnd = lineStart + source.m_lines[3].size();
    EXPECT_EQ(FollowQuotedCell(record, lineStart, lineEnd, lineStart, flags, &problem, u'"', u",", 1), nullptr);
    EXPECT_EQ(flags, SepQuoteProblem);
    EXPECT_EQ(problem, 0);
    EXPECT_EQ(record.m_nLine, 3);
    EXPECT_EQ(joins.size(), 2u);
}

// The width carried over the lines of a cell saturates instead of wrapping.
TEST(SepMultiLine, CarriedWidthSaturates)
{
    CVectorLines source;
    source.m_lines = Lines({u"Q\u4e2d", u"bQ"});
    std::vector<CSepJoin> joins;
    CSepRecord record{&source, 0, 10, &joins};
    const char16_t* lineStart = source.m_lines[0].data();
    const char16_t* lineEnd = lineStart + source.m_lines[0].size();
    const char16_t* cellStart = lineStart;
    uint32_t flags = 0;
    int problem = -1, carried = INT32_MAX - 3;
    ASSERT_NE(FollowQuotedCellWidth(record, lineStart, lineEnd, lineStart, flags, &problem, u'"', u",", 1, cellStart,
                                    carried, true),
              nullptr);
    EXPECT_EQ(carried, INT32_MAX);
}

// The selectors pick the scanner of the mode's kind, separator form and line width.
TEST(SepMultiLine, SelectorsByMode)
{
    struct CModeCase {
        const char* m_pszName;
        bool m_bQuoted, m_bEscape;
        const char16_t* m_pszSep;
        bool m_bMarkdown;
        uint8_t m_nMultiLine;
        std::u16string m_text;
        int m_nCount;
        uint32_t m_nFlags;
        CSepWidths m_widths;
    };
    const CModeCase cases[] = {
        {"escape_unit", false, true, u",", false, 0, u"a\\,b,c", 1, 0, {4, 1}},
        {"escape_markdown", false, true, u"|", true, 0, u"a | b", 3, 0, {0, 2, 2, 0}},
        {"escape_string_wide", false, true, u"::", false, 0, u"中::b", 1, 0, {2, 1}},
        {"plain_unit", false, false, u";", false, 0, Q(u"a;Qb;c"), 2, 0, {1, 2, 1}},
        {"plain_string", false, false, u"::", false, 0, u"a::b:c", 1, 0, {1, 3}},
        {"plain_wide", false, false, u",", false, 0, u"中,b", 1, 0, {2, 1}},
        {"quoted_lenient", true, false, u",", false, 0, Q(u"aQb,c"), 1, 8, {3, 1}},
        {"quoted_multiline_open", true, false, u",", false, 1, Q(u"a,Qb"), 2, 0, {1, 6, 1}},
        {"quoted_string_lenient", true, false, u"::", false, 0, Q(u"Qa::bQ::c"), 1, 0, {6, 1}},
        {"quoted_wide", true, false, u",", false, 0, Q(u"Q中Q,c"), 1, 0, {4, 1}},
    };
    for (const CModeCase& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        const CSV mode(u"t", -1, c.m_pszSep, -1, c.m_bQuoted, c.m_bQuoted, 0, 16, 1, 0, c.m_bEscape, 10, false,
                       nullptr, u'"');
        CVectorLines source;
        source.m_lines = {c.m_text, Q(u"cQ,d")};
        std::vector<CSepJoin> joins;
        CSepRecord record{&source, 0, 10, &joins};
        const char16_t* b = c.m_text.data();
        const char16_t* e = b + c.m_text.size();
        int count = -7, problem = -1;
        CSepWidths widths;
        EXPECT_EQ(AdjustSepPosLine(mode, c.m_bMarkdown, &record, b, e, -1, &count, widths, &problem, c.m_nMultiLine),
                  c.m_nFlags);
        EXPECT_EQ(count, c.m_nCount);
        EXPECT_EQ(widths, c.m_widths);
        record.m_nLine = 0;
        joins.clear();
        count = -7;
        problem = -1;
        EXPECT_EQ(CountSepLine(mode, c.m_bMarkdown, &record, b, e, &count, &problem, c.m_nMultiLine), c.m_nFlags);
        EXPECT_EQ(count, c.m_nCount);
    }
    // A mode without a separator counts nothing.
    CSV empty;
    const std::u16string text = u"a,b";
    int count = -7, problem = -1;
    CSepWidths widths;
    EXPECT_EQ(CountSepLine(empty, false, nullptr, text.data(), text.data() + 3, &count, &problem, 0), 0u);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(AdjustSepPosLine(empty, false, nullptr, text.data(), text.data() + 3, -1, &count, widths, &problem, 0),
              0u);
    EXPECT_TRUE(widths.empty());
}

// Records written by Python's csv writer, split into physical lines at their line
// breaks, are followed to their last line; the joins make each record's text again and
// the count is the record's field count minus one.
TEST(SepMultiLine, PythonWrittenRecordsAreJoined)
{
    OV_REQUIRE_PYTHON(python);
    const std::string command =
        "'" + python + "' '" OV_TEST_DATA_DIR "/../csv/differential/csv_tables.py' 91 3000";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buf[65536];
    int tables = 0, records = 0, multi = 0;
    while (std::fgets(buf, sizeof buf, pipe)) {
        text += buf;
        if (text.empty() || text.back() != '\n')
            continue;
        const nlohmann::json table = nlohmann::json::parse(text);
        text.clear();
        ++tables;
        const std::u16string sep = Utf16(table["sep"].get<std::string>());
        CVectorLines source;
        std::vector<std::u16string> expected;
        std::vector<size_t> fields;
        for (const auto& record : table["records"]) {
            const std::u16string line = Utf16(record[0].get<std::string>());
            expected.push_back(line);
            fields.push_back(record[1].size());
            size_t from = 0;
            for (size_t i = 0; i < line.size(); ++i) {
                if (line[i] != u'\r' && line[i] != u'\n')
                    continue;
                const bool crlf = line[i] == u'\r' && i + 1 < line.size() && line[i + 1] == u'\n';
                source.m_lines.push_back(line.substr(from, i - from));
                source.m_ends.push_back(crlf ? 0 : line[i] == u'\r' ? 1 : 2);
                if (crlf)
                    ++i;
                from = i + 1;
            }
            source.m_lines.push_back(line.substr(from));
            source.m_ends.push_back(0);
        }
        int64_t y = 0;
        for (size_t k = 0; k < expected.size(); ++k, ++records) {
            ASSERT_LT(y, source.LineCount());
            for (EForm form : {EForm::Count, EForm::Units}) {
                const CRun r = Scan(source, y, form, sep.c_str(), 10000);
                ASSERT_EQ(r.m_nFlags, 0u) << "table " << tables << " record " << k;
                ASSERT_EQ(r.m_nCount, int(fields[k]) - 1) << "table " << tables << " record " << k;
                std::u16string joined = source.m_lines[size_t(y)];
                int64_t at = y;
                for (const CSepJoin& j : r.m_joins) {
                    ASSERT_EQ(j.m_nStartLine, at);
                    ASSERT_EQ(size_t(j.m_nStartColumn), source.m_lines[size_t(at)].size());
                    for (int64_t skipped = at + 1; skipped < j.m_nEndLine; ++skipped)
                        ASSERT_TRUE(source.m_lines[size_t(skipped)].empty());
                    joined += j.m_text;
                    at = j.m_nEndLine;
                    joined += source.m_lines[size_t(at)];
                }
                ASSERT_EQ(at, r.m_nLine);
                ASSERT_TRUE(joined == expected[k]) << "table " << tables << " record " << k;
                if (form == EForm::Units) {
                    multi += r.m_nLine > y;
                    y = r.m_nLine + 1;
                }
            }
        }
        EXPECT_EQ(y, source.LineCount());
    }
    EXPECT_EQ(::pclose(pipe), 0) << "the generator failed";
    EXPECT_EQ(tables, 3000);
    EXPECT_GT(multi, 100) << "of " << records << " records";
}

}  // namespace

// The find highlight's question whether it can show every match in a document: a highlighted
// regular expression without a bound on its matches over a line longer than the engine's
// window (lowered by the seam) is refused once, in a status its setter puts into words.

#include "core/document/colour/find_hilite_refusal.h"

#include "core/document/colour/color_pos.h"
#include "core/document/doc_core.h"
#include "core/runtime/host/find_flags.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/search/regex_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FindHiliteRefusal, AnUnboundedHighlightOverALineTooLongIsRefusedAndNothingElse)
{
    constexpr uint64_t Regex = ovFindReplaceRegExp;
    constexpr uint64_t Case = ovFindReplaceCase;
    std::u16string longLine(100, u'x');
    longLine.replace(62, 4, u"abbc");
    struct CHilite {
        const char16_t* text;
        uint64_t flags;
    };
    struct CCase {
        const char* name;
        std::vector<CHilite> set;  // one string, or the strings of one multi-string highlight
        bool longLine;
        bool on;
        ov::HRESULT expected;
    };
    const CCase cases[] = {
        {"unbounded_over_a_long_line", {{u"ab+c", Regex | Case}}, true, true, ov::E_REGEX_LINE_TOO_LONG},
        {"unbounded_ignoring_case", {{u"ab+c", Regex}}, true, true, ov::E_REGEX_LINE_TOO_LONG},
        {"bounded_over_a_long_line", {{u"ab{1,3}c", Regex | Case}}, true, true, 0},
        {"plain_text_over_a_long_line", {{u"ab+c", Case}}, true, true, 0},
        {"unbounded_without_a_long_line", {{u"ab+c", Regex | Case}}, false, true, 0},
        {"unbounded_highlight_off", {{u"ab+c", Regex | Case}}, true, false, 0},
        {"does_not_compile", {{u"(ab", Regex | Case}}, true, true, 0},
        {"one_unbounded_string_of_several", {{u"ab{1,3}c", Regex | Case}, {u"ab+c", Regex | Case}}, true, true,
         ov::E_REGEX_LINE_TOO_LONG},
        {"several_bounded_strings", {{u"ab{1,3}c", Regex | Case}, {u"x{2}", Regex | Case}}, true, true, 0},
    };
    const ov::test::CRegexWindowGuard window(64);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        std::vector<std::u16string> lines = {u"abbc short", u"none"};
        if (c.longLine)
            lines.push_back(longLine);
        doc.AppendLines(lines);
        if (c.set.size() == 1) {
            SetFindHiliteString(&doc, c.set[0].text, c.set[0].flags);
        } else {
            std::vector<CFindHilite> items;
            for (const CHilite& h : c.set)
                items.push_back({h.text, h.flags});
            doc.SetFindHiliteMultiCore(items, items.size(), false);
            doc.m_bFindHiliteOn = 1;
        }
        if (!c.on)
            doc.m_bFindHiliteOn = 0;
        EXPECT_EQ(ov::RefuseFindHiliteLinesTooLong(doc), c.expected);
    }
}


// The kept answer: asked again with nothing changed it reads no line; another highlight or
// other flags over the same text compile anew but read no line either (the longest line is
// kept for the change count, as each key of an incremental find needs); an edit makes it
// read the lines again, and the answer follows the text.
TEST(FindHiliteRefusal, TheKeptAnswerReadsTheLinesAgainOnlyWhenTheTextChanges)
{
    constexpr uint64_t Regex = ovFindReplaceRegExp;
    constexpr uint64_t Case = ovFindReplaceCase;
    const ov::test::CRegexWindowGuard window(64);
    CTestDoc doc;
    doc.AppendLines({u"abbc short", std::u16string(100, u'x')});
    SetFindHiliteString(&doc, u"ab+c", Regex | Case);
    const uint64_t before = ov::FindHiliteLineWalks();
    struct CStep {
        const char* name;
        const char16_t* text;
        uint64_t flags;
        ov::HRESULT answer;
        uint64_t walks;  // line walks since the first step
    };
    const CStep steps[] = {
        {"first", u"ab+c", Regex | Case, ov::E_REGEX_LINE_TOO_LONG, 1},
        {"same_again", u"ab+c", Regex | Case, ov::E_REGEX_LINE_TOO_LONG, 1},
        {"other_flags", u"ab+c", Regex, ov::E_REGEX_LINE_TOO_LONG, 1},
        {"bounded", u"ab{1,3}c", Regex | Case, 0, 1},
        {"another_unbounded", u"ab*c", Regex | Case, ov::E_REGEX_LINE_TOO_LONG, 1},
    };
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.name);
        SetFindHiliteString(&doc, step.text, step.flags | 0x20);
        EXPECT_EQ(ov::RefuseFindHiliteLinesTooLongKept(doc), step.answer);
        EXPECT_EQ(ov::RefuseFindHiliteLinesTooLong(doc), step.answer) << "as the unkept answer";
        EXPECT_EQ(ov::FindHiliteLineWalks(), before + step.walks);
    }

    // The long line shortened to the window by Backspace: read again, and it fits now.
    CPointU at{100, 1};
    for (int i = 0; i < 36; ++i)
        at = doc.BackSpaceLogical(at, false);
    ASSERT_EQ(doc.GetLineLengthFast(1, false), 64);
    EXPECT_EQ(ov::RefuseFindHiliteLinesTooLongKept(doc), 0);
    EXPECT_EQ(ov::FindHiliteLineWalks(), before + 2) << "an edit";
    EXPECT_EQ(ov::RefuseFindHiliteLinesTooLongKept(doc), 0);
    EXPECT_EQ(ov::FindHiliteLineWalks(), before + 2);
}

}  // namespace

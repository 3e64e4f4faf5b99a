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

}  // namespace

// The kept answer: asked again with nothing changed it compiles nothing and reads no line
// (the count of checks stays); an edit, another highlight and a change of the highlight's
// flags each make it ask anew, and the answer follows the text.
TEST(FindHiliteRefusal, TheKeptAnswerIsAskedAnewOnlyWhenTheDocumentOrItsHighlightChanges)
{
    constexpr uint64_t Regex = ovFindReplaceRegExp;
    constexpr uint64_t Case = ovFindReplaceCase;
    const ov::test::CRegexWindowGuard window(64);
    CTestDoc doc;
    doc.AppendLines({u"abbc short", std::u16string(100, u'x')});
    SetFindHiliteString(&doc, u"ab+c", Regex | Case);
    const uint64_t before = ov::FindHiliteRefusalChecks();
    EXPECT_EQ(ov::RefuseFindHiliteLinesTooLongKept(doc), ov::E_REGEX_LINE_TOO_LONG);
    EXPECT_EQ(ov::FindHiliteRefusalChecks(), before + 1);
    EXPECT_EQ(ov::RefuseFindHiliteLinesTooLongKept(doc), ov::E_REGEX_LINE_TOO_LONG);
    EXPECT_EQ(ov::FindHiliteRefusalChecks(), before + 1) << "nothing changed: no line is read again";

    SetFindHiliteString(&doc, u"ab+c", Regex);
    EXPECT_EQ(ov::RefuseFindHiliteLinesTooLongKept(doc), ov::E_REGEX_LINE_TOO_LONG);
    EXPECT_EQ(ov::FindHiliteRefusalChecks(), before + 2) << "other flags";

    SetFindHiliteString(&doc, u"ab{1,3}c", Regex | Case);
    EXPECT_EQ(ov::RefuseFindHiliteLinesTooLongKept(doc), 0);
    EXPECT_EQ(ov::FindHiliteRefusalChecks(), before + 3) << "another highlight";
    SetFindHiliteString(&doc, u"ab+c", Regex);
    EXPECT_EQ(ov::RefuseFindHiliteLinesTooLongKept(doc), ov::E_REGEX_LINE_TOO_LONG);
    EXPECT_EQ(ov::FindHiliteRefusalChecks(), before + 4);

    // The long line shortened to the window by Backspace: asked anew, and it fits now.
    CPointU at{100, 1};
    for (int i = 0; i < 36; ++i)
        at = doc.BackSpaceLogical(at, false);
    ASSERT_EQ(doc.GetLineLengthFast(1, false), 64);
    EXPECT_EQ(ov::RefuseFindHiliteLinesTooLongKept(doc), 0);
    EXPECT_EQ(ov::FindHiliteRefusalChecks(), before + 5) << "an edit";
}

// A filter in force that no line passes still highlights its matches on the lines an edit
// or an Undo brings in later, in the document's empty line, over deleted lines brought
// back, in either case rule of the condition.

#include "core/runtime/config/color_array_info.h"
#include "core/search/find_flags.h"
#include "tests/document/filter/filter_hilite_support.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

/// The filter colour of each unit of line y: '#' the filter's, '.' none.
std::string FilterLook(CPaneDoc& doc, int64_t y)
{
    const std::u16string text = doc.GetLineText(y);
    CColorArrayInfo info;
    doc.CalcColorPos(&info, text.c_str(), int32_t(text.size()), 0, int32_t(text.size()), 0, 0, false, false, 0, 0,
                     0, 0);
    std::string out;
    for (size_t i = 0; i < text.size() && i < info.m_adwColor.size(); ++i)
        out += (info.m_adwColor[i] & 0xFF) == ovColorFilter ? '#' : '.';
    return out;
}

TEST(FilterHiliteEdits, AFilterNoLinePassesHighlightsTheLinesBroughtInLater)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        std::function<void(CTestPaneView&)> before;  // the edit before the filter
        std::function<void(CTestPaneView&)> after;   // the edit that brings the line in
        int64_t line;
        std::string look;
    };
    const auto typeAb = [](CTestPaneView& pane) {
        pane.view.ClickAt({0, 0}, false, false);
        pane.view.Type(u'a');
        pane.view.Type(u'B');
    };
    const auto deleteLine1 = [](CTestPaneView& pane) {
        pane.view.ClickAt({0, 1}, false, false);
        pane.view.DeleteLines(false, nullptr, nullptr);
    };
    const auto undo = [](CTestPaneView& pane) { pane.view.UndoRedo(false); };
    const auto nothing = [](CTestPaneView&) {};
    const CCase cases[] = {
        {"typed_into_the_empty_document", {u""}, nothing, typeAb, 0, "##"},
        {"deleted_line_undone", {u"x", u"aB", u"y"}, deleteLine1, undo, 1, "##"},
    };
    for (const CCase& c : cases) {
        for (const bool conditions : {false, true})
        for (const uint64_t flags : {uint64_t(0), uint64_t(ovFindReplaceCase)}) {
            SCOPED_TRACE(std::string(c.name) + (flags ? " match case" : " ignore case") +
                         (conditions ? ", two conditions" : ", one text"));
            std::unique_ptr<CConfigCore> config = filterhl::NumberedColours();
            CPaneDoc doc;
            doc.m_pConfig = config.get();
            doc.Load(c.lines);
            CTestPaneView pane(doc);
            c.before(pane);
            long count = 0;
            const std::u16string find = flags ? u"aB" : u"ab";
            if (conditions)
                ASSERT_EQ(pane.view.Filter({filterhl::Cond(find, flags), filterhl::Cond(u"zz", flags | ovFindLogicalOr)},
                                           0, 0, &count, nullptr),
                          1)
                    << "no line passes";
            else
                ASSERT_EQ(pane.view.Filter(find.c_str(), flags, 0, 0, &count), 1) << "no line passes";
            ASSERT_TRUE(doc.IsFilterApplied());
            c.after(pane);
            ASSERT_EQ(doc.GetLineText(c.line), u"aB");
            EXPECT_EQ(FilterLook(doc, c.line), c.look);
        }
    }
}

}  // namespace

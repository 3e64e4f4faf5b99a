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

/// The forms of the filter: one text, two conditions joined by "or", a block from a line
/// passing a begin condition to one passing an end condition.
enum class EFilterForm { OneText, TwoConditions, BeginEnd };

const char* NameOf(EFilterForm form)
{
    switch (form) {
    case EFilterForm::OneText: return "one text";
    case EFilterForm::TwoConditions: return "two conditions";
    case EFilterForm::BeginEnd: return "begin and end conditions";
    }
    return "?";
}

/// The filter of find in that form; its status (1: no line passes).
int32_t FilterIn(CTestPaneView& pane, EFilterForm form, const std::u16string& find, uint64_t flags)
{
    long count = 0;
    switch (form) {
    case EFilterForm::OneText: return pane.view.Filter(find.c_str(), flags, 0, 0, &count);
    case EFilterForm::TwoConditions:
        return pane.view.Filter({filterhl::Cond(find, flags), filterhl::Cond(u"zz", flags | ovFindLogicalOr)}, 0, 0,
                                &count, nullptr);
    case EFilterForm::BeginEnd:
        return pane.view.Filter(
            {filterhl::Cond(find, flags | ovExFilterBegin), filterhl::Cond(u"zz", flags | ovExFilterEnd)}, 0, 0, &count,
            nullptr);
    }
    return -1;
}

// Only the cases whose document is empty when the filter runs ("typed_into_the_empty_document",
// "only_line_deleted_undone") search no line; "deleted_line_undone" searches the lines left
// and guards the common road.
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
    const auto deleteLine = [](int64_t y) {
        return [y](CTestPaneView& pane) {
            pane.view.ClickAt({0, y}, false, false);
            pane.view.DeleteLines(false, nullptr, nullptr);
        };
    };
    const auto undo = [](CTestPaneView& pane) { pane.view.UndoRedo(false); };
    const auto nothing = [](CTestPaneView&) {};
    const CCase cases[] = {
        {"typed_into_the_empty_document", {u""}, nothing, typeAb, 0, "##"},
        {"only_line_deleted_undone", {u"aB"}, deleteLine(0), undo, 0, "##"},
        {"deleted_line_undone", {u"x", u"aB", u"y"}, deleteLine(1), undo, 1, "##"},
    };
    for (const CCase& c : cases) {
        for (const EFilterForm form : {EFilterForm::OneText, EFilterForm::TwoConditions, EFilterForm::BeginEnd}) {
            for (const uint64_t flags : {uint64_t(0), uint64_t(ovFindReplaceCase)}) {
                SCOPED_TRACE(std::string(c.name) + (flags ? " match case, " : " ignore case, ") + NameOf(form));
                std::unique_ptr<CConfigCore> config = filterhl::NumberedColours();
                CPaneDoc doc;
                doc.m_pConfig = config.get();
                doc.Load(c.lines);
                CTestPaneView pane(doc);
                c.before(pane);
                ASSERT_EQ(FilterIn(pane, form, flags ? u"aB" : u"ab", flags), 1) << "no line passes";
                ASSERT_TRUE(doc.IsFilterApplied());
                c.after(pane);
                ASSERT_EQ(doc.GetLineText(c.line), u"aB");
                EXPECT_EQ(FilterLook(doc, c.line), c.look);
            }
        }
    }
}

}  // namespace

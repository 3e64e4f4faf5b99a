// A text holding a line break written over several selections (several carets each with a
// selection, a box) while a filter hides lines: with the filter limit on (no line is added
// or removed while the filter hides lines) the line break is refused before any selection
// goes, so text, carets, selections, the modified flag and what Undo and Redo offer stay as
// they were and the refusal is told in words; with the limit off the text is written and
// Undo gives back the text and the selections. Every road: Overwrite, a typed string, a
// paste and a paste from the history cycling over the selections.

#include "core/document/replace/filter_line_change.h"
#include "tests/view/filter_model_reference.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const std::vector<std::u16string> Text = {u"ab keep", u"hidden", u"cd keep", u"ef keep", u"gh keep"};
const std::u16string Original = u"ab keep|hidden|cd keep|ef keep|gh keep";

struct CQuietPrompt : IDocPrompt {
    bool MultilineChangeInFilter() override { return false; }
};

enum class ESels { CaretsWithSelections, Box };

struct CRoad {
    const char* name;
    std::function<int32_t(ov::CBasicView&)> run;
};

const CRoad Roads[] = {
    {"overwrite", [](ov::CBasicView& v) { return v.OverwriteString(u"a\nb", false); }},
    {"typed_string", [](ov::CBasicView& v) { return v.TypeString(u"a\nb", false); }},
    {"paste",
     [](ov::CBasicView& v) {
         v.Paste(u"a\nb", 1, false, false, nullptr);
         return 0;
     }},
    {"paste_history_cycling", [](ov::CBasicView& v) { return v.PasteHistory(u"a\nb", true); }},
};

/// The pane over Text filtered to the lines holding "keep" (the second hidden), with Redo
/// offering one step (a typed character on the last line, undone), then the selections.
struct CPane {
    CPane(bool limit, ESels sels)
    {
        g_HostSettings.m_bFilterLimit = limit;
        g_HostSettings.m_bPromptFilterLimit = false;
        doc.m_pPrompt = &prompt;
        doc.Load(Text);
        long count = -1;
        EXPECT_EQ(pane.view.Filter(u"keep", 0, 0, 0, &count), 0);
        EXPECT_EQ(Shown(doc), "10111");
        SelectStreamAlone(pane, {0, 4}, {0, 4});
        pane.view.Deselect();
        EXPECT_GT(pane.view.Type(u'Z'), 0);
        EXPECT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(LinesJoined(doc), Original);
        CViewData& d = pane.data();
        if (sels == ESels::CaretsWithSelections) {
            // One character selected on each of the shown lines 0, 2, 3 and 4 (bottom first).
            g_HostSettings.m_bEnableMultiSel = true;
            pane.view.Deselect();
            auto* array = new std::vector<CSel>;
            for (const int64_t y : {4, 3, 2, 0})
                array->push_back(MakeSel({0, y}, {1, y}, {1, y}));
            d.m_pSelArray = array;
            d.m_bSel = 1;
            d.m_ptSelStart = {0, 4};
            d.m_ptSelEnd = {1, 4};
            pane.view.SetLogicalCaretData({1, 4}, false);
        } else {
            // A box of the first character of lines 2 to 4.
            SelectStreamAlone(pane, {0, 2}, {1, 4});
            d.m_bBox = 1;
        }
        pane.window.m_calls.clear();
    }
    CPaneSettingsGuard settings;
    CQuietPrompt prompt;
    CPaneDoc doc;
    CTestPaneView pane{doc};
};

bool Told(const CTestViewWindow& w, ov::HRESULT status)
{
    const std::string want = "ReportError " + std::to_string(uint32_t(status));
    for (const std::string& call : w.m_calls)
        if (call == want)
            return true;
    return false;
}

struct CSeen {
    std::u16string text;
    std::string selection;
    std::string shown;
    bool modified;
    size_t undo, redo;
    bool operator==(const CSeen&) const = default;
};

CSeen Seen(CPane& p)
{
    return {LinesJoined(p.doc), ShownSelection(p.pane), Shown(p.doc), p.doc.m_bModified != 0,
            p.doc.m_UndoList.Size(), p.doc.m_RedoList.Size()};
}

std::string Describe(const CSeen& s)
{
    return std::string(s.text.begin(), s.text.end()) + " / " + s.selection + " / shown " + s.shown +
           " / modified " + std::to_string(s.modified) + " / undo " + std::to_string(s.undo) + " redo " +
           std::to_string(s.redo);
}

TEST(SeveralSelectionsFilterLimit, LineBreakRefusedBeforeAnySelectionGoesOrWrittenWithoutLimit)
{
    for (const ESels sels : {ESels::CaretsWithSelections, ESels::Box})
        for (const CRoad& road : Roads)
            for (const bool limit : {true, false}) {
                SCOPED_TRACE(std::string(road.name) + (sels == ESels::Box ? " box" : " carets") +
                             (limit ? " limit on" : " limit off"));
                CPane p(limit, sels);
                const CSeen before = Seen(p);
                ASSERT_GT(before.redo, 0u) << "Redo offers the undone character";
                road.run(p.pane.view);
                const CSeen after = Seen(p);
                if (limit) {
                    EXPECT_TRUE(after == before) << "before: " << Describe(before) << "\nafter:  " << Describe(after);
                    EXPECT_TRUE(Told(p.pane.window, ov::E_FILTER_LIMITS_LINES))
                        << "the filter limit's refusal is told in words";
                    continue;
                }
                EXPECT_NE(after.text, Original) << Describe(after);
                EXPECT_NE(after.text.find(u'a'), std::u16string::npos);
                EXPECT_TRUE(after.modified);
                EXPECT_EQ(p.pane.view.UndoRedo(false), 1);
                EXPECT_EQ(LinesJoined(p.doc), Original);
                EXPECT_EQ(Shown(p.doc), "10111");
            }
}

}  // namespace

// A filter the user asks for and the editor refuses changes nothing the user sees: under
// Xvfb, with the filter bar opened from the menu and runs started by a real Return in its
// box, a filter in force and a selection made by a real click and real keys, an expression
// that does not compile is refused in words while the lines shown, the caret, the selection,
// the text and the undo offered stay; a sound filter after it still runs.

#include "app/find/gtk/bar_widgets.h"
#include "app/find/gtk/document_filter.h"
#include "app/find/gtk/filter_bar.h"
#include "app/settings/user_defaults.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/documents/gtk/filter_bar_clicks.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ov::gtk;
using ov::gtk::test::ClickFilterBarButton;

class FilterRefusalWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override
    {
        Start("FilterRefusal", "filterrefusal");
        for (const char* key : {"OVShowFilterBar", "OVFilterFlags", "OVFilterHistory", "OVFilterIncremental"})
            OVUserDefaults::Standard().Remove(key);
    }
    static bool ShowsLines(uint64_t id, const std::string& want)
    {
        return SpinUntil([&] { return Shown(id) == want && !OVFilterBarTimerPending(id); });
    }
    static std::string Seen(uint64_t id)
    {
        OvEditorView* pane = OVDocumentPanes(id).front();
        const CViewData& d = OVCoreViewOf(pane)->m_ViewData;
        CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        return "shown " + Shown(id) + " caret " + std::to_string(d.m_ptLogicalCaret.x) + "," +
               std::to_string(d.m_ptLogicalCaret.y) + " sel " + std::to_string(d.m_bSel) + " " +
               std::to_string(d.m_ptSelStart.x) + "," + std::to_string(d.m_ptSelStart.y) + "-" +
               std::to_string(d.m_ptSelEnd.x) + "," + std::to_string(d.m_ptSelEnd.y) + " undo " +
               std::to_string(doc.m_UndoList.Size()) + " modified " + std::to_string(doc.m_bModified) + " filtered " +
               std::to_string(doc.IsFilterApplied());
    }
};

TEST_F(FilterRefusalWindowTest, ARefusedFilterKeepsTheLinesShownTheCaretAndTheSelection)
{
    const std::string original = "apple one\npear two\napple three\nplum four\napple five\n";
    const uint64_t id = OpenReady("refused.txt", original);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(ClickMenu(OVDocumentWindow(id), {"Search", "Filter", "Filter Toolbar"}));
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(id); })) << "the bar is shown";
    OvFilterBar* bar = OVFilterBarOf(id);
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarHasFocus(bar); })) << "its text box has the keys";
    auto filter = [&](const char16_t* text) {
        OVFilterBarSetString(bar, text);
        return Keys(id, {"Return"}) && SpinUntil([&] { return !OVFilterBarTimerPending(id); });
    };
    ASSERT_TRUE(filter(u"apple"));
    ASSERT_TRUE(ShowsLines(id, "101011")) << Shown(id);
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarMessage(bar) == "3 lines match."; })) << OVFilterBarMessage(bar);
    // A selection by real clicks: from "one" to "thr" in the lines shown.
    ASSERT_TRUE(ClickCharAt(id, 6, 0, 0.25));
    ASSERT_TRUE(Keys(id, {"shift+Down", "shift+Right", "shift+Right"}));
    OvEditorView* pane = OVDocumentPanes(id).front();
    const CViewData& d = OVCoreViewOf(pane)->m_ViewData;
    ASSERT_TRUE(SpinUntil([&] { return d.m_bSel && d.m_ptLogicalCaret.y == 2 && d.m_ptLogicalCaret.x == 8; })) << Seen(id);
    const std::string before = Seen(id);

    // An expression that does not compile, on the one-text road. A real click puts the keys
    // into the box for its Return (the bar's buttons take none), before the button: the
    // filter then follows the button's change at once, as it did before the click.
    GtkWidget* field = OVFilterBarField(bar);
    ASSERT_TRUE(GtkTestWaitUntilStill(field, 2) && GtkTestClickMiddle(field));
    ASSERT_TRUE(SpinUntil([&] { return OVFocusWithin(field); }));
    ASSERT_TRUE(ClickFilterBarButton(bar, "ID_FILTERBAR_REG_EXP"));
    ASSERT_TRUE(SpinUntil([&] { return (OVFilterBarFlags(bar) & ovFindReplaceRegExp) != 0; }));
    ASSERT_TRUE(OVFocusWithin(field)) << "the button left the keys in the box";
    OVShowStatusMessage(id, "", 0);
    ASSERT_TRUE(filter(u"ap(ple"));
    EXPECT_TRUE(SpinUntil([&] { return !OVStatusMessage(id).empty(); })) << "the refusal is told";
    EXPECT_FALSE(HoldsBareCode(OVStatusMessage(id))) << "in words: " << OVStatusMessage(id);
    EXPECT_EQ(Seen(id), before);
    EXPECT_EQ(Text(id), original);

    // A sound filter still runs; it deselects and shows its own lines.
    ASSERT_TRUE(SpinUntil([&] { return OVFocusWithin(OVFilterBarField(bar)); }));
    ASSERT_TRUE(filter(u"pe.r"));
    EXPECT_TRUE(ShowsLines(id, "010001")) << Shown(id);
    EXPECT_FALSE(d.m_bSel);
}

}  // namespace

// A long undo or redo through its real key shows the progress window, and Escape stops it
// there: the lines replayed so far become a step of the other list, the rest stays a step of
// this one, the document reads as modified, nothing beeps; the next Ctrl+Z finishes the step
// and Ctrl+Y twice brings every line back. The replay's 500 ms gate reads an injected clock.

#include "app/find/gtk/document_filter.h"
#include "app/find/gtk/filter_bar.h"
#include "tests/app/find/gtk/long_undo_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ov::gtk;
using namespace ov::gtk::undotest;

/// Lines of the documents whose one step is long enough to show the Undo's progress.
constexpr int64_t Lines = 200000;

class UndoProgressWindowTest : public CLongUndoFixture {
protected:
    void SetUp() override { SetUpApplication("UndoProgress", 0); }
    uint64_t OpenLines(const char* name) { return CLongUndoFixture::OpenLines(name, Lines); }
};

/// At the first report the panel shows at, Escape is pressed once (through the X server, to
/// the window that has the keys); pressed says whether it was.
COnceShown EscapeOnceShown(const std::string& xid, bool& pressed)
{
    return COnceShown([xid, &pressed] { pressed = GtkTestXDo(xid, {"key", "Escape"}); });
}

/// What the user sees: the text, the modified flag and what undo and redo offer.
struct CSeen {
    std::u16string text;
    bool modified = false, canUndo = false, canRedo = false;
};

CSeen SeenIn(CBasicDoc& doc)
{
    return {doc.GetText(), doc.m_bModified != 0, !doc.IsUndoEmpty(), !doc.IsRedoEmpty()};
}

}  // namespace

// One step typing a character on each of 200,000 lines (a script's combined undo), then
// Ctrl+Z: the panel opens at the replay's first report, Escape stops it at a later one.
TEST_F(UndoProgressWindowTest, EscapeInALongUndoStopsItWithBothWaysOfferedAndTheRestUndoesOnCtrlZ)
{
    const uint64_t id = OpenLines("undo-progress.txt");
    ASSERT_NE(id, 0u) << "the document was read and shown";
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    const CSeen before = SeenIn(doc);
    ASSERT_FALSE(before.modified);
    TypeXOnEveryLine(doc);
    ASSERT_EQ(doc.GetUndoGroupCount(false, -1), 1);
    const CSeen after = SeenIn(doc);

    const CEveryReportAtOnce reportsAtOnce;
    GtkWidget* textWidget = GTK_WIDGET(OVTextViewOf(Pane(id)));
    m_beeps = 0;
    {
        bool pressed = false;
        COnceShown window = EscapeOnceShown(Xid(textWidget), pressed);
        ASSERT_TRUE(Press(textWidget, {"ctrl+z"}));
        ASSERT_TRUE(SpinUntil([&] { return pressed && !OVProgressPanel() && doc.GetText() != after.text; }));
        EXPECT_TRUE(window.m_ran) << "the progress window opened";
        EXPECT_GE(window.m_reports, 2);
    }
    const CSeen part = SeenIn(doc);
    EXPECT_TRUE(part.text != before.text) << "stopped before the end";
    EXPECT_TRUE(part.text != after.text);
    EXPECT_TRUE(part.modified);
    EXPECT_TRUE(part.canUndo);
    EXPECT_TRUE(part.canRedo);
    EXPECT_EQ(m_beeps, 0) << "a stop is no failure";
    // Every line is of one state or the other: the undo went from the last line up.
    const size_t undone = after.text.size() - part.text.size();
    ASSERT_GT(undone, 0u);
    ASSERT_LT(undone, size_t(Lines));
    const size_t kept = size_t(Lines) - undone;
    EXPECT_TRUE(part.text == after.text.substr(0, 4 * kept) + before.text.substr(3 * kept));

    // The rest undoes on the next Ctrl+Z; Ctrl+Y twice gives the step's text back.
    ASSERT_TRUE(Press(textWidget, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return doc.GetText() == before.text; }));
    CSeen seen = SeenIn(doc);
    EXPECT_FALSE(seen.modified);
    EXPECT_FALSE(seen.canUndo);
    EXPECT_TRUE(seen.canRedo);
    // One key at a time: input that comes while a replay reports goes to its progress window.
    ASSERT_TRUE(Press(textWidget, {"ctrl+y"}));
    ASSERT_TRUE(SpinUntil([&] { return doc.GetText() != before.text && !OVProgressPanel(); }));
    seen = SeenIn(doc);
    EXPECT_TRUE(seen.text != after.text) << "the first of the two parts";
    EXPECT_TRUE(seen.modified);
    EXPECT_TRUE(seen.canUndo);
    EXPECT_TRUE(seen.canRedo);
    ASSERT_TRUE(Press(textWidget, {"ctrl+y"}));
    ASSERT_TRUE(SpinUntil([&] { return doc.GetText() == after.text; }));
    seen = SeenIn(doc);
    EXPECT_TRUE(seen.modified);
    EXPECT_TRUE(seen.canUndo);
    EXPECT_FALSE(seen.canRedo);
    EXPECT_EQ(m_beeps, 0);
    doc.SetModifiedFlag(false);
}

// "Undo N steps" from the Undo menu's list of steps (its row's action with the count) stops
// where the user stopped: Escape in the long step of the two ends the walk there, the rest of
// that step and the step before it stay to undo, and nothing beeps.
TEST_F(UndoProgressWindowTest, EscapeInAnUndoOfSeveralStepsEndsTheWalkThere)
{
    const uint64_t id = OpenLines("undo-steps.txt");
    ASSERT_NE(id, 0u) << "the document was read and shown";
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    const CSeen before = SeenIn(doc);
    CEditState& state = doc.GetEditState();
    // The older step: one character at the start of the first line.
    state.m_bNewUndoGroup = true;
    doc.InsertCharLogical({0, 0}, u'q', 0xFF, false);
    doc.GetMacroRecorder()->FinishInsert(true);
    // The newer, long one: a character on each line (a script's combined undo).
    TypeXOnEveryLine(doc, 2);
    ASSERT_EQ(doc.GetUndoGroupCount(false, -1), 2);
    const CSeen after = SeenIn(doc);
    ASSERT_EQ(after.text.substr(0, 5), u"qaxb\n");

    const CEveryReportAtOnce reportsAtOnce;
    GtkWidget* textWidget = GTK_WIDGET(OVTextViewOf(Pane(id)));
    Focus(id);  // the menu's rows as the user opens it: Undo offered
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(textWidget); }));
    m_beeps = 0;
    {
        bool pressed = false;
        COnceShown window = EscapeOnceShown(Xid(textWidget), pressed);
        g_action_group_activate_action(G_ACTION_GROUP(m_app), "undoSteps", g_variant_new_int64(2));
        ASSERT_TRUE(SpinUntil([&] { return pressed && !OVProgressPanel(); }))
            << "reports " << window.m_reports << " panel " << (OVProgressPanel() != nullptr) << " size "
            << doc.GetText().size() << " undo " << doc.GetUndoGroupCount(false, -1) << " pane "
            << (OVResponderPane() != nullptr) << " enabled "
            << g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), "undoSteps") << " has "
            << g_action_group_has_action(G_ACTION_GROUP(m_app), "undoSteps");
        EXPECT_TRUE(window.m_ran) << "the progress window opened";
    }
    const CSeen part = SeenIn(doc);
    EXPECT_TRUE(part.text != after.text) << "the long step was begun";
    EXPECT_EQ(part.text.substr(0, 5), u"qaxb\n") << "the walk ended in the long step";
    EXPECT_TRUE(part.modified);
    EXPECT_TRUE(part.canUndo);
    EXPECT_TRUE(part.canRedo);
    EXPECT_EQ(doc.GetUndoGroupCount(false, -1), 2) << "the rest of the long step and the step before it";
    EXPECT_EQ(m_beeps, 0) << "a stop is no failure";
    // Both undo now, without a stop.
    g_action_group_activate_action(G_ACTION_GROUP(m_app), "undoSteps", g_variant_new_int64(2));
    ASSERT_TRUE(SpinUntil([&] { return doc.GetText() == before.text && !OVProgressPanel(); }));
    EXPECT_FALSE(doc.m_bModified != 0);
    EXPECT_TRUE(doc.IsUndoEmpty());
    EXPECT_EQ(m_beeps, 0);
    doc.SetModifiedFlag(false);
}

namespace {

/// The progress window of a long undo while the filter bar's text changes: at the first
/// report the bar's text is set (its incremental timer starts), at the second the timer is let
/// fall due (the report waits past its delay before the window pumps the main loop), and at
/// every report after it whether the document was filtered is noted.
class CFilterTimerDue final : public ov::test::CForwardingProgressWindow {
public:
    CFilterTimerDue(GtkWidget* field, CBasicDoc& doc) : m_field(field), m_doc(doc) {}

    bool SetPos(CDocProgress* p, int64_t pos, uint32_t part, bool usePart) override
    {
        ++m_reports;
        if (m_reports == 1)
            gtk_editable_set_text(GTK_EDITABLE(m_field), "ab");
        if (m_reports == 2)
            g_usleep(400 * 1000);  // past the bar's 300 ms: its timer is due at this pump
        const bool goOn = Previous().SetPos(p, pos, part, usePart);
        if (m_reports >= 2)
            m_filteredDuring = m_filteredDuring || m_doc.IsFilterApplied();
        return goOn;
    }

    int m_reports = 0;
    bool m_filteredDuring = false;

private:
    GtkWidget* const m_field;
    CBasicDoc& m_doc;
};

}  // namespace

// The filter bar's incremental timer falling due while a long undo pumps the main loop runs
// no filter over the half-replayed text: the filter runs once the undo ended, over the text
// it left.
TEST_F(UndoProgressWindowTest, TheFilterBarsTimerWaitsForALongUndoToEnd)
{
    const uint64_t id = OpenLines("undo-filter.txt");
    ASSERT_NE(id, 0u) << "the document was read and shown";
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    const CSeen before = SeenIn(doc);
    TypeXOnEveryLine(doc);
    GtkWidget* textWidget = GTK_WIDGET(OVTextViewOf(Pane(id)));
    ASSERT_TRUE(Press(textWidget, {"ctrl+shift+d"}));
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(id) && OVFilterBarOf(id); })) << "the filter bar";
    OvFilterBar* bar = OVFilterBarOf(id);
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarHasFocus(bar); })) << "the bar took the keys";
    ASSERT_FALSE(doc.IsFilterApplied());

    const CEveryReportAtOnce reportsAtOnce;
    Focus(id);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(textWidget); }));
    {
        CFilterTimerDue window(OVFilterBarField(bar), doc);
        // The first row of the Undo menu's list of steps.
        g_action_group_activate_action(G_ACTION_GROUP(m_app), "undoSteps", g_variant_new_int64(1));
        ASSERT_TRUE(SpinUntil([&] { return doc.GetText() == before.text && !OVProgressPanel(); }))
            << "reports " << window.m_reports << " panel " << (OVProgressPanel() != nullptr) << " size "
            << doc.GetText().size() << " of " << before.text.size() << " undo " << doc.GetUndoGroupCount(false, -1);
        EXPECT_GE(window.m_reports, 3);
        EXPECT_FALSE(window.m_filteredDuring) << "a filter ran over the half-undone text";
    }
    // Then it runs, over every line of the text the undo left ("ab" on each).
    EXPECT_TRUE(SpinUntil([&] { return doc.IsFilterApplied(); })) << "the filter ran after the undo";
    EXPECT_EQ(OVFilterBarString(bar), u"ab");
    doc.SetModifiedFlag(false);
}

// The pane's operations other parts call, in a window under Xvfb: going to a line and
// column (and Redo of an edit made before it), inserting strings with line-end conversion and overwrite, the selected text with a
// limit, the word at the caret, combined undo steps, the view-settings signal, numbering
// view lines; and the mouse: word and line clicks, Ctrl+click carets, Shift+click, a drag
// that scrolls past the edge; keys through the fallback table.
#include "app/documents/document_record.h"
#include "app/documents/main_queue.h"
#include "app/pane/pane_keys.h"
#include "app/shell/options.h"
#include "tests/app/pane/gtk/pane_window_fixture.h"
#include "tests/support/alloc/alloc_countdown.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ov::gtk;
using namespace pane_test;

// Joins the lines with "|" between them and none at the ends: "a" and "b" give "a|b", two empty
// lines give "|". A document of one empty line gives the empty string, which is how a test tells
// that everything was deleted.
std::string Lines(CPaneDoc& doc)
{
    std::string out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out += (y ? "|" : "") + Utf8(doc.Line(y));
    return out;
}

std::string CaretText(OvEditorView* pane)
{
    const CPointU c = OVCoreViewOf(pane)->m_ViewData.m_ptLogicalCaret;
    return std::to_string(c.x) + "," + std::to_string(c.y);
}

// Ownership is checked through a weak pointer: once the test drops its own share, only the pane
// can keep the record alive, so the weak pointer must live exactly as long as the pane does.
TEST(PaneOverRecord, APaneKeepsTheDocumentsBundle)
{
    OV_REQUIRE_DISPLAY();
    auto record = std::make_shared<CDocumentRecord>();
    std::weak_ptr<CDocumentRecord> weak = record;
    OvEditorView* pane = OVNewEditorView(record, "untitled");
    // A new widget starts with a floating reference and no container takes this one, so the test
    // sinks it; the g_object_unref below then really ends the pane.
    g_object_ref_sink(pane);
    record.reset();
    ASSERT_FALSE(weak.expired()) << "the pane holds the bundle";
    EXPECT_TRUE(OVInsertTypedText(pane, u"hi"));
    EXPECT_EQ(Utf8(weak.lock()->Doc().GetText()), "hi");
    OvTextView* text = OVTextViewOf(pane);
    // This reference keeps the text view alive past its pane, so the calls after the pane's end
    // run on a valid object that has lost its owner. The record must be gone by then even though
    // the text view is still held.
    g_object_ref(text);
    g_object_unref(pane);
    EXPECT_TRUE(weak.expired()) << "and lets it go with itself";
    // A text view someone still holds has forgotten its pane.
    EXPECT_EQ(OVEditorViewOf(text), nullptr);
    EXPECT_EQ(OVLineHeight(text), 0);
    EXPECT_FALSE(OVHasMarkedText(text));
    g_object_unref(text);
}

// No real drag takes place: the test looks up the drop target among the text view's controllers
// and emits its "drop" signal by hand, with a file list as the value.
TEST_F(CPaneWindowTest, DroppedFilesGoToTheOpener)
{
    OV_REQUIRE_DISPLAY();
    Open({u""}, {u""});
    GtkDropTarget* target = nullptr;
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(OVTextViewOf(paneA)));
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !target; ++i) {
        GObject* item = G_OBJECT(g_list_model_get_item(controllers, i));
        if (GTK_IS_DROP_TARGET(item))
            target = GTK_DROP_TARGET(item);
        // g_list_model_get_item returns a reference of its own, released here for each item. The
        // target found stays valid after that because the text view still holds its controllers.
        g_object_unref(item);
    }
    g_object_unref(controllers);
    ASSERT_NE(target, nullptr);
    const auto drop = [&](std::vector<std::string> names) {
        GSList* files = nullptr;
        for (const std::string& name : names)
            files = g_slist_append(files, g_file_new_for_path(name.c_str()));
        GValue value = G_VALUE_INIT;
        g_value_init(&value, GDK_TYPE_FILE_LIST);
        // The value takes over the new file list and frees it in g_value_unset. The GSList and its
        // file references stay the test's own, hence the separate g_slist_free_full.
        g_value_take_boxed(&value, gdk_file_list_new_from_list(files));
        g_slist_free_full(files, g_object_unref);
        gboolean taken = FALSE;
        g_signal_emit_by_name(target, "drop", &value, 10.0, 10.0, &taken);
        g_value_unset(&value);
        return taken != FALSE;
    };
    std::vector<std::string> opened;
    GtkWindow* openedIn = nullptr;
    // The opener captures locals of this test by reference, so it has to be taken out again before
    // the test returns.
    OVSetPaneFileOpener([&](GtkWindow* in, const std::vector<std::string>& paths) {
        openedIn = in;
        opened = paths;
        return true;
    });
    EXPECT_TRUE(drop({"/one/a.txt", "/two/b c.txt"}));
    EXPECT_EQ(opened, (std::vector<std::string>{"/one/a.txt", "/two/b c.txt"}));
    EXPECT_EQ(openedIn, window);
    // A name in bytes that are not UTF-8 reaches the opener byte for byte (the opener tells
    // what it cannot open in words); a file that is not on this machine has no path and is
    // left out.
    opened.clear();
    EXPECT_TRUE(drop({"/x/caf\xe9 \xff.txt"}));
    EXPECT_EQ(opened, (std::vector<std::string>{"/x/caf\xe9 \xff.txt"}));
    {
        opened.clear();
        // Built by hand because the lambda above makes files from paths only, and this list needs
        // one with a remote URI. The drop still counts as taken, since one local path remains to
        // be opened.
        GSList* files = g_slist_append(nullptr, g_file_new_for_uri("http://example.invalid/remote.txt"));
        files = g_slist_append(files, g_file_new_for_path("/here/local.txt"));
        GValue value = G_VALUE_INIT;
        g_value_init(&value, GDK_TYPE_FILE_LIST);
        g_value_take_boxed(&value, gdk_file_list_new_from_list(files));
        g_slist_free_full(files, g_object_unref);
        gboolean taken = FALSE;
        g_signal_emit_by_name(target, "drop", &value, 10.0, 10.0, &taken);
        g_value_unset(&value);
        EXPECT_TRUE(taken);
        EXPECT_EQ(opened, (std::vector<std::string>{"/here/local.txt"}));
    }
    opened.clear();
    EXPECT_FALSE(drop({})) << "nothing to open";
    EXPECT_TRUE(opened.empty());
    // Taking the opener out serves the last check too: the same path that was accepted at the
    // start is now refused, so the answer depends on the opener and not on the files.
    OVSetPaneFileOpener(nullptr);
    EXPECT_FALSE(drop({"/one/a.txt"})) << "a window without an application takes no files";
}

// Both panes share one document, and the edits go through the first pane alone. Whatever changes
// in the second must therefore have reached it by way of the document.
TEST_F(CPaneWindowTest, ASecondPaneOverTheDocumentFollowsItsEdits)
{
    OV_REQUIRE_DISPLAY();
    Open({u"one", u"two"}, {u""});
    OvEditorView* paneC = OVNewEditorView(std::shared_ptr<CBasicDoc>(docA), "a.txt");
    gtk_box_append(GTK_BOX(gtk_window_get_child(window)), GTK_WIDGET(paneC));
    // The new pane has to be given its size by the main loop first; before that its layout has no
    // useful width and the row checks below would mean little.
    ASSERT_TRUE(SpinUntil([&] { return OVPaneOf(paneC)->layout.Width() > 50; }));
    OVSetCaretLogical(paneA, 3, 1, false);
    // Read before the edits, so that a later, larger value shows the rows were laid out anew. The
    // "\r" typed at the end of "two" opens a third line, and "three" goes into it as row 2,
    // counted from 0.
    const uint64_t before = OVPaneOf(paneC)->generation;
    OVInsertTypedText(paneA, u"\r");
    OVInsertTypedText(paneA, u"three");
    EXPECT_GT(OVPaneOf(paneC)->generation, before) << "the other pane lays its rows out again";
    EXPECT_EQ(OVPaneOf(paneC)->layout.ViewLineCount(), 3);
    const CPaneRowText row = OVPaneRowText(*OVCoreViewOf(paneC), 2, 0, 400);
    EXPECT_EQ(Utf8(row.text), "three");
}

TEST_F(CPaneWindowTest, GoToLineClampsLineAndColumn)
{
    OV_REQUIRE_DISPLAY();
    Open({u"zero", u"one", u"two two"}, {u""});
    struct CCase {
        int64_t line, column;
        const char* caret;
    } cases[] = {{1, 1, "0,0"}, {2, 3, "2,1"}, {0, 0, "0,0"}, {-7, 5, "4,0"}, {99, 1, "0,2"}, {3, 999, "7,2"}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.column));
        OVGoToLine(paneA, c.line, c.column);
        EXPECT_EQ(CaretText(paneA), c.caret);
        EXPECT_FALSE(OVHasSelection(paneA));
    }
    EXPECT_FALSE(OVCellMode(paneA));
}

TEST_F(CPaneWindowTest, GoToLineOpensACollapsedOutline)
{
    OV_REQUIRE_DISPLAY();
    CPaneSettingsGuard settings;
    g_HostSettings.m_bShowOutline = true;
    Open({u"head", u"child", u"grandchild", u"next"}, {u""});
    const uint8_t levels[] = {0, 1, 2, 0};
    for (int64_t y = 0; y < 4; ++y)
        docA->SetOutlineLevel(y, levels[y]);
    docA->ReCalcOutline();
    ASSERT_TRUE(docA->OutlineExpandLine(0, -1, true));
    // Makes sure the target line really is hidden; otherwise going to it would have nothing to
    // open and the checks below would pass without testing anything.
    ASSERT_TRUE(docA->IsHiddenLine(2));
    // The levels and the collapse were set on the document itself, past the pane's own edit
    // functions, so the pane is told of the change before it is asked to move.
    OVTextEdited(paneA);
    OVGoToLine(paneA, 3, 4);
    EXPECT_FALSE(docA->IsHiddenLine(2));
    EXPECT_EQ(CaretText(paneA), "3,2");
    // View lines leave hidden ones out. The caret's view line equals its logical line, 2, only if
    // "child" above it is shown as well.
    EXPECT_EQ(OVCaretViewLine(paneA), 2);
}

TEST_F(CPaneWindowTest, RedoAfterGoingToALinePutsTheCaretWhereTheEditLeftIt)
{
    OV_REQUIRE_DISPLAY();
    Open({u"zero", u"one", u"two"}, {u""});
    struct CCase {
        const char* name;
        std::function<void()> move;
    } cases[] = {
        {"go to line", [&] { OVGoToLine(paneA, 3, 2); }},
        {"caret to the top", [&] { OVMoveCaretToTop(paneA, false); }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        OVSetCaretLogical(paneA, 2, 1, false);
        ASSERT_TRUE(OVInsertString(paneA, u"xy", false, false));
        const std::string after = CaretText(paneA);
        ASSERT_EQ(after, "4,1");
        c.move();
        ASSERT_NE(CaretText(paneA), after);
        // The caret move in between is no undo step: this one Undo takes back the insertion, and
        // Redo must put the caret at the end of the inserted text, not where the move had left it.
        OVUndo(paneA);
        OVRedo(paneA);
        EXPECT_EQ(CaretText(paneA), after);
    }
}

TEST_F(CPaneWindowTest, InsertStringConvertsLineEndsAndOverwrites)
{
    OV_REQUIRE_DISPLAY();
    Open({u"abcdef"}, {u""});
    OVSetCaretLogical(paneA, 1, 0, false);
    EXPECT_FALSE(OVInsertString(paneA, u"", false, false));
    // The caret stands after "a", so the first piece joins "a" and the last one goes in front of
    // "bcdef". CR LF has to count once; taken as two line ends it would leave an empty line after
    // "aX".
    ASSERT_TRUE(OVInsertString(paneA, u"X\r\nY\rZ\nW", false, true));
    EXPECT_EQ(Lines(*docA), "aX|Y|Z|Wbcdef") << "each of CR LF, CR and LF is one line end";
    OVSetCaretLogical(paneA, 1, 3, false);
    ASSERT_TRUE(OVInsertString(paneA, u"12", true, false));
    EXPECT_EQ(Lines(*docA), "aX|Y|Z|W12def") << "overwrite types over the following characters";
    // In place of the selection.
    OVSetCaretLogical(paneA, 0, 0, false);
    // The last argument extends the selection from the caret's old place instead of moving the
    // caret alone: columns 0 to 2, "aX", are selected and then replaced by "q".
    OVSetCaretLogical(paneA, 2, 0, true);
    ASSERT_TRUE(OVInsertText(paneA, u"q"));
    EXPECT_EQ(Utf8(docA->Line(0)), "q");
}

TEST_F(CPaneWindowTest, SelectedTextWithALimitAndTheWordAtTheCaret)
{
    OV_REQUIRE_DISPLAY();
    Open({u"alpha beta gamma"}, {u""});
    // Column 8 lies inside "beta", which covers columns 6 to 10. With nothing selected the limited
    // call gives no value at all, while the other one falls back to the word around the caret.
    OVSetCaretLogical(paneA, 8, 0, false);
    EXPECT_FALSE(OVSelectedTextLimit(paneA, 0).has_value());
    EXPECT_EQ(Utf8(OVSelectedTextOrWord(paneA)), "beta");
    EXPECT_EQ(CaretText(paneA), "8,0") << "the caret stays where it was";
    EXPECT_FALSE(OVHasSelection(paneA));
    OVSetCaretLogical(paneA, 6, 0, true);
    ASSERT_TRUE(OVHasSelection(paneA));
    // The limit is exclusive and 0 means none: the two characters "al" pass with a limit of 3 but
    // are refused with 2.
    struct CCase {
        int64_t limit;
        const char* text;
    } cases[] = {{0, "al"}, {3, "al"}, {2, nullptr}, {1, nullptr}};
    OVSetCaretLogical(paneA, 0, 0, false);
    OVSetCaretLogical(paneA, 2, 0, true);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.limit);
        const auto text = OVSelectedTextLimit(paneA, c.limit);
        EXPECT_EQ(text.has_value(), c.text != nullptr);
        if (text && c.text) {
            EXPECT_EQ(Utf8(*text), c.text);
        }
    }
    EXPECT_EQ(Utf8(OVSelectedTextOrWord(paneA)), "al");
}

// A Cut that runs out of memory tells it once, whether the copy or the deletion ran out (the
// view tells a deletion's failure itself; the pane tells only what the view did not).
TEST_F(CPaneWindowTest, ACutOutOfMemoryTellsItOnce)
{
    OV_REQUIRE_DISPLAY();
    Open({u"one two", u"three four", u"five"}, {u""});
    CAlertsTaken taken;
    std::vector<std::string>& alerts = taken.messages;
    CScriptedPrompt prompt;
    // Room is taken beforehand so that recording a question does not have to grow this vector
    // while allocations are being counted and made to fail.
    prompt.m_asked.reserve(64);
    docA->m_pPrompt = &prompt;
    const std::string before = Lines(*docA);
    bool viewTold = false;
    bool spent = false;
    // Run k makes the k-th allocation of the cut fail. The first run in which the countdown does
    // not fire has gone past the last allocation and ends the loop; 5000 only bounds it should
    // that never happen.
    for (int64_t k = 1; !spent && k < 5000; ++k) {
        SCOPED_TRACE(k);
        OVSetCaretLogical(paneA, 4, 0, false);
        // Selects "two", the line break and "thr", so the deletion has to join two lines; a cut
        // that succeeds leaves "one ee four" and "five".
        OVSetCaretLogical(paneA, 3, 1, true);
        alerts.clear();
        prompt.m_asked.clear();
        OVPaneOf(paneA)->message.clear();
        // The view's counter keeps growing over the runs, so each run compares it with its value
        // from just before the cut.
        const uint64_t told = OVCoreViewOf(paneA)->m_nErrorsTold;
        bool cut = false;
        bool fired = false;
        {
            // The countdown lives only in this block. It must be gone before the checks and trace
            // messages below, which allocate memory themselves.
            CAllocationCountdown countdown(k);
            cut = OVCut(paneA);
            fired = countdown.Fired();
        }
        spent = !fired;
        viewTold = viewTold || OVCoreViewOf(paneA)->m_nErrorsTold != told;
        SCOPED_TRACE("view told " + std::to_string(OVCoreViewOf(paneA)->m_nErrorsTold - told) + ", cut " +
                     std::to_string(cut) + ", lost " + std::to_string(docA->GetEditState().m_bHistoryLost) +
                     ", message " + OVPaneOf(paneA)->message);
        EXPECT_LE(alerts.size(), 1u) << "told " << alerts.size() << " times";
        // A cut that failed says so: in an alert, or in the status line.
        if (fired && !cut) {
            EXPECT_TRUE(alerts == std::vector<std::string>{"There is not enough memory."} ||
                        (alerts.empty() && !OVPaneOf(paneA)->message.empty()));
        }
        // Three outcomes need different ways back. With the history lost there is nothing to undo,
        // so the whole text is selected and typed anew; a change with its history kept is undone;
        // a cut that failed without changing the text needs neither.
        if (Lines(*docA) != before && docA->GetEditState().m_bHistoryLost) {
            // A text too large to keep for Undo: the user was asked and went on without it.
            EXPECT_EQ(prompt.m_asked, std::vector<std::string>{"ConfirmNoUndo cancel"});
            const int64_t last = docA->GetLineCount() - 1;
            OVSetCaretLogical(paneA, 0, 0, false);
            OVSetCaretLogical(paneA, int64_t(docA->Line(last).size()), last, true);
            ASSERT_TRUE(OVInsertString(paneA, u"one two\nthree four\nfive", false, false));
        } else if (Lines(*docA) != before) {
            ASSERT_TRUE(OVUndo(paneA)) << Lines(*docA);
        }
        // Every run has to start from the same text, or a given k would no longer mean the same
        // allocation. A mismatch therefore ends the test instead of spoiling the runs after it.
        ASSERT_EQ(Lines(*docA), before);
    }
    EXPECT_TRUE(spent) << "every allocation of the cut was made to fail in turn";
    EXPECT_TRUE(viewTold) << "some run failed in the deletion, which the view tells itself";
}

TEST_F(CPaneWindowTest, CombinedEditsUndoAsOneStep)
{
    OV_REQUIRE_DISPLAY();
    Open({u"start"}, {u""});
    OVSetCaretLogical(paneA, 5, 0, false);
    // Typed before the combined step begins, so it marks the step's edge: one Undo must take away
    // "a", "bc" and "d" yet leave this "1" in place.
    OVInsertTypedText(paneA, u"1");
    OVSetCaretLogical(paneA, 0, 0, false);
    OVBeginCombinedUndo(paneA);
    OVInsertTypedText(paneA, u"a");
    OVInsertString(paneA, u"bc", false, false);
    // By now the line is "abcstart1", nine characters, so column 9 is its end. Moving the caret
    // between the edits must not split the combined step.
    OVSetCaretLogical(paneA, 9, 0, false);
    OVInsertTypedText(paneA, u"d");
    OVEndCombinedUndo(paneA);
    EXPECT_EQ(Utf8(docA->Line(0)), "abcstart1d");
    OVUndo(paneA);
    EXPECT_EQ(Utf8(docA->Line(0)), "start1");
    OVRedo(paneA);
    EXPECT_EQ(Utf8(docA->Line(0)), "abcstart1d");
}

TEST_F(CPaneWindowTest, ViewSettingsSignalAndViewLineNumbers)
{
    OV_REQUIRE_DISPLAY();
    Open(NumberedLines(123456), {u""});
    COVPane* pane = OVPaneOf(paneA);
    // The last line number, 123456, has six digits. Grouping them by three adds one separator and
    // makes the gutter seven columns wide.
    EXPECT_EQ(pane->layout.GutterColumns(), 6);
    const int64_t saved = OVOptionInt("LineNumGroupingDec");
    OVSetOptionInt("LineNumGroupingDec", 3);
    g_signal_emit_by_name(OVViewSettingsNotifier(), "OVViewSettingsChangedNotification");
    EXPECT_EQ(pane->layout.GutterColumns(), 7) << "\"123 456\"";
    // The option outlives this test, so the old value is put back; the signal is sent again so
    // that the pane follows and the width can be checked in both directions.
    OVSetOptionInt("LineNumGroupingDec", saved);
    g_signal_emit_by_name(OVViewSettingsNotifier(), "OVViewSettingsChangedNotification");
    EXPECT_EQ(pane->layout.GutterColumns(), 6);
    EXPECT_FALSE(OVLineNumbersOfViewLines(OVTextViewOf(paneA)));
    OVSetLineNumbersOfViewLines(paneA, true);
    EXPECT_TRUE(OVLineNumbersOfViewLines(OVTextViewOf(paneA)));
    OVSetShowsLineNumbers(paneA, false);
    EXPECT_EQ(pane->layout.GutterWidth(), 0);
    EXPECT_GT(OVLineHeight(OVTextViewOf(paneA)), 0);
    EXPECT_GT(OVColumnWidth(OVTextViewOf(paneA)), 0);
}

TEST_F(CPaneWindowTest, WordLineAddedCaretAndShiftClicks)
{
    OV_REQUIRE_DISPLAY();
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    Open({u"one two three", u"four five", u"six"}, {u""});
    Click(paneA, 5, 0, {"click", "--repeat", "2", "--delay", "40", "1"});
    ASSERT_TRUE(SpinUntil([&] { return OVHasSelection(paneA); }));
    EXPECT_EQ(Utf8(OVSelectedTextLimit(paneA, 0).value_or(u"")), "two");
    // Without the pause the next clicks could count as a continuation of the series before, and a
    // triple click would be taken for a longer one.
    GtkTestWaitPastDoubleClick();
    Click(paneA, 5, 0, {"click", "--repeat", "3", "--delay", "40", "1"});
    // rfind with position 0 asks whether the text begins with the line, which leaves open whether
    // the selection also takes in the line break.
    EXPECT_TRUE(SpinUntil([&] { return Utf8(OVSelectedTextLimit(paneA, 0).value_or(u"")).rfind("one two three", 0) == 0; }))
        << Utf8(OVSelectedTextLimit(paneA, 0).value_or(u""));
    GtkTestWaitPastDoubleClick();
    const int64_t triple = OVOptionInt("TripleClickSelect");
    OVSetOptionInt("TripleClickSelect", 0);
    // A click on another line first drops the selection of the last triple click; left standing,
    // it would make the check with the option off fail for the wrong reason.
    Click(paneA, 0, 2);
    GtkTestWaitPastDoubleClick();
    Click(paneA, 5, 0, {"click", "--repeat", "3", "--delay", "40", "1"});
    // The check that follows is that something does not happen, so there is no condition to spin
    // on; the events are given time to arrive instead.
    GtkTestSettle();
    EXPECT_NE(Utf8(OVSelectedTextLimit(paneA, 0).value_or(u"")).rfind("one two three", 0), 0u)
        << "with the option off a triple click selects no line";
    OVSetOptionInt("TripleClickSelect", triple);
    GtkTestWaitPastDoubleClick();
    Click(paneA, 2, 1);
    ASSERT_TRUE(SpinUntil([&] { return CaretText(paneA) == "2,1"; })) << CaretText(paneA);
    // The plain click left the anchor at column 2 of "four five". Shift+click at column 1 of the
    // line below selects from there: "ur five", the line break and "s".
    Click(paneA, 1, 2, {"keydown", "shift", "click", "1", "keyup", "shift"});
    EXPECT_TRUE(SpinUntil([&] { return Utf8(OVSelectedTextLimit(paneA, 0).value_or(u"")) == "ur five\ns"; }))
        << Utf8(OVSelectedTextLimit(paneA, 0).value_or(u""));
    GtkTestWaitPastDoubleClick();
    Click(paneA, 0, 0);
    Click(paneA, 3, 2, {"keydown", "ctrl", "click", "1", "keyup", "ctrl"});
    // The array of selections exists only once there is more than one, so its presence shows that
    // Ctrl+click added a caret and did not move the first.
    ASSERT_TRUE(SpinUntil([&] { return OVCoreViewOf(paneA)->m_ViewData.m_pSelArray != nullptr; }));
    EXPECT_EQ(OVCoreViewOf(paneA)->m_ViewData.m_pSelArray->size(), 2u);
    OVInsertTypedText(paneA, u"#");
    EXPECT_EQ(Lines(*docA), "#one two three|four five|six#") << "typed at every caret";
}

TEST_F(CPaneWindowTest, ADragPastTheBottomScrollsAndExtends)
{
    OV_REQUIRE_DISPLAY();
    Open(NumberedLines(5000), {u""});
    const auto [x, y] = Point(paneA, 1, 1);
    // The pointer moves a little inside the text first, then far down to y = 1000, and rests
    // there. More than 40 lines of scrolling must then come from the timer, since no further
    // motion follows.
    XDo({"mousemove", "--window", "WID", x, y, "mousedown", "1", "mousemove", "--window", "WID", x,
         std::to_string(std::stoi(y) + 20), "mousemove", "--window", "WID", x, "1000"});
    EXPECT_TRUE(SpinUntil([&] { return OVTopViewLine(paneA) > 40; })) << OVTopViewLine(paneA);
    XDo({"mouseup", "1"});
    EXPECT_TRUE(SpinUntil([&] { return OVPaneOf(paneA)->autoscroll == 0; })) << "autoscroll stops with the button";
    GtkTestSettle();
    // The top line is read twice with a pause between, because a timer still running would show
    // only as movement over time.
    const int64_t top = OVTopViewLine(paneA);
    GtkTestSettle();
    EXPECT_EQ(OVTopViewLine(paneA), top) << "and scrolls no further";
    EXPECT_EQ(OVPaneOf(paneA)->autoscroll, 0u);
    EXPECT_GT(OVCaretViewLine(paneA), 40);
    EXPECT_TRUE(OVHasSelection(paneA));
    // Page keys move the caret a page and the view with it.
    OVMoveCaretToTop(paneA, true);
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(paneA)));
    const int64_t page = OVPaneOf(paneA)->layout.FullRows();
    XDo({"key", "--window", "WID", "Page_Down", "Page_Down"});
    // Two pages down should bring the caret about two full pages lower; the 2 taken off allows for
    // a row of overlap at each page.
    EXPECT_TRUE(SpinUntil([&] { return OVCaretViewLine(paneA) >= 2 * page - 2; })) << OVCaretViewLine(paneA);
    EXPECT_GE(OVTopViewLine(paneA), page) << "the caret stays in view";
    EXPECT_LE(OVTopViewLine(paneA), OVCaretViewLine(paneA));
}

// A drag held past the bottom scrolls by a timer; while an operation runs (its progress pump
// turns the loop, the document may be half rewritten) the timer's ticks do nothing, and the
// scroll goes on once the operation has ended.
TEST_F(CPaneWindowTest, TheDragsAutoscrollWaitsForARunningOperation)
{
    OV_REQUIRE_DISPLAY();
    const CMainLoopPoster poster;  // the work held back during the operation runs through it
    Open(NumberedLines(5000), {u""});
    COVPane* pane = OVPaneOf(paneA);
    const CPaneLayout& l = pane->layout;
    // The handlers are called directly instead of through xdotool, so no stray pointer event can
    // scroll the view and the timer alone is tested. The press falls in the first column, at half
    // the height of the first row.
    pane->Pressed(GDK_BUTTON_PRIMARY, 1, l.WidgetX(0.3 * l.ColumnWidth()), l.RowY(0) + l.RowHeight() / 2.0,
                  GdkModifierType(0));
    pane->DragTo(l.WidgetX(0.3 * l.ColumnWidth()), l.Height() + 40);
    ASSERT_NE(pane->autoscroll, 0u) << "the drag past the bottom starts the timer";
    const int64_t top = OVTopViewLine(paneA);
    {
        const COVCoreOperationGuard operation;
        // A timer of four times the autoscroll's period: once it has fired, the autoscroll's
        // ticks have come (timers of one priority fire in the order they come due).
        bool later = false;
        g_timeout_add(200, [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        }, &later);
        // Turns the default main loop, blocking until something is due. The callback writes to a
        // local of this block, so the loop may not be left before it has fired; it then removes
        // itself.
        while (!later)
            g_main_context_iteration(nullptr, TRUE);
        EXPECT_EQ(OVTopViewLine(paneA), top) << "no scroll during the operation";
        EXPECT_NE(pane->autoscroll, 0u) << "the timer waits for the operation's end";
    }
    EXPECT_TRUE(SpinUntil([&] { return OVTopViewLine(paneA) > top; })) << "the scroll goes on after it";
    // Ends the drag by a direct call, after which the timer must be gone at once; no waiting is
    // needed as with a real button release.
    pane->DragEnded();
    EXPECT_EQ(pane->autoscroll, 0u);
}

// Each group of keys is followed by a wait for its effect, because the keys arrive later through
// the main loop and the next group builds on the caret or selection the last one left.
TEST_F(CPaneWindowTest, KeysThroughTheFallbackTable)
{
    OV_REQUIRE_DISPLAY();
    Open({u"abc", u"defgh"}, {u""});
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(paneA)));
    XDo({"key", "--window", "WID", "Down", "End"});
    EXPECT_TRUE(SpinUntil([&] { return CaretText(paneA) == "5,1"; })) << CaretText(paneA);
    XDo({"key", "--window", "WID", "shift+Home"});
    EXPECT_TRUE(SpinUntil([&] { return OVHasSelection(paneA); }));
    XDo({"key", "--window", "WID", "Escape"});
    EXPECT_TRUE(SpinUntil([&] { return !OVHasSelection(paneA); }));
    XDo({"key", "--window", "WID", "ctrl+Home", "Tab"});
    EXPECT_TRUE(SpinUntil([&] { return docA->Line(0) == u"\tabc"; })) << Utf8(docA->Line(0));
    XDo({"key", "--window", "WID", "ctrl+a", "Delete"});
    // After the deletion one empty line may remain, which reads as the empty string just as no
    // line would.
    EXPECT_TRUE(SpinUntil([&] { return Lines(*docA).empty(); })) << Lines(*docA);
}

}  // namespace

/*
 * Drives the document object through its life: construction, host objects, update frames,
 * selections, compare, overwrite editing and text access. Small cases are kept in tables that run
 * against a fresh or reset document, and recording doubles stand in for views, observers and cell
 * or Markdown editors so that calls can be compared as lists. Several tests change process-wide
 * settings, which a guard object puts back at scope end. Editing is also checked against a simple
 * line model fed with the same random steps, after which undo must lead back to the starting text.
 */
#include "core/document/basic_doc.h"

#include "core/document/compare_hooks.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/document/basic_doc_doubles.h"
#include "tests/support/document/test_filter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

namespace {

// Restores a global setting when the test ends.
template <class T>
struct CKeepSetting {
    T& ref;
    T saved;
    explicit CKeepSetting(T& r) : ref(r), saved(r) {}
    // Restoring in the destructor also covers a test that leaves early through an ASSERT, so a
    // changed global does not leak into the next test.
    ~CKeepSetting() { ref = saved; }
};

}  // namespace

// ---- Construction, new document and the default host objects ----

TEST(BasicDoc, FreshDocumentAndNewDocument)
{
    // A constructed document has no lines at all and bounds of 0. NewDocument is what gives it its
    // one empty line and sets both narrowing bounds to -1, the value for no narrowing.
    CBasicDoc doc(nullptr, nullptr);
    EXPECT_EQ(doc.m_bUntitled, 1);
    EXPECT_EQ(doc.m_nModifyCount.load(), 1u);
    EXPECT_EQ(doc.m_nRestrictTop, 0);
    EXPECT_EQ(doc.m_nRestrictBottom, 0);
    EXPECT_EQ(doc.GetLineCount(), 0);
    EXPECT_EQ(g_pfnBasicUpdateFrameBegin.load(), &CBasicDoc::OnUpdateFrameBegin);
    EXPECT_EQ(g_pfnBasicUpdateFrameEnd.load(), &CBasicDoc::OnUpdateFrameEnd);

    // The flag is raised first so that the 0 expected after NewDocument shows a real reset. The
    // modify count goes the other way: it rises from 1 to 2, because replacing the text counts as
    // a change.
    doc.m_bModified = 1;
    doc.NewDocument(2);
    EXPECT_EQ(doc.GetLineCount(), 1);
    EXPECT_EQ(doc.RecordAt(0)->GetLineEnd(), 2);
    EXPECT_EQ(doc.GetText(), u"");
    EXPECT_EQ(doc.m_bModified, 0);
    EXPECT_EQ(doc.m_nModifyCount.load(), 2u);
    EXPECT_EQ(doc.m_nRestrictTop, -1);
    EXPECT_EQ(doc.m_nRestrictBottom, -1);
    EXPECT_EQ(doc.m_nOpenCount, 1u);
    EXPECT_EQ(doc.m_byDefReturnType, 2);
}

TEST(BasicDoc, DocumentListFollowsLifetimes)
{
    // The list is shared by the whole process, so the counts are compared with the number alive at
    // the start rather than with fixed values.
    const size_t before = CBasicDoc::LiveDocumentCount();
    {
        CBasicDoc a(nullptr, nullptr);
        auto b = std::make_unique<CBasicDoc>(nullptr, nullptr);
        EXPECT_EQ(CBasicDoc::LiveDocumentCount(), before + 2);
        b.reset();
        EXPECT_EQ(CBasicDoc::LiveDocumentCount(), before + 1);
    }
    EXPECT_EQ(CBasicDoc::LiveDocumentCount(), before);
}

TEST(BasicDoc, NegativeThreadSettingDoesNotThrow)
{
    CKeepSetting<int> keep(g_nMaxThread);
    g_nMaxThread = -3;
    EXPECT_NO_THROW({
        CBasicDoc doc(nullptr, nullptr);
        doc.NewDocument(0);
    });
}

TEST(BasicDoc, BytesPerHexLineClamped)
{
    CKeepSetting<int> keep(g_HostSettings.m_cbHexPerLine);
    struct CCase { int setting; int32_t expected; };
    // Zero and negative settings fall back to 32, values from 1 to the maximum pass unchanged, and
    // larger ones are cut to the maximum. INT32_MAX makes sure the clamp does not overflow.
    const CCase cases[] = {{0, 32}, {-5, 32}, {1, 1}, {64, 64}, {MaxHexBytesPerLine, MaxHexBytesPerLine},
                           {MaxHexBytesPerLine + 1, MaxHexBytesPerLine}, {INT32_MAX, MaxHexBytesPerLine}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.setting);
        g_HostSettings.m_cbHexPerLine = c.setting;
        CBasicDoc doc(nullptr, nullptr);
        doc.NewDocument(0);
        EXPECT_EQ(doc.m_nHexBytesPerLine, c.expected);
    }
}

TEST(BasicDoc, DefaultHostObjectsAnswerFixedValues)
{
    // With no host objects given, each getter hands out the document's own member object, so
    // callers need no null check. The answers below are the fixed ones code gets when it runs
    // without a host.
    CBasicDoc doc(nullptr, nullptr);
    IDocPrompt* prompt = doc.GetPrompt();
    EXPECT_EQ(prompt, &doc.m_Prompt);
    EXPECT_EQ(prompt->MessageId(100, 4), 6);
    EXPECT_EQ(prompt->MessageId(100, 4 | 0x30), 6);
    EXPECT_EQ(prompt->MessageId(100, 0), 1);
    EXPECT_EQ(prompt->MessageId(100, 3), 1);
    EXPECT_EQ(prompt->MessageText(u"x", 4), 1);
    EXPECT_EQ(prompt->MessageIdText(1, u"x", 4), 1);
    EXPECT_EQ(prompt->NoBackupPrompt(u"/p"), 1);
    EXPECT_TRUE(prompt->ConfirmNoUndo(true));
    EXPECT_FALSE(prompt->MultilineChangeInFilter());
    EXPECT_EQ(prompt->WarningId(1, nullptr), 2);
    EXPECT_EQ(prompt->WarningIdRunning(1, nullptr), 2);
    EXPECT_EQ(prompt->HandOverOnMainThread(nullptr), 0);
    EXPECT_EQ(doc.GetObserver(), &doc.m_Observer);
    EXPECT_EQ(doc.GetProgress(), &doc.m_Progress);
    EXPECT_EQ(doc.GetMacroRecorder(), &doc.m_MacroRecorder);
    EXPECT_EQ(doc.GetMacroRecorder()->GetStatus(), 0);

    CHideQuotesObserver observer;
    CDocProgress progress;
    // A pointer set by the host takes precedence over the member object from then on, without a
    // new document being needed.
    doc.m_pObserver = &observer;
    doc.m_pProgress = &progress;
    EXPECT_EQ(doc.GetObserver(), &observer);
    EXPECT_EQ(doc.GetProgress(), &progress);
}

TEST(BasicDoc, ConstantAnswers)
{
    CKeepSetting<int> keep(g_HostSettings.m_nDefSepWidth);
    CBasicDoc doc(nullptr, nullptr);
    // Settings of 0 and below become 2, and those above 10000 become 10000, so 50000 gives 10000
    // while 10 stays 10.
    const std::pair<int, int> widths[] = {{0, 2}, {-1, 2}, {2, 2}, {10, 10}, {10000, 10000}, {50000, 10000}};
    for (auto [setting, expected] : widths) {
        g_HostSettings.m_nDefSepWidth = setting;
        EXPECT_EQ(doc.GetDefaultSepWidth(), expected) << setting;
    }
    EXPECT_EQ(doc.GetNewCodePage(), 65001u);
    EXPECT_EQ(doc.GetNotImplemented(), int32_t(0x80004005u));
    EXPECT_EQ(doc.IsDocLocked(), 0);
    EXPECT_TRUE(doc.CanReadInParallel());
    char16_t name[4] = {u'a', u'b', 0, 0};
    doc.ClearNameBuffer(name, 4);
    EXPECT_EQ(name[0], 0);
    name[0] = u'a';
    // With a length of 0 the buffer must not be touched, so the letter put back just before has to
    // survive.
    doc.ClearNameBuffer(name, 0);
    EXPECT_EQ(name[0], u'a');
}

// ---- Update frames ----

namespace {

// One row of the frame table. The expected list is what each view has heard after the outermost
// frame ends; an empty list means no notification.
struct CFrameCase {
    const char* name;
    unsigned flags;           // 0: the frame's flags are 0
    bool modify;              // the document changes inside the frame
    bool destroy;             // the document is destroyed inside the frame
    bool viewOnOtherThread;   // the view registered on another thread
    int views;
    std::vector<long> expected;  // what each view hears
};

}  // namespace

TEST(BasicDocFrames, Table)
{
    const CFrameCase cases[] = {
        {"unchanged_document_hears_nothing", 525, false, false, false, 1, {}},
        {"changed_document_hears_once", 525, true, false, false, 1, {525}},
        {"each_view_of_a_changed_document_hears_once", 0x40, true, false, false, 2, {0x40}},
        {"flags_0_notify_nobody", 0, true, false, false, 1, {}},
        {"destroyed_between_begin_and_end_is_skipped", 525, true, true, false, 1, {}},
        {"views_of_another_thread_take_no_part", 525, true, false, true, 1, {}},
    };
    for (const CFrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The document is held by pointer because one case destroys it while a frame is still
        // open.
        auto doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
        doc->NewDocument(2);
        std::vector<std::unique_ptr<CRecordingView>> views;
        for (int i = 0; i < c.views; ++i) {
            views.push_back(std::make_unique<CRecordingView>());
            CRecordingView* view = views.back().get();
            if (c.viewOnOtherThread)
                std::thread([&] { doc->AddView(view, nullptr); }).join();
            else
                doc->AddView(view, nullptr);
        }
        // A second, unchanged document checks that a frame notifies by document: its view must
        // stay silent even when the other document changes.
        CBasicDoc bystander(nullptr, nullptr);
        bystander.NewDocument(2);
        CRecordingView bystanderView;
        bystander.AddView(&bystanderView, nullptr);

        UpdateFrameBegin(c.flags);
        // The inner call uses the default flags, 525, and these must not replace the outer ones.
        // The 0x40 case still expects 0x40, and the case with flags 0 still expects silence.
        UpdateFrameBegin();  // nested: only the outermost frame counts
        if (c.modify) {
            // Two changes within one frame must lead to a single notification, which is why the
            // expected lists hold one entry and not two.
            doc->SetModifiedFlag(true);
            doc->SetModifiedFlag(true);
        }
        // The views are not removed first, so the end of the frame must notice that a document it
        // saw at the beginning is gone and must not reach into it.
        if (c.destroy)
            doc.reset();
        // Closing the inner frame only lowers the nesting. The views are checked to be still
        // silent here and hear the change at the second UpdateFrameEnd.
        UpdateFrameEnd();
        EXPECT_TRUE(bystanderView.m_anFlags.empty());
        for (auto& view : views)
            EXPECT_EQ(view->m_anFlags, std::vector<long>{});
        UpdateFrameEnd();
        for (auto& view : views)
            EXPECT_EQ(view->m_anFlags, c.expected);
        EXPECT_TRUE(bystanderView.m_anFlags.empty());
        // The views are destroyed before their documents at the end of the scope, so they are
        // unregistered while both sides still exist.
        bystander.RemoveView(&bystanderView, nullptr);
        if (doc)
            for (auto& view : views)
                doc->RemoveView(view.get(), nullptr);
    }
}

// Edits on a second thread while this thread runs frames: the modify count is the only
// shared state the frames read (run under TSan to check the ordering).
TEST(BasicDocFrames, EditsOnAnotherThread)
{
    CEditDoubleDoc doc;
    CRecordingView view;
    doc.AddView(&view, nullptr);
    std::atomic<bool> stop{false};
    std::thread editor([&] {
        while (!stop.load()) {
            // Each round inserts one character and deletes it again from the returned position.
            // Whenever the stop is seen, the round has been completed, so the final text must be
            // empty.
            const CPointU after = doc.InsertCharLogicalFast({0, 0}, u'x');
            doc.BackSpaceLogical(after, false);
            doc.SetModifiedFlag(true);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        UpdateFrameBegin();
        UpdateFrameEnd();
    }
    stop = true;
    // The text and the recorded flags are read only after the join, when no edit can run beside
    // them. How many frames see a change depends on scheduling, so only the upper bound of one
    // notification per frame can be checked.
    editor.join();
    EXPECT_LE(view.m_anFlags.size(), 2000u);
    EXPECT_EQ(doc.GetText(), u"");
    for (long flags : view.m_anFlags)
        EXPECT_EQ(flags, 525);
    doc.RemoveView(&view, nullptr);
}

TEST(BasicDocViews, UpdateAllViewsAndAnyViewAdjust)
{
    CBasicDoc doc(nullptr, nullptr);
    doc.NewDocument(2);
    EXPECT_FALSE(doc.AnyViewAdjust(0, 1));
    CRecordingView first, active, last;
    // The views are asked in the order they were added, and the search ends at the first one that
    // adjusts. The first is asked and declines, the active one accepts, and the last is never
    // asked.
    active.m_bActive = true;
    doc.AddView(&first, nullptr);
    doc.AddView(&active, nullptr);
    doc.AddView(&last, nullptr);
    EXPECT_TRUE(doc.AnyViewAdjust(3, 9));
    EXPECT_EQ(first.m_adjusted.size(), 1u);
    EXPECT_EQ(active.m_adjusted.size(), 1u);
    EXPECT_TRUE(last.m_adjusted.empty());
    doc.UpdateAllViews(7, nullptr);
    EXPECT_EQ(first.m_anFlags, std::vector<long>{7});
    EXPECT_EQ(last.m_anFlags, std::vector<long>{7});
    doc.RemoveView(&first, nullptr);
    doc.RemoveView(&active, nullptr);
    doc.RemoveView(&last, nullptr);
}

// ---- Selections, compare, deleted lines ----

TEST(BasicDoc, DeselectOnlyAnActiveSelection)
{
    CKeepSetting<void (*)(CDocCore*, void*)> keep(g_HostSettings.m_pfnDeselect);
    // The hook is a plain function pointer, so its lambda cannot capture and counts in a static.
    // That static outlives the test, hence the explicit reset for repeated runs.
    static int calls = 0;
    calls = 0;
    g_HostSettings.m_pfnDeselect = [](CDocCore*, void*) { ++calls; };
    CBasicDoc doc(nullptr, nullptr);
    doc.EditDeselectAll(true);  // no active view
    doc.SearchDeselectAll();
    EXPECT_EQ(calls, 0);

    // An active view alone is not enough: the hook is called only if the view also has a
    // selection, so the count stays 0 until m_bSel is set.
    CViewData sel;
    doc.m_pActiveView = &sel;
    doc.EditDeselectAll(true);  // no selection
    EXPECT_EQ(calls, 0);

    sel.m_bSel = 1;
    sel.m_bBox = 1;
    sel.m_bLine = 1;
    sel.m_bWordSel = 1;
    sel.m_pSelArray = new std::vector<CSel>(2);
    sel.m_iCurSel = 1;
    doc.EditDeselectAll(true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sel.m_bSel, 0);
    EXPECT_EQ(sel.m_bBox, 0);
    EXPECT_EQ(sel.m_bLine, 0);
    EXPECT_EQ(sel.m_bWordSel, 0);
    EXPECT_EQ(sel.m_pSelArray, nullptr);
    EXPECT_EQ(sel.m_iCurSel, -1);

    // The search range has its own fields, separate from the edit selection. Clearing it leaves
    // the start line at -1 and the end line at 0, drops the box flag and empties the array
    // pointer.
    sel.m_ptSearchStart = {2, 5};
    sel.m_ptSearchEnd = {1, 6};
    sel.m_bSearchBox = 1;
    sel.m_pSearchSelArray = new std::vector<CSel>(1);
    doc.SearchDeselectAll();
    EXPECT_EQ(sel.m_ptSearchStart.y, -1);
    EXPECT_EQ(sel.m_ptSearchEnd.y, 0);
    EXPECT_EQ(sel.m_bSearchBox, 0);
    EXPECT_EQ(sel.m_pSearchSelArray, nullptr);
    // The view data was declared after the document and is destroyed first, so the document lets
    // go of it here.
    doc.m_pActiveView = nullptr;
}

TEST(BasicDoc, VirtualSpaceFromConfigurationOrBoxSelection)
{
    CConfigCore config;
    CBasicDoc doc(&config, nullptr);
    EXPECT_FALSE(doc.IsVirtualSpace());
    CViewData sel;
    sel.m_bBox = 1;
    doc.m_pActiveView = &sel;
    EXPECT_TRUE(doc.IsVirtualSpace());
    sel.m_bBox = 0;
    // The configuration is changed after the document was built from it and the answer follows, so
    // the setting is read at each call and not copied at construction. Either the setting or a box
    // selection is enough.
    config.m_CustomizeInfo.m_bVirtualSpace = true;
    EXPECT_TRUE(doc.IsVirtualSpace());
}

TEST(BasicDoc, CompareClearEndsBothSides)
{
    CBasicDoc a(nullptr, nullptr), b(nullptr, nullptr);
    a.NewDocument(2);
    b.NewDocument(2);
    CRecordingView viewA, viewB;
    a.AddView(&viewA, nullptr);
    b.AddView(&viewB, nullptr);
    // A compare is a link in both directions, so each document has to name the other. Ending it
    // from b must therefore also reset a, which would otherwise keep a pointer to a partner no
    // longer comparing.
    a.m_pComparePartner = &b;
    b.m_pComparePartner = &a;
    a.m_nCompareMode = b.m_nCompareMode = 2;
    // Only a gets a difference, which makes the notifications tell the sides apart: the view of a
    // hears 0x200 because its list was really emptied.
    a.m_aDiffInfo.push_back(CDiffInfo{});
    EXPECT_TRUE(a.IsInCompare());
    b.CompareClear();
    EXPECT_EQ(a.m_pComparePartner, nullptr);
    EXPECT_EQ(b.m_pComparePartner, nullptr);
    EXPECT_EQ(a.m_nCompareMode, 0);
    EXPECT_TRUE(a.m_aDiffInfo.empty());
    EXPECT_EQ(viewA.m_anFlags, std::vector<long>{0x200});
    EXPECT_TRUE(viewB.m_anFlags.empty());  // its difference list was already empty
    a.RemoveView(&viewA, nullptr);
    b.RemoveView(&viewB, nullptr);
}

TEST(BasicDoc, OnDeleteLinesMovesNarrowingBounds)
{
    struct CCase { int64_t top, bottom, first, last, top2, bottom2; };
    // The last line is exclusive: deleting 2 to 5 removes three lines, so bounds 10 and 20 become
    // 7 and 17. A bound inside the deleted lines moves to the first of them, so 5 to 25 puts both
    // at 5. A deletion starting at the bottom bound, as 20 to 30 does, changes neither.
    const CCase cases[] = {
        {-1, -1, 0, 5, -1, -1},  // no narrowing
        {10, 20, 2, 5, 7, 17},   // before the range
        {10, 20, 8, 12, 8, 16},  // top inside the deleted lines
        {10, 20, 12, 14, 10, 18},
        {10, 20, 20, 30, 10, 20},
        {10, 20, 5, 25, 5, 5},
    };
    CBasicDoc doc(nullptr, nullptr);
    for (const CCase& c : cases) {
        doc.m_nRestrictTop = c.top;
        doc.m_nRestrictBottom = c.bottom;
        doc.OnDeleteLines(c.first, c.last);
        EXPECT_EQ(doc.m_nRestrictTop, c.top2) << c.first << " " << c.last;
        EXPECT_EQ(doc.m_nRestrictBottom, c.bottom2) << c.first << " " << c.last;
    }
}

TEST(BasicDoc, ReadHookAndFilterPrompts)
{
    CBasicDoc doc(nullptr, nullptr);
    // Calling without a hook set must simply do nothing; the hook installed next is then run
    // exactly once.
    doc.CallReadHook(nullptr, false);
    int hooked = 0;
    doc.m_fnReadHook = [&] { ++hooked; };
    doc.CallReadHook(nullptr, true);
    EXPECT_EQ(hooked, 1);

    CKeepSetting<bool> keepOdd(g_HostSettings.m_bPromptOddSizeUtf16);
    g_HostSettings.m_bPromptOddSizeUtf16 = true;
    EXPECT_TRUE(doc.PromptOddSizeUtf16(u"/f"));  // no host prompt: go on
    struct CAnswer : IDocPrompt {
        int answer = 1;
        // Only warning 772 gets the chosen answer. An answer of 1 lets the read go on and 2
        // refuses it.
        int WarningIdRunning(uint32_t id, const char16_t*) override { return id == 772 ? answer : -1; }
        bool MultilineChangeInFilter() override { return true; }
    } prompt;
    doc.m_pPrompt = &prompt;
    EXPECT_TRUE(doc.PromptOddSizeUtf16(u"/f"));
    prompt.answer = 2;
    EXPECT_FALSE(doc.PromptOddSizeUtf16(u"/f"));
    // With the setting off the question is not decided by the prompt: it would still answer 2, yet
    // the result is true.
    g_HostSettings.m_bPromptOddSizeUtf16 = false;
    EXPECT_TRUE(doc.PromptOddSizeUtf16(u"/f"));

    CKeepSetting<bool> keepLimit(g_HostSettings.m_bFilterLimit);
    CKeepSetting<bool> keepPrompt(g_HostSettings.m_bPromptFilterLimit);
    g_HostSettings.m_bFilterLimit = true;
    g_HostSettings.m_bPromptFilterLimit = true;
    // Both settings are on, but they mean nothing until a filter is in force on the document, so
    // both questions are answered with false first.
    EXPECT_FALSE(doc.IsFilterLimit());
    EXPECT_FALSE(doc.IsFilterLimitPrompt());
    SetFilterInForce(doc, true);
    EXPECT_TRUE(doc.IsFilterLimit());
    // This call has a side effect: the prompt returns true, which clears the global setting for
    // later calls, while the call itself still reports true.
    EXPECT_TRUE(doc.IsFilterLimitPrompt());
    EXPECT_FALSE(g_HostSettings.m_bPromptFilterLimit);  // the user asked not to be told again
    doc.m_bFilterOff = 1;
    EXPECT_FALSE(doc.IsFilterLimitPrompt());
}

// ---- Edge cases of the document object and of overwrite editing, as one table ----

namespace {

// Each row works on its own document and packs what it observed (positions, text, counts, flags)
// into one string, so a single comparison covers the case and a failure prints the whole outcome.
struct CEdgeCase {
    const char* name;
    std::function<std::string(CEditDoubleDoc&)> run;
    std::string expected;
};

// ASCII is copied, and every other UTF-16 unit is written as its hexadecimal value in angle
// brackets, not as UTF-8. A lone half of a surrogate pair thus stays visible, as in "ab<D83D>c".
// One unit has at most four digits, so six characters and the terminator fit the buffer.
std::string Utf8(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "<%04X>", unsigned(c));
            out += hex;
        }
    }
    return out;
}

// Simulates an open typed run of n units, closes it, and returns the length of the undo label with
// its text from unit 58 on. A run of 63 is kept whole and leaves five letters; a run of 64 becomes
// 61 letters and three dots, so its tail is "xxx...". The substring needs a label of at least 58
// units.
std::string TypedLabel(CEditDoubleDoc& doc, size_t n)
{
    doc.m_MacroRecorder.m_strInsert.assign(n, u'x');
    doc.m_Typed.bClosed = 0;
    doc.FinishTypedText(true);
    const char16_t* label = doc.m_UndoList.Back().string;
    return std::to_string(std::u16string(label).size()) + " " + Utf8(std::u16string(label).substr(58));
}

// Returns the wrap mode really in force and the resulting column, since the request may be
// refused. A window of 12 gives column 10 and one of 0 gives 16; mode 3 with no paper width gives
// 80 even though the window is 100; in CSV mode the wrap mode ends as 0.
std::string WrapColumn(CEditDoubleDoc& doc, uint8_t mode, int32_t window, int32_t paper)
{
    doc.SetWrap(mode, window, paper);
    return std::to_string(int(doc.m_byWrapMode)) + " " + std::to_string(doc.m_nMaxLineWidth.load());
}

}  // namespace

TEST(BasicDocEdges, Table)
{
    // The literal is split before the "c" because a hexadecimal escape takes every hex digit that
    // follows, and "c" is one. Joined together, the escape would be too large for one unit.
    const std::u16string pair = u"ab\xD83D\xDE00" u"c";  // units 2 and 3 form a surrogate pair
    // The first rows show that marking an untitled, empty document as modified has no effect, so
    // there is nothing to save. Having text, or being in the fast view, lets the flag be set.
    const CEdgeCase cases[] = {
        {"modified_untitled_empty",
         [](CEditDoubleDoc& d) { d.SetModifiedFlag(true); return std::to_string(d.m_bModified); }, "0"},
        {"modified_untitled_empty_large_file",
         [](CEditDoubleDoc& d) { d.m_bFastView = true; d.SetModifiedFlag(true); return std::to_string(d.m_bModified); },
         "1"},
        {"modified_with_text",
         [](CEditDoubleDoc& d) { d.SetLines({{u"x", 3}}); d.SetModifiedFlag(true); return std::to_string(d.m_bModified); },
         "1"},
        {"typed_run_63_in_full", [](CEditDoubleDoc& d) { return TypedLabel(d, 63); }, "63 xxxxx"},
        {"typed_run_64_cut", [](CEditDoubleDoc& d) { return TypedLabel(d, 64); }, "64 xxx..."},
        {"typed_run_cut_keeps_surrogate_pairs_whole",
         [](CEditDoubleDoc& d) {
             // The pair occupies units 60 and 61, so the usual cut after 61 units would keep only
             // its first half. The label is cut one unit earlier, leaving 60 letters and the dots,
             // which from unit 58 reads "xx...".
             d.m_MacroRecorder.m_strInsert = std::u16string(60, u'x') + u"\xD83D\xDE00" + std::u16string(10, u'y');
             d.m_Typed.bClosed = 0;
             d.FinishTypedText(true);
             return Utf8(std::u16string(d.m_UndoList.Back().string).substr(58));
         },
         "xx..."},
        {"typed_run_not_recorded_still_closes",
         [](CEditDoubleDoc& d) {
             // Both recorder strings are filled so that the end of the result shows whether they
             // were emptied. "0 1" with nothing after it means no undo record, a closed run and
             // two empty strings.
             d.m_MacroRecorder.m_strInsert = u"abc";
             d.m_MacroRecorder.m_strOverwrite = u"z";
             d.m_Typed.bClosed = 0;
             const size_t before = d.m_UndoList.Size();
             d.FinishTypedText(false);
             return std::to_string(d.m_UndoList.Size() - before) + " " + std::to_string(d.m_Typed.bClosed) +
                    Utf8(d.m_MacroRecorder.m_strInsert + d.m_MacroRecorder.m_strOverwrite);
         },
         "0 1"},
        {"overwrite_surrogate_at_2",
         [&](CEditDoubleDoc& d) {
             d.SetLines({{pair, 3}});
             bool stop = true;
             const CPointU p = d.DeleteCharOverwrite({2, 0}, stop);
             return CEditDoubleDoc::Pos(p) + Utf8(d.GetText());
         },
         "(2,0)abc"},
        {"overwrite_surrogate_at_3",
         [&](CEditDoubleDoc& d) {
             // A position in the middle of the pair is taken literally: only the second half is
             // erased and the first remains. From position 2, the case before, both halves go
             // together.
             d.SetLines({{pair, 3}});
             bool stop = true;
             d.DeleteCharOverwrite({3, 0}, stop);
             return Utf8(d.GetText());
         },
         "ab<D83D>c"},
        {"overwrite_line_end_joins",
         [](CEditDoubleDoc& d) {
             d.SetLines({{u"ab", 2}, {u"cd", 3}});
             bool stop = false;
             d.DeleteCharOverwrite({2, 0}, stop);
             return Utf8(d.GetText()) + (stop ? " stop" : "");
         },
         "abcd"},
        {"overwrite_last_line_end_stops",
         [](CEditDoubleDoc& d) {
             // No line follows, so there is nothing to join. The text stays as it is, no deletion
             // is recorded, and the stop flag comes back false.
             d.SetLines({{u"ab", 3}});
             bool stop = false;
             d.DeleteCharOverwrite({2, 0}, stop);
             return Utf8(d.GetText()) + (stop ? " stop" : " cleared") + std::to_string(d.m_deletions.size());
         },
         "ab cleared0"},
        {"overwrite_ten_on_four_keeps_line_end",
         [](CEditDoubleDoc& d) {
             // Only four characters follow position 2, so a count of 10 removes those four and
             // ends at the line end instead of eating into the next line.
             d.SetLines({{u"abcdef", 2}, {u"g", 3}});
             const CPointU p = d.DeleteCharsOverwrite({2, 0}, 10);
             return CEditDoubleDoc::Pos(p) + Utf8(d.GetText());
         },
         "(2,0)ab\ng"},
        {"backspace_at_start_of_document",
         [](CEditDoubleDoc& d) {
             d.SetLines({{u"ab", 3}});
             const CPointU p = d.BackSpaceLogical({0, 0}, false);
             return CEditDoubleDoc::Pos(p) + std::to_string(d.m_deletions.size());
         },
         "(0,0)0"},
        {"backspace_at_line_start_joins",
         [](CEditDoubleDoc& d) {
             d.SetLines({{u"a", 2}, {u"b", 2}, {u"c", 2}, {u"d", 2}, {u"line4", 0}, {u"five", 3}});
             const CPointU p = d.BackSpaceLogical({0, 5}, false);
             return CEditDoubleDoc::Pos(p) + Utf8(d.GetLineText(4));
         },
         "(5,4)line4five"},
        {"backspace_cluster",
         [](CEditDoubleDoc& d) {
             // The letter and its combining accent are two units but one visible character, so one
             // backspace removes both and the position goes from 2 to 0.
             d.SetLines({{u"e\x0301x", 3}});
             const CPointU p = d.BackSpaceLogical({2, 0}, false);
             return CEditDoubleDoc::Pos(p) + Utf8(d.GetText());
         },
         "(0,0)x"},
        {"backspace_cell_start_needs_force",
         [](CEditDoubleDoc& d) {
             d.SetLines({{u"ab", 3}});
             d.m_bCsvCellMode = 1;
             const CPointU kept = d.BackSpaceLogical({0, 0}, false);
             const CPointU forced = d.BackSpaceLogical({1, 0}, true);
             return CEditDoubleDoc::Pos(kept) + CEditDoubleDoc::Pos(forced) + Utf8(d.GetText());
         },
         "(0,0)(0,0)b"},
        {"wrap_window_12", [](CEditDoubleDoc& d) { return WrapColumn(d, 2, 12, 0); }, "2 10"},
        {"wrap_window_0", [](CEditDoubleDoc& d) { return WrapColumn(d, 2, 0, 0); }, "2 16"},
        {"wrap_paper_0", [](CEditDoubleDoc& d) { return WrapColumn(d, 3, 100, 0); }, "3 80"},
        {"wrap_csv_mode_off",
         [](CEditDoubleDoc& d) { d.m_nCsvMode = 1; return WrapColumn(d, 2, 40, 0); }, "0 16"},
        {"hide_quotes_plain_text_nothing",
         [](CEditDoubleDoc& d) {
             CHideQuotesObserver observer;
             d.m_pObserver = &observer;
             d.SetHideQuotes(true);
             // The observer is local to the lambda while the document lives on, so the pointer is
             // cleared before the observer goes away.
             d.m_pObserver = nullptr;
             return std::to_string(observer.m_nHideQuotes) + std::to_string(d.m_bHideQuotes) +
                    std::to_string(d.m_calls.size());
         },
         "000"},
    };
    for (const CEdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CEditDoubleDoc doc;
        EXPECT_EQ(c.run(doc), c.expected);
    }
}

TEST(BasicDocText, GetTextJoinsByKind)
{
    CEditDoubleDoc doc;
    // Kind 2 is written as LF, 0 as CR LF and 1 as CR. The last line's end is not written, which
    // is why "c" has kind 1 and still no CR after it; in the second document the CR shows because
    // a line follows.
    doc.SetLines({{u"a", 2}, {u"b", 0}, {u"c", 1}});
    EXPECT_EQ(doc.GetText(), u"a\nb\r\nc");
    EXPECT_EQ(doc.GetLineText(1), u"b");
    // Line numbers past the end or below 0 give an empty string rather than a failure.
    EXPECT_EQ(doc.GetLineText(3), u"");
    EXPECT_EQ(doc.GetLineText(-1), u"");
    doc.SetLines({{u"x", 1}, {u"", 3}});
    EXPECT_EQ(doc.GetText(), u"x\r");
}

TEST(BasicDocText, HideQuotesRemembersCellMode)
{
    CEditDoubleDoc doc;
    CHideQuotesObserver observer;
    doc.m_pObserver = &observer;
    doc.m_nCsvMode = 1;
    doc.SetHideQuotes(true);
    EXPECT_TRUE(doc.IsHideQuotes());
    doc.ToggleHideQuotes();
    EXPECT_FALSE(doc.IsHideQuotes());
    EXPECT_EQ(doc.m_calls,
              (std::vector<std::string>{"CellMode on", "ClearColors", "CellMode off", "ClearColors"}));
    EXPECT_EQ(observer.m_nHideQuotes, 2);

    doc.m_calls.clear();
    // The document must remember whether hiding quotes switched cell mode on. Here it was on
    // already, so showing the quotes again only clears the colours and there is no "CellMode off"
    // call.
    doc.m_bCsvCellMode = 1;  // already in cell mode: it stays there
    doc.SetHideQuotes(true);
    doc.SetHideQuotes(false);
    EXPECT_EQ(doc.m_bCsvCellMode, 1);
    EXPECT_EQ(doc.m_calls, (std::vector<std::string>{"CellMode on", "ClearColors", "ClearColors"}));

    doc.m_calls.clear();
    doc.m_bCsvCellMode = 0;
    // In the fast view the cell mode goes through a different call, and for hexadecimal records it
    // is asked to be off although quotes are being hidden.
    doc.m_bFastView = true;
    doc.m_bFvHex = true;  // hexadecimal records have no cells
    CRecordingView view;
    doc.AddView(&view, nullptr);
    doc.SetHideQuotes(true);
    EXPECT_EQ(doc.m_calls, (std::vector<std::string>{"FvCellMode off", "ClearColors"}));
    EXPECT_EQ(view.m_anFlags, std::vector<long>{0});
    doc.ClearHideQuotes();
    EXPECT_EQ(doc.m_bHideQuotes, 0);
    doc.RemoveView(&view, nullptr);
    doc.m_pObserver = nullptr;
}

TEST(BasicDocText, MarkdownGoesThroughItsEditors)
{
    CEditDoubleDoc doc;
    doc.m_bMarkdown = true;
    doc.SetLines({{u"**a**", 3}});
    bool stop = true;
    doc.DeleteCharOverwrite({1, 0}, stop);
    doc.BackSpaceLogical({2, 0}, false);
    doc.DeleteCharsOverwrite({0, 0}, 2);
    // The overwrite of two characters arrives as two single deletions at the same position,
    // because the text moves up after the first. The plain deletion list staying empty shows that
    // the ordinary path was bypassed.
    EXPECT_EQ(doc.m_markdownCalls,
              (std::vector<std::string>{"Delete (1,0)", "BackSpace (2,0)", "Delete (0,0)", "Delete (0,0)"}));
    EXPECT_TRUE(doc.m_deletions.empty());
}

TEST(BasicDocText, ReleaseTextStartsAnEmptyDocument)
{
    CEditDoubleDoc doc;
    std::vector<CDoubleLine> lines(10000, CDoubleLine{u"some text", 2});
    doc.SetLines(lines);
    // The argument becomes the default line end of the empty document left behind, so 1 is
    // expected there although the released lines had kind 2.
    doc.ReleaseText(1);
    EXPECT_EQ(doc.GetLineCount(), 1);
    EXPECT_EQ(doc.GetText(), u"");
    EXPECT_EQ(doc.m_byDefReturnType, 1);
    EXPECT_EQ(doc.m_bModified, 0);
}

TEST(BasicDocText, CopyBytes)
{
    std::vector<char> src(300000), dst(300000, 0);
    // Multiplying by 7 runs through 256 different byte values before repeating, so a block copied
    // to a slightly wrong place would not compare equal. The sizes below cover nothing, a short
    // copy and a long one.
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = char(i * 7);
    CopyBytes(dst.data(), src.data(), 0);
    EXPECT_EQ(dst[0], 0);
    CopyBytes(dst.data(), src.data(), 100);
    EXPECT_TRUE(std::equal(src.begin(), src.begin() + 100, dst.begin()));
    CopyBytes(dst.data(), src.data(), src.size());
    EXPECT_EQ(src, dst);
}

TEST(BasicDocTextDeathTest, CopyBytesRefusesBadSizes)
{
    // The threadsafe style runs the statement in a freshly started copy of the test program, which
    // avoids forking a process that may already have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<char> buf(16);
    const auto message = testing::HasSubstr("a size or a position that cannot be right");
    EXPECT_DEATH(CopyBytes(nullptr, buf.data(), 1), message);
    EXPECT_DEATH(CopyBytes(buf.data(), nullptr, 1), message);
    // Both pointers are valid here, so it is the size alone that has to be refused, before a
    // single byte is copied.
    EXPECT_DEATH(CopyBytes(buf.data(), buf.data() + 8, (uint64_t(1) << 60) - 1), message);
}

// ---- Seeded model check of overwrite, backspace and insertion ----

namespace {

// A deliberately simple version of the editing rules, holding the text as a list of lines with
// their end kinds. It shares no editing code with the document, so agreement between the two means
// something.
struct CModel {
    std::vector<CDoubleLine> lines;

    // Returns the position after the character at x: two units on for a complete surrogate pair,
    // one for anything else, including half a pair on its own. The length is tested first so that
    // the second unit is never read past the end.
    static int64_t CharEnd(const std::u16string& s, int64_t x)
    {
        return (x + 1 < int64_t(s.size()) && s[x] >= 0xD800 && s[x] <= 0xDBFF && s[x + 1] >= 0xDC00 && s[x + 1] <= 0xDFFF)
                   ? x + 2
                   : x + 1;
    }
    // Line y must have a successor. The joined line takes the end kind of the line it absorbs, so
    // joining the last two keeps the final kind 3 at the end of the document. Both values are
    // copied before the erase destroys their source.
    void Join(int64_t y)
    {
        lines[y].text += lines[y + 1].text;
        lines[y].kind = lines[y + 1].kind;
        lines.erase(lines.begin() + y + 1);
    }
    CPointU Overwrite(CPointU p, bool& stop)
    {
        std::u16string& s = lines[p.y].text;
        if (p.x < int64_t(s.size())) {
            s.erase(size_t(p.x), size_t(CharEnd(s, p.x) - p.x));
            return p;
        }
        // The flag is both input and output: true on entry forbids joining at a line end. In that
        // case, and on the last line, nothing is removed and the flag is returned as false.
        if (stop || p.y + 1 >= int64_t(lines.size())) {
            stop = false;
            return p;
        }
        Join(p.y);
        return p;
    }
    CPointU OverwriteN(CPointU p, int64_t n)
    {
        std::u16string& s = lines[p.y].text;
        int64_t e = p.x;
        // The count is in characters, not units, so a pair uses up one step. The loop also ends at
        // the line end, which keeps the line from being joined with the next.
        for (int64_t i = 0; i < n && e < int64_t(s.size()); ++i)
            e = CharEnd(s, e);
        s.erase(size_t(p.x), size_t(e - p.x));
        return p;
    }
    CPointU BackSpace(CPointU p)
    {
        if (p.x == 0) {
            if (p.y == 0)
                return p;
            // The length of the upper line is read before the join, since afterwards it would
            // include the appended text and give the wrong position.
            const int64_t x = int64_t(lines[p.y - 1].text.size());
            Join(p.y - 1);
            return {x, p.y - 1};
        }
        std::u16string& s = lines[p.y].text;
        int64_t x = p.x - 1;
        // When the unit before the position is the second half of a pair, the first half goes with
        // it. Testing x first keeps the look at the unit before it inside the string.
        if (x > 0 && s[x] >= 0xDC00 && s[x] <= 0xDFFF && s[x - 1] >= 0xD800 && s[x - 1] <= 0xDBFF)
            --x;
        s.erase(size_t(x), size_t(p.x - x));
        return {x, p.y};
    }
    CPointU Insert(CPointU p, char16_t c)
    {
        lines[p.y].text.insert(size_t(p.x), 1, c);
        return {p.x + 1, p.y};
    }
};

// A position on a character boundary (never inside a surrogate pair).
CPointU RandomPos(std::mt19937& rng, const CModel& m)
{
    const int64_t y = int64_t(rng() % m.lines.size());
    const std::u16string& s = m.lines[y].text;
    // Adding 1 makes the line end a possible position, which the joining cases need, and keeps the
    // divisor above 0 for an empty line.
    int64_t x = int64_t(rng() % (s.size() + 1));
    if (x > 0 && x < int64_t(s.size()) && s[x] >= 0xDC00 && s[x] <= 0xDFFF)
        --x;
    return {x, y};
}

}  // namespace

TEST(BasicDocText, SeededModelCheck)
{
    // The alphabet has no combining marks on purpose of the comparison: the document deletes a
    // letter with its accent in one backspace, while the model knows only surrogate pairs.
    const char16_t alphabet[] = {u'a', u'b', u' ', 0xE9, 0x4E2D};
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        // The standard fixes the number sequence of this generator for a given seed, and plain
        // remainders are used instead of distributions, so a reported seed can be run again with
        // the same steps.
        std::mt19937 rng(seed);
        CModel model;
        for (int i = 0, n = 1 + int(rng() % 6); i < n; ++i) {
            std::u16string text;
            for (int j = 0, k = int(rng() % 8); j < k; ++j)
                text += rng() % 5 == 0 ? std::u16string(u"\xD83D\xDE00") : std::u16string(1, alphabet[rng() % 5]);
            model.lines.push_back({text, uint8_t(rng() % 3)});
        }
        // The random kinds 0 to 2 all stand for real line ends, so the last line is set to 3
        // afterwards, as in the other documents here whose text has no closing line end.
        model.lines.back().kind = 3;
        CEditDoubleDoc doc;
        doc.SetLines(model.lines);
        const std::u16string startText = doc.GetText();
        // The steps are collected as they are made, so a failure prints the path that led to it
        // along with the seed.
        std::ostringstream log;
        for (int step = 0; step < 60; ++step) {
            const CPointU p = RandomPos(rng, model);
            CPointU got, want;
            switch (rng() % 4) {
            case 0: {
                // Both sides start from the same value but get their own variable, because each
                // call may change it and the results are compared as well.
                bool stopDoc = rng() % 2 == 0, stopModel = stopDoc;
                log << "Overwrite" << CEditDoubleDoc::Pos(p) << stopDoc << " ";
                got = doc.DeleteCharOverwrite(p, stopDoc);
                want = model.Overwrite(p, stopModel);
                EXPECT_EQ(stopDoc, stopModel);
                break;
            }
            case 1: {
                const int64_t n = int64_t(rng() % 5);
                log << "OverwriteN" << CEditDoubleDoc::Pos(p) << n << " ";
                got = doc.DeleteCharsOverwrite(p, n);
                want = model.OverwriteN(p, n);
                break;
            }
            case 2:
                log << "BackSpace" << CEditDoubleDoc::Pos(p) << " ";
                got = doc.BackSpaceLogical(p, false);
                want = model.BackSpace(p);
                break;
            default: {
                const char16_t c = alphabet[rng() % 5];
                log << "Insert" << CEditDoubleDoc::Pos(p) << " ";
                got = doc.InsertCharLogicalFast(p, c);
                want = model.Insert(p, c);
                break;
            }
            }
            // These checks end the test at the first difference. Once the two texts differ, later
            // positions may not exist in the document and further failures would say nothing new.
            ASSERT_EQ(CEditDoubleDoc::Pos(got), CEditDoubleDoc::Pos(want)) << "seed " << seed << ": " << log.str();
            ASSERT_EQ(doc.GetText(), JoinDoubleLines(model.lines)) << "seed " << seed << ": " << log.str();
        }
        // Undo returns false when no step is left, so the loop takes back every edit, however the
        // document grouped them, and the text must match the one from before the first step.
        while (doc.Undo()) {
        }
        EXPECT_EQ(doc.GetText(), startText) << "seed " << seed;
    }
}

TEST(BasicDoc, CompareHooksStartTheDocumentsProgress)
{
    CBasicDoc doc(nullptr, nullptr);
    doc.NewDocument(2);
    CBasicCompareHooks hooks(&doc, &doc);
    // No host progress is set, so the start lands in the document's own progress object, where
    // title, interval, total and message can be read back.
    hooks.OnProgressStart(1234);
    EXPECT_EQ(hooks.m_bStarted, 1);
    EXPECT_EQ(doc.m_Progress.m_wTitle, 555);
    EXPECT_EQ(doc.m_Progress.m_nInterval, 20);
    EXPECT_EQ(doc.m_Progress.m_nTotal, 1234);
    EXPECT_EQ(doc.m_Progress.m_wMessage, 534);
    hooks.ReleasePendingLines();  // no temporary line file: nothing to do
}

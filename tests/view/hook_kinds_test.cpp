// View-core operations run over a real document object with either kind of hooks: the
// recording test hooks or the pane object itself. Each scenario's text, caret and selection
// state are checked against the expected result under both kinds.
#include "tests/view/edit_pane.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Runs one table of editing scenarios twice, once with the recording test hooks and once with a
// real pane object, and expects the same outcome from both. CHookKindPane hides the difference: it
// builds either kind over a document and offers the same core, hooks, data, key and typing calls.
// For each scenario the test loads a new document, lets the scenario drive the pane, then compares
// the lines, the caret and the selection flag with the table.
enum class HookKind { Test, Pane };

/// A view core with its state and hooks over a document, made of either kind.
class CHookKindPane {
public:
    // Both paths must leave m_core and m_hooks set, because the accessors dereference them
    // unchecked. The Pane path takes them from the view; the Test path wires the core to its own
    // data and this document first.
    CHookKindPane(HookKind kind, CPaneDoc& doc) : m_doc(doc)
    {
        if (kind == HookKind::Pane) {
            m_view = std::make_unique<ov::CBasicView>(&doc, &m_window);
            m_core = m_view.get();
            m_hooks = &m_view->Hooks();
            return;
        }
        m_core = &m_ownCore;
        m_ownCore.m_pDoc = &doc;
        m_ownCore.m_pData = &m_ownData;
        m_testHooks = std::make_unique<CEditHooks>(m_ownCore);
        m_hooks = m_testHooks.get();
        // The document's deselect reaches this state, as it does the pane's.
        doc.m_pActiveView = &m_ownData;
    }
    ~CHookKindPane()
    {
        // Without a view, this object made the state itself and has to clean it up; with one,
        // nothing is done here. The document outlives the pane, so its active view pointer must
        // not keep pointing at m_ownData, but it is cleared only if it still does.
        if (!m_view) {
            if (m_doc.m_pActiveView == &m_ownData)
                m_doc.m_pActiveView = nullptr;
            delete m_ownData.m_pSelArray;
            delete m_ownData.m_pSearchSelArray;
        }
    }
    // m_core and m_hooks may point at this object's own members, so a copy would work on the state
    // of the original.
    CHookKindPane(const CHookKindPane&) = delete;
    CHookKindPane& operator=(const CHookKindPane&) = delete;

    CViewCore& core() { return *m_core; }
    IViewCoreHooks& hooks() { return *m_hooks; }
    CViewData& data() { return *m_core->m_pData; }
    // The window size is read from the current data at each key, so a change made by an earlier
    // step is used.
    bool Key(unsigned command) { return m_core->OnMoveKeyCore(*m_hooks, data().m_sizeWindow, command); }
    // Sends one UTF-16 unit at a time, as separate keystrokes: u"ab\rc" makes four calls, and the
    // \r among them breaks the line.
    void Type(const std::u16string& text)
    {
        for (char16_t ch : text)
            m_hooks->Type(ch);
    }

private:
    CPaneDoc& m_doc;
    // Declared before m_view, which holds its address, so it is destroyed after the view. For the
    // same reason m_ownCore comes before m_testHooks.
    CTestViewWindow m_window;
    std::unique_ptr<ov::CBasicView> m_view;
    CViewData m_ownData;
    CViewCore m_ownCore;
    std::unique_ptr<CEditHooks> m_testHooks;
    // Neither pointer owns anything: both lead into m_view, or to m_ownCore and m_testHooks.
    CViewCore* m_core = nullptr;
    IViewCoreHooks* m_hooks = nullptr;
};

struct CScenario {
    const char* name;
    std::vector<std::u16string> lines;
    std::function<void(CHookKindPane&)> run;
    std::vector<std::u16string> expected;
    // Column first, then line, both from 0: {2, 1} is the third column of the second line.
    CPointU caret;
    bool sel;
};

// Brackets keep empty lines and the line count visible in a failure: "ab" and an empty line give
// [ab][].
std::string Show(const std::vector<std::u16string>& lines)
{
    std::string s;
    for (const std::u16string& line : lines)
        s += "[" + Printable(line) + "]";
    return s;
}

const std::vector<CScenario>& Scenarios()
{
    // Built once and used for both kinds, so the steps capture nothing and act only on the pane
    // they are given. Steps that set no caret rely on a new pane starting at {0, 0}.
    static const std::vector<CScenario> scenarios = {
        {"type_and_break", {u""}, [](CHookKindPane& p) { p.Type(u"ab\rc"); }, {u"ab", u"c"}, {1, 1}, false},
        {"back_joins_lines",
         {u"ab", u"cd"},
         [](CHookKindPane& p) {
             p.core().SetLogicalCaretData({0, 1}, false);
             p.Key(ov::ID_BACK);
         },
         {u"abcd"},
         {2, 0},
         false},
        {"shift_right_then_type_replaces",
         {u"abcdef"},
         [](CHookKindPane& p) {
             p.Key(ov::ID_SHIFT_RIGHT);
             p.Key(ov::ID_SHIFT_RIGHT);
             p.Type(u"X");
         },
         {u"Xcdef"},
         {1, 0},
         false},
        {"select_all_delete",
         {u"one", u"two", u"three"},
         [](CHookKindPane& p) {
             p.core().SelectAllCore(p.hooks());
             p.Key(ov::ID_DELETE);
         },
         {u""},
         {0, 0},
         false},
        {"vertical_selection_types_on_every_line",
         {u"ab", u"cd", u"ef"},
         [](CHookKindPane& p) {
             p.core().VerticalSelectionCore(p.hooks(), 0, 0, 3);
             p.Type(u"x");
         },
         {u"xab", u"xcd", u"xef"},
         {1, 2},
         true},
        {"duplicate_line",
         {u"ab", u"cd"},
         [](CHookKindPane& p) { p.core().DuplicateLineCore(p.hooks(), false); },
         {u"ab", u"ab", u"cd"},
         {0, 1},
         false},
        {"move_line_down",
         {u"ab", u"cd", u"ef"},
         [](CHookKindPane& p) { p.core().MoveLinesCore(p.hooks(), 0x0F13); },
         {u"cd", u"ab", u"ef"},
         {0, 1},
         false},
        {"tab_types_a_tab",
         {u"ab"},
         [](CHookKindPane& p) { p.core().TabCore(p.hooks(), false); },
         {u"\tab"},
         {1, 0},
         false},
        {"cut_and_paste",
         {u"abcdef", u"gh"},
         [](CHookKindPane& p) {
             // Selects "ab". The cut leaves the caret at {0, 0}, Down takes it to {0, 1}, and the
             // paste before "gh" ends at {2, 1}.
             p.Key(ov::ID_SHIFT_RIGHT);
             p.Key(ov::ID_SHIFT_RIGHT);
             std::u16string text;
             unsigned type = 0;
             // A failed ASSERT returns from this lambda only, so the checks that follow the
             // scenario still run.
             ASSERT_EQ(p.core().CutTextCore(p.hooks(), text, type), 0);
             p.Key(ov::ID_DOWN);
             p.core().PasteTextCore(p.hooks(), text, type, false, false, nullptr);
         },
         {u"cdef", u"abgh"},
         {2, 1},
         false},
        {"open_line_below",
         {u"ab", u"cd"},
         [](CHookKindPane& p) { p.core().LineOpenCore(p.hooks(), true, false); },
         {u"ab", u"", u"cd"},
         {0, 1},
         false},
        {"moves",
         {u"alpha", u"be", u"gamma", u"de"},
         [](CHookKindPane& p) {
             p.Key(ov::ID_END);
             p.Key(ov::ID_DOWN);
             p.Key(ov::ID_DOWN);
             p.Key(ov::ID_BOTTOM);
         },
         {u"alpha", u"be", u"gamma", u"de"},
         {2, 3},
         false},
        {"box_delete",
         {u"abcd", u"efgh", u"ijkl"},
         [](CHookKindPane& p) {
             p.core().SetLogicalCaretData({1, 0}, false);
             p.core().SelectBoxCore(p.hooks());
             p.Key(ov::ID_SHIFT_RIGHT);
             p.Key(ov::ID_SHIFT_RIGHT);
             p.Key(ov::ID_SHIFT_DOWN);
             p.Key(ov::ID_DELETE);
         },
         {u"ad", u"eh", u"ijkl"},
         {1, 1},
         true},  // a caret stays on every row of the box
        {"line_selection_deleted",
         {u"ab", u"cd", u"ef"},
         [](CHookKindPane& p) {
             p.core().SetLogicalCaretData({1, 1}, false);
             p.core().SelectLineCore(p.hooks(), true);
             p.Key(ov::ID_DELETE);
         },
         {u"ab", u"ef"},
         {0, 1},
         false},
        {"keyboard_selection_follows_keys",
         {u"abcdef", u"ghij"},
         [](CHookKindPane& p) {
             p.core().SelectCharCore(p.hooks());
             p.Key(ov::ID_RIGHT);
             p.Key(ov::ID_DOWN);
             std::u16string text;
             unsigned type = 0;
             ASSERT_EQ(p.core().CopyTextCore(text, type, false), 0);
             EXPECT_EQ(Printable(text), "abcdef<000D><000A>g");
         },
         {u"abcdef", u"ghij"},
         {1, 1},
         true},
        {"switch_selection_ends",
         {u"abcdef"},
         [](CHookKindPane& p) {
             p.Key(ov::ID_SHIFT_RIGHT);
             p.Key(ov::ID_SHIFT_RIGHT);
             // The caret goes from column 2 back to column 0, while the same two characters stay
             // selected.
             EXPECT_TRUE(p.core().SwitchSelectionEndsCore(p.hooks()));
         },
         {u"abcdef"},
         {0, 0},
         true},
        {"delete_line",
         {u"ab", u"cd", u"ef"},
         [](CHookKindPane& p) { EXPECT_EQ(p.core().DeleteLineCore(p.hooks(), 1, 1), 1); },
         {u"ab", u"ef"},
         {0, 1},
         false},
        {"tabify_whole_document",
         {u"        ab", u"cd"},
         [](CHookKindPane& p) { EXPECT_EQ(p.core().TabifyCore(p.hooks(), true, true), 1); },
         {u"\tab", u"cd"},
         {0, 0},
         false},
        {"invert_selection_then_delete",
         {u"abcdef"},
         [](CHookKindPane& p) {
             p.core().SetLogicalCaretData({2, 0}, false);
             p.Key(ov::ID_SHIFT_RIGHT);
             p.Key(ov::ID_SHIFT_RIGHT);
             // With "cd" selected, the inverse is two selections, "ab" and "ef". Deleting both
             // leaves "cd" with the caret after it, where "ef" was.
             EXPECT_TRUE(p.core().InvertSelectionCore(p.hooks()));
             p.Key(ov::ID_DELETE);
         },
         {u"cd"},
         {2, 0},
         true},  // the deletion at every selection keeps its carets
        {"box_replace_rows",
         {u"abcd", u"efgh"},
         [](CHookKindPane& p) {
             p.core().SetLogicalCaretData({1, 0}, false);
             p.core().SelectBoxCore(p.hooks());
             p.Key(ov::ID_SHIFT_RIGHT);
             p.Key(ov::ID_SHIFT_DOWN);
             // One string serves both rows of the box: "b" and "f" each become "XY", which puts
             // the caret at column 1 + 2 = 3.
             const std::vector<std::u16string> strs{u"XY"};
             EXPECT_EQ(p.core().ReplaceBoxStrArrayCore(p.hooks(), &strs, 0, 0, 0, 0, 0, false, -1, 2, false, false, 0),
                       0);
         },
         {u"aXYcd", u"eXYgh"},
         {3, 1},
         true},
        {"set_caret_position_extends",
         {u"abcdef", u"gh"},
         [](CHookKindPane& p) { EXPECT_EQ(p.core().SetCaretPosCore(p.hooks(), 2, {1, 1}, true), 0); },
         {u"abcdef", u"gh"},
         {1, 1},
         true},
        {"word_moves_and_shift_end",
         {u"one two three"},
         [](CHookKindPane& p) {
             // The word move stops at column 4, before "two"; the rest of the line is then
             // selected and replaced by "!".
             p.Key(ov::ID_RIGHT_WORD);
             p.Key(ov::ID_SHIFT_END);
             p.Type(u"!");
         },
         {u"one !"},
         {5, 0},
         false},
    };
    return scenarios;
}

class HookKinds : public testing::TestWithParam<HookKind> {
protected:
    // As a fixture member it is built before the test body changes the global settings and
    // destroyed after the body ends.
    CPaneSettingsGuard m_guard;
};

TEST_P(HookKinds, ViewCoreScenarios)
{
    // The expected results hold for these values, so they are set here and do not depend on what
    // the globals held before.
    g_HostSettings.m_bEnableMultiSel = true;
    g_HostSettings.m_bMultiselKeepSel = false;
    g_HostSettings.m_bOverwrite = false;
    g_HostSettings.m_bKeepCaretXPos = false;
    g_HostSettings.m_bStickySelBox = false;
    for (const CScenario& s : Scenarios()) {
        SCOPED_TRACE(s.name);
        // Declared before the pane, so it is destroyed after it: the pane's destructor still reads
        // the document.
        CPaneDoc doc;
        doc.Load(s.lines);
        CHookKindPane pane(GetParam(), doc);
        s.run(pane);
        std::vector<std::u16string> lines;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            lines.push_back(doc.Line(y));
        // These are EXPECT checks, so one failing scenario neither hides its other differences nor
        // stops the ones after it.
        EXPECT_EQ(Show(lines), Show(s.expected));
        EXPECT_EQ(PosText(pane.data().m_ptLogicalCaret), PosText(s.caret));
        EXPECT_EQ(pane.data().m_bSel != 0, s.sel);
    }
}

INSTANTIATE_TEST_SUITE_P(Both, HookKinds, testing::Values(HookKind::Test, HookKind::Pane),
                         [](const testing::TestParamInfo<HookKind>& info) {
                             return info.param == HookKind::Test ? std::string("TestHooks") : std::string("PaneObject");
                         });

}  // namespace

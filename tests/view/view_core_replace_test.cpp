// Replace in the view over a real document object: the edge cases of one replace step as
// a table; the faults (a replacement that cannot be built, a match partly in read-only
// heading lines, an insertion failing after the deletion, a selection longer than the
// compared text); the batch replace over the document, a selection, a cell range and a
// multi-selection; and a seeded model check of repeated replace steps from the top against
// a naive left-to-right replacement, in memory and read from a file, inside no range, a
// logical search range and a multi-selection, with undo and redo of every step.

#include "core/document/replace/mt_mem/dispatch.h"
#include "core/document/replace/too_long_status.h"
#include "core/runtime/config/char_range.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/find_flags.h"
#include "core/search/multi/find_simple_item.h"
#include "core/view/view_regex_cache.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/storages.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_filter.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/alloc_failure.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr int Replaced = 0, Last = 10, Nothing = 1;
constexpr int Fail = int(0x80004005u);
constexpr int NoSelection = int(0xA0000012u);
constexpr int OutsideRestrict = int(0xA0000019u);
constexpr int OutOfMemory = int(0x8007000Eu);

std::string Ascii(const std::u16string& s)
{
    std::string out;
    for (const char16_t c : s)
        out += (c >= 0x20 && c < 0x7F) ? char(c) : c == u'\n' ? '|' : c == u'\t' ? '~' : '?';
    return out;
}
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string TextOf(CBasicDoc& doc)
{
    std::u16string out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        if (y)
            out += u'\n';
        out += doc.GetLineText(y);
    }
    return out;
}

/// A pane over a document object, driven through recording hooks.
struct CReplacePane {
    explicit CReplacePane(CPaneDoc& d) : doc(d), pane(d), hooks(pane.view) {}
    CViewData& data() { return pane.data(); }
    CViewCore& core() { return pane.view; }
    void Select(CPointU a, CPointU b)
    {
        CViewData& d = data();
        d.m_bSel = 1;
        d.m_ptSelStart = a;
        d.m_ptSelEnd = b;
        core().SetLogicalCaretData(b, false);
    }
    /// A box from a to b, the caret at b.
    void Box(CPointU a, CPointU b)
    {
        Select(a, b);
        data().m_bBox = 1;
    }
    void Caret(CPointU at)
    {
        CViewData& d = data();
        d.m_bSel = 0;
        d.m_ptSelStart = d.m_ptSelEnd = at;
        core().SetLogicalCaretData(at, false);
    }
    int Replace(const char16_t* find, const char16_t* templ, uint64_t flags)
    {
        hooks.m_calls.clear();
        return core().ReplaceSelCore(hooks, find, templ, flags);
    }
    std::string Sel()
    {
        const CViewData& d = data();
        if (!d.m_bSel)
            return "none";
        if (d.m_pSelArray)
            return Describe(*d.m_pSelArray);
        return PosText(d.m_ptSelStart) + "-" + PosText(d.m_ptSelEnd);
    }
    CPaneDoc& doc;
    CTestPaneView pane;
    CTestViewHooks hooks;
};

// ---- the edge cases of one step --------------------------------------------------------

struct CStepCase {
    const char* name;
    std::vector<std::u16string> lines;
    std::function<void(CReplacePane&)> setup;
    const char16_t* find;
    const char16_t* templ;
    uint64_t flags;
    int result;
    std::string after;  ///< the text, lines joined by '|'
    std::string sel;    ///< the selection afterwards ("" not looked at)
    bool message;       ///< ShowMessage was called
    int lineEnd = -1;   ///< the kind of line 0's end afterwards (-1 not looked at)
};

TEST(ViewReplace, EdgeCasesOfOneStep)
{
    CPaneSettingsGuard settings;
    static const std::u16string LongFind(50000, u'a');
    const CStepCase cases[] = {
        {"a_selection_that_is_no_match_replaces_the_next_and_selects_the_one_after", {u"xx ab ab ab"},
         [](CReplacePane& p) { p.Select({0, 0}, {2, 0}); }, u"ab", u"Q", ovFindReplaceCase, Replaced, "xx Q ab ab",
         "(5,0)-(7,0)", false},
        {"the_selected_match_is_replaced_and_the_next_selected", {u"ab ab"},
         [](CReplacePane& p) { p.Select({0, 0}, {2, 0}); }, u"ab", u"xyz", 0, Replaced, "xyz ab", "(4,0)-(6,0)",
         false},
        {"the_last_match_returns_ten_and_tells_it", {u"ab cd"}, [](CReplacePane& p) { p.Select({3, 0}, {5, 0}); },
         u"cd", u"Z", 0, Last, "ab Z", "none", true},
        {"quiet_tells_nothing", {u"ab cd"}, [](CReplacePane& p) { p.Select({3, 0}, {5, 0}); }, u"cd", u"Z",
         ovFindReplaceQuiet, Last, "ab Z", "none", false},
        {"an_incremental_step_tells_nothing_either", {u"ab cd"}, [](CReplacePane& p) { p.Select({3, 0}, {5, 0}); },
         u"cd", u"Z", FindFlagIncremental, Last, "ab Z", "none", false},
        {"select_all_adds_the_next_match_to_the_selections", {u"ab ab ab"},
         [](CReplacePane& p) {
             g_HostSettings.m_bEnableMultiSel = true;
             p.data().m_pSelArray = new std::vector<CSel>;
             p.Select({0, 0}, {2, 0});
         },
         u"ab", u"X", ovFindSelectAll | ovFindReplaceCase, Replaced, "X ab ab", "[(2,0)-(4,0) c(4,0)]", false},
        {"a_line_end_in_the_template_takes_the_documents_kind", {u"ab"}, [](CReplacePane& p) { p.Caret({0, 0}); },
         u"b", u"1\\n2", ovFindReplaceEscSeq | ovFindReplaceCase, Last, "a1|2", "none", true, LineEndCrLf},
        {"separate_line_ends_keep_the_templates_kind", {u"ab"}, [](CReplacePane& p) { p.Caret({0, 0}); }, u"b",
         u"1\\n2", ovFindReplaceEscSeq | ovFindReplaceCase | ovExFindSeparateCRLF, Last, "a1|2", "none", true,
         LineEndLf},
        {"nothing_to_replace_returns_one", {u"ab"}, [](CReplacePane& p) { p.Caret({0, 0}); }, u"zz", u"Z", 0, Nothing,
         "ab", "none", true},
        {"escapes_unescaped_for_a_plain_find", {u"ab"}, [](CReplacePane& p) { p.Caret({0, 0}); }, u"b", u"\\x41\\t",
         ovFindReplaceEscSeq | ovFindReplaceCase, Last, "aA~", "none", true},
        {"escapes_taken_as_they_are_without_the_flag", {u"ab"}, [](CReplacePane& p) { p.Caret({0, 0}); }, u"b",
         u"\\x41", ovFindReplaceCase, Last, "a\\x41", "none", true},
        {"escapes_kept_for_an_expression_whose_template_expands_them", {u"ab"},
         [](CReplacePane& p) { p.Caret({0, 0}); }, u"(b)", u"[\\1]", ovFindReplaceEscSeq | ovFindReplaceRegExp, Last,
         "a[b]", "none", true},
        {"groups_of_an_expression", {u"k=1 v=22"}, [](CReplacePane& p) { p.Caret({0, 0}); }, u"(\\w+)=(\\d+)",
         u"\\2=\\1", ovFindReplaceRegExp, Replaced, "1=k v=22", "(4,0)-(8,0)", false},
        {"an_empty_match_at_the_caret_is_stepped_over_once", {u"ab", u"cd"},
         [](CReplacePane& p) { p.Caret({0, 0}); }, u"^", u">", ovFindReplaceRegExp, Replaced, ">ab|cd", "none",
         false},
        {"a_selection_only_replace_without_a_selection", {u"ab"}, [](CReplacePane& p) { p.Caret({0, 0}); }, u"a",
         u"b", ovFindReplaceSelOnly, NoSelection, "ab", "none", false},
        {"a_selection_only_replace_stays_inside", {u"ab ab ab"}, [](CReplacePane& p) { p.Select({2, 0}, {6, 0}); },
         u"ab", u"X", ovFindReplaceSelOnly, Last, "ab X ab", "none", true},
        {"a_number_range_that_does_not_parse", {u"ab"}, [](CReplacePane& p) { p.Select({0, 0}, {1, 0}); }, u"zz",
         u"b", ovExFindNumberRange, int(0xA0000039u), "ab", "(0,0)-(1,0)", false},
        {"an_expression_that_cannot_be_made", {u"ab"}, [](CReplacePane& p) { p.Select({0, 0}, {1, 0}); }, u"(a",
         u"b", ovFindReplaceRegExp, Fail, "ab", "(0,0)-(1,0)", false},
        {"no_find_text", {u"ab"}, [](CReplacePane& p) { p.Caret({0, 0}); }, u"", u"b", 0, Fail, "ab", "none", false},
        {"a_60000_character_selection_is_never_the_match",
         {std::u16string(50000, u'a') + std::u16string(10000, u'b'), std::u16string(50000, u'a')},
         [](CReplacePane& p) { p.Select({0, 0}, {60000, 0}); }, LongFind.c_str(), u"R",
         ovFindReplaceCase, Last, std::string(50000, 'a') + std::string(10000, 'b') + "|R", "none", true},
    };
    for (const CStepCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load(c.lines);
        CReplacePane p(doc);
        c.setup(p);
        EXPECT_EQ(p.Replace(c.find, c.templ, c.flags), c.result);
        const std::string text = Ascii(TextOf(doc));
        EXPECT_EQ(text.size() > 200 ? text.substr(text.size() - 200) : text,
                  c.after.size() > 200 ? c.after.substr(c.after.size() - 200) : c.after);
        if (!c.sel.empty()) {
            EXPECT_EQ(p.Sel(), c.sel);
        }
        EXPECT_EQ(p.hooks.CallsOf("ShowMessage").size(), c.message ? 1u : 0u);
        if (c.lineEnd >= 0) {
            EXPECT_EQ(int(doc.GetReturnType(0)), c.lineEnd);
        }
    }
}

// Deleting the selection: nothing (0, nothing changed) without a selection or for one that
// leaves the narrowed range; else the stream from its top to its bottom goes, the caret at
// the top, and the box mode stays only with "host.stickySelBox".
TEST(ViewReplace, DeleteSelLogicalCoreInsideAndOutsideTheNarrowedRange)
{
    CPaneSettingsGuard settings;
    struct CRow {
        const char* name;
        int64_t restrictTop, restrictBottom;
        bool select, box, sticky;
        CPointU anchor, end;
        std::string after, caret;
        bool deleted, boxAfter;
    };
    const CRow rows[] = {
        {"a_selection_over_two_lines", -1, -1, true, false, false, {1, 0}, {2, 1}, "af|ghi", "(1,0)", true, false},
        {"drawn_upwards_the_caret_goes_to_the_top", -1, -1, true, false, false, {2, 1}, {1, 0}, "af|ghi", "(1,0)",
         true, false},
        {"inside_the_narrowed_range", 1, 3, true, false, false, {0, 1}, {1, 2}, "abc|hi", "(0,1)", true, false},
        {"leaving_the_narrowed_range", 1, 3, true, false, false, {1, 0}, {2, 1}, "abc|def|ghi", "(2,1)", false,
         false},
        {"no_selection", -1, -1, false, false, false, {1, 1}, {1, 1}, "abc|def|ghi", "(1,1)", false, false},
        {"a_box_without_sticky_box", -1, -1, true, true, false, {1, 0}, {2, 0}, "ac|def|ghi", "(1,0)", true, false},
        {"a_box_with_sticky_box", -1, -1, true, true, true, {1, 0}, {2, 0}, "ac|def|ghi", "(1,0)", true, true},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        g_HostSettings.m_bStickySelBox = row.sticky;
        CPaneDoc doc;
        doc.Load({u"abc", u"def", u"ghi"});
        doc.m_nRestrictTop = row.restrictTop;
        doc.m_nRestrictBottom = row.restrictBottom;
        CReplacePane p(doc);
        if (row.select)
            p.Select(row.anchor, row.end);
        else
            p.Caret(row.end);
        p.data().m_bBox = row.box ? 1 : 0;
        p.hooks.m_calls.clear();
        EXPECT_EQ(p.core().DeleteSelLogicalCore(p.hooks), 0);
        EXPECT_EQ(Ascii(TextOf(doc)), row.after);
        EXPECT_EQ(PosText(p.data().m_ptLogicalCaret), row.caret);
        EXPECT_EQ(p.hooks.CallsOf("BeforeDeleteSel").size(), row.deleted ? 1u : 0u);
        EXPECT_EQ(p.data().m_bSel != 0, row.select && !row.deleted) << "a refused deletion keeps the selection";
        EXPECT_EQ(p.data().m_bBox != 0, row.deleted ? row.boxAfter : row.box);
    }
}

// A fuzzy pattern the fuzzy settings treat to nothing cannot be prepared: 0xA0000043 before
// anything is touched (text, selection, no message).
TEST(ViewReplace, AFuzzyPatternThatCannotBePreparedChangesNothing)
{
    const CFuzzyCore saved = g_HostFuzzy;
    CStrCharRange deleting;
    deleting.Set(-1, -1, "", u"abc", u"", false, true);
    g_HostFuzzy.m_CCArray.push_back(deleting);
    CPaneDoc doc;
    doc.Load({u"abc abc"});
    CReplacePane p(doc);
    p.Select({0, 0}, {3, 0});
    EXPECT_EQ(p.Replace(u"abc", u"Z", ovExFindFuzzy | ovFindReplaceCase), int(0xA0000043u));
    g_HostFuzzy = saved;
    EXPECT_EQ(TextOf(doc), u"abc abc");
    EXPECT_EQ(p.Sel(), "(0,0)-(3,0)");
    EXPECT_TRUE(p.hooks.CallsOf("ShowMessage").empty());
    EXPECT_TRUE(doc.IsUndoEmpty());
}

// The steps of one find compile its expression once; a step whose find differs in its
// pattern, its flags, the host's expression settings or the hooks that make expressions
// compiles its own, and every step's result is that of its own find.
TEST(ViewReplace, AnExpressionIsMadeOncePerFindAndAgainWhenTheFindChanges)
{
    CPaneSettingsGuard settings;
    struct CRow {
        const char* name;
        std::function<void()> before;  ///< run before the step (null: nothing)
        bool secondHooks;              ///< the step runs with another hooks object
        const char16_t* find;
        const char16_t* templ;
        uint64_t flags;
        bool made;                     ///< the step asked the hooks for an expression
        std::string after;
    };
    const uint64_t Re = ovFindReplaceRegExp | ovFindReplaceQuiet;
    const char16_t* const Pair = u"(\\w)=(\\d)";
    const CRow rows[] = {
        {"the_first_step_makes_it", nullptr, false, Pair, u"\\2=\\1", Re, true,
         "1=a b=2 B=3 c=4|d=5 e=6|x=7 y=8"},
        {"the_next_step_of_the_same_find_reuses_it", nullptr, false, Pair, u"\\2=\\1", Re, false,
         "1=a 2=b B=3 c=4|d=5 e=6|x=7 y=8"},
        {"another_template_keeps_it", nullptr, false, Pair, u"<\\1>", Re, false,
         "1=a 2=b <B> c=4|d=5 e=6|x=7 y=8"},
        {"the_host_engine_changed", [] { g_HostSettings.m_nRegexEngine = 1; }, false, Pair, u"E", Re, true,
         "1=a 2=b <B> E|d=5 e=6|x=7 y=8"},
        {"the_word_characters_changed", [] { g_HostSettings.m_pszAlphanumericChars = u"_-"; }, false, Pair, u"F", Re,
         true, "1=a 2=b <B> E|F e=6|x=7 y=8"},
        {"another_hooks_object", nullptr, true, Pair, u"G", Re, true, "1=a 2=b <B> E|F G|x=7 y=8"},
        {"matching_case_is_another_find", nullptr, false, Pair, u"H", Re | ovFindReplaceCase, true,
         "1=a 2=b <B> E|F G|H y=8"},
        {"another_pattern", nullptr, false, u"(y)=(8)", u"Y", Re | ovFindReplaceCase, true,
         "1=a 2=b <B> E|F G|H Y"},
    };
    CPaneDoc doc;
    doc.Load({u"a=1 b=2 B=3 c=4", u"d=5 e=6", u"x=7 y=8"});
    CReplacePane p(doc);
    CTestViewHooks other(p.pane.view);
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.before)
            row.before();
        CTestViewHooks& hooks = row.secondHooks ? other : p.hooks;
        hooks.m_calls.clear();
        p.Caret({0, 0});
        const int result = p.core().ReplaceSelCore(hooks, row.find, row.templ, row.flags);
        EXPECT_TRUE(result == Replaced || result == Last) << result;
        EXPECT_EQ(Ascii(TextOf(doc)), row.after);
        EXPECT_EQ(hooks.CallsOf("NewRegex").size(), row.made ? 1u : 0u);
    }
}

// The kept expression goes only to the hooks object that made it, under the same texts
// and flags: the typed text changing alone makes a new one; a hooks object that refuses
// gets no expression though another one's is kept; a hooks object built where a freed one
// stood is another object.
TEST(ViewReplace, TheKeptExpressionBelongsToItsHooksObjectAndItsTexts)
{
    CPaneSettingsGuard settings;
    CPaneDoc doc;
    doc.Load({u"a=1"});
    CReplacePane p(doc);
    CViewRegexCache cache;
    const uint64_t flags = ovFindReplaceRegExp | ovFindNext;
    const std::u16string pattern = u"(\\w)=(\\d)";
    std::optional<CTestViewHooks> slot;
    slot.emplace(p.pane.view);
    CTestViewHooks* const first = &*slot;
    CRegex* const kept = cache.Get(*slot, pattern, flags, u"typed");
    ASSERT_NE(kept, nullptr);
    struct CRow {
        const char* name;
        bool newHooks;   ///< a new hooks object in the same storage first
        bool refuse;     ///< the hooks refuse to make expressions
        const char16_t* typed;
        bool made;       ///< the hooks were asked
        bool got;        ///< an expression came back
    };
    const CRow rows[] = {
        {"the_same_find_is_kept", false, false, u"typed", false, true},
        {"only_the_typed_text_changed", false, false, u"other", true, true},
        {"the_same_again_is_kept", false, false, u"other", false, true},
        {"a_refusal_after_a_kept_compile", true, true, u"other", true, false},
        {"hooks_built_one_after_the_other", true, false, u"other", true, true},
        {"the_new_hooks_keep_theirs", false, false, u"other", false, true},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.newHooks) {
            slot.reset();
            slot.emplace(p.pane.view);
            ASSERT_EQ(&*slot, first) << "the same storage";
        }
        slot->m_bRefuseRegex = row.refuse;
        slot->m_calls.clear();
        CRegex* const got = cache.Get(*slot, pattern, flags, row.typed);
        EXPECT_EQ(got != nullptr, row.got);
        EXPECT_EQ(slot->CallsOf("NewRegex").size(), row.made ? 1u : 0u);
    }
}

TEST(ViewReplace, TheRangeEndFollowsAReplacementOnItsLastLine)
{
    CPaneDoc doc;
    doc.Load({u"x abc y", u"abc q abc tail"});
    CReplacePane p(doc);
    p.Select({2, 0}, {9, 1});  // the range ends after the second "abc" of line 1
    ASSERT_EQ(p.Replace(u"abc", u"12345", ovFindReplaceSelOnly | ovFindReplaceCase), Replaced);
    EXPECT_EQ(PosText(p.data().m_ptSearchEnd), "(9,1)") << "a replacement on another line moves nothing";
    ASSERT_EQ(p.Replace(u"abc", u"12345", ovFindReplaceSelOnly | ovFindReplaceCase), Replaced);
    EXPECT_EQ(PosText(p.data().m_ptSearchEnd), "(11,1)") << "3 characters became 5 on the range's last line";
    EXPECT_EQ(p.Sel(), "(8,1)-(11,1)");
    ASSERT_EQ(p.Replace(u"abc", u"12345", ovFindReplaceSelOnly | ovFindReplaceCase), Last);
    EXPECT_EQ(PosText(p.data().m_ptSearchEnd), "(13,1)");
    EXPECT_EQ(Ascii(TextOf(doc)), "x 12345 y|12345 q 12345 tail");
}

TEST(ViewReplace, HexadecimalViewBreaksTheReplacementAtTheRowBoundary)
{
    CPaneDoc doc;
    doc.Load({std::u16string(45, u'0') + u"xyz", u"abc" + std::u16string(45, u'0')});
    doc.m_nCodePage = 65540;
    doc.m_nHexBytesPerLine = 16;
    CReplacePane p(doc);
    p.Select({45, 0}, {3, 1});
    p.Replace(u"xyzabc", u"uvwdef", ovFindReplaceCase | ovFindReplaceQuiet);
    EXPECT_EQ(Ascii(doc.GetLineText(0)), std::string(45, '0') + "uvw");
    EXPECT_EQ(Ascii(doc.GetLineText(1)), "def" + std::string(45, '0'));
}

TEST(ViewReplace, ADateInTheTemplateOfAnExpressionExpandsForTheSelectedMatchToo)
{
    ov::SetLocalTimeSource([] { return ov::CLocalTime{2031, 1, 3, 1, 0, 0, 0, 0}; });
    CPaneDoc doc;
    doc.Load({u"x1 x2"});
    CReplacePane p(doc);
    p.Caret({0, 0});
    // The first step finds its match; the second replaces the selected one.
    EXPECT_EQ(p.Replace(u"x(\\d)", u"[\\Dyyyy\\E\\1]", ovFindReplaceRegExp), Replaced);
    EXPECT_EQ(p.Replace(u"x(\\d)", u"[\\Dyyyy\\E\\1]", ovFindReplaceRegExp), Last);
    ov::SetLocalTimeSource(nullptr);
    EXPECT_EQ(Ascii(TextOf(doc)), "[20311] [20312]");
}

TEST(ViewReplace, TheKeepRangeBitKeepsTheSearchRangeWhileFindingTheNextMatch)
{
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "dropped");
        CPaneDoc doc;
        doc.Load({u"xx ab", u"ab zz"});
        CReplacePane p(doc);
        p.Caret({0, 0});
        CViewData& d = p.data();
        d.m_ptSearchStart = {1, 0};
        d.m_ptSearchEnd = {4, 1};
        std::u16string replaced;
        int selIndex = -1;
        const uint64_t flags = ovFindReplaceCase | ovFindNext | (keep ? FindKeepSearchRange : 0);
        EXPECT_EQ(p.core().FindStringToReplaceCore(p.hooks, u"ab", flags, replaced, nullptr, nullptr, nullptr, 0, false,
                                                   false, {0, 0}, {0, 0}, false, nullptr, &selIndex, nullptr, nullptr,
                                                   0, nullptr),
                  Replaced);
        EXPECT_EQ(p.Sel(), "(3,0)-(5,0)");
        const bool deselected =
            std::find(p.hooks.m_calls.begin(), p.hooks.m_calls.end(), "SearchDeselect") != p.hooks.m_calls.end();
        EXPECT_EQ(deselected, !keep);
        EXPECT_EQ(d.m_ptSearchStart.y, keep ? 0 : -1);
        if (keep) {
            EXPECT_EQ(PosText(d.m_ptSearchEnd), "(4,1)");
        }
    }
}

TEST(ViewReplace, StepsInsideACellRangeStayInItsCells)
{
    CTestModes modes;
    CPaneDoc doc;
    doc.Load({u"ab,ab,ab", u"ab,ab,ab", u"ab,ab,ab"});
    doc.m_nCsvMode = modes.Add(u",", false, false);
    doc.m_anSepPos = {10, 20, 30};
    doc.m_bCsvCellMode = 1;
    CReplacePane p(doc);
    CViewData& d = p.data();
    d.m_ptCellAnchor = {1, 0};
    d.m_ptCell = {1, 1};
    const uint64_t flags = ovFindReplaceSelOnly | ovFindReplaceCase | ovFindReplaceQuiet;
    EXPECT_EQ(p.Replace(u"ab", u"X", flags), Replaced);
    EXPECT_EQ(Ascii(TextOf(doc)), "ab,X,ab|ab,ab,ab|ab,ab,ab");
    EXPECT_EQ(p.Sel(), "(3,1)-(5,1)") << "the next match is in the same column";
    EXPECT_EQ(p.Replace(u"ab", u"X", flags), Last);
    EXPECT_EQ(Ascii(TextOf(doc)), "ab,X,ab|ab,X,ab|ab,ab,ab");
}

// ---- the faults ------------------------------------------------------------------------

/// Everything the user sees of a document and its view.
struct CSeen {
    std::string text, caret, sel;
    bool modified, undo, redo;
    bool operator==(const CSeen&) const = default;
};
CSeen SeenOf(CReplacePane& p)
{
    return {Ascii(TextOf(p.doc)), PosText(p.data().m_ptLogicalCaret), p.Sel(), p.doc.m_bModified != 0,
            !p.doc.IsUndoEmpty(), !p.doc.IsRedoEmpty()};
}
std::string Show(const CSeen& s)
{
    return s.text + " caret " + s.caret + " sel " + s.sel + (s.modified ? " modified" : "") + (s.undo ? " undo" : "") +
           (s.redo ? " redo" : "");
}

// The judge of the find bar's Replace (is the selection itself what Replace replaces?)
// against what Replace then does, over the options: a "yes" is a replacement of the
// selection in place (the text before and after it kept), a "no" a replacement elsewhere or
// none; the judge changes nothing the user sees.
struct CJudgeCase {
    const char* name;
    std::vector<std::u16string> lines;
    CPointU top, bottom;  ///< the selection
    const char16_t* find;
    const char16_t* templ;
    uint64_t flags;
    int judged;         ///< SelectionIsMatchCore's answer
    int result;         ///< ReplaceSelCore's answer
    std::string after;  ///< the text afterwards, lines joined by '|'
};

TEST(ViewReplace, TheSelectionJudgedAMatchIsWhatReplaceReplacesInPlace)
{
    CPaneSettingsGuard settings;
    constexpr uint64_t Edges = ovExFindBOL | ovExFindEOL;
    constexpr int BadRange = int(0xA0000039u), BadRegex = int(0xA0000040u);
    const CJudgeCase cases[] = {
        {"plain_without_case", {u"Ab ab"}, {0, 0}, {2, 0}, u"ab", u"X", ovFindNext, 1, Replaced, "X ab"},
        {"plain_with_case", {u"Ab ab"}, {0, 0}, {2, 0}, u"ab", u"X", ovFindNext | ovFindReplaceCase, 0, Last,
         "Ab X"},
        {"a_longer_selection", {u"abc ab"}, {0, 0}, {3, 0}, u"ab", u"X", ovFindNext, 0, Last, "abc X"},
        {"whole_word_inside_a_word", {u"abc ab"}, {0, 0}, {2, 0}, u"ab", u"X", ovFindNext | ovFindReplaceOnlyWord, 0,
         Last, "abc X"},
        {"whole_word", {u"ab abc"}, {0, 0}, {2, 0}, u"ab", u"X", ovFindNext | ovFindReplaceOnlyWord, 1, Last,
         "X abc"},
        {"escapes_of_find_and_template", {u"a\tb a\tb"}, {0, 0}, {3, 0}, u"a\\tb", u"\\x41",
         ovFindNext | ovFindReplaceEscSeq, 1, Replaced, "A a~b"},
        {"a_literal_expression_with_an_expanding_template", {u"AB ab"}, {0, 0}, {2, 0}, u"ab", u"[\\0]",
         ovFindNext | ovFindReplaceRegExp, 1, Replaced, "[AB] ab"},
        {"a_literal_expression_with_case", {u"AB ab"}, {0, 0}, {2, 0}, u"ab", u"[\\0]",
         ovFindNext | ovFindReplaceRegExp | ovFindReplaceCase, 0, Last, "AB [ab]"},
        {"an_expression", {u"k=1 v=22"}, {4, 0}, {8, 0}, u"(\\w+)=(\\d+)", u"\\2=\\1",
         ovFindNext | ovFindReplaceRegExp, 1, Last, "k=1 22=v"},
        {"an_expression_matching_only_part", {u"k=1 v=22"}, {4, 0}, {7, 0}, u"(\\w+)=(\\d+)", u"\\2=\\1",
         ovFindNext | ovFindReplaceRegExp, 0, Nothing, "k=1 v=22"},
        {"a_number_range", {u"x 15 y 30"}, {2, 0}, {4, 0}, u"[10,20]", u"N", ovFindNext | ovExFindNumberRange, 1, Last,
         "x N y 30"},
        {"a_number_outside_the_range", {u"x 30 y 15"}, {2, 0}, {4, 0}, u"[10,20]", u"N",
         ovFindNext | ovExFindNumberRange, 0, Last, "x 30 y N"},
        {"fuzzy", {u"abcdef xyz"}, {0, 0}, {6, 0}, u"abcdef", u"F", ovFindNext | ovExFindFuzzy, 1, Last, "F xyz"},
        {"the_line_start_at_the_selections_start", {u"ab"}, {1, 0}, {2, 0}, u"^b", u"X",
         ovFindNext | ovFindReplaceRegExp | Edges, 1, Last, "aX"},
        {"no_line_start_inside_the_line_without_the_edges", {u"ab"}, {1, 0}, {2, 0}, u"^b", u"X",
         ovFindNext | ovFindReplaceRegExp, 0, Nothing, "ab"},
        {"the_line_end_at_the_selections_end", {u"abc"}, {0, 0}, {2, 0}, u"b$", u"X",
         ovFindNext | ovFindReplaceRegExp | Edges, 0, Nothing, "abc"},
        {"the_line_end_at_the_selections_end_matches", {u"abc"}, {1, 0}, {2, 0}, u"b$", u"X",
         ovFindNext | ovFindReplaceRegExp | Edges, 1, Last, "aXc"},
        {"a_selection_over_a_line_end", {u"ab", u"cd", u"b", u"c"}, {1, 0}, {1, 1}, u"b\\nc", u"-",
         ovFindNext | ovFindReplaceEscSeq, 1, Replaced, "a-d|b|c"},
        {"backward_is_judged_forward", {u"ab ab"}, {3, 0}, {5, 0}, u"ab", u"X", ovFindPrevious, 1, Last, "ab X"},
        {"an_empty_find", {u"ab"}, {0, 0}, {1, 0}, u"", u"X", ovFindNext, 0, Fail, "ab"},
        {"a_range_that_does_not_parse", {u"ab"}, {0, 0}, {1, 0}, u"zz", u"X", ovFindNext | ovExFindNumberRange,
         BadRange, BadRange, "ab"},
        {"an_expression_that_cannot_be_made", {u"ab"}, {0, 0}, {1, 0}, u"(a", u"X", ovFindNext | ovFindReplaceRegExp,
         BadRegex, Fail, "ab"},
    };
    const auto offset = [](const std::vector<std::u16string>& lines, CPointU at) {
        size_t out = size_t(at.x);
        for (int64_t y = 0; y < at.y; ++y)
            out += lines[size_t(y)].size() + 1;
        return out;
    };
    for (const CJudgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load(c.lines);
        CReplacePane p(doc);
        p.Select(c.top, c.bottom);
        const CSeen before = SeenOf(p);
        EXPECT_EQ(p.core().SelectionIsMatchCore(p.hooks, c.find, c.templ, c.flags), c.judged);
        EXPECT_EQ(SeenOf(p), before) << "judging changes nothing";
        EXPECT_TRUE(p.hooks.CallsOf("ShowMessage").empty()) << "and tells nothing";
        const int result = p.Replace(c.find, c.templ, c.flags);
        EXPECT_EQ(result, c.result);
        const std::string after = Ascii(TextOf(doc));
        EXPECT_EQ(after, c.after);
        const std::string text = before.text;
        const size_t top = offset(c.lines, c.top), bottom = offset(c.lines, c.bottom);
        const bool inPlace = (result == Replaced || result == Last) && after.size() >= top + text.size() - bottom &&
                             after.compare(0, top, text, 0, top) == 0 &&
                             after.compare(after.size() - (text.size() - bottom), std::string::npos, text, bottom) == 0;
        if (c.judged >= 0) {
            EXPECT_EQ(inPlace, c.judged == 1) << "the judge agrees with what Replace replaced";
        }
    }
}

// Memory running out anywhere in the judge ends it with the out-of-memory status (on main
// a scan or copy that found no memory was answered as a selection that could not be read),
// never an exception, and leaves the view and the text as they were.
TEST(ViewReplace, TheSelectionJudgeRunsOutOfMemoryInWords)
{
    CPaneSettingsGuard settings;
    const uint64_t flagsOf[] = {ovFindNext | ovFindReplaceRegExp, ovFindNext | ovExFindNumberRange,
                                ovFindNext | ovExFindFuzzy, ovFindNext | ovFindReplaceEscSeq,
                                ovFindNext | ovFindReplaceOnlyWord};
    const char16_t* const findOf[] = {u"(\\w+)=(\\d+)", u"[1,30]", u"v=22", u"v=\\x32", u"v=22"};
    for (size_t k = 0; k < std::size(flagsOf); ++k) {
        SCOPED_TRACE(k);
        int want = 0;
        {
            CPaneDoc doc;
            doc.Load({u"k=1 v=22 and a longer line after it"});
            CReplacePane p(doc);
            p.Select({4, 0}, {8, 0});
            want = p.core().SelectionIsMatchCore(p.hooks, findOf[k], u"\\2 a long replacement", flagsOf[k]);
        }
        ASSERT_GE(want, 0);
        int failed = 0;
        for (int64_t at = 1; at < 2000; ++at) {
            CPaneDoc doc;
            doc.Load({u"k=1 v=22 and a longer line after it"});
            CReplacePane p(doc);
            p.Select({4, 0}, {8, 0});
            const CSeen before = SeenOf(p);
            int result = 0;
            bool spent = false;
            {
                CFailOneAllocation fail(at);
                result = p.core().SelectionIsMatchCore(p.hooks, findOf[k], u"\\2 a long replacement", flagsOf[k]);
                spent = CFailOneAllocation::Spent();
            }
            EXPECT_EQ(SeenOf(p), before);
            if (!spent) {
                EXPECT_EQ(result, want);
                break;
            }
            ++failed;
            // Memory is told as memory: never the words of a selection that could not be
            // read, nor "no match" for a match.
            if (result != want) {
                EXPECT_EQ(result, OutOfMemory) << "allocation " << at;
            }
        }
        EXPECT_GT(failed, 0);
    }
}

TEST(ViewReplace, AReplacementThatCannotBeBuiltChangesNothing)
{
    // The selected match's replacement needs more memory than there is.
    CPaneDoc doc;
    doc.Load({u"x" + std::u16string(40000, u'b') + u"x"});
    CReplacePane p(doc);
    p.Select({1, 0}, {40001, 0});
    std::u16string templ;
    for (int i = 0; i < 20; ++i)
        templ += u"\\0";
    const CSeen before = SeenOf(p);
    int result = 0;
    {
        CFailLargeAllocations fail(1 << 20);
        result = p.Replace(u"b+", templ.c_str(), ovFindReplaceRegExp);
    }
    // Told as memory (on main as a bare failure).
    EXPECT_EQ(result, OutOfMemory);
    EXPECT_EQ(SeenOf(p), before) << Show(SeenOf(p)).substr(0, 80);
    EXPECT_EQ(p.data().m_ptSearchStart.y, -1);
    // With the memory there, the same step replaces.
    EXPECT_EQ(p.Replace(u"b+", u"[\\0]", ovFindReplaceRegExp), Last);
    EXPECT_EQ(doc.GetLineLength(0, false), 40004);
}

TEST(ViewReplace, AMatchPartlyInReadOnlyHeadingsGetsNothingInserted)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bNoEditHeadings = true;
    CPaneDoc doc;
    doc.Load({u"head ab", u"ab body"});
    doc.m_nHeadingLines = 1;
    CReplacePane p(doc);
    p.Select({5, 0}, {2, 1});
    const CSeen before = SeenOf(p);
    EXPECT_EQ(p.Replace(u"ab\nab", u"Z", ovFindReplaceCase | ovFindReplaceEmbeddedNL), OutsideRestrict);
    EXPECT_EQ(SeenOf(p), before) << Show(SeenOf(p));
}

ov::HRESULT ArmInsertFailure()
{
    g_nFailAllocFrom = 1 << 20;
    return 0;
}
ov::HRESULT RefuseInsert() { return ov::HRESULT(0x80004005u); }
/// The document whose history the seams below drop, as it drops it when an undo record
/// cannot be kept.
CDocCore* g_pDroppingDoc = nullptr;
void DropTheHistory()
{
    g_pDroppingDoc->m_UndoList.Clear();
    g_pDroppingDoc->m_RedoList.Clear();
    g_pDroppingDoc->GetEditState().m_bHistoryLost = true;
}
ov::HRESULT DropHistoryThenRunOut()
{
    DropTheHistory();
    return ArmInsertFailure();
}
ov::HRESULT DropHistoryThenRefuse()
{
    DropTheHistory();
    return RefuseInsert();
}

TEST(ViewReplace, AnInsertionFailingAfterTheDeletionLeavesTheMatchAndTheHistory)
{
    for (const bool earlierStep : {false, true}) {
        SCOPED_TRACE(earlierStep ? "after an earlier step" : "first step");
        CPaneDoc doc;
        doc.Load({u"ab cd ab"});
        CReplacePane p(doc);
        if (earlierStep) {
            p.Caret({0, 0});
            ASSERT_EQ(p.Replace(u"ab", u"x", ovFindReplaceCase), Replaced);
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);  // a redo is offered now
        }
        p.Select({3, 0}, {5, 0});
        const std::u16string big(600000, u'y');
        const CSeen before = SeenOf(p);
        const size_t undoRecords = doc.m_UndoList.Size(), redoRecords = doc.m_RedoList.Size();
        p.core().m_tuning.m_pfnBeforeReplaceInsert = ArmInsertFailure;
        const int result = p.Replace(u"cd", big.c_str(), ovFindReplaceCase);
        g_nFailAllocFrom = 0;
        p.core().m_tuning.m_pfnBeforeReplaceInsert = nullptr;
        EXPECT_EQ(result, OutOfMemory);
        EXPECT_EQ(SeenOf(p), before) << Show(SeenOf(p));
        EXPECT_EQ(doc.m_UndoList.Size(), undoRecords);
        EXPECT_EQ(doc.m_RedoList.Size(), redoRecords);
        if (earlierStep) {
            ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
            EXPECT_EQ(Ascii(TextOf(doc)), "x cd ab") << "the redo offered before is still there";
        }
    }
}

struct CInsertFailCase {
    const char* name;
    ov::HRESULT (*insert)();  ///< run after the deletion, before the insertion
    bool historyOff;
    int result;
    bool historyKept;
};

TEST(ViewReplace, AMatchSurvivesEveryWayTheInsertionFailsAfterTheDeletion)
{
    const CInsertFailCase cases[] = {
        {"out_of_memory", ArmInsertFailure, false, OutOfMemory, true},
        {"a_refused_line", RefuseInsert, false, Fail, true},
        {"out_of_memory_after_the_history_was_dropped", DropHistoryThenRunOut, false, OutOfMemory, false},
        {"a_refused_line_after_the_history_was_dropped", DropHistoryThenRefuse, false, Fail, false},
        {"a_refused_line_with_the_history_off", RefuseInsert, true, Fail, false},
    };
    for (const CInsertFailCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load({u"ab cd ab"});
        CReplacePane p(doc);
        p.Caret({0, 0});
        ASSERT_EQ(p.Replace(u"ab", u"x", ovFindReplaceCase), Replaced);
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);  // a redo is offered now
        ASSERT_FALSE(doc.m_bModified);
        p.Select({3, 0}, {5, 0});
        const CSeen before = SeenOf(p);
        const size_t undoRecords = doc.m_UndoList.Size(), redoRecords = doc.m_RedoList.Size();
        const std::u16string big(600000, u'y');
        doc.GetEditState().m_bHistoryOff = c.historyOff;
        g_pDroppingDoc = &doc;
        p.core().m_tuning.m_pfnBeforeReplaceInsert = c.insert;
        const int result = p.Replace(u"cd", big.c_str(), ovFindReplaceCase);
        g_nFailAllocFrom = 0;
        p.core().m_tuning.m_pfnBeforeReplaceInsert = nullptr;
        g_pDroppingDoc = nullptr;
        doc.GetEditState().m_bHistoryOff = false;
        EXPECT_EQ(result, c.result);
        const CSeen now = SeenOf(p);
        EXPECT_EQ(now.text, before.text) << "the match is never lost";
        EXPECT_EQ(now.caret, before.caret);
        EXPECT_EQ(now.sel, before.sel);
        if (c.historyKept) {
            EXPECT_EQ(now, before) << Show(now);
            EXPECT_EQ(doc.m_UndoList.Size(), undoRecords);
            EXPECT_EQ(doc.m_RedoList.Size(), redoRecords);
            ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
            EXPECT_EQ(Ascii(TextOf(doc)), "x cd ab") << "the redo offered before is still there";
        } else {
            EXPECT_TRUE(now.modified) << "the text went out and back unrecorded: the document says it changed";
        }
    }
}

struct CAllocStepCase {
    const char* name;
    std::vector<std::u16string> lines;
    std::function<void(CReplacePane&)> setup;
    const char16_t* find;
    const char16_t* templ;
    uint64_t flags;
};

TEST(ViewReplace, AnAllocationFailingAnywhereInAStepLosesNothing)
{
    // Each allocation of a step fails in turn, one per run, until a run makes no more: the
    // step either goes as it goes without the failure, or ends with out of memory and the
    // view and the text as the step found them, or (the replacement already in) with the
    // caret after the replacement and the step undoable.
    const CAllocStepCase cases[] = {
        {"the_selected_match", {u"ab cd ab cd"}, [](CReplacePane& p) { p.Select({3, 0}, {5, 0}); }, u"cd",
         u"a long replacement text", ovFindReplaceCase},
        {"a_long_find_text_and_a_match_after_it", {u"ab a long find text", u"a long find text"},
         [](CReplacePane& p) { p.Select({3, 0}, {19, 0}); }, u"a long find text", u"a long replacement text",
         ovFindReplaceCase},
        {"inside_a_multi_selection", {u"cd ab cd", u"cd cd"},
         [](CReplacePane& p) {
             p.data().m_pSelArray = new std::vector<CSel>{Sel(0, 1, 5, 1), Sel(0, 0, 8, 0)};
             p.data().m_bSel = 1;
         },
         u"cd", u"a long replacement text", ovFindReplaceCase | ovFindReplaceSelOnly},
        {"an_expression", {u"k=1 v=22"}, [](CReplacePane& p) { p.Caret({0, 0}); }, u"(\\w)=(\\d+)",
         u"\\2 is the value of \\1", ovFindReplaceRegExp},
    };
    for (const CAllocStepCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSeen start, want;
        int wantResult = 0;
        {
            CPaneDoc doc;
            doc.Load(c.lines);
            CReplacePane p(doc);
            c.setup(p);
            start = SeenOf(p);
            wantResult = p.Replace(c.find, c.templ, c.flags);
            want = SeenOf(p);
        }
        ASSERT_GE(wantResult, 0);
        ASSERT_NE(want.text, start.text) << "the step replaces";
        int failed = 0, rolledBack = 0, stood = 0;
        const int64_t expressions = LiveRegexCount();
        for (int64_t at = 1; at < 20000; ++at) {
            // An expression whose set-up ran out of memory is freed with the failed step.
            ASSERT_EQ(LiveRegexCount(), expressions) << "allocation " << at - 1;
            CPaneDoc doc;
            doc.Load(c.lines);
            CReplacePane p(doc);
            c.setup(p);
            p.hooks.m_calls.reserve(64);
            const CSeen before = SeenOf(p);
            int result = 0;
            bool spent = false;
            {
                CFailOneAllocation fail(at);
                result = p.core().ReplaceSelCore(p.hooks, c.find, c.templ, c.flags);
                spent = CFailOneAllocation::Spent();
            }
            if (!spent) {
                EXPECT_EQ(result, wantResult);
                EXPECT_EQ(SeenOf(p), want) << Show(SeenOf(p));
                break;
            }
            SCOPED_TRACE("allocation " + std::to_string(at));
            ++failed;
            const CSeen now = SeenOf(p);
            if (result >= 0) {
                // A failure the step absorbed (the undo record of the deletion, say): the
                // text and the view as without it.
                EXPECT_EQ(result, wantResult);
                EXPECT_EQ(now.text, want.text);
                EXPECT_EQ(now.sel, want.sel);
                EXPECT_EQ(now.caret, want.caret);
                continue;
            }
            if (now.text == before.text) {
                ++rolledBack;
                EXPECT_EQ(now.caret, before.caret);
                EXPECT_EQ(now.sel, before.sel);
                // Put back unrecorded (the history had lost it) the text says it changed.
                if (now.modified == before.modified)
                    EXPECT_EQ(now, before) << Show(now);
                else
                    EXPECT_TRUE(now.modified);
            } else {
                ++stood;
                EXPECT_EQ(result, OutOfMemory);
                EXPECT_EQ(now.text, want.text);
                EXPECT_EQ(now.sel, "none");
                EXPECT_TRUE(now.modified);
                ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
                EXPECT_EQ(Ascii(TextOf(doc)), before.text);
            }
        }
        EXPECT_GT(failed, 3);
        EXPECT_GT(rolledBack, 0);
    }
}

// ---- batch replace -----------------------------------------------------------------------

using CPairList = std::vector<std::pair<std::u16string, std::u16string>>;

/// A batch of plain pairs (match case, no whole word) in the engine's form.
struct CPairs {
    explicit CPairs(CPairList pairs) : keep(std::move(pairs))
    {
        std::sort(keep.begin(), keep.end(), [](const auto& a, const auto& b) {
            return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
        });
        for (const auto& [f, r] : keep)
            lists[0].push_back(CReplaceSimple{f.data(), r.data(), int32_t(f.size()), int32_t(r.size())});
    }
    /// The model: at each position the shortest pair that matches, left to right.
    std::u16string Apply(const std::u16string& s) const
    {
        std::u16string out;
        for (size_t i = 0; i < s.size();) {
            bool hit = false;
            for (const auto& [f, r] : keep) {
                if (s.compare(i, f.size(), f) == 0 && s[i] != u'\n') {
                    out += r;
                    i += f.size();
                    hit = true;
                    break;
                }
            }
            if (!hit)
                out += s[i++];
        }
        return out;
    }
    CPairList keep;
    std::vector<CReplaceSimple> lists[4];
};

/// Every line's view line and comment state, and the view line total.
struct CLayoutSnap {
    std::vector<std::pair<uint64_t, uint8_t>> lines;
    int64_t views = 0;
};

CLayoutSnap SnapLayout(CDocCore& doc)
{
    CLayoutSnap s;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const CStrLine* r = doc.RecordAt(y);
        s.lines.emplace_back(r->GetViewLine(), r->GetCommentState(&doc));
    }
    s.views = doc.GetViewLineCount();
    return s;
}

/// Every line numbered, laid out and its comment state walked from the top.
void FullRelayout(CDocCore& doc)
{
    doc.SetViewLines(0, doc.GetLogicalLines(), -1, false);
    doc.ReCalcPos(false, 0, -1, false);
    doc.ReCalcComment();
}

struct CBatchCase {
    const char* name;
    std::vector<std::u16string> lines;
    std::function<void(CReplacePane&)> setup;
    uint64_t flags;
    std::string after;
    std::string sels;  ///< the multi-selection afterwards ("" not looked at)
    bool replaces = true;  ///< false: nothing found, status 1, nothing recorded
};

TEST(ViewReplace, BatchReplaceOverEveryKindOfRange)
{
    CPaneSettingsGuard settings;
    CTestModes modes;
    const CPairs pairs({{u"ab", u"X"}, {u"cd", u"LONG"}});
    const CBatchCase cases[] = {
        {"the_whole_document", {u"ab cd", u"cdab", u"ab"}, [](CReplacePane& p) { p.Caret({0, 1}); }, 0,
         "X LONG|LONGX|X", ""},
        {"a_selection_on_the_first_line_changes_only_inside", {u"ab cd ab", u"ab"},
         [](CReplacePane& p) { p.Select({1, 0}, {5, 0}); }, ovFindReplaceSelOnly, "ab LONG ab|ab", ""},
        {"a_selection_over_lines_changes_only_inside", {u"ab ab", u"cd", u"ab ab"},
         [](CReplacePane& p) { p.Select({3, 0}, {2, 2}); }, ovFindReplaceSelOnly, "ab X|LONG|X ab", ""},
        {"two_selections_on_one_line_bottom_most_first_the_other_shifted", {u"cd ab cd ab"},
         [](CReplacePane& p) {
             auto* sels = new std::vector<CSel>{Sel(6, 0, 11, 0), Sel(0, 0, 5, 0)};
             p.data().m_pSelArray = sels;
             p.data().m_bSel = 1;
         },
         ovFindReplaceSelOnly, "LONG X LONG X", "[(7,0)-(13,0)][(0,0)-(6,0)]"},
        {"selections_on_lines_of_their_own_in_one_pass", {u"ab", u"zz", u"cd ab"},
         [](CReplacePane& p) {
             p.data().m_pSelArray = new std::vector<CSel>{Sel(3, 2, 5, 2), Sel(0, 0, 2, 0)};
             p.data().m_bSel = 1;
         },
         ovFindReplaceSelOnly, "X|zz|cd X", ""},
        {"nothing_found_over_separate_selections_answers_nothing_replaced", {u"zz zz zz", u"zz"},
         [](CReplacePane& p) {
             p.data().m_pSelArray = new std::vector<CSel>{Sel(0, 1, 2, 1), Sel(3, 0, 5, 0), Sel(0, 0, 2, 0)};
             p.data().m_bSel = 1;
         },
         ovFindReplaceSelOnly, "zz zz zz|zz", "[(0,1)-(2,1)][(3,0)-(5,0)][(0,0)-(2,0)]", false},
    };
    for (const CBatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load(c.lines);
        CReplacePane p(doc);
        c.setup(p);
        const CSeen before = SeenOf(p);
        const std::string selsBefore = p.data().m_pSelArray ? Describe(*p.data().m_pSelArray) : "";
        int64_t count = 0;
        uint64_t reserved = 0;
        int32_t threads = 0;
        doc.GetEditState().m_bNewUndoGroup = false;
        const int result =
            p.core().ReplaceDocMFCore(p.hooks, pairs.lists, c.flags, count, reserved, threads, nullptr, nullptr);
        EXPECT_EQ(Ascii(TextOf(doc)), c.after);
        if (!c.sels.empty()) {
            ASSERT_NE(p.data().m_pSelArray, nullptr);
            std::string s;
            for (const CSel& e : *p.data().m_pSelArray)
                s += "[" + PosText(SelStart(e)) + "-" + PosText(SelEnd(e)) + "]";
            EXPECT_EQ(s, c.sels);
        }
        if (!c.replaces) {
            EXPECT_EQ(result, Nothing);
            EXPECT_EQ(count, 0);
            EXPECT_EQ(SeenOf(p), before) << Show(SeenOf(p));
            continue;
        }
        EXPECT_EQ(result, Replaced);
        EXPECT_GT(count, 0);
        EXPECT_TRUE(doc.m_bModified) << "the document is marked changed on every way";
        // One undo gives the text, the flag and the selection back; redo the result.
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        const CSeen undone = SeenOf(p);
        EXPECT_EQ(undone.text, before.text);
        EXPECT_EQ(undone.caret, before.caret);
        EXPECT_FALSE(undone.modified);
        EXPECT_FALSE(undone.undo) << "one step";
        EXPECT_TRUE(undone.redo);
        if (!p.data().m_pSelArray)
            EXPECT_EQ(undone.sel, before.sel);
        else
            EXPECT_EQ(Describe(*p.data().m_pSelArray), selsBefore);
        ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
        EXPECT_EQ(Ascii(TextOf(doc)), c.after);
    }
}

// A box is replaced row by row as selections, which stay selected; one Undo
// gives the text and the box itself back, Redo the text and the selections.
TEST(ViewReplace, BatchReplaceOverABoxUndoesToTheBox)
{
    CPaneSettingsGuard settings;
    CPaneDoc doc;
    doc.Load({u"xab cd", u"yabab", u"zzab"});
    CReplacePane p(doc);
    CViewData& d = p.data();
    p.Box({1, 0}, {3, 2});
    const CPairs pairs({{u"ab", u"X"}, {u"cd", u"LONG"}});
    int64_t count = 0;
    uint64_t reserved = 0;
    int32_t threads = 0;
    ASSERT_EQ(p.core().ReplaceDocMFCore(p.hooks, pairs.lists, ovFindReplaceSelOnly, count, reserved, threads, nullptr,
                                        nullptr),
              Replaced);
    EXPECT_EQ(Ascii(TextOf(doc)), "xX cd|yXab|zzab");
    EXPECT_EQ(count, 2);
    ASSERT_NE(d.m_pSelArray, nullptr) << "the rows stay selected";
    const std::string selsAfter = Describe(*d.m_pSelArray);
    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
    EXPECT_EQ(Ascii(TextOf(doc)), "xab cd|yabab|zzab");
    EXPECT_EQ(d.m_pSelArray, nullptr);
    EXPECT_EQ(d.m_bBox, 1);
    EXPECT_EQ(p.Sel(), "(1,0)-(3,2)");
    EXPECT_EQ(PosText(d.m_ptLogicalCaret), "(3,2)");
    EXPECT_FALSE(doc.m_bModified);
    EXPECT_TRUE(doc.IsUndoEmpty()) << "one step";
    ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
    EXPECT_EQ(Ascii(TextOf(doc)), "xX cd|yXab|zzab");
    ASSERT_NE(d.m_pSelArray, nullptr);
    EXPECT_EQ(Describe(*d.m_pSelArray), selsAfter);
}

// A batch over a box that replaces nothing leaves the box itself, its caret, no step and
// the document unchanged: nothing found, a match outside the box only, and every single
// allocation of a batch that would replace failing in turn (where nothing was replaced by
// then).
TEST(ViewReplace, BatchReplaceOverABoxThatReplacesNothingKeepsTheBox)
{
    CPaneSettingsGuard settings;
    struct CRow {
        const char* name;
        CPairList pairs;
        int64_t failAt;  ///< the allocation that fails (0: none)
    };
    std::vector<CRow> rows = {
        {"no_match_over_a_box", {{u"zz", u"X"}}, 0},
        {"a_match_outside_the_box_only", {{u"cd", u"X"}}, 0},
    };
    for (int64_t at = 1; at <= 400; ++at)
        rows.push_back({"allocation_failing", {{u"ab", u"X"}}, at});
    for (const CRow& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.failAt));
        CPaneDoc doc;
        doc.Load({u"xab cd", u"yabab", u"zzab"});
        CReplacePane p(doc);
        CViewData& d = p.data();
        p.Box({1, 0}, {3, 2});
        const CPairs pairs(row.pairs);
        int64_t count = 0;
        uint64_t reserved = 0;
        int32_t threads = 0;
        int result = 0;
        bool spent = false;
        {
            std::optional<CFailOneAllocation> fail;
            if (row.failAt)
                fail.emplace(row.failAt);
            result = p.core().ReplaceDocMFCore(p.hooks, pairs.lists, ovFindReplaceSelOnly, count, reserved, threads,
                                               nullptr, nullptr);
            spent = CFailOneAllocation::Spent();
        }
        if (row.failAt) {
            if (!spent)
                break;  // the batch ran whole: every allocation of it has failed once
            if (count > 0)
                continue;  // replaced before the failure: the rows stay selected
            EXPECT_LT(result, 0);
        } else {
            EXPECT_GE(result, 0);
        }
        EXPECT_EQ(count, 0);
        EXPECT_EQ(Ascii(TextOf(doc)), "xab cd|yabab|zzab");
        EXPECT_EQ(d.m_pSelArray, nullptr) << "the box, not one selection a row";
        EXPECT_EQ(d.m_bBox, 1);
        EXPECT_EQ(p.Sel(), "(1,0)-(3,2)");
        EXPECT_EQ(PosText(d.m_ptLogicalCaret), "(3,2)");
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_TRUE(doc.IsUndoEmpty());
        EXPECT_TRUE(doc.IsRedoEmpty());
    }
}

TEST(ViewReplace, BatchReplaceOverACellRange)
{
    CTestModes modes;
    CPaneDoc doc;
    doc.Load({u"ab,ab,ab", u"ab,cd,ab", u"ab,ab,ab"});
    doc.m_nCsvMode = modes.Add(u",", false, false);
    doc.m_anSepPos = {10, 20, 30};
    CReplacePane p(doc);
    CViewData& d = p.data();
    // Column 1 of lines 0 and 1 selected as cells.
    d.m_bSel = 1;
    d.m_ptSelStart = {3, 0};
    d.m_ptSelEnd = {5, 1};
    d.m_nSelColFirst = d.m_nSelColLast = 1;
    const CPairs pairs({{u"ab", u"X"}, {u"cd", u"Y"}});
    int64_t count = 0;
    uint64_t reserved = 0;
    int32_t threads = 0;
    EXPECT_GE(p.core().ReplaceDocMFCore(p.hooks, pairs.lists, ovFindReplaceSelOnly, count, reserved, threads, nullptr,
                                        nullptr),
              0);
    EXPECT_EQ(Ascii(TextOf(doc)), "ab,X,ab|ab,Y,ab|ab,ab,ab");
    EXPECT_EQ(count, 2);
    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
    EXPECT_EQ(Ascii(TextOf(doc)), "ab,ab,ab|ab,cd,ab|ab,ab,ab");
}

TEST(ViewReplace, BatchReplaceRecordsNoStepWhileTheHistoryIsGivenUp)
{
    CPaneDoc doc;
    doc.Load({u"ab ab"});
    CReplacePane p(doc);
    p.Caret({0, 0});
    doc.GetEditState().m_bHistoryLost = true;
    const CPairs pairs(CPairList{{u"ab", u"c"}});
    int64_t count = 0;
    uint64_t reserved = 0;
    int32_t threads = 0;
    p.core().ReplaceDocMFCore(p.hooks, pairs.lists, 0, count, reserved, threads, nullptr, nullptr);
    EXPECT_EQ(Ascii(TextOf(doc)), "c c");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(doc.m_UndoList.Size(), 0u);
    EXPECT_TRUE(doc.m_bModified);
    // A batch that finds nothing leaves no step and no mark either way.
    doc.GetEditState().m_bHistoryLost = false;
    doc.SetModifiedFlag(false);
    const CPairs none(CPairList{{u"zz", u"c"}});
    count = 0;
    EXPECT_EQ(p.core().ReplaceDocMFCore(p.hooks, none.lists, 0, count, reserved, threads, nullptr, nullptr), 0);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(doc.IsUndoEmpty());
    EXPECT_FALSE(doc.m_bModified);
}

// After a batch, the view lines, their total and every line's comment state equal what a
// full relayout leaves: "q" becomes a comment opener on some lines, which changes the
// states of the lines below down to the closer, over every kind of range and layout.
TEST(ViewReplace, BatchReplaceLeavesTheLayoutOfAFullRelayout)
{
    CPaneSettingsGuard settings;
    CTestModes modes;
    struct CRow {
        const char* name;
        std::function<void(CReplacePane&)> setup;
        uint64_t flags;
    };
    const auto multi = [](CReplacePane& p, std::vector<CSel> sels) {
        p.data().m_pSelArray = new std::vector<CSel>(std::move(sels));
        p.data().m_bSel = 1;
    };
    const CRow rows[] = {
        {"whole_document_without_selections", [](CReplacePane& p) { p.Caret({0, 30}); }, 0},
        {"whole_document_with_selections_below_the_change",
         [&](CReplacePane& p) { multi(p, {Sel(0, 30, 1, 30), Sel(0, 25, 1, 25)}); }, 0},
        {"a_selection", [](CReplacePane& p) { p.Select({0, 4}, {1, 8}); }, ovFindReplaceSelOnly},
        {"selections", [&](CReplacePane& p) { multi(p, {Sel(0, 28, 3, 28), Sel(0, 6, 3, 6)}); },
         ovFindReplaceSelOnly},
        {"a_box",
         [](CReplacePane& p) { p.Box({0, 5}, {3, 9}); }, ovFindReplaceSelOnly},
        {"a_cell_range",
         [&](CReplacePane& p) {
             p.doc.m_nCsvMode = modes.Add(u",", false, false);
             p.doc.m_anSepPos = {10, 20};
             p.Select({2, 5}, {3, 9});
             p.data().m_nSelColFirst = p.data().m_nSelColLast = 1;
         },
         ovFindReplaceSelOnly},
        {"a_narrowed_document",
         [](CReplacePane& p) {
             p.doc.m_nRestrictTop = 5;
             p.doc.m_nRestrictBottom = 20;
             p.Caret({0, 6});
         },
         0},
        {"wrapping_on",
         [](CReplacePane& p) {
             p.doc.m_byWrapMode = 2;
             p.doc.m_nFixedWrapWidth = 4;
             p.Caret({0, 0});
         },
         0},
        {"a_filter_applied",
         [](CReplacePane& p) {
             SetFilterInForce(p.doc, true);
             p.Caret({0, 0});
         },
         0},
    };
    const CPairs pairs(CPairList{{u"q", u"/*"}});
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Openers to be on lines 1, 6 and 28, closers on lines 12 and 34; line 3 is long
        // enough to wrap.
        std::vector<std::u16string> lines(40, u"w,w");
        lines[1] = u"a q";
        lines[3] = u"w w w w w w w w";
        lines[6] = u"b,q,c";
        lines[12] = u"c */ d";
        lines[28] = u"e q";
        lines[34] = u"*/ f";
        CPaneDoc doc;
        doc.Load(lines);
        CConfigCore& config = doc.Config();
        std::copy_n(u"/*", 3, config.m_CustomizeInfo.m_szMultiCommentBegin);
        std::copy_n(u"*/", 3, config.m_CustomizeInfo.m_szMultiCommentEnd);
        doc.m_pTokenizer = &TestCommentTokenizer;
        CReplacePane p(doc);
        row.setup(p);
        FullRelayout(doc);
        ASSERT_TRUE(doc.CarriesCommentState());
        int64_t count = 0;
        uint64_t reserved = 0;
        int32_t threads = 0;
        ASSERT_GE(p.core().ReplaceDocMFCore(p.hooks, pairs.lists, row.flags, count, reserved, threads, nullptr,
                                            nullptr),
                  0);
        ASSERT_GT(count, 0);
        const CLayoutSnap batch = SnapLayout(doc);
        FullRelayout(doc);
        const CLayoutSnap full = SnapLayout(doc);
        EXPECT_EQ(batch.views, full.views);
        ASSERT_EQ(batch.lines.size(), full.lines.size());
        for (size_t y = 0; y < full.lines.size(); ++y) {
            EXPECT_EQ(batch.lines[y].first, full.lines[y].first) << "view line of line " << y;
            EXPECT_EQ(int(batch.lines[y].second), int(full.lines[y].second)) << "comment state of line " << y;
        }
        SetFilterInForce(doc, false);
    }
}

TEST(ViewReplace, BatchReplaceModelOfSelectionsAndLines)
{
    // Seeded documents and batches: over the whole document, a selection, a
    // multi-selection and a box, the result equals the pairs applied by the model to each
    // piece; Undo gives back the text, the caret, the selection (the box itself), the
    // modified flag and what Undo and Redo offer, and Redo the state after the batch. A
    // batch that replaced nothing changes none of them (a box stays the box).
    int replacedOfKind[4] = {};
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 rng(seed);
        const auto r = [&](int n) { return int(rng() % uint64_t(n)); };
        const auto word = [&] {
            static const char16_t Units[] = u"abcab ";
            std::u16string s;
            for (int i = r(8); i > 0; --i)
                s += Units[r(6)];
            return s;
        };
        std::vector<std::u16string> lines;
        for (int i = 2 + r(5); i > 0; --i)
            lines.push_back(word());
        const CPairs pairs({{u"ab", word()}, {u"ca", u"Q"}, {u"b", u"bb"}});
        CPaneDoc doc;
        doc.Load(lines);
        CReplacePane p(doc);
        const int kind = r(4);
        std::vector<std::u16string> want = lines;
        if (kind == 0) {
            p.Caret({0, 0});
            for (auto& l : want)
                l = pairs.Apply(l);
        } else if (kind == 1) {
            const int64_t y1 = r(int(lines.size())), y2 = std::min<int64_t>(y1 + r(2), int64_t(lines.size()) - 1);
            const int64_t x1 = r(int(lines[size_t(y1)].size()) + 1), x2 = r(int(lines[size_t(y2)].size()) + 1);
            CPointU a{x1, y1}, b{x2, y2};
            if (PosLess(b, a))
                std::swap(a, b);
            p.Select(a, b);
            for (int64_t y = a.y; y <= b.y; ++y) {
                std::u16string& l = want[size_t(y)];
                const size_t s = y == a.y ? size_t(a.x) : 0, e = y == b.y ? size_t(b.x) : l.size();
                if (s <= e)
                    l = l.substr(0, s) + pairs.Apply(l.substr(s, e - s)) + l.substr(e);
            }
        } else if (kind == 3) {
            const int64_t y1 = r(int(lines.size())), y2 = std::min<int64_t>(y1 + r(3), int64_t(lines.size()) - 1);
            const int64_t x1 = r(5), x2 = x1 + 1 + r(5);
            p.Box({x1, y1}, {x2, y2});
            for (int64_t y = y1; y <= y2; ++y) {
                std::u16string& l = want[size_t(y)];
                const size_t s = std::min(size_t(x1), l.size()), e = std::min(size_t(x2), l.size());
                l = l.substr(0, s) + pairs.Apply(l.substr(s, e - s)) + l.substr(e);
            }
        } else {
            // Pieces of lines, two on some lines, kept bottom-most first.
            auto* sels = new std::vector<CSel>;
            for (int64_t y = int64_t(lines.size()) - 1; y >= 0; --y) {
                const int32_t n = int32_t(lines[size_t(y)].size());
                const int32_t cut = n / 2;
                // No two the same (an empty line has one empty piece at most).
                const bool right = r(2) != 0;
                if (right)
                    sels->push_back(Sel(cut, y, n, y));
                if (r(2) && (cut > 0 || !right))
                    sels->push_back(Sel(0, y, cut, y));
            }
            for (const CSel& s : *sels) {
                std::u16string& l = want[size_t(s.m_nStartLine)];
                // Bottom-most (rightmost) first: the pieces to the left keep their places.
                l = l.substr(0, size_t(s.m_nStartPos)) +
                    pairs.Apply(l.substr(size_t(s.m_nStartPos), size_t(s.m_nEndPos - s.m_nStartPos))) +
                    l.substr(size_t(s.m_nEndPos));
            }
            if (sels->empty())
                sels->push_back(Sel(0, 0, 0, 0));
            p.data().m_pSelArray = sels;
            p.data().m_bSel = 1;
        }
        const std::u16string before = TextOf(doc);
        const CSeen seenBefore = SeenOf(p);
        int64_t count = 0;
        uint64_t reserved = 0;
        int32_t threads = 0;
        const int result = p.core().ReplaceDocMFCore(p.hooks, pairs.lists, kind ? ovFindReplaceSelOnly : 0, count,
                                                     reserved, threads, nullptr, nullptr);
        ASSERT_GE(result, 0);
        std::u16string expect;
        for (size_t i = 0; i < want.size(); ++i)
            expect += (i ? u"\n" : u"") + want[i];
        ASSERT_EQ(Ascii(TextOf(doc)), Ascii(expect)) << "kind " << kind;
        EXPECT_EQ(count > 0, expect != before);
        const CSeen after = SeenOf(p);
        if (expect == before) {
            EXPECT_EQ(after.text, seenBefore.text);
            EXPECT_FALSE(after.modified);
            EXPECT_FALSE(after.undo);
            EXPECT_FALSE(after.redo);
            if (kind == 3) {
                EXPECT_EQ(after, seenBefore) << Show(after);
                EXPECT_EQ(p.data().m_pSelArray, nullptr);
                EXPECT_EQ(p.data().m_bBox, 1);
            }
            continue;
        }
        ++replacedOfKind[kind];
        EXPECT_TRUE(after.modified);
        EXPECT_TRUE(after.undo);
        EXPECT_FALSE(after.redo);
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        const CSeen undone = SeenOf(p);
        EXPECT_EQ(undone, (CSeen{seenBefore.text, seenBefore.caret, seenBefore.sel, false, false, true}))
            << "kind " << kind << ": " << Show(undone);
        if (kind == 3) {
            EXPECT_EQ(p.data().m_pSelArray, nullptr);
            EXPECT_EQ(p.data().m_bBox, 1);
        }
        ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
        const CSeen redone = SeenOf(p);
        EXPECT_EQ(redone, (CSeen{after.text, after.caret, after.sel, true, true, false}))
            << "kind " << kind << ": " << Show(redone) << " after the batch " << Show(after);
    }
    for (int kind = 0; kind < 4; ++kind)
        EXPECT_GE(replacedOfKind[kind], 3) << "kind " << kind;
}

// ---- the model check of repeated steps ----------------------------------------------------

/// One way of matching and its naive reference.
struct CKind {
    const char* name;
    std::u16string find, templ;
    uint64_t flags;
};

bool IsWordUnit(char16_t c) { return g_abBasicWordType[c] == 0; }

/// The matches of a line segment [from, to) left to right, each with its replacement: no
/// two overlap, and an empty match right where the one before ended is not taken.
struct CHit {
    size_t start, end;
    std::u16string text;
};
std::vector<CHit> ModelHits(const CKind& k, const std::u16string& line, size_t from, size_t to)
{
    std::vector<CHit> hits;
    if (k.flags & ovFindReplaceRegExp) {
        const std::string subject = Ascii(line);
        const std::regex re(Ascii(k.find), (k.flags & ovFindReplaceCase)
                                               ? std::regex::ECMAScript
                                               : std::regex::ECMAScript | std::regex::icase);
        size_t pos = from;
        size_t lastEnd = size_t(-1);
        while (pos <= to) {
            std::smatch m;
            auto flags = std::regex_constants::match_default;
            if (pos > 0)
                flags |= std::regex_constants::match_prev_avail;
            if (!std::regex_search(subject.begin() + ptrdiff_t(pos), subject.begin() + ptrdiff_t(to), m, re, flags))
                break;
            const size_t s = pos + size_t(m.position(0)), e = s + size_t(m.length(0));
            if (s == e && s == lastEnd) {
                pos = s + 1;
                continue;
            }
            // The template: \1 and \2 are the groups.
            std::u16string out;
            for (size_t i = 0; i < k.templ.size(); ++i) {
                if (k.templ[i] == u'\\' && i + 1 < k.templ.size() && k.templ[i + 1] >= u'0' && k.templ[i + 1] <= u'9') {
                    out += U(m.str(size_t(k.templ[i + 1] - u'0')));
                    ++i;
                } else {
                    out += k.templ[i];
                }
            }
            hits.push_back({s, e, out});
            lastEnd = e;
            pos = e;
        }
        return hits;
    }
    if (k.flags & ovExFindNumberRange) {
        // The kind's range is [10,20]: a whole run of digits of that value, the run cut at
        // the searched segment's ends.
        const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
        for (size_t i = from; i < to;) {
            if (!digit(line[i]) || (i > from && digit(line[i - 1]))) {
                ++i;
                continue;
            }
            size_t e = i;
            long value = 0;
            while (e < to && digit(line[e]) && value < 1000)
                value = value * 10 + (line[e++] - u'0');
            while (e < to && digit(line[e]))
                ++e;
            if (value >= 10 && value <= 20)
                hits.push_back({i, e, k.templ});
            i = e;
        }
        return hits;
    }
    const bool matchCase = (k.flags & ovFindReplaceCase) != 0;
    const bool word = (k.flags & ovFindReplaceOnlyWord) != 0;
    const auto low = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (size_t i = from; i + k.find.size() <= to;) {
        bool same = true;
        for (size_t j = 0; j < k.find.size() && same; ++j)
            same = matchCase ? line[i + j] == k.find[j] : low(line[i + j]) == low(k.find[j]);
        const size_t e = i + k.find.size();
        if (same && word)
            same = (i == 0 || !IsWordUnit(line[i - 1])) && (e == line.size() || !IsWordUnit(line[e]));
        if (same) {
            hits.push_back({i, e, k.templ});
            i = e;
        } else {
            ++i;
        }
    }
    return hits;
}

enum class ERange { None, Logical, Multi };

class CReplaceModel {
public:
    CReplaceModel(uint64_t seed, const CTextStorage& storage) : m_rng(seed), m_storage(storage) {}
    bool Run(std::string& report);
    int m_nSteps = 0;
    int m_nReplaced = 0;  ///< the model's matches replaced
    const char* KindName() const { return m_kind.name ? m_kind.name : ""; }

private:
    int Rand(int n) { return n <= 0 ? 0 : int(m_rng() % uint64_t(n)); }
    bool Fail(const std::string& why, std::string& report)
    {
        report = why + "\n  kind " + m_kind.name + " range " + std::to_string(int(m_range)) + "\n  text " +
                 Ascii(m_text) + "\n  doc  " + Ascii(TextOf(*m_doc));
        return false;
    }
    /// (x, y) of an offset of a text.
    static CPointU At(const std::u16string& text, size_t offset)
    {
        int64_t y = 0;
        size_t lineStart = 0;
        for (size_t i = 0; i < offset; ++i)
            if (text[i] == u'\n') {
                ++y;
                lineStart = i + 1;
            }
        return {int64_t(offset - lineStart), y};
    }
    std::mt19937_64 m_rng;
    CTextStorage m_storage;
    CKind m_kind;
    ERange m_range = ERange::None;
    std::u16string m_text;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CPaneDoc> m_doc;
};

bool CReplaceModel::Run(std::string& report)
{
    static const CKind Kinds[] = {
        {"plain_case", u"ab", u"Xyz", ovFindReplaceCase},
        {"plain_no_case", u"aB", u"q", 0},
        {"plain_whole_word", u"ab", u"W", ovFindReplaceCase | ovFindReplaceOnlyWord},
        {"plain_escape", u"b\\x3D", u"\\t", ovFindReplaceCase | ovFindReplaceEscSeq},
        {"plain_to_nothing", u"a", u"", ovFindReplaceCase},
        {"regex_groups", u"(\\w+)=(\\d+)", u"\\2=\\1", ovFindReplaceRegExp},
        {"regex_empty", u"b*", u"-", ovFindReplaceRegExp},
        {"regex_line_start", u"^", u">", ovFindReplaceRegExp},
        {"number_range", u"[10,20]", u"N", ovExFindNumberRange},
    };
    m_kind = Kinds[Rand(int(std::size(Kinds)))];
    const bool rangeable = !(m_kind.flags & ovFindReplaceRegExp) || m_kind.find[0] == u'(';
    m_range = rangeable ? ERange(Rand(3)) : ERange::None;
    // The escape kind finds the unescaped text.
    CKind model = m_kind;
    if (m_kind.flags & ovFindReplaceEscSeq) {
        model.find = u"b=";
        model.templ = u"\t";
    }
    // Single units, and pieces that hold a match of every kind, so that each kind finds some.
    static const char16_t* const Pieces[] = {u"a", u"b", u"A", u"B", u"=", u"1", u"2", u" ",
                                             u"ab", u"aB", u"b=", u"12", u"k=1", u"a b"};
    std::vector<std::u16string> lines;
    std::string bytes;
    for (int i = 1 + Rand(5); i > 0; --i) {
        std::u16string l;
        for (int j = Rand(10); j > 0; --j)
            l += Pieces[Rand(int(std::size(Pieces)))];
        lines.push_back(l);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        bytes += (i ? "\n" : "") + Ascii(lines[i]);
        m_text += (i ? u"\n" : u"") + lines[i];
    }
    m_file = std::make_unique<CTempTestFile>(bytes);
    m_doc = std::make_unique<CPaneDoc>();
    if (OpenInStorage(*m_doc, m_file->Path(), 65001, m_storage) < 0 || !IsInStorage(*m_doc, m_storage))
        return Fail("could not open", report);
    m_doc->m_nRestrictTop = m_doc->m_nRestrictBottom = -1;
    if (TextOf(*m_doc) != m_text)
        return Fail("opened text differs", report);
    CReplacePane p(*m_doc);
    CViewData& d = p.data();

    // The segments searched, as offsets of the text, and the model's matches in them.
    struct CSeg {
        size_t start, end;
    };
    std::vector<CSeg> segs;
    uint64_t flags = m_kind.flags | ovFindReplaceQuiet;
    size_t rangeEnd = 0;
    std::vector<CSel> multi;
    if (m_range == ERange::None) {
        segs.push_back({0, m_text.size()});
        p.Caret({0, 0});
    } else if (m_range == ERange::Logical) {
        size_t a = size_t(Rand(int(m_text.size()) + 1)), b = size_t(Rand(int(m_text.size()) + 1));
        if (a > b)
            std::swap(a, b);
        if (a == b)
            b = m_text.size();
        if (a == b)
            return true;  // an empty document
        segs.push_back({a, b});
        rangeEnd = b;
        p.Select(At(m_text, a), At(m_text, b));
        flags |= ovFindReplaceSelOnly;
    } else {
        // One piece of some lines, bottom-most first.
        size_t lineStart = 0;
        std::vector<CSeg> ordered;
        for (size_t y = 0; y < lines.size(); ++y) {
            const size_t n = lines[y].size();
            if (n > 0 && Rand(2)) {
                const size_t s = size_t(Rand(int(n))), e = s + 1 + size_t(Rand(int(n - s)));
                ordered.push_back({lineStart + s, lineStart + e});
                multi.insert(multi.begin(), Sel(int32_t(s), int64_t(y), int32_t(e), int64_t(y)));
            }
            lineStart += n + 1;
        }
        if (multi.empty())
            return true;
        segs = ordered;
        d.m_pSelArray = new std::vector<CSel>(multi);
        d.m_bSel = 1;
        const CSel& top = multi.back();
        p.core().SetLogicalCaretData(SelEnd(top), false);
        flags |= ovFindReplaceSelOnly;
    }
    // The matches in the original text, each segment line by line.
    struct CMatch {
        size_t start, end;
        std::u16string text;
    };
    std::vector<CMatch> matches;
    for (const CSeg& s : segs) {
        size_t lineStart = m_text.rfind(u'\n', s.start ? s.start - 1 : 0);
        lineStart = (lineStart == std::u16string::npos || s.start == 0) ? 0 : lineStart + 1;
        if (s.start > 0 && m_text[s.start - 1] == u'\n')
            lineStart = s.start;
        for (size_t at = lineStart; at <= s.end;) {
            size_t lineEnd = m_text.find(u'\n', at);
            if (lineEnd == std::u16string::npos)
                lineEnd = m_text.size();
            const std::u16string line = m_text.substr(at, lineEnd - at);
            const size_t from = std::max(s.start, at) - at, to = std::min(s.end, lineEnd) - at;
            // An empty last line after a line end, or of an empty document, holds no match the
            // find reaches.
            const bool emptyLast = line.empty() && lineEnd == m_text.size();
            if (from <= to && !emptyLast)
                for (const CHit& h : ModelHits(model, line, from, to))
                    matches.push_back({at + h.start, at + h.end, h.text});
            at = lineEnd + 1;
        }
    }

    // Step after step: the text so far, the match selected next, and the range's end.
    std::vector<CSeen> states{SeenOf(p)};
    std::u16string text = m_text;
    int64_t shift = 0;
    for (size_t k = 0;; ++k) {
        const int result = p.Replace(m_kind.find.c_str(), m_kind.templ.c_str(), flags);
        ++m_nSteps;
        if (matches.empty()) {
            if (result != Nothing)
                return Fail("no match but the step answered " + std::to_string(result), report);
            break;
        }
        const CMatch& m = matches[k];
        ++m_nReplaced;
        const size_t startNow = size_t(int64_t(m.start) + shift);
        text.replace(startNow, m.end - m.start, m.text);
        shift += int64_t(m.text.size()) - int64_t(m.end - m.start);
        if (TextOf(*m_doc) != text)
            return Fail("after step " + std::to_string(k) + " want " + Ascii(text), report);
        const bool more = k + 1 < matches.size();
        if (result != (more ? Replaced : Last))
            return Fail("step " + std::to_string(k) + " answered " + std::to_string(result), report);
        if (!m_doc->m_bModified && m.text != m_text.substr(m.start, m.end - m.start))
            return Fail("not marked modified", report);
        if (m_doc->IsUndoEmpty() || !m_doc->IsRedoEmpty())
            return Fail("undo and redo offered wrong after step " + std::to_string(k), report);
        if (more) {
            const CMatch& next = matches[k + 1];
            const CPointU s = At(text, size_t(int64_t(next.start) + shift)),
                          e = At(text, size_t(int64_t(next.end) + shift));
            const std::string want = next.start == next.end ? "none" : PosText(s) + "-" + PosText(e);
            if (p.Sel() != want || PosText(d.m_ptLogicalCaret) != PosText(e))
                return Fail("step " + std::to_string(k) + " selected " + p.Sel() + " caret " +
                                PosText(d.m_ptLogicalCaret) + ", want " + want,
                            report);
        } else {
            const CPointU e = At(text, startNow + m.text.size());
            if (p.Sel() != "none" || PosText(d.m_ptLogicalCaret) != PosText(e))
                return Fail("after the last step caret " + PosText(d.m_ptLogicalCaret) + " want " + PosText(e), report);
        }
        if (m_range == ERange::Logical) {
            const CPointU want = At(text, size_t(int64_t(rangeEnd) + shift));
            if (PosText(d.m_ptSearchEnd) != PosText(want))
                return Fail("range end " + PosText(d.m_ptSearchEnd) + " want " + PosText(want), report);
        }
        if (m_range == ERange::Multi) {
            if (!d.m_pSearchSelArray)
                return Fail("the selections of the range went", report);
            // The ends of the selections followed: each piece's end shifted by the matches in
            // and before it.
            for (size_t i = 0; i < segs.size(); ++i) {
                int64_t moved = 0;
                for (size_t j = 0; j <= k; ++j)
                    if (matches[j].end <= segs[i].end)
                        moved += int64_t(matches[j].text.size()) - int64_t(matches[j].end - matches[j].start);
                const CPointU want = At(text, size_t(int64_t(segs[i].end) + moved));
                const CSel& got = (*d.m_pSearchSelArray)[segs.size() - 1 - i];
                if (PosText(SelEnd(got)) != PosText(want))
                    return Fail("selection " + std::to_string(i) + " ends " + PosText(SelEnd(got)) + " want " +
                                    PosText(want),
                                report);
            }
        }
        states.push_back(SeenOf(p));
        if (!more)
            break;
    }
    if (matches.empty())
        return TextOf(*m_doc) == m_text ? true : Fail("text changed without a match", report);
    // Every step undoes to the state before it, then redoes to the state after it.
    const size_t steps = states.size() - 1;
    for (size_t i = steps; i-- > 0;) {
        if (p.pane.view.UndoRedo(false) != 1)
            return Fail("undo refused at step " + std::to_string(i), report);
        CSeen now = SeenOf(p), want = states[i];
        // The first state's redo is what the steps left.
        want.redo = true;
        if (!(now == want))
            return Fail("undo of step " + std::to_string(i) + ":\n  view " + Show(now) + "\n  want " + Show(want),
                        report);
    }
    for (size_t i = 1; i <= steps; ++i) {
        if (p.pane.view.UndoRedo(true) != 1)
            return Fail("redo refused at step " + std::to_string(i), report);
        CSeen now = SeenOf(p), want = states[i];
        want.redo = i < steps;
        // Redo gives back the text, the caret, the selection that stood after the step and
        // what undo and redo offer.
        if (!(now == want))
            return Fail("redo of step " + std::to_string(i) + ":\n  view " + Show(now) + "\n  want " + Show(want),
                        report);
    }
    return true;
}

/// A case partner of c among the test's units (ASCII letters, é/É, σ/Σ/ς, K/k/KELVIN SIGN,
/// s/ſ, ß, and the Deseret pair U+10400/U+10428 by their low halves), or c.
char16_t OtherCase(char16_t c)
{
    switch (c) {
    case u'a': return u'A';
    case u'A': return u'a';
    case u'b': return u'B';
    case u'B': return u'b';
    case u'k': return u'\u212A';
    case u'\u212A': return u'K';
    case u'K': return u'k';
    case u's': return u'\u017F';
    case u'\u017F': return u'S';
    case u'\u00E9': return u'\u00C9';
    case u'\u00C9': return u'\u00E9';
    case u'\u03C3': return u'\u03A3';
    case u'\u03A3': return u'\u03C2';
    case u'\u00DF': return u'\u1E9E';
    case 0xDC00: return 0xDC28;
    case 0xDC28: return 0xDC00;
    default: return c;
    }
}

/// The comparison of a one-line selection read where its line lies against the copy of
/// the selection it replaces: seeded lines of letters that fold (also outside ASCII and in
/// surrogate pairs, selections cutting pairs at either end), selections inside a line, up
/// to and over its line end, over several lines, past the line's end, empty, reversed, as a
/// box and among a multi-selection; finds of the selected text, another case of it, a line
/// end before or after it and random units; with and without case, whole word, separate
/// line ends; in memory and in each storage of an opened UTF-16 file.
TEST(ViewReplace, ASelectionComparedInPlaceAnswersAsItsCopy)
{
    static const char16_t Units[] = {u'a', u'b', u'A', u'B', u' ', u'k', u'K', u's', u'\u017F', u'\u212A', u'\u00E9',
                                     u'\u00C9', u'\u00DF', u'\u03C3', u'\u03A3', u'\u03C2', u'\t', 0xD801, 0xDC00,
                                     0xD801, 0xDC28};
    constexpr int UnitCount = int(std::size(Units));
    static const uint64_t Flags[] = {0, ovFindReplaceCase, ovFindReplaceOnlyWord, ovFindReplaceCase | ovFindReplaceOnlyWord,
                                     FindSeparateLineEnds, ovFindReplaceEmbeddedNL};
    int compared = 0, same = 0, inPlace = 0, fromFile = 0;
    for (int storage = -1; storage < int(std::size(TextStorages)); ++storage) {
        SCOPED_TRACE(storage < 0 ? "lines_appended" : TextStorages[storage].name);
        for (uint64_t seed = 1; seed <= 40; ++seed) {
            std::mt19937_64 rng(seed * 7919u + uint64_t(storage + 1));
            const auto rand = [&](int n) { return n <= 0 ? 0 : int(rng() % uint64_t(n)); };
            // Every other seed of ASCII units only: an opened file keeps such lines where
            // the storage holds them, lines of other units are kept in memory.
            const int units = seed % 2 ? UnitCount : 8;
            std::vector<std::u16string> lines(size_t(1 + rand(4)));
            for (std::u16string& l : lines)
                for (int j = rand(12); j > 0; --j)
                    l += Units[rand(units)];
            // Two documents of the same text: the copy of a selection keeps the line it
            // read in memory, so every copy is made in the second one.
            CPaneDoc doc, copyDoc;
            std::unique_ptr<CTempTestFile> file;
            for (CPaneDoc* d : {&doc, &copyDoc}) {
                if (storage < 0) {
                    d->Load(lines);
                    continue;
                }
                if (!file) {
                    std::string bytes;
                    for (size_t i = 0; i < lines.size(); ++i)
                        for (const char16_t c : (i ? u"\n" : u"") + lines[i]) {
                            bytes += char(c & 0xFF);
                            bytes += char(c >> 8);
                        }
                    file = std::make_unique<CTempTestFile>(bytes);
                }
                ASSERT_GE(OpenInStorage(*d, file->Path(), 65537, TextStorages[storage]), 0);
                ASSERT_TRUE(IsInStorage(*d, TextStorages[storage]));
                d->m_nRestrictTop = d->m_nRestrictBottom = -1;
                ASSERT_EQ(d->GetLineCount(), int64_t(lines.size()));
            }
            CReplacePane p(doc), copy(copyDoc);
            for (int trial = 0; trial < 40; ++trial) {
                const int64_t y = rand(int(lines.size()));
                const std::u16string& line = lines[size_t(y)];
                const int64_t n = int64_t(line.size());
                int64_t x0 = rand(int(n) + 1), x1 = rand(int(n) + 1);
                if (x0 > x1)
                    std::swap(x0, x1);
                CPointU a{x0, y}, b{x1, y};
                const int kind = rand(10);
                if (kind == 0)
                    b = {n + 1 + rand(2), y};  // over the line end, or past it
                else if (kind == 1 && y + 1 < int64_t(lines.size()))
                    b = {rand(int(lines[size_t(y + 1)].size()) + 1), y + 1};
                if (rand(4) == 0)
                    std::swap(a, b);
                for (CReplacePane* pane : {&p, &copy}) {
                    // Set directly: placing the caret reads its line into memory.
                    CViewData& d = pane->data();
                    d.m_bSel = 1;
                    d.m_ptSelStart = a;
                    d.m_ptSelEnd = d.m_ptLogicalCaret = b;
                    d.m_bBox = kind == 2 ? 1 : 0;
                    delete d.m_pSelArray;
                    d.m_pSelArray = kind == 3 ? new std::vector<CSel>{MakeSel(a, b, b)} : nullptr;
                }
                // The find: the selection's units, another case of them, with a line end
                // before or after, or random units.
                std::u16string find;
                const int64_t from = std::min(a.y == b.y ? std::min(a.x, b.x) : (a.y < b.y ? a.x : b.x), n);
                const int64_t to = std::min(a.y == b.y ? std::max(a.x, b.x) : n, n);
                const std::u16string selected = line.substr(size_t(from), size_t(std::max<int64_t>(to - from, 0)));
                switch (rand(5)) {
                case 0:
                    find = selected;
                    break;
                case 1:
                    for (const char16_t c : selected)
                        find += rand(2) ? OtherCase(c) : c;
                    break;
                case 2:
                    find = u"\n" + selected;
                    break;
                case 3:
                    find = selected + u"\r";
                    break;
                default:
                    for (int j = 1 + rand(3); j > 0; --j)
                        find += Units[rand(UnitCount)];
                }
                if (find.empty())
                    find = u"a";
                const uint64_t flags = Flags[rand(int(std::size(Flags)))];
                std::u16string replaced = u"kept", copyReplaced = u"kept";
                CPointU top = a, bottom = b;
                if (PosLess(bottom, top))
                    std::swap(top, bottom);
                int ignored = 0;
                const bool served = p.core().SameAsSelectedInPlace(find.c_str(), flags, top, bottom, ignored);
                inPlace += served ? 1 : 0;
                fromFile += served && !doc.RecordAt(y)->m_pText ? 1 : 0;
                // A whole word is decided by the scan with the text around the selection.
                EXPECT_FALSE(served && (flags & ovFindReplaceOnlyWord)) << "a whole word served in place";
                // A selection the copy serves is compared in the second document, so the
                // first keeps its lines where the storage holds them.
                CReplacePane& asked = served ? p : copy;
                const int answer = asked.core().SameAsSelected(nullptr, nullptr, find.c_str(), flags, replaced, nullptr, false);
                if (served) {
                    EXPECT_EQ(ignored, answer);
                }
                const int copied =
                    copy.core().SameAsSelectedCopied(nullptr, nullptr, find.c_str(), flags, copyReplaced, nullptr, false);
                ASSERT_EQ(answer, copied) << "seed " << seed << " trial " << trial << " line " << Ascii(line) << " sel ("
                                          << a.x << "," << a.y << ")-(" << b.x << "," << b.y << ") kind " << kind
                                          << " find " << Ascii(find) << " flags " << flags;
                EXPECT_EQ(replaced, u"kept");
                ++compared;
                same += answer;
            }
        }
    }
    // Both answers and the in-place road were taken often (not for the two whole-word
    // flags of the six, which the copy's road serves).
    EXPECT_GT(same, compared / 10);
    EXPECT_GT(inPlace, compared / 4);
    EXPECT_GT(fromFile, compared / 10);
}

/// A selected line holding a NUL unit is compared whole where it lies: "ab" NUL "c" is
/// no match of "ab" (a copy cut at the NUL would take it for one, and a replace would then
/// delete the two units after the match).
TEST(ViewReplace, ASelectionWithANulUnitIsComparedWhole)
{
    CPaneDoc doc;
    doc.Load({std::u16string(u"ab\0c", 4)});
    CReplacePane p(doc);
    p.Select({0, 0}, {4, 0});
    std::u16string replaced;
    EXPECT_EQ(p.core().SameAsSelected(nullptr, nullptr, u"ab", ovFindReplaceCase, replaced, nullptr, false), 0);
    p.Select({0, 0}, {2, 0});
    EXPECT_EQ(p.core().SameAsSelected(nullptr, nullptr, u"ab", ovFindReplaceCase, replaced, nullptr, false), 1);
}

// A find text ends at its first U+0000 unit, so a selection holding one is never the
// match: compared whole on every road (one line, several lines, a box, a multi-selection,
// a number range), Replace leaves it and its text after the unit and replaces the next
// real match instead.
TEST(ViewReplace, ASelectionHoldingANulUnitIsNeverTakenForItsHead)
{
    CPaneSettingsGuard settings;
    const std::u16string Nul(1, u'\0');
    using Lines = std::vector<std::u16string>;
    struct CRow {
        const char* name;
        Lines lines;
        std::function<void(CReplacePane&)> select;
        const char16_t* find;
        uint64_t flags;
        int result;
        Lines after;
    };
    const auto select = [](CPointU a, CPointU b) { return [a, b](CReplacePane& p) { p.Select(a, b); }; };
    const auto box = [](CPointU a, CPointU b) { return [a, b](CReplacePane& p) { p.Box(a, b); }; };
    const CRow rows[] = {
        {"one_line_nul_at_the_start", {Nul + u"ab", u"ab"}, select({0, 0}, {3, 0}), u"ab", 0, Last,
         {Nul + u"ab", u"Z"}},
        {"one_line_nul_in_the_middle", {u"ab" + Nul + u"c", u"ab"}, select({0, 0}, {4, 0}), u"ab", 0, Last,
         {u"ab" + Nul + u"c", u"Z"}},
        {"one_line_nul_at_the_end", {u"ab" + Nul, u"ab"}, select({0, 0}, {3, 0}), u"ab", 0, Last,
         {u"ab" + Nul, u"Z"}},
        {"several_lines_nul_at_the_start", {Nul + u"ab", u"de", u"ab"}, select({0, 0}, {2, 1}), u"ab", 0, Last,
         {Nul + u"ab", u"de", u"Z"}},
        {"several_lines_nul_in_the_middle", {u"ab" + Nul + u"c", u"de", u"ab"}, select({0, 0}, {2, 1}), u"ab", 0,
         Last, {u"ab" + Nul + u"c", u"de", u"Z"}},
        {"several_lines_nul_at_the_end_of_the_first", {u"ab" + Nul, u"de", u"ab"}, select({0, 0}, {2, 1}), u"ab", 0,
         Last, {u"ab" + Nul, u"de", u"Z"}},
        {"several_lines_nul_at_the_selection_end", {u"ab", u"d" + Nul, u"ab"}, select({0, 0}, {2, 1}), u"ab\nd", 0,
         Nothing, {u"ab", u"d" + Nul, u"ab"}},
        {"several_lines_a_find_over_the_line_end", {u"ab", u"d" + Nul + u"e", u"ab", u"d"}, select({0, 0}, {3, 1}),
         u"ab\nd", 0, Last, {u"ab", u"d" + Nul + u"e", u"Z"}},
        {"a_box_on_one_line", {u"ab" + Nul + u"c", u"ab"}, box({0, 0}, {4, 0}), u"ab", 0, Last,
         {u"ab" + Nul + u"c", u"Z"}},
        {"a_box_over_two_lines", {u"ab" + Nul + u"c", u"ab" + Nul + u"c", u"ab"}, box({0, 0}, {3, 1}), u"ab", 0,
         Last, {u"ab" + Nul + u"c", u"ab" + Nul + u"c", u"Z"}},
        {"a_multi_selection", {u"ab" + Nul + u"c", u"x", u"ab"},
         [](CReplacePane& p) {
             p.Select({0, 0}, {4, 0});
             p.data().m_pSelArray = new std::vector<CSel>{Sel(0, 1, 1, 1), Sel(0, 0, 4, 0)};
         },
         u"ab", 0, Last, {u"ab" + Nul + u"c", u"x", u"Z"}},
        {"a_number_range", {u"12" + Nul, u"15"}, select({0, 0}, {3, 0}), u"[10,20]", ovExFindNumberRange, Last,
         {u"12" + Nul, u"Z"}},
        {"an_expression_matches_the_unit_itself", {u"ab" + Nul + u"c", u"ab"}, select({0, 0}, {4, 0}),
         u"ab.c", ovFindReplaceRegExp, Last, {u"Z", u"ab"}},
    };
    for (const CRow& row : rows) {
        std::string bytes;  // the lines as a UTF-16 LE file
        for (size_t i = 0; i < row.lines.size(); ++i)
            for (const char16_t c : (i ? u"\n" : u"") + row.lines[i]) {
                bytes += char(c & 0xFF);
                bytes += char(c >> 8);
            }
        const CTempTestFile file(bytes);
        for (int storage = -1; storage < int(std::size(TextStorages)); ++storage) {
            SCOPED_TRACE(std::string(row.name) + " " + (storage < 0 ? "loaded" : TextStorages[storage].name));
            CPaneDoc doc;
            if (storage < 0)
                doc.Load(row.lines);
            else
                ASSERT_GE(OpenInStorage(doc, file.Path(), 65537, TextStorages[storage]), 0);
            PutNulUnits(doc, row.lines);
            ASSERT_EQ(doc.GetLineCount(), int64_t(row.lines.size()));
            for (int64_t y = 0; y < doc.GetLineCount(); ++y)
                ASSERT_EQ(doc.GetLineText(y), row.lines[size_t(y)]);
            CReplacePane p(doc);
            row.select(p);
            std::u16string replaced;
            if (!(row.flags & (ovFindReplaceRegExp | ovExFindNumberRange))) {
                EXPECT_EQ(p.core().SameAsSelected(nullptr, nullptr, row.find, 0, replaced, nullptr, false), 0);
            }
            EXPECT_EQ(p.Replace(row.find, u"Z", row.flags | ovFindReplaceQuiet), row.result);
            Lines after;
            for (int64_t y = 0; y < doc.GetLineCount(); ++y)
                after.push_back(doc.GetLineText(y));
            EXPECT_EQ(after, row.after);
        }
    }
}

TEST(ViewReplace, ModelCheckOfRepeatedStepsFromTheTop)
{
    int steps = 0;
    std::map<std::string, int> replacedByKind;
    for (const CTextStorage& storage : TextStorages) {
        SCOPED_TRACE(storage.name);
        for (uint64_t seed = 1; seed <= 200; ++seed) {
            CReplaceModel model(seed * 0x9E3779B97F4A7C15ull, storage);
            std::string report;
            ASSERT_TRUE(model.Run(report)) << "seed " << seed << "\n" << report;
            steps += model.m_nSteps;
            replacedByKind[model.KindName()] += model.m_nReplaced;
        }
    }
    EXPECT_GT(steps, 200);
    // Every kind replaced matches of its own.
    EXPECT_EQ(replacedByKind.size(), 9u);
    for (const auto& [kind, replaced] : replacedByKind)
        EXPECT_GT(replaced, 0) << kind;
}

}  // namespace

// Replace (one match) with "^ and $ at selection edges" takes the match Replace All in the
// selection takes there: the first match from the caret, or the selection when it is one
// (on main it failed with a bare failure).
TEST(ViewReplace, OneMatchWithTheLineAnchorsAtTheSelectionEdgesReplacesAsReplaceAllInTheSelection)
{
    struct CRow {
        const char* name;
        const char16_t* find;
        CPointU selFrom, selTo;  ///< equal: a caret
        std::string after;
    };
    const CRow rows[] = {
        {"line_start_from_the_caret", u"^", {1, 0}, {1, 0}, "ab|>cd"},
        {"line_end_from_the_caret", u"$", {0, 0}, {0, 0}, "ab>|cd"},
        {"word_selected", u"c\\w", {0, 1}, {2, 1}, "ab|>"},
        {"selection_edge_anchor", u"^b", {1, 0}, {2, 0}, "a>|cd"},
        {"star_from_the_caret", u"b*", {1, 0}, {1, 0}, "a>|cd"},
    };
    const uint64_t flags = ovFindReplaceRegExp | ovFindReplaceCase | ovExFindBOL | ovExFindEOL | ovFindReplaceQuiet;
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        CPaneDoc doc;
        doc.Load({u"ab", u"cd"});
        CReplacePane p(doc);
        if (PosEqual(row.selFrom, row.selTo))
            p.Caret(row.selFrom);
        else
            p.Select(row.selFrom, row.selTo);
        const int result = p.Replace(row.find, u">", flags);
        EXPECT_TRUE(result == Replaced || result == Last) << std::hex << result;
        EXPECT_EQ(Ascii(TextOf(doc)), row.after);
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(Ascii(TextOf(doc)), "ab|cd");
    }
}

// Replace (one match) in the selection with "^ and $ at selection edges": the selection is
// the subject, its edges the line's start and end, as Replace All in the selection reads it
// (a look-behind sees nothing before the selection); on main it failed with "The operation
// failed.". Without the option a look-behind sees the line before the selection.
TEST(ViewReplace, OneMatchInTheSelectionWithTheLineAnchorsAtItsEdgesReplacesAsReplaceAllThere)
{
    struct CRow {
        const char* name;
        const char16_t* find;
        uint64_t anchors;
        CPointU selFrom, selTo;
        std::string after;  ///< empty: no match, nothing changes
    };
    const uint64_t Edges = ovExFindBOL | ovExFindEOL;
    const CRow rows[] = {
        {"start_anchor_at_the_selection_start", u"^b", Edges, {1, 0}, {2, 0}, "a>|cd"},
        {"end_anchor_at_the_selection_end", u"a$", Edges, {0, 0}, {1, 0}, ">b|cd"},
        {"whole_selection", u"^b$", Edges, {1, 0}, {2, 0}, "a>|cd"},
        {"look_behind_sees_nothing_before_the_selection", u"(?<=a)b", Edges, {1, 0}, {2, 0}, ""},
        {"without_the_option_the_anchor_is_the_lines", u"^b", 0, {1, 0}, {2, 0}, ""},
        {"without_the_option_a_look_behind_sees_the_line", u"(?<=a)b", 0, {1, 0}, {2, 0}, "a>|cd"},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        const uint64_t flags =
            ovFindReplaceRegExp | ovFindReplaceCase | ovFindReplaceQuiet | ovFindReplaceSelOnly | row.anchors;
        for (const bool all : {false, true}) {
            SCOPED_TRACE(all ? "replace all" : "replace");
            CPaneDoc doc;
            doc.Load({u"ab", u"cd"});
            CReplacePane p(doc);
            p.Select(row.selFrom, row.selTo);
            int64_t count = 0;
            const int result = all ? p.pane.view.ReplaceAll(row.find, u">", flags | ovFindNext, &count)
                                   : p.Replace(row.find, u">", flags);
            if (row.after.empty()) {
                EXPECT_EQ(Ascii(TextOf(doc)), "ab|cd") << std::hex << result;
                EXPECT_TRUE(doc.IsUndoEmpty());
                continue;
            }
            if (!all) {
                EXPECT_TRUE(result == Replaced || result == Last) << std::hex << result;
            }
            EXPECT_EQ(Ascii(TextOf(doc)), row.after);
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(Ascii(TextOf(doc)), "ab|cd");
        }
    }
}

/// Workers of the threaded replace for one scope: pieces of one line, any zone split.
class CReplaceWorkersScope {
public:
    explicit CReplaceWorkersScope(int workers)
    {
        m_tuning.m_nWorkers = workers;
        m_tuning.m_nZoneLines = 1;
        m_tuning.m_nBlockLines = 2;
        m_tuning.m_nLinesPerWorker = 1;
        m_tuning.m_nPollMs = 1;
        m_pBefore = SetThreadedReplaceTuningForTest(&m_tuning);
    }
    ~CReplaceWorkersScope() { SetThreadedReplaceTuningForTest(m_pBefore); }
    CReplaceWorkersScope(const CReplaceWorkersScope&) = delete;
    CReplaceWorkersScope& operator=(const CReplaceWorkersScope&) = delete;

private:
    CThreadedReplaceTuning m_tuning;
    const CThreadedReplaceTuning* m_pBefore = nullptr;
};

// Replace (one match) that would make a line longer than a line may be refuses in the same
// words as Replace All, changing nothing (on main it made the line too long); one that
// fits goes in.
TEST(ViewReplace, AReplaceOfOneMatchMakingALineTooLongIsRefusedInWords)
{
    CPaneSettingsGuard settings;
    const uint64_t Re = ovFindReplaceRegExp | ovFindReplaceCase | ovFindReplaceQuiet;
    const uint64_t Plain = ovFindReplaceCase | ovFindReplaceQuiet;
    struct CRow {
        const char* name;
        const char16_t* find;
        const char16_t* templ;
        uint64_t flags;
        bool fits;
    };
    const CRow rows[] = {
        {"expression", u"a", u"xyz", Re, false},
        {"expression_in_the_selection", u"a", u"xyz", Re | ovFindReplaceSelOnly, false},
        {"plain", u"a", u"xyz", Plain, false},
        {"expression_same_length", u"a", u"x", Re, true},
        {"plain_with_a_break", u"a", u"xyz\nx", Plain, true},
        {"plain_with_a_long_last_line", u"a", u"x\nxyzxyzxyzxyz", Plain, false},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        CPaneDoc doc;
        doc.Load({u"aaaaaaaaaaaa", u"b"});
        CReplaceTuning tuning;
        tuning.m_nMaxLineLength = 12;
        doc.m_pReplaceTuning = &tuning;
        CReplacePane p(doc);
        p.Select({0, 0}, {1, 0});
        const int status = p.pane.view.Replace(row.find, row.templ, row.flags);
        if (row.fits) {
            EXPECT_GE(status, 0);
            EXPECT_NE(Ascii(TextOf(doc)), "aaaaaaaaaaaa|b");
            continue;
        }
        EXPECT_EQ(uint32_t(status), uint32_t(ov::E_REPLACE_LINE_TOO_LONG));
        EXPECT_EQ(Ascii(TextOf(doc)), "aaaaaaaaaaaa|b");
        EXPECT_TRUE(doc.IsUndoEmpty());
        EXPECT_FALSE(doc.m_bModified != 0);
    }
}

// A Replace All that would make a line longer than a line may be is refused in words (a
// line would become too long), plain and by expression, over the whole document and in a
// selection, with one worker or several; the lines it replaced before it stopped stay
// replaced as one step Undo takes back, and its words say so, else "Nothing was changed."
// (on main: a bare failure).
TEST(ViewReplace, AReplaceAllMakingALineTooLongIsRefusedInWords)
{
    CPaneSettingsGuard settings;
    struct CRow {
        const char* name;
        const char16_t* find;
        const char16_t* templ;
        uint64_t flags;
    };
    const uint64_t Re = ovFindReplaceRegExp | ovFindReplaceCase | ovFindReplaceQuiet | ovFindNext;
    const uint64_t Plain = ovFindReplaceCase | ovFindReplaceQuiet | ovFindNext;
    const CRow rows[] = {
        {"expression", u"a", u"xyz", Re},
        {"expression_in_the_selection", u"a", u"xyz", Re | ovFindReplaceSelOnly},
        {"plain", u"a", u"xyz", Plain},
        {"plain_in_the_selection", u"a", u"xyz", Plain | ovFindReplaceSelOnly},
        {"plain_ignoring_case", u"A", u"xyz", Plain & ~ovFindReplaceCase},
    };
    for (const CRow& row : rows)
        for (const bool longFirst : {false, true})
            for (const int workers : {1, 3}) {
                SCOPED_TRACE(std::string(row.name) + (longFirst ? ", the long line first" : "") + ", workers " +
                             std::to_string(workers));
                CReplaceWorkersScope scope(workers);
                CPaneDoc doc;
                const std::vector<std::u16string> lines = longFirst ? std::vector<std::u16string>{u"aaaaaaaa", u"ab"}
                                                                    : std::vector<std::u16string>{u"ab", u"aaaaaaaa"};
                doc.Load(lines);
                CReplaceTuning tuning;
                tuning.m_nMaxLineLength = 12;
                doc.m_pReplaceTuning = &tuning;
                CReplacePane p(doc);
                if (row.flags & ovFindReplaceSelOnly)
                    p.Select({0, 0}, {int64_t(lines[1].size()), 1});
                else
                    p.Caret({0, 0});
                int64_t count = 0;
                const int status = p.pane.view.ReplaceAll(row.find, row.templ, row.flags, &count);
                const std::string before = Ascii(lines[0] + u"\n" + lines[1]);
                const std::string after = Ascii(TextOf(doc));
                // The words tell whether lines were replaced: "Nothing was changed." only when
                // true. The short line first is always replaced before the long one refuses;
                // with the long line first one worker changes nothing (several may have
                // replaced the short line already).
                EXPECT_EQ(uint32_t(status), after == before ? uint32_t(ov::E_REPLACE_LINE_TOO_LONG)
                                                            : uint32_t(ov::E_REPLACE_LINE_TOO_LONG_PART_KEPT));
                if (!longFirst) {
                    EXPECT_EQ(after, "xyzb|aaaaaaaa");
                } else if (workers == 1) {
                    EXPECT_EQ(after, before);
                }
                if (after != before) {
                    // What went in is one step, and Undo takes it back.
                    EXPECT_TRUE(doc.m_bModified != 0);
                    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
                    EXPECT_EQ(Ascii(TextOf(doc)), before);
                } else {
                    EXPECT_TRUE(doc.IsUndoEmpty());
                    EXPECT_FALSE(doc.m_bModified != 0);
                }
            }
}

// The same refusal after lines were replaced without an undo step, the history given up
// during the pass (memory ran low and the no-undo question was answered go on) or switched
// off: the words say the replaced lines stay changed, marked modified, and cannot be
// undone; never that one Undo takes them back (on main) when there is nothing to undo.
TEST(ViewReplace, AReplaceAllMakingALineTooLongAfterUndoWasGivenUpSaysTheChangesCannotBeUndone)
{
    CPaneSettingsGuard settings;
    const uint64_t Re = ovFindReplaceRegExp | ovFindReplaceCase | ovFindReplaceQuiet | ovFindNext;
    const uint64_t Plain = ovFindReplaceCase | ovFindReplaceQuiet | ovFindNext;
    for (const uint64_t flags : {Re, Plain})
        for (const bool off : {false, true}) {
            SCOPED_TRACE(std::string(flags == Re ? "expression" : "plain") + (off ? ", history off" : ", given up"));
            CReplaceWorkersScope scope(1);
            CPaneDoc doc;
            doc.Load({u"ab", u"ab", u"aaaaaaaa"});
            CReplaceTuning tuning;
            tuning.m_nMaxLineLength = 12;
            // Memory reads as full: the pass gives its undo up (the history off needs no such).
            if (!off)
                tuning.m_pfnMemoryLoad = [] { return uint32_t(100); };
            tuning.m_nScanProgressLines = 1;
            doc.m_pReplaceTuning = &tuning;
            CReplacePane p(doc);
            p.Caret({0, 0});
            doc.GetEditState().m_bHistoryOff = off;
            int64_t count = 0;
            const int status = p.pane.view.ReplaceAll(u"a", u"xyz", flags, &count);
            doc.GetEditState().m_bHistoryOff = false;
            EXPECT_EQ(uint32_t(status), uint32_t(ov::E_REPLACE_LINE_TOO_LONG_NO_UNDO));
            EXPECT_EQ(Ascii(TextOf(doc)), "xyzb|xyzb|aaaaaaaa");
            EXPECT_TRUE(doc.m_bModified != 0);
            EXPECT_TRUE(doc.IsUndoEmpty());
        }
}

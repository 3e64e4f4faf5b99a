// Box replace and deleting the selection: numbering rows, the selection check, typing and
// deleting at every selection against a model, undo and redo, cancels, out of memory and
// the large insertion path.

#include "core/document/layout/char_cluster.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/lines/sel_check.h"
#include "core/runtime/platform/status.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/alloc_failure.h"
#include "tests/view/box_cancel_progress.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

namespace {

/// Hooks that delete a stream through the document, as the pane does.
class CDeletingHooks : public CTestViewHooks {
public:
    // m_view is a second reference to the same core that the base class gets, since the override
    // below has to reach both the document and the caret through it.
    explicit CDeletingHooks(CViewCore& core) : CTestViewHooks(core), m_view(core) {}
    ov::HRESULT DeleteStringLogicalCheckMarkdown(CPointU caret, CPointU bottom) override
    {
        // The deletion works on a local caret, and what it holds afterwards is where the pane's
        // caret goes. That happens whether or not the deletion succeeded, because hr is only
        // passed on and not tested here.
        CPointU at = caret;
        const ov::HRESULT hr = m_view.m_pDoc->DeleteStringLogical(at, bottom, false, 0, false);
        m_view.SetLogicalCaretData(at, false);
        return hr;
    }
    CViewCore& m_view;
};

// Text is taken by the record's length and not up to a terminator, so a U+0000 inside a line
// survives the comparison. A missing record and a record without text both read as an empty line,
// so a test that cares about the number of lines has to look at GetLineCount as well.
std::u16string LineTextOf(CDocCore& doc, int64_t line)
{
    CStrLine* rec = doc.GetStrLine(line);
    return rec && rec->GetText() ? std::u16string(rec->GetText(), size_t(rec->GetLength())) : std::u16string();
}

/// Host settings of a test, restored afterwards.
class CHostGuard {
public:
    // Reads the three settings as they stand when the guard is made, so it has to be constructed
    // before a test changes any of them. A further setting changed by a test in this fixture needs
    // a member here and a line in the destructor.
    CHostGuard()
        : m_bMulti(g_HostSettings.m_bEnableMultiSel), m_bKeep(g_HostSettings.m_bMultiselKeepSel),
          m_bOverwrite(g_HostSettings.m_bOverwrite)
    {
    }
    ~CHostGuard()
    {
        g_HostSettings.m_bEnableMultiSel = m_bMulti;
        g_HostSettings.m_bMultiselKeepSel = m_bKeep;
        g_HostSettings.m_bOverwrite = m_bOverwrite;
    }

private:
    bool m_bMulti, m_bKeep, m_bOverwrite;
};

// Puts no separator between lines, so {"ab", "c"} and {"a", "bc"} both give "abc". The random test
// therefore adds the line count to the result and compares the line lists as well.
std::u16string Join(const std::vector<std::u16string>& lines)
{
    std::u16string s;
    for (const auto& l : lines)
        s += l;
    return s;
}

// Makes failure output readable: units from 0x20 to 0x7F go out as they are, others as four hex
// digits, so a tab prints as <0009> and a smiling face as a pair such as <D83D><DE00>. The longest
// form is six characters and a terminator, which fits the buffer of 12.
std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80 && c >= 0x20)
            out += char(c);
        else {
            char buf[12];
            snprintf(buf, sizeof buf, "<%04X>", unsigned(c));
            out += buf;
        }
    }
    return out;
}

// Gives each test its own document, pane and hooks, with several selections, keeping the selection
// and overwriting switched off. A test that needs one of these switches it on itself, and the
// guard puts the host's values back when the test ends.
class BoxReplace : public ::testing::Test {
protected:
    // The members are built before this body runs, so the guard has already saved the host's
    // values when they are overwritten here.
    BoxReplace()
    {
        g_HostSettings.m_bEnableMultiSel = false;
        g_HostSettings.m_bMultiselKeepSel = false;
        g_HostSettings.m_bOverwrite = false;
    }
    // The positions are recalculated after the lines are added and before a test places a box or a
    // caret. Tests call this once; those that need fresh lines for each case build a document of
    // their own.
    void Load(const std::vector<std::u16string>& lines)
    {
        doc.AppendLines(lines);
        doc.ReCalcPos(true, 0, -1, false);
    }
    std::vector<std::u16string> Lines()
    {
        std::vector<std::u16string> out;
        for (int64_t i = 0; i < doc.GetLineCount(); ++i)
            out.push_back(LineTextOf(doc, i));
        return out;
    }
    // Sets a box from a to b with the caret on b, the moving corner. It leaves m_pSelArray as it
    // is, so a test that has used a selection list must drop the list first to get a plain box.
    void Box(CPointU a, CPointU b)
    {
        pane.data.m_bSel = 1;
        pane.data.m_bBox = 1;
        pane.data.m_ptSelStart = a;
        pane.data.m_ptSelEnd = b;
        pane.data.m_ptLogicalCaret = b;
    }
    // The selection list is made at the first call, so a test that never calls this keeps a null
    // list and works with the box or the single selection. Entries are put in from the bottom of
    // the document to the top, the order the tests expect back.
    std::vector<CSel>& Array()
    {
        if (!pane.data.m_pSelArray)
            pane.data.m_pSelArray = new std::vector<CSel>;
        return *pane.data.m_pSelArray;
    }
    // Opens a new undo group first, so that one Undo takes back this numbering alone. strs is
    // either null or a prefix and a suffix set around every number; the side argument stays at -1,
    // which asks for no deletion mode.
    int Number(int64_t first, int64_t step, int32_t width, int32_t radix, uint32_t flags,
               const std::vector<std::u16string>* strs = nullptr)
    {
        doc.GetEditState().m_bNewUndoGroup = true;
        return pane.core.ReplaceBoxStrArrayCore(hooks, strs, first, step, width, radix, flags, false, -1, 2, false,
                                                false, 0);
    }
    // Writes texts by the same core call as Number, with the five numbering arguments at zero.
    // Backspace and Delete are typed as a text of the one unit 8 or 0x7F. With more than one text
    // the rows take them in turn, and close, when not 0, is put after what the row had selected.
    int Type(const std::vector<std::u16string>& strs, bool tabs = false, char16_t close = 0, int side = -1,
             bool sideFlag = false)
    {
        doc.GetEditState().m_bNewUndoGroup = true;
        return pane.core.ReplaceBoxStrArrayCore(hooks, &strs, 0, 0, 0, 0, 0, tabs, side, 2, false, sideFlag, close);
    }
    // The order of these members matters: the pane is built on the document and the hooks on the
    // pane's core, and destruction runs the other way round. The guard comes first, so the host
    // settings are restored after everything else is gone.
    CHostGuard guard;
    CViewDoc doc;
    CTestPane pane{doc};
    CDeletingHooks hooks{pane.core};
};

// ---- numbering ----------------------------------------------------------------------

struct NumberCase {
    // Becomes part of the test's name, where GoogleTest takes letters and digits only, so no
    // spaces here.
    const char* name;
    std::vector<std::u16string> lines;
    int64_t first, step;
    // Width pads with zeros on the left for numbers from zero up; a negative number is written as
    // it is. With width 3 the run from -2 gives "-2", "-1", "000", "001".
    int32_t width, radix;
    // Bits as the cases use them: 0x2 writes hex digits in capitals, 0x4 passes over empty lines,
    // 0x8 starts the count again at an empty line, and 0x400 writes the character with that code
    // instead of digits.
    uint32_t flags;
    // Either empty, which passes a null pointer, or exactly a prefix and a suffix: {"abc", "."}
    // around 7 gives "abc7.".
    std::vector<std::u16string> prefixSuffix;
    std::vector<std::u16string> expect;
};

// Uses WithParamInterface and not TestWithParam, because BoxReplace already derives from
// testing::Test and a second Test base would make the fixture ambiguous.
class BoxNumbering : public BoxReplace, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(BoxNumbering, WritesTheRun)
{
    const NumberCase& c = GetParam();
    Load(c.lines);
    // A box without width at column 0 over all the lines, so each number goes in front of the text
    // that a line already has.
    Box({0, 0}, {0, int64_t(c.lines.size() - 1)});
    const int status =
        Number(c.first, c.step, c.width, c.radix, c.flags, c.prefixSuffix.empty() ? nullptr : &c.prefixSuffix);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Lines(), c.expect);
}

const std::vector<std::u16string> Five(5, u"");
// The restart cases differ in who gets the first number again. Over "a", "", "b", "c" the empty
// line takes 1 itself when it is numbered, giving 1, 1, 2, 3; when it is skipped, "b" takes it,
// giving 1, none, 1, 2. The extreme cases fix that INT64_MIN is written as a minus sign and its
// magnitude, 2 to the 63rd, in any of the tested radixes, and that a step past INT64_MAX wraps to
// INT64_MIN.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoxNumbering,
    ::testing::Values(
        NumberCase{"Padded", {u"", u"", u"", u"", u""}, 1, 1, 3, 10, 0, {}, {u"001", u"002", u"003", u"004", u"005"}},
        NumberCase{"NegativeNotPadded",
                   {u"", u"", u"", u"", u""},
                   -2,
                   1,
                   3,
                   10,
                   0,
                   {},
                   {u"-2", u"-1", u"000", u"001", u"002"}},
        NumberCase{"HexLower", {u"", u""}, 255, 1, 0, 16, 0, {}, {u"ff", u"100"}},
        NumberCase{"HexUpper", {u"", u""}, 255, 1, 0, 16, 0x2, {}, {u"FF", u"100"}},
        NumberCase{"SkipAndRestart", {u"a", u"", u"b", u"c"}, 1, 1, 0, 10, 0xC, {}, {u"1a", u"", u"1b", u"2c"}},
        NumberCase{"RestartOnly", {u"a", u"", u"b", u"c"}, 1, 1, 0, 10, 0x8, {}, {u"1a", u"1", u"2b", u"3c"}},
        NumberCase{"Characters", {u"", u""}, 0x1F600, 1, 0, 0, 0x400, {}, {u"\xD83D\xDE00", u"\xD83D\xDE01"}},
        NumberCase{"PrefixSuffix", {u""}, 7, 1, 0, 10, 0, {u"abc", u"."}, {u"abc7."}},
        NumberCase{"MostNegativeDecimal",
                   {u"", u""},
                   INT64_MIN,
                   1,
                   0,
                   10,
                   0,
                   {},
                   {u"-9223372036854775808", u"-9223372036854775807"}},
        NumberCase{
            "MostNegativeHex", {u"", u""}, INT64_MIN, 1, 0, 16, 0, {}, {u"-8000000000000000", u"-7fffffffffffffff"}},
        NumberCase{"MostNegativeBinary", {u""}, INT64_MIN, 1, 0, 2, 0, {}, {u"-1" + std::u16string(63, u'0')}},
        NumberCase{
            "WrapsAtTheTop", {u"", u""}, INT64_MAX, 1, 0, 10, 0, {}, {u"9223372036854775807", u"-9223372036854775808"}},
        NumberCase{"Octal", {u"", u""}, 7, 1, 3, 8, 0, {}, {u"007", u"010"}}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

TEST_F(BoxReplace, NumberingSkipsEmptyLineButPadsToTheColumn)
{
    Load({u"abc", u"", u"abc"});
    Box({2, 0}, {2, 2});
    // The skipped row uses up no number, so the third line gets 2 and not 3. It is still filled
    // with two spaces up to the box's column.
    EXPECT_EQ(Number(1, 1, 0, 10, 0x4), 0);
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"ab1c", u"  ", u"ab2c"}));
}

TEST_F(BoxReplace, CharactersOutsideUnicodeAreRefusedBeforeWriting)
{
    Load({u"a", u"b", u"c"});
    Box({0, 0}, {0, 2});
    const size_t history = doc.m_UndoList.Size();
    // The first row's code, 0x10FFFF, is the last one Unicode has; only the second row's,
    // 0x110000, is outside. The lines can stay untouched only if the whole run is checked before
    // the first row is written. The status is E_INVALIDARG as a signed int.
    EXPECT_EQ(Number(0x10FFFF, 1, 0, 0, 0x400), int(0x80070057u));
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"a", u"b", u"c"}));
    EXPECT_EQ(doc.m_UndoList.Size(), history) << "no undo step is left behind";
    // A negative first code is refused in the same way, here on the first row already.
    EXPECT_EQ(Number(-1, 1, 0, 0, 0x400), int(0x80070057u));
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"a", u"b", u"c"}));
}

// A text that would make a line longer than a line can hold (a line's length is a 32-bit
// count) is refused whole with "A line or the document would become too long." told, before
// any row or undo step changes: any of the rows' texts, the line a row makes (what stays of
// it and the text together), and a row's text the writer lengthens (tabs made spaces, a
// closing character, a number's prefix and suffix, the spaces up to a box in virtual space);
// at the limit it is written into every row. The limit is lowered through the view's tuning
// (to the 3 units a row keeps and 4 more), so no text of gigabytes is made.
TEST_F(BoxReplace, ATextLongerThanALineCanHoldIsRefusedWhole)
{
    EXPECT_EQ(pane.core.m_tuning.m_nMaxBoxTextUnits, int64_t(INT32_MAX)) << "a line's longest text";
    const std::vector<std::u16string> affixes{u"ab", u"cd"}, shortAffixes{u"ab", u"c"};
    struct CCase {
        const char* name;
        CPointU from, to;  // the box
        // Kept as a callable and not run while the table is built, because the box and the lowered
        // limit have to be in place before the write starts.
        std::function<int()> run;
        std::vector<std::u16string> lines;  // empty: refused, the lines as they were
    } cases[] = {
        {"one unit past the limit", {1, 0}, {1, 1}, [&] { return Type({u"wxyz!"}); }, {}},
        {"past the limit with a U+0000", {1, 0}, {1, 1}, [&] { return Type({std::u16string(u"wx\0yz", 5)}); }, {}},
        {"a later row's text past the limit", {1, 0}, {1, 1}, [&] { return Type({u"w", u"wxyz!"}); }, {}},
        {"tabs made spaces past the limit", {1, 0}, {1, 1}, [&] { return Type({u"\t\t"}, true); }, {}},
        {"a closing character past the limit", {1, 0}, {1, 1}, [&] { return Type({u"wxyz"}, false, u')'); }, {}},
        {"a number's prefix and suffix past the limit", {1, 0}, {1, 1},
         [&] { return Number(7, 1, 0, 10, 0, &affixes); }, {}},
        {"the spaces up to a box in virtual space", {5, 0}, {5, 1}, [&] { return Type({u"wxy"}); }, {}},
        {"a number with its prefix and suffix at the limit", {1, 0}, {1, 1},
         [&] { return Number(7, 1, 0, 10, 0, &shortAffixes); }, {u"aab7cbc", u"dab8cef"}},
        {"at the limit", {1, 0}, {1, 1}, [&] { return Type({u"wxyz"}); }, {u"awxyzbc", u"dwxyzef"}},
        {"a line past the limit with a text within it", {0, 0}, {1, 1}, [&] { return Type({u"uvwxyz"}); }, {}},
        {"a line at the limit over the units it replaces", {0, 0}, {1, 1}, [&] { return Type({u"vwxyz"}); },
         {u"vwxyzbc", u"vwxyzef"}},
    };
    // Loaded once for all cases: a refused write changes nothing and a written one is undone at
    // the end of its turn, so each case starts from "abc" and "def" again.
    Load({u"abc", u"def"});
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        Box(c.from, c.to);
        // With 7 units, "wxyz" beside the 3 kept makes exactly 7 and passes, while "wxyz!" makes
        // 8. "ab7cd" is over by one and "ab7c" fits. At column 5 a row needs 3 units, 2 spaces and
        // 3 typed ones, which is 8. A box one column wide keeps only 2 units, so a text of 5 fits
        // there and one of 6 does not.
        pane.core.m_tuning.m_nMaxBoxTextUnits = 7;
        // Earlier cases have left their own reports in the record; without clearing it the check
        // for exactly one report would count those too.
        hooks.m_calls.clear();
        const size_t history = doc.m_UndoList.Size();
        const int status = c.run();
        // Put back before the checks, so that the undo below runs under the normal limit.
        pane.core.m_tuning.m_nMaxBoxTextUnits = INT32_MAX;
        if (c.lines.empty()) {
            EXPECT_EQ(status, ov::E_TOO_LONG);
            EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"abc", u"def"}));
            EXPECT_EQ(doc.m_UndoList.Size(), history) << "no undo step is left behind";
            const std::vector<std::string> told{"ReportError " + std::to_string(uint32_t(ov::E_TOO_LONG))};
            EXPECT_EQ(hooks.CallsOf("ReportError"), told)
                << "the failure is told once";
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(Lines(), c.lines);
            ASSERT_TRUE(UndoOnce(doc, false));
            ASSERT_EQ(Lines(), (std::vector<std::u16string>{u"abc", u"def"}));
        }
    }
}

// ---- the selection check ------------------------------------------------------------

struct CheckCase {
    const char* name;
    std::vector<CSel> sels;
    // 0 for a list that may be edited as it stands, otherwise the code of the rule it breaks: a
    // selection over more than one line, or two selections on one line.
    int32_t expect;
};

class SelCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(SelCheck, SerialAndParallelAgree)
{
    const CheckCase& c = GetParam();
    // Called without a second argument this is the plain check, whose exact code is compared. The
    // call below passes 1 as the size from which the work is split, so even these short lists take
    // the parallel way.
    EXPECT_EQ((CheckSelArray<true, false>(c.sels)), c.expect);
    const int saved = g_nMaxThread;
    g_nMaxThread = 4;
    // Parallel codes may come from any offender; with one kind of offence they agree.
    EXPECT_EQ((CheckSelArray<true, false>(c.sels, 1) == 0), c.expect == 0);
    // The checks above are EXPECTs, which go on after a failure, so this line is reached and later
    // tests see the thread limit they had before.
    g_nMaxThread = saved;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelCheck,
    ::testing::Values(CheckCase{"Empty", {}, 0}, CheckCase{"OneCaret", {Sel(3, 2, 3, 2)}, 0},
                      CheckCase{"FirstSpans", {Sel(0, 2, 0, 3)}, SelSpansLines},
                      CheckCase{"TwoOnOneLine", {Sel(5, 2, 6, 2), Sel(1, 2, 2, 2)}, SelSameLine},
                      CheckCase{"LaterSpans", {Sel(1, 5, 1, 5), Sel(0, 3, 2, 4), Sel(0, 1, 0, 1)}, SelSpansLines},
                      CheckCase{"LaterSameLine", {Sel(1, 5, 1, 5), Sel(4, 3, 4, 3), Sel(0, 3, 0, 3)}, SelSameLine},
                      CheckCase{"BothRulesSameLineWins", {Sel(1, 5, 1, 5), Sel(0, 5, 0, 6)}, SelSameLine},
                      CheckCase{"SelectionsWithinLines", {Sel(1, 9, 4, 9), Sel(0, 4, 2, 4), Sel(0, 0, 7, 0)}, 0}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST(SelCheckLarge, ParallelEqualsSerialOnLargeArrays)
{
    const int saved = g_nMaxThread;
    g_nMaxThread = 4;
    for (int bad = 0; bad < 3; ++bad) {
        std::vector<CSel> sels;
        // Selections sit on even lines only, from 100000 down to 2. The free line between two
        // neighbours lets the first fault below make one selection reach a line further without
        // touching the next.
        for (int64_t i = 50000; i > 0; --i)
            sels.push_back(Sel(0, i * 2, 1, i * 2));
        if (bad == 1)
            sels[31337].m_nEndLine += 1;
        if (bad == 2)
            sels[40000].m_nStartLine = sels[39999].m_nStartLine;
        // Only one entry is changed in each faulty round, so the two ways of checking can be held
        // to the same code and not just to the same yes or no. The threshold of 16 splits the
        // list, INT64_MAX keeps it in one piece.
        EXPECT_EQ((CheckSelArray<true, false>(sels, 16)), (CheckSelArray<true, false>(sels, INT64_MAX))) << bad;
    }
    g_nMaxThread = saved;
}

// ---- typing and deleting at every selection against a model --------------------------

/// Lines with one caret per line.
struct CModel {
    // Columns are counted in UTF-16 units here, the same as in the document, so a character
    // outside the basic plane moves a caret by two.
    std::vector<std::u16string> lines;
    std::vector<CPointU> carets; // top first

    // Expects at most one caret on a line and a text without line breaks: then an insertion moves
    // its own caret and no other. Typing the emoji and "z" at column 1 takes the caret to column
    // 4.
    void Type(const std::u16string& s)
    {
        for (CPointU& c : carets) {
            lines[size_t(c.y)].insert(size_t(c.x), s);
            c.x += int64_t(s.size());
        }
    }
    void Backspace()
    {
        // Bottom up so that joins do not move the carets above.
        for (size_t k = carets.size(); k-- > 0;) {
            CPointU& c = carets[k];
            std::u16string& l = lines[size_t(c.y)];
            if (c.x > 0) {
                // Steps back over a whole cluster, so an "e" with its combining accent goes as two
                // units in one Backspace.
                const int64_t from = PrevCharCluster(l.c_str(), l.c_str() + c.x) - l.c_str();
                l.erase(size_t(from), size_t(c.x - from));
                // A lower caret can be on this line already, brought there by its own join a
                // moment ago. With carets at the end of "ab" and the start of "cd", the join gives
                // "abcd" with the lower caret at 2; deleting "b" then has to take it to 1, where
                // both carets meet.
                for (size_t j = k + 1; j < carets.size(); ++j)
                    if (carets[j].y == c.y)
                        carets[j].x -= c.x - from;
                c.x = from;
            } else if (c.y > 0) {
                // l and above refer into the list itself, so the text is joined before the erase,
                // which moves the elements that follow. The old length of the upper line is read
                // first, as it is the column where the two lines meet.
                std::u16string& above = lines[size_t(c.y - 1)];
                const int64_t x = int64_t(above.size());
                above += l;
                lines.erase(lines.begin() + c.y);
                // Every caret further down goes up one line, and those on the line that has just
                // been joined also go right by the length of the upper line. The test on y must
                // come before y is lowered.
                for (size_t j = k + 1; j < carets.size(); ++j) {
                    if (carets[j].y == c.y)
                        carets[j].x += x;
                    carets[j].y -= 1;
                }
                // Set last, because the loop above still needs the old line number. A caret at the
                // very start of the document meets neither branch and stays as it is.
                c = {x, c.y - 1};
            }
        }
    }
    void Delete()
    {
        for (size_t k = carets.size(); k-- > 0;) {
            CPointU& c = carets[k];
            std::u16string& l = lines[size_t(c.y)];
            if (c.x < int64_t(l.size())) {
                const int64_t to = NextCharCluster(l.c_str() + c.x, l.c_str() + l.size()) - l.c_str();
                l.erase(size_t(c.x), size_t(to - c.x));
                for (size_t j = k + 1; j < carets.size(); ++j)
                    if (carets[j].y == c.y)
                        carets[j].x -= to - c.x;
            } else if (size_t(c.y) + 1 < lines.size()) {
                // Taken before the append, which changes the size: it is both the join column and
                // the shift for carets that come up from the next line.
                const int64_t x = int64_t(l.size());
                l += lines[size_t(c.y + 1)];
                lines.erase(lines.begin() + c.y + 1);
                for (size_t j = k + 1; j < carets.size(); ++j) {
                    // The caret that deletes stays at the line's end while the next line's carets
                    // move up to it. For "ab" with a caret at 2 and "cd" with a caret at 0, the
                    // lower one first deletes "c", then the join gives "abd" and both carets stand
                    // at column 2.
                    if (carets[j].y == c.y + 1)
                        carets[j].x += x;
                    carets[j].y -= 1;
                }
            }
        }
    }
};

TEST_F(BoxReplace, RandomEditsAtEveryCaretMatchTheModel)
{
    g_HostSettings.m_bEnableMultiSel = true;
    // The seed is fixed and the standard defines this generator's output, so a failing step can be
    // reached again by running the test once more.
    std::mt19937 rng(52);
    // The pieces cover clusters of different sizes: single letters, a tab, a surrogate pair and a
    // letter with a combining accent, each of the last two being two units that must go together.
    const std::u16string pieces[] = {u"a", u"b", u"\t", u"\xD83D\xDE00", u"e\x0301", u"xy"};
    CModel model;
    for (int i = 0; i < 24; ++i) {
        std::u16string l;
        const int n = int(rng() % 6);
        for (int k = 0; k < n; ++k)
            l += pieces[rng() % 6];
        model.lines.push_back(l);
    }
    Load(model.lines);
    std::ostringstream log;
    for (int step = 0; step < 60; ++step) {
        // Fresh carets on some lines, at cluster boundaries.
        model.carets.clear();
        Array().clear();
        for (int64_t y = 0; y < int64_t(model.lines.size()); ++y) {
            if (rng() % 3 != 0)
                continue;
            const std::u16string& l = model.lines[size_t(y)];
            // Collects the columns where a caret may stand: 0, and the end of each cluster, so the
            // line's end is included. For an "a" followed by an accented "e" written as two units
            // these are 0, 1 and 3.
            std::vector<int64_t> stops{0};
            for (const char16_t* p = l.c_str(); p < l.c_str() + l.size();) {
                p = NextCharCluster(p, l.c_str() + l.size());
                stops.push_back(p - l.c_str());
            }
            model.carets.push_back({stops[rng() % stops.size()], y});
        }
        if (model.carets.empty())
            continue;
        // The model holds its carets from the top down and the selection list runs from the bottom
        // up, hence the backward loop.
        for (size_t k = model.carets.size(); k-- > 0;)
            Array().push_back(MakeSel(model.carets[k], model.carets[k], model.carets[k]));
        // An earlier write may have left other values in these fields, so each step sets the
        // multi-selection state afresh: a selection, no box, no column typing and no current
        // selection.
        pane.data.m_bSel = 1;
        pane.data.m_bBox = 0;
        pane.data.m_bKeepColumnTyping = 0;
        pane.data.m_iCurSel = -1;
        const std::vector<std::u16string> before = Lines();
        const int op = int(rng() % 4);
        log << "step " << step << " op " << op << " carets " << Describe(Array()) << "\n";
        int status = 0;
        if (op == 0) {
            model.Type(u"Q");
            status = Type({u"Q"});
        } else if (op == 1) {
            model.Type(u"\xD83D\xDE01z");
            status = Type({u"\xD83D\xDE01z"});
        } else if (op == 2) {
            model.Backspace();
            status = Type({std::u16string(1, char16_t(8))});
        } else {
            model.Delete();
            status = Type({std::u16string(1, char16_t(0x7F))});
        }
        // Both 0 and 1 are fine: 1 means there was nothing to delete, as for a single Backspace at
        // the start of the document.
        ASSERT_LE(status, 1) << log.str();
        // The digit after the bar is the last digit of the line count, so lines joined differently
        // show up in the message even when the characters are the same.
        ASSERT_EQ(Join(Lines()) + u"|" + char16_t(u'0' + Lines().size() % 10),
                  Join(model.lines) + u"|" + char16_t(u'0' + model.lines.size() % 10))
            << log.str() << Narrow(Join(Lines())) << "\n"
            << Narrow(Join(model.lines));
        ASSERT_EQ(Lines(), model.lines) << log.str();
        // Carets the edit brought to one place are one caret.
        std::vector<CSel> expect;
        // Comparing with the last caret kept is enough, because the carets stay in document order
        // and equal ones are therefore neighbours.
        for (size_t k = model.carets.size(); k-- > 0;)
            if (expect.empty() || !PosEqual(SelCaret(expect.back()), model.carets[k]))
                expect.push_back(MakeSel(model.carets[k], model.carets[k], model.carets[k]));
        ASSERT_EQ(Describe(Array()), Describe(expect)) << log.str();
        // A step that changed nothing leaves no undo step, so an Undo after it would take back the
        // edit of an earlier step and fail the comparison.
        if (status == 0) {
            const std::vector<std::u16string> after = Lines();
            ASSERT_TRUE(UndoOnce(doc, false)) << log.str();
            ASSERT_EQ(Lines(), before) << "undo " << log.str();
            ASSERT_TRUE(UndoOnce(doc, true)) << log.str();
            ASSERT_EQ(Lines(), after) << "redo " << log.str();
        }
        model.lines = Lines();
    }
}

/// A box over plain text: rows top..bottom, columns [left, right).
struct CBoxModel {
    std::vector<std::u16string> lines;
    // Rows take the texts in turn, starting at the box's top: with three texts the fourth row gets
    // the first one again. Both bottom and top are included, right is not.
    void Replace(int64_t top, int64_t bottom, int64_t left, int64_t right, const std::vector<std::u16string>& strs,
                 char16_t close)
    {
        for (int64_t y = top; y <= bottom; ++y) {
            std::u16string& l = lines[size_t(y)];
            const std::u16string& s = strs[size_t(y - top) % strs.size()];
            const int64_t len = int64_t(l.size());
            // A row that ends before the box is filled with spaces up to the left column. Nothing
            // is selected there, so a closing character directly follows the text: "ab" with a box
            // from column 4 and brackets becomes "ab  ()".
            if (left > len) {
                l += std::u16string(size_t(left - len), u' ') + s + (close ? std::u16string(1, close) : u"");
                continue;
            }
            // A row that ends inside the box gives only what it has. When the row ends exactly at
            // the left column, the span is empty and the text is simply added.
            const int64_t to = std::min(right, len);
            const std::u16string inner = l.substr(size_t(left), size_t(to - left));
            l.replace(size_t(left), size_t(to - left), close ? s + inner + close : s);
        }
    }
    // Unlike Replace, this leaves rows that end at or before the left column alone: a deletion
    // adds no spaces.
    void Delete(int64_t top, int64_t bottom, int64_t left, int64_t right)
    {
        for (int64_t y = top; y <= bottom; ++y) {
            std::u16string& l = lines[size_t(y)];
            if (left < int64_t(l.size()))
                l.erase(size_t(left), size_t(std::min<int64_t>(right, int64_t(l.size())) - left));
        }
    }
};

TEST_F(BoxReplace, RandomBoxEditsMatchTheModel)
{
    std::mt19937 rng(5252);
    CBoxModel model;
    for (int i = 0; i < 16; ++i) {
        std::u16string l;
        const int n = int(rng() % 12);
        // One unit in eight is U+0000, a character of one column like a letter (a box's rows
        // were once cut at it).
        for (int k = 0; k < n; ++k)
            l += rng() % 8 == 0 ? char16_t(0) : char16_t(u'a' + rng() % 26);
        model.lines.push_back(l);
    }
    Load(model.lines);
    std::ostringstream log;
    const std::vector<std::vector<std::u16string>> texts{{u"Q"}, {u"xyz"}, {u"1", u"22", u"333"}, {u"("}};
    for (int step = 0; step < 80; ++step) {
        // The texts hold no line breaks, so the document keeps its 16 lines through all steps and
        // rows can be drawn from 0 to 15, with the bottom cut to 15.
        const int64_t top = int64_t(rng() % 16), bottom = std::min<int64_t>(15, top + int64_t(rng() % 6));
        // Starts go up to column 9 and widths from 0 to 3, while a line is made with 0 to 11
        // characters. Boxes without width, boxes beyond a line's end and boxes cut by it all turn
        // up.
        const int64_t left = int64_t(rng() % 10), right = left + int64_t(rng() % 4);
        // Box sets only the box fields, so a list left by an earlier step is freed and nulled
        // here, and the column-typing flag cleared with it.
        delete pane.data.m_pSelArray;
        pane.data.m_pSelArray = nullptr;
        pane.data.m_bKeepColumnTyping = 0;
        Box({int32_t(left), top}, {int32_t(right), bottom});
        const std::vector<std::u16string> before = Lines();
        const int op = int(rng() % 5);
        log << "step " << step << " op " << op << " box " << left << "," << top << " - " << right << "," << bottom
            << "\n";
        int status = 0;
        doc.GetEditState().m_bNewUndoGroup = true;
        if (op < 4) {
            const char16_t close = op == 3 ? u')' : 0;
            model.Replace(top, bottom, left, right, texts[size_t(op)], close);
            status = Type(texts[size_t(op)], false, close);
        } else {
            model.Delete(top, bottom, left, right);
            status = pane.core.DeleteStringCore(hooks, false, true, false, false, true, -1, false, true);
        }
        ASSERT_LE(status, 1) << log.str();
        ASSERT_EQ(Lines(), model.lines) << log.str();
        // Some steps change nothing, such as deleting a box without width. There the undo check is
        // left out, since Undo would go back to an earlier step.
        if (Lines() != before) {
            EXPECT_EQ(status, 0) << log.str();
            const std::vector<std::u16string> after = Lines();
            ASSERT_TRUE(UndoOnce(doc, false)) << log.str();
            ASSERT_EQ(Lines(), before) << "undo " << log.str();
            ASSERT_TRUE(UndoOnce(doc, true)) << log.str();
            ASSERT_EQ(Lines(), after) << "redo " << log.str();
        }
    }
}

TEST_F(BoxReplace, KeepLeavesEachSelectionOverTheTypedText)
{
    g_HostSettings.m_bEnableMultiSel = true;
    g_HostSettings.m_bMultiselKeepSel = true;
    Load({u"abc", u"a", u"abcdef"});
    // The middle caret is at column 3 of a one-letter line. Two spaces fill the gap, and the
    // selection kept afterwards runs from 3 to 5, leaving those spaces out.
    Array() = {MakeSel({3, 2}, {3, 2}, {3, 2}), MakeSel({3, 1}, {3, 1}, {3, 1}), MakeSel({1, 0}, {1, 0}, {1, 0})};
    pane.data.m_bSel = 1;
    EXPECT_EQ(Type({u"xy"}), 0);
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"axybc", u"a  xy", u"abcxydef"}));
    EXPECT_EQ(Describe(Array()), Describe({MakeSel({3, 2}, {5, 2}, {5, 2}), MakeSel({3, 1}, {5, 1}, {5, 1}),
                                           MakeSel({1, 0}, {3, 0}, {3, 0})}))
        << "where spaces were added the selection covers the typed text only";
    EXPECT_EQ(pane.data.m_bKeepColumnTyping, 1);
}

// An opening bracket typed with its closer over a multi-selection wraps each selection's
// text whole, a U+0000 unit and what follows it too (the row text was once cut at the unit,
// losing the rest of the row); one Undo puts the rows back.
TEST_F(BoxReplace, AnAutoClosedBracketWrapsASelectionHoldingANulUnitWhole)
{
    g_HostSettings.m_bEnableMultiSel = true;
    // Built by count, because a string made from the literal alone would stop at its terminator
    // and come out empty.
    const std::u16string Nul(1, u'\0');
    const std::vector<std::u16string> lines{u"a" + Nul + u"b", u"cd" + Nul, Nul + u"ef", u"xyz"};
    Load(lines);
    Array() = {MakeSel({0, 3}, {3, 3}, {3, 3}), MakeSel({0, 2}, {3, 2}, {3, 2}), MakeSel({0, 1}, {3, 1}, {3, 1}),
               MakeSel({0, 0}, {3, 0}, {3, 0})};
    pane.data.m_bSel = 1;
    EXPECT_EQ(Type({u"("}, false, u')'), 0);
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"(a" + Nul + u"b)", u"(cd" + Nul + u")", u"(" + Nul + u"ef)",
                                                    u"(xyz)"}));
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(Lines(), lines);
    // The wrap of four rows must be one step, and loading the lines must not have left one either;
    // otherwise this second Undo would find something to take back.
    EXPECT_FALSE(UndoOnce(doc, false)) << "one step";
}

TEST_F(BoxReplace, OverwriteReplacesTheClusterAfterEachCaret)
{
    g_HostSettings.m_bEnableMultiSel = true;
    g_HostSettings.m_bOverwrite = true;
    Load({u"a\xD83D\xDE00z", u"e\x0301z", u"ab"});
    Array() = {MakeSel({2, 2}, {2, 2}, {2, 2}), MakeSel({0, 1}, {0, 1}, {0, 1}), MakeSel({1, 0}, {1, 0}, {1, 0})};
    pane.data.m_bSel = 1;
    EXPECT_EQ(Type({u"Q"}), 0);
    // The emoji's two units and the "e" with its accent each go as one character, so the single
    // typed letter takes the place of two units on both lines. On "ab" the caret has nothing after
    // it and the letter is inserted.
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"aQz", u"Qz", u"abQ"})) << "nothing is replaced at a line end";
}

TEST_F(BoxReplace, BackspaceEdgeCases)
{
    g_HostSettings.m_bEnableMultiSel = true;
    Load({u"ab", u"cd", u"x\xD83D\xDE00\xFE0F"});
    // Carets at the start of lines 0 and 1, in virtual space on line 1... and after an emoji.
    Array() = {MakeSel({4, 2}, {4, 2}, {4, 2}), MakeSel({0, 1}, {0, 1}, {0, 1}), MakeSel({0, 0}, {0, 0}, {0, 0})};
    pane.data.m_bSel = 1;
    EXPECT_EQ(Type({std::u16string(1, char16_t(8))}), 0);
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"abcd", u"x"})) << "the first line stays, the emoji goes whole";
    EXPECT_EQ(Describe(Array()), Describe({MakeSel({1, 1}, {1, 1}, {1, 1}), MakeSel({2, 0}, {2, 0}, {2, 0}),
                                           MakeSel({0, 0}, {0, 0}, {0, 0})}));
    Array() = {MakeSel({7, 1}, {7, 1}, {7, 1})};
    // Status 1 speaks of the text only: the caret still goes one column left, from 7 to 6, through
    // the space beyond the line's end.
    EXPECT_EQ(Type({std::u16string(1, char16_t(8))}), 1) << "virtual space: nothing deleted";
    EXPECT_EQ(Describe(Array()), Describe({MakeSel({6, 1}, {6, 1}, {6, 1})}));
}

TEST_F(BoxReplace, WordDeletionAndOneActionPerLine)
{
    g_HostSettings.m_bEnableMultiSel = true;
    Load({u"hello world", u"abc def"});
    Array() = {MakeSel({3, 1}, {3, 1}, {3, 1}), MakeSel({11, 0}, {11, 0}, {11, 0})};
    pane.data.m_bSel = 1;
    doc.GetEditState().m_bNewUndoGroup = true;
    const std::vector<std::u16string> bs{std::u16string(1, char16_t(8))};
    // Side 2 with a backspace deletes back over a word. From the end of "hello world" that leaves
    // "hello " with the caret at 6; from column 3 of "abc def" it leaves " def" with the caret at
    // 0.
    EXPECT_EQ(pane.core.ReplaceBoxStrArrayCore(hooks, &bs, 0, 0, 0, 0, 0, false, 2, 0, false, false, 0), 0);
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"hello ", u" def"}));
    EXPECT_EQ(Describe(Array()), Describe({MakeSel({0, 1}, {0, 1}, {0, 1}), MakeSel({6, 0}, {6, 0}, {6, 0})}));
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"hello world", u"abc def"}));

    // Two carets on one line and delete-to-line-start: the one nearer the line end acts.
    Array() = {MakeSel({6, 0}, {6, 0}, {6, 0}), MakeSel({2, 0}, {2, 0}, {2, 0})};
    // Side 6 deletes back to the start of the line. If the caret at column 2 acted, "llo world"
    // would be left; the one at 6 acts, which leaves "world", and the two carets become one.
    EXPECT_EQ(pane.core.ReplaceBoxStrArrayCore(hooks, &bs, 0, 0, 0, 0, 0, false, 6, 0, false, true, 0), 0);
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"world", u"abc def"}));
    EXPECT_EQ(Array().size(), 1u);
}

TEST_F(BoxReplace, NothingChangedLeavesNoUndoStep)
{
    Load({u"abc"});
    Box({1, 0}, {1, 0});
    const size_t history = doc.m_UndoList.Size();
    // For a typed backspace, 1 is the answer that nothing was changed, and the history must be as
    // long as before.
    EXPECT_EQ(Type({std::u16string(1, char16_t(8))}), 1);
    EXPECT_EQ(doc.m_UndoList.Size(), history);
    pane.data.m_bSel = 0;
    // The value is E_FAIL as a signed int. Only the selection flag was cleared, so it is this flag
    // that decides, even though the box corners are still set.
    EXPECT_EQ(Type({u"x"}), int(0x80004005u)) << "outside the narrowed range (no selection)";
}

TEST_F(BoxReplace, BoxTypingPadsShortLinesAndLeavesCarets)
{
    Load({u"abcdef", u"ab", u"abcdef"});
    Box({4, 0}, {4, 2});
    EXPECT_EQ(Type({u"X"}), 0);
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"abcdXef", u"ab  X", u"abcdXef"}));
    // Both corners move past the typed letter, from column 4 to 5, and the box is again without
    // width over the same three rows, so the next letter typed goes in behind this one on each of
    // them.
    EXPECT_TRUE(PosEqual(pane.data.m_ptSelStart, {5, 0}));
    EXPECT_TRUE(PosEqual(pane.data.m_ptSelEnd, {5, 2}));
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"abcdef", u"ab", u"abcdef"}));
}

// The box takes columns 1 and 2 of each row. The tab case starts at column 1 and fills up to the
// stop at column 8, which is seven spaces. A backspace over a box that has width removes just the
// span and no further character.
TEST_F(BoxReplace, BoxKindsReplaceTheSpan)
{
    struct Case {
        const char* name;
        std::vector<std::u16string> strs;
        bool tabs;
        char16_t close;
        std::vector<std::u16string> expect;
    } cases[] = {
        {"text", {u"-"}, false, 0, {u"a-d", u"e-h", u"i-l"}},
        {"array", {u"1", u"2"}, false, 0, {u"a1d", u"e2h", u"i1l"}},
        {"wrap", {u"("}, false, u')', {u"a(bc)d", u"e(fg)h", u"i(jk)l"}},
        {"tabs", {u"\t|"}, true, 0, {u"a       |d", u"e       |h", u"i       |l"}},
        {"backspace", {std::u16string(1, char16_t(8))}, false, 0, {u"ad", u"eh", u"il"}},
    };
    for (const Case& c : cases) {
        // Each case has its own document, pane and hooks, so no text, box or undo step carries
        // over from the case before.
        CViewDoc d;
        d.AppendLines({u"abcd", u"efgh", u"ijkl"});
        d.ReCalcPos(true, 0, -1, false);
        CTestPane p(d);
        CDeletingHooks h(p.core);
        p.data.m_bSel = 1;
        p.data.m_bBox = 1;
        p.data.m_ptSelStart = {1, 0};
        p.data.m_ptSelEnd = {3, 2};
        EXPECT_EQ(p.core.ReplaceBoxStrArrayCore(h, &c.strs, 0, 0, 0, 0, 0, c.tabs, -1, 2, false, false, c.close), 0)
            << c.name;
        std::vector<std::u16string> got;
        for (int64_t i = 0; i < d.GetLineCount(); ++i)
            got.push_back(LineTextOf(d, i));
        EXPECT_EQ(got, c.expect) << c.name;
    }
}

TEST_F(BoxReplace, SideModesAtEverySelection)
{
    g_HostSettings.m_bEnableMultiSel = true;
    struct Case {
        const char* name;
        int side;
        std::vector<std::u16string> expect;
    } cases[] = {
        {"toLineEnd", 5, {u"ab", u"ef", u"ijkl"}},
        {"toLineStart", 6, {u"cd", u"gh", u"ijkl"}},
        {"wholeLines", 7, {u"ijkl"}},
    };
    for (const Case& c : cases) {
        CViewDoc d;
        d.AppendLines({u"abcd", u"efgh", u"ijkl"});
        d.ReCalcPos(true, 0, -1, false);
        CTestPane p(d);
        CDeletingHooks h(p.core);
        // Only the first two lines have a caret, at column 2; the third has none and must stay as
        // it is, whatever the side mode.
        p.data.m_pSelArray = new std::vector<CSel>{Sel(2, 1, 2, 1), Sel(2, 0, 2, 0)};
        p.data.m_bSel = 1;
        const std::vector<std::u16string> bs{std::u16string(1, char16_t(8))};
        EXPECT_EQ(p.core.ReplaceBoxStrArrayCore(h, &bs, 0, 0, 0, 0, 0, false, c.side, 0, false, true, 0), 0) << c.name;
        std::vector<std::u16string> got;
        for (int64_t i = 0; i < d.GetLineCount(); ++i)
            got.push_back(LineTextOf(d, i));
        EXPECT_EQ(got, c.expect) << c.name;
        for (const CSel& s : *p.data.m_pSelArray)
            EXPECT_LT(s.m_nCaretLine, d.GetLineCount()) << c.name;
    }
}

// ---- cancels and out of memory ------------------------------------------------------

TEST_F(BoxReplace, CancelledBoxDeleteKeepsTheRowsDoneAsOneUndoStep)
{
    std::vector<std::u16string> lines(100000, u"0123456789");
    Load(lines);
    Box({2, 0}, {5, 99999});
    // The clock moves a second at each reading, so every check of the progress makes a report. The
    // second report is refused, which comes after two rounds of 20,000 rows.
    CCancelAt progress(2);
    pane.core.m_tuning.m_pBoxProgress = &progress;
    pane.core.m_tuning.m_pfnClock = FakeClock;
    doc.GetEditState().m_bNewUndoGroup = true;
    // The status is E_ABORT as a signed int: a cancelled deletion says so, although the rows it
    // has done stay deleted and can be undone.
    EXPECT_EQ(pane.core.DeleteStringCore(hooks, false, true, false, false, true, -1, false, true), int(0x80004004u));
    const std::vector<std::u16string> now = Lines();
    int64_t done = 0;
    // Columns 2 to 4 are gone from a finished row, so "0123456789" has become "0156789". The
    // comparison adds 1 or 0 for each line.
    for (const auto& l : now)
        done += l == u"0156789";
    EXPECT_EQ(done, 40000) << "two progress checks of 20,000 lines each";
    EXPECT_EQ(now.back(), u"0156789") << "the bottom rows go first";
    EXPECT_EQ(now.front(), u"0123456789");
    EXPECT_TRUE(doc.m_bModified);
    // Cutting inside the rows changes no line count, and the view's own count must still agree
    // after the write stopped half way.
    EXPECT_EQ(doc.GetViewLineCount(), 100000);
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(Lines(), lines);
}

TEST_F(BoxReplace, CancelledTypingLeavesValidSelections)
{
    g_HostSettings.m_bEnableMultiSel = true;
    std::vector<std::u16string> lines(50000, u"abc");
    Load(lines);
    for (int64_t y = 49999; y >= 0; --y)
        Array().push_back(MakeSel({1, y}, {1, y}, {1, y}));
    pane.data.m_bSel = 1;
    CCancelAt progress(1);
    pane.core.m_tuning.m_pBoxProgress = &progress;
    pane.core.m_tuning.m_pfnClock = FakeClock;
    // The text ends in a line break, so each row written adds a line. Unlike the deletion, a
    // cancelled typing answers 0 and lets the finished rows count as the write.
    EXPECT_EQ(Type({u"Z\r\n"}), 0);
    EXPECT_EQ(doc.GetLineCount(), 70000) << "the 20,000 rows before the cancel were applied";
    const std::vector<CSel>& sels = Array();
    for (size_t i = 0; i < sels.size(); ++i) {
        ASSERT_LT(sels[i].m_nCaretLine, doc.GetLineCount());
        ASSERT_LE(sels[i].m_nCaretPos, doc.GetLineLength(sels[i].m_nCaretLine, true));
        // The list still runs from the bottom up, with every start strictly before the one listed
        // ahead of it: no two carets may meet and none may be left out of order by the stop.
        if (i > 0) {
            ASSERT_TRUE(PosLess(SelStart(sels[i]), SelStart(sels[i - 1]))) << i;
        }
    }
    // The rows at the top were written first. The bottom line is still a whole "abc", but 20,000
    // new lines above have pushed it from 49999 to 69999, and its caret had to go along.
    EXPECT_EQ(LineTextOf(doc, 69999), u"abc");
    EXPECT_TRUE(PosEqual(SelCaret(sels.front()), {1, 69999})) << "unvisited carets moved with the lines";
}

// A cancel at any report of a box write over many carets, while the rows are gathered or
// while they are applied, keeps the rows done before it as one step: some rows changed (the
// first report comes after rows were done), the document modified, one Undo gives every
// line back and Redo the kept rows again; the selections stay inside the document.
TEST_F(BoxReplace, ACancelAtAnyReportKeepsTheRowsDoneAsOneUndoStep)
{
    g_HostSettings.m_bEnableMultiSel = true;
    const std::vector<std::u16string> lines(50000, u"abc");
    // The most reports a write made: the gathering's and the apply's.
    int reports = 0;
    Load(lines);
    for (int at = 1; at <= 6; ++at) {
        SCOPED_TRACE("cancelled at report " + std::to_string(at));
        ASSERT_EQ(Lines(), lines) << "each write starts over the lines as loaded";
        Array().clear();
        for (int64_t y = 49999; y >= 0; --y)
            Array().push_back(MakeSel({1, y}, {1, y}, {1, y}));
        pane.data.m_bSel = 1;
        CCancelAt progress(at);
        pane.core.m_tuning.m_pBoxProgress = &progress;
        pane.core.m_tuning.m_pfnClock = FakeClock;
        doc.GetEditState().m_bNewUndoGroup = true;
        const int status = Type({u"Z"});
        // The progress object lives for one round only, so the core must not keep its address into
        // the next.
        pane.core.m_tuning.m_pBoxProgress = nullptr;
        reports = std::max(reports, progress.m_nReports);
        const std::vector<std::u16string> after = Lines();
        int64_t done = 0;
        for (const std::u16string& l : after)
            done += l == u"aZbc";
        // The object counts its reports and refuses the one numbered at; a lower count means that
        // it refused none.
        if (progress.m_nReports < at) {
            // Fewer reports than the cancel waits for: the write ran to its end.
            EXPECT_EQ(status, 0);
            EXPECT_EQ(done, 50000);
        } else {
            EXPECT_EQ(status, 0) << "a cancel while gathering or applying answers the rows done as the write";
            EXPECT_GT(done, 0) << "the rows done before the cancel stay";
            EXPECT_LE(done, 50000);
        }
        EXPECT_TRUE(doc.m_bModified);
        for (const CSel& s : Array()) {
            ASSERT_LT(s.m_nCaretLine, doc.GetLineCount());
            ASSERT_LE(s.m_nCaretPos, doc.GetLineLength(s.m_nCaretLine, true));
        }
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(Lines(), lines);
        EXPECT_FALSE(doc.m_bModified);
        // Redo is checked and then undone again, so the next round finds the lines as they were
        // loaded, which the assertion at its start relies on.
        ASSERT_TRUE(UndoOnce(doc, true));
        EXPECT_EQ(Lines(), after);
        ASSERT_TRUE(UndoOnce(doc, false));
    }
    // Guards the test itself: with fewer reports the rounds would not have reached a cancel in
    // both phases and would pass without showing much.
    EXPECT_GE(reports, 3) << "the cancels met both the gathering and the apply";
}

TEST_F(BoxReplace, OutOfMemoryChangesNothing)
{
    g_HostSettings.m_bEnableMultiSel = true;
    // Two places fail in turn. The first round fails a row in the view's writer, at 17 of 40; the
    // second fails the first allocation counted by the document's replace engine.
    for (int where = 0; where < 2; ++where) {
        CViewDoc d;
        std::vector<std::u16string> lines(40, u"abc");
        d.AppendLines(lines);
        d.ReCalcPos(true, 0, -1, false);
        CTestPane p(d);
        CDeletingHooks h(p.core);
        p.data.m_pSelArray = new std::vector<CSel>;
        p.data.m_bSel = 1;
        for (int64_t y = 39; y >= 0; --y)
            p.data.m_pSelArray->push_back(MakeSel({0, y}, {2, y}, {2, y}));
        const std::vector<CSel> before = *p.data.m_pSelArray;
        CReplaceTuning tuning;
        if (where == 0) {
            p.core.m_tuning.m_nFailRowAt = 17;
        } else {
            tuning.m_nFailAllocAt = 1;
            d.m_pReplaceTuning = &tuning;
        }
        // A value that the write would hardly set by itself, so the check at the end can tell a
        // flag that was put back from one that was cleared or set anew.
        d.GetEditState().m_bBoxEdit = 7;
        // A text with a line break is copied by the engine (where its fault is injected).
        const std::vector<std::u16string> strs{where == 0 ? u"W" : u"W\n"};
        p.core.ReplaceBoxStrArrayCore(h, &strs, 0, 0, 0, 0, 0, false, -1, 2, false, false, 0);
        EXPECT_TRUE(h.Called("NoMemory")) << where;
        std::vector<std::u16string> got;
        for (int64_t i = 0; i < d.GetLineCount(); ++i)
            got.push_back(LineTextOf(d, i));
        EXPECT_EQ(got, lines) << where;
        EXPECT_EQ(Describe(*p.data.m_pSelArray), Describe(before)) << where;
        EXPECT_EQ(d.GetEditState().m_bBoxEdit, 7) << where;
    }
}

// A box the writer turned into a selection per row is given back whole when memory runs
// out anywhere in the call (told in words): the box, its corners, the caret, the current
// selection and the column-typing flag, with the text unchanged. Each allocation of the
// numbering is failed in turn; nothing leaves the call as an exception (on main memory
// running out before the writer, for the selection record or the rows made from the box,
// left it as one).
TEST_F(BoxReplace, OutOfMemoryInABoxGivesTheBoxBack)
{
    g_HostSettings.m_bEnableMultiSel = true;
    const std::vector<std::u16string> lines(12, u"abc");
    int refusals = 0, escaped = 0;
    // Each round lets one more allocation succeed before one fails. 400 is only an upper bound;
    // the loop normally ends as soon as the call needs fewer allocations than the round's number.
    for (int64_t at = 1; at <= 400; ++at) {
        SCOPED_TRACE(at);
        CViewDoc d;
        d.AppendLines(lines);
        d.ReCalcPos(true, 0, -1, false);
        CTestPane p(d);
        CDeletingHooks h(p.core);
        p.data.m_bSel = 1;
        p.data.m_bBox = 1;
        p.data.m_ptSelStart = {1, 2};
        p.data.m_ptSelEnd = {2, 9};
        p.data.m_ptLogicalCaret = {2, 9};
        p.data.m_iCurSel = -1;
        p.data.m_bKeepColumnTyping = 0;
        d.GetEditState().m_bNewUndoGroup = true;
        // Prefix and suffix are part of the run so that building a row's text takes allocations
        // too; the first row would read "No. 001:".
        const std::vector<std::u16string> sides{u"No. ", u":"};
        // The hooks' own record of calls takes no allocation the countdown would meet.
        h.m_calls.reserve(256);
        bool spent = false;
        {
            // The failure is limited to this block. The checks after it allocate strings and lists
            // of their own and must not meet it.
            const CFailOneAllocation failing(at);
            try {
                p.core.ReplaceBoxStrArrayCore(h, &sides, 1, 1, 3, 10, 0, false, -1, 2, false, false, 0);
            } catch (const std::bad_alloc&) {
                ++escaped;
                ADD_FAILURE() << "allocation " << at << " left the call";
                break;
            }
            // Asked while the guard is still alive, and kept for use after the block.
            spent = CFailOneAllocation::Spent();
        }
        // The failure was not reached, so the call has fewer allocations than this round's number
        // and each of them has had its turn.
        if (!spent)
            break;
        std::vector<std::u16string> got;
        for (int64_t i = 0; i < d.GetLineCount(); ++i)
            got.push_back(LineTextOf(d, i));
        // Not every failed allocation leads to a refusal. Where the numbering was written, or no
        // lack of memory was told, there is no box to give back and the round is passed over.
        if (got != lines || !h.Called("NoMemory"))
            continue;
        ++refusals;
        EXPECT_FALSE(d.m_bModified);
        EXPECT_EQ(p.data.m_pSelArray, nullptr) << "the box is not left a selection per row";
        EXPECT_EQ(p.data.m_bBox, 1);
        EXPECT_TRUE(PosEqual(p.data.m_ptSelStart, {1, 2}));
        EXPECT_TRUE(PosEqual(p.data.m_ptSelEnd, {2, 9}));
        EXPECT_TRUE(PosEqual(p.data.m_ptLogicalCaret, {2, 9}));
        EXPECT_EQ(p.data.m_iCurSel, -1);
        EXPECT_EQ(p.data.m_bKeepColumnTyping, 0);
    }
    // Without this the test would also pass if all rounds were passed over above and nothing had
    // been checked.
    EXPECT_GT(refusals, 0) << "some failed allocation refused the numbering";
    EXPECT_EQ(escaped, 0);
}

// ---- the large insertion path and whole-document deletion -----------------------------

TEST_F(BoxReplace, LargePathAndWriterAgree)
{
    g_HostSettings.m_bEnableMultiSel = true;
    const int threads = g_nMaxThread;
    g_nMaxThread = 4;
    // The three rounds are plain carets, selections of two columns kept over the typed text, and
    // the same selections not kept.
    for (int kase = 0; kase < 3; ++kase) {
        std::vector<std::u16string> results[2];
        std::string sels[2];
        // Each round runs twice on fresh documents. 40 selections are over the threshold of 16,
        // which takes the large path, and can't reach INT64_MAX, which leaves the work to the row
        // writer. Lines and selections must come out the same.
        for (int large = 0; large < 2; ++large) {
            CViewDoc d;
            d.AppendLines(std::vector<std::u16string>(40, u"abcdef"));
            d.ReCalcPos(true, 0, -1, false);
            CTestPane p(d);
            CDeletingHooks h(p.core);
            p.core.m_tuning.m_nLargeInsertSels = large ? 16 : INT64_MAX;
            // The emptiness scan and the selection check run on the pool too.
            p.core.m_tuning.m_nParallelSels = 8;
            p.data.m_pSelArray = new std::vector<CSel>;
            p.data.m_bSel = 1;
            for (int64_t y = 39; y >= 0; --y)
                p.data.m_pSelArray->push_back(kase == 0 ? MakeSel({2, y}, {2, y}, {2, y})
                                                        : MakeSel({1, y}, {3, y}, {3, y}));
            p.data.m_bKeepColumnTyping = kase == 1;
            if (kase == 1)
                g_HostSettings.m_bMultiselKeepSel = true;
            const std::vector<std::u16string> strs{u"Q"};
            p.core.ReplaceBoxStrArrayCore(h, &strs, 0, 0, 0, 0, 0, false, -1, 2, false, false, 0);
            // The setting is global to the host, so it is cleared at once; otherwise the third
            // round would keep its selections too.
            g_HostSettings.m_bMultiselKeepSel = false;
            for (int64_t i = 0; i < d.GetLineCount(); ++i)
                results[large].push_back(LineTextOf(d, i));
            sels[large] = Describe(*p.data.m_pSelArray);
        }
        EXPECT_EQ(results[0], results[1]) << kase;
        EXPECT_EQ(sels[0], sels[1]) << kase;
    }
    g_nMaxThread = threads;
}

// Tabs made spaces that would make a line too long are refused by the length they will have,
// before that text is built: no block of the expanded size is asked for.
TEST_F(BoxReplace, TabsMadeSpacesPastALineAreRefusedBeforeTheyAreBuilt)
{
    constexpr size_t Tabs = 100000;  // made spaces (a stop every few columns): several times as many units
    Load({u"abc", u"def"});
    Box({1, 0}, {1, 1});
    // The tabs as typed fit this limit exactly, 100,000 units and the 3 kept, so only the length
    // after they are made spaces can lead to the refusal.
    pane.core.m_tuning.m_nMaxBoxTextUnits = int64_t(Tabs) + 3;
    hooks.m_calls.clear();
    const size_t history = doc.m_UndoList.Size();
    int status = 0;
    {
        // The typed text is itself built inside this block, so the size given has to let that one
        // through while it stops the much larger expanded text. A write that asked for the large
        // block would end as out of memory and not as too long.
        CFailLargeAllocations failing(4 * Tabs);
        status = Type({std::u16string(Tabs, u'\t')}, true);
    }
    pane.core.m_tuning.m_nMaxBoxTextUnits = INT32_MAX;
    EXPECT_EQ(status, ov::E_TOO_LONG) << "too long, not out of memory";
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"abc", u"def"}));
    EXPECT_EQ(doc.m_UndoList.Size(), history) << "no undo step is left behind";
}

// Many carets take the large insertion path; a text that would make one of their lines
// longer than a line can hold is refused whole there too, with its words, and carets past
// their lines' ends get the spaces up to them (the writer does it, checking each row).
TEST_F(BoxReplace, TheLargePathRefusesALineTooLongWhole)
{
    g_HostSettings.m_bEnableMultiSel = true;
    struct CCase {
        const char* name;
        int32_t caret;  // every line's caret column (past 6: in virtual space)
        std::u16string text;
        std::u16string line;  // every line after ("" refused: "abcdef" kept)
    } cases[] = {
        {"at the limit", 2, u"Q", u"abQcdef"},
        {"one unit past the limit", 2, u"QR", u""},
        {"in virtual space past the limit", 7, u"Q", u""},
        {"at the line's end at the limit", 6, u"Q", u"abcdefQ"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CViewDoc d;
        d.AppendLines(std::vector<std::u16string>(40, u"abcdef"));
        d.ReCalcPos(true, 0, -1, false);
        CTestPane p(d);
        CDeletingHooks h(p.core);
        // 40 carets are well over 16, so the large path is chosen for every case, also for the one
        // beyond the line's end.
        p.core.m_tuning.m_nLargeInsertSels = 16;
        // Lines of 6 units leave room for one more. "Q" fits, "QR" does not, and at column 7 even
        // "Q" is too much, because the space before it counts: 6 + 1 + 1 is 8.
        p.core.m_tuning.m_nMaxBoxTextUnits = 7;
        p.data.m_pSelArray = new std::vector<CSel>;
        p.data.m_bSel = 1;
        for (int64_t y = 39; y >= 0; --y)
            p.data.m_pSelArray->push_back(MakeSel({c.caret, y}, {c.caret, y}, {c.caret, y}));
        const size_t history = d.m_UndoList.Size();
        const std::vector<std::u16string> strs{c.text};
        const int status = p.core.ReplaceBoxStrArrayCore(h, &strs, 0, 0, 0, 0, 0, false, -1, 2, false, false, 0);
        EXPECT_EQ(status, c.line.empty() ? ov::E_TOO_LONG : 0);
        const std::u16string expect = c.line.empty() ? u"abcdef" : c.line;
        for (int64_t i = 0; i < d.GetLineCount(); ++i)
            ASSERT_EQ(LineTextOf(d, i), expect) << i;
        if (c.line.empty()) {
            EXPECT_EQ(d.m_UndoList.Size(), history) << "no undo step is left behind";
            const std::vector<std::string> told{"ReportError " + std::to_string(uint32_t(ov::E_TOO_LONG))};
            EXPECT_EQ(h.CallsOf("ReportError"), told) << "the failure is told once";
        }
    }
}

TEST_F(BoxReplace, DeletingTheWholeDocumentUndoesByteForByte)
{
    const std::vector<std::u16string> lines{u"first\t\xD83D\xDE00", u"e\x0301 second", u"", u"last"};
    Load(lines);
    const std::vector<std::u16string> text = TextLines(doc);
    pane.data.m_bSel = 1;
    pane.data.m_ptSelStart = {0, 0};
    pane.data.m_ptSelEnd = {4, 3};
    doc.GetEditState().m_bNewUndoGroup = true;
    EXPECT_EQ(pane.core.DeleteStringCore(hooks, false, true, false, false, true, -1, false, true), 0);
    // A document keeps one line at the least, so deleting everything leaves a single empty one and
    // not a count of zero.
    EXPECT_EQ(doc.GetLineCount(), 1);
    EXPECT_EQ(doc.GetLineLength(0, true), 0);
    EXPECT_TRUE(hooks.CallsOf("ReportError").empty()) << "a deletion that succeeded reports no error";
    ASSERT_TRUE(UndoOnce(doc, false));
    // The line texts come back exactly; the kind of the last line's end is the document
    // undo's business (it comes back as LF today).
    EXPECT_EQ(Lines(), lines);
    EXPECT_EQ(TextLines(doc).size(), text.size());
}

TEST_F(BoxReplace, ZeroWidthBoxDeletesNothing)
{
    Load({u"abc", u"def"});
    Box({1, 0}, {1, 1});
    // Here a deletion with nothing to remove answers 0, where a typed backspace over a box without
    // width answers 1. Callers can't use one rule for both calls.
    EXPECT_EQ(pane.core.DeleteStringCore(hooks, false, true, false, false, true, -1, false, true), 0);
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"abc", u"def"}));
}

TEST_F(BoxReplace, BoxDeleteWithKeepCaretsLeavesOneCaretPerLine)
{
    g_HostSettings.m_bEnableMultiSel = true;
    Load({u"abcdef", u"a", u"abcdef"});
    Box({2, 0}, {4, 2});
    // The third flag asks for carets to be kept. The line "a" ends before the box and loses
    // nothing, yet it gets a caret as well, so the list has one for each of the three rows and
    // column typing can go on over all of them.
    EXPECT_EQ(pane.core.DeleteStringCore(hooks, false, true, true, false, true, -1, false, true), 0);
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"abef", u"a", u"abef"}));
    ASSERT_NE(pane.data.m_pSelArray, nullptr);
    EXPECT_EQ(pane.data.m_pSelArray->size(), 3u);
    EXPECT_EQ(pane.data.m_bKeepColumnTyping, 1);
}

TEST_F(BoxReplace, DeleteLineCoreRemovesLines)
{
    Load({u"one", u"two", u"three"});
    // The two numbers are the first and the last line, both included. The answer is 1 for two
    // lines as well as for one, so it is not a count of the lines deleted.
    EXPECT_EQ(pane.core.DeleteLineCore(hooks, 0, 1), 1);
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"three"}));
    EXPECT_EQ(pane.core.DeleteLineCore(hooks, 0, 0), 1);
    // Deleting the only line left empties it, since the document still holds one line afterwards.
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u""}));
}

} // namespace

namespace {

// Does for a test with its own document what the fixture's Lines does, as the cell tests below
// don't use BoxReplace.
std::vector<std::u16string> LinesOf(CDocCore& doc)
{
    std::vector<std::u16string> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back(LineTextOf(doc, i));
    return out;
}

TEST(DeleteCells, ClearKeepsRowsAndRemovingEveryColumnDeletesTheRows)
{
    CTestModes modes;
    CCsvViewDoc doc;
    doc.Fill({u"a,bb,c", u"dd,e,ff", u"g,h,i"}, modes.Add(u",", false, false), 3);
    doc.m_bCsvCellMode = 1;
    CTestPane pane(doc);
    CDeletingHooks hooks(pane.core);
    // Cells are given as column and row, so this selects columns 1 and 2 of rows 0 and 1. In cell
    // mode the deletion works on these two corners and not on the selection's start and end.
    pane.data.m_ptCellAnchor = {1, 0};
    pane.data.m_ptCell = {2, 1};
    doc.GetEditState().m_bNewUndoGroup = true;
    // With the fourth flag false the cells are emptied and their separators stay, so "a,bb,c"
    // becomes "a,," and still has three columns.
    EXPECT_EQ(pane.core.DeleteStringCore(hooks, false, true, false, false, true, -1, false, true), 0);
    EXPECT_EQ(LinesOf(doc), (std::vector<std::u16string>{u"a,,", u"dd,,", u"g,h,i"}));
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(LinesOf(doc), (std::vector<std::u16string>{u"a,bb,c", u"dd,e,ff", u"g,h,i"}));

    pane.data.m_ptCellAnchor = {0, 1};
    pane.data.m_ptCell = {2, 1};
    doc.GetEditState().m_bNewUndoGroup = true;
    // The fourth flag is true now, which takes the cells out. As the selection covers all three
    // columns of row 1, the whole line goes and not just its text.
    EXPECT_EQ(pane.core.DeleteStringCore(hooks, false, true, false, true, true, -1, false, true), 0);
    EXPECT_EQ(LinesOf(doc), (std::vector<std::u16string>{u"a,bb,c", u"g,h,i"}));
    EXPECT_TRUE(hooks.Called("JumpToCell (0,1) 1 0")) << "the caret goes to the top row's left cell";

    // Removing some columns takes them out with one separator; the undo is one step.
    pane.data.m_ptCellAnchor = {1, 0};
    pane.data.m_ptCell = {1, 1};
    doc.GetEditState().m_bNewUndoGroup = true;
    EXPECT_EQ(pane.core.DeleteStringCore(hooks, false, true, false, true, true, -1, false, true), 0);
    EXPECT_EQ(LinesOf(doc), (std::vector<std::u16string>{u"a,c", u"g,i"}));
    // Goes back one step only: the middle column returns, while the row deleted before it stays
    // deleted, because that was a step of its own.
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(LinesOf(doc), (std::vector<std::u16string>{u"a,bb,c", u"g,h,i"}));
}

}  // namespace

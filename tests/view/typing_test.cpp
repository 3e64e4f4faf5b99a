// Typing a character, Tab and opening lines, inserting strings, and Back at many carets:
// a table of typing cases and checks against a plain text model.

#include "core/runtime/host/core_globals.h"
#include "tests/view/kind_pane.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>

namespace {

// Drives typing, Tab, line opening, string insertion and key commands through a small editor pane,
// then compares the document text, caret and selection with the expected outcome. Each fixed case
// loads lines, places a caret or selection, makes a core call with the fixture's hooks and reads
// the state back. The status from Type tells the cases apart: 3 goes with one caret, 1 with an
// array of carets, 2 with a wrapped selection and 0 with a refusal. The random runs repeat each
// input on plain strings and compare the two.
class Typing : public ::testing::Test, public CKindEditPane {
protected:
    // The default kind serves the fixtures that pass no argument. The tests that read recorded
    // calls through TestHooks() sit on such fixtures.
    explicit Typing(HookKind kind = HookKind::Test) : CKindEditPane(kind)
    {
        // Openers and closers are matched by index, so the two strings must keep the same length
        // and order.
        doc.m_config.m_sParenOpen = u"([{";
        doc.m_config.m_sParenClose = u")]}";
    }
    // Returns a reference, so a test's writes change the configuration of the loaded document
    // itself.
    CCustomizeInfo& Info() { return doc.m_config.m_CustomizeInfo; }
};

/// Typing over the test document, whose overwrite deletion removes a whole cluster.
class TypingOverDoubles : public ::testing::Test, public CEditPane {};

/// The typing cases with both kinds of hooks.
class TypingKinds : public Typing, public ::testing::WithParamInterface<HookKind> {
protected:
    // GetParam() is static in Google Test and its value is set before the fixture is built, so it
    // may be used here although the parameter base is constructed after Typing.
    TypingKinds() : Typing(GetParam()) {}
};

// The opener lands at 2 and pushes "abc" to 3..6, so the closer goes in at 6, not at the old end
// 5. The caret ends behind it, at 7.
TEST_P(TypingKinds, OpeningBracketOverASelectionWrapsIt)
{
    Info().m_bAutoCompleteParen = true;
    Load({u"x abc y"});
    Select({2, 0}, {5, 0});
    EXPECT_EQ(Type(u'('), 2);
    EXPECT_EQ(LineOf(doc, 0), u"x (abc) y");
    EXPECT_EQ(CaretPos().x, 7);
    EXPECT_EQ(CaretPos().y, 0);
    EXPECT_FALSE(pane.data.m_bSel);
    EXPECT_TRUE(UndoOnce(doc, false));
}

TEST_P(TypingKinds, OpeningBracketOverLinesClosesAtTheBottomWithoutShift)
{
    Info().m_bAutoCompleteParen = true;
    Load({u"ab", u"cd"});
    Select({1, 0}, {1, 1});
    EXPECT_EQ(Type(u'['), 2);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"a[b", u"c]d"}));
    EXPECT_EQ(CaretPos().x, 2);
    EXPECT_EQ(CaretPos().y, 1);
}

// The same selection as in the wrapping case, but "abc" is deleted first. The bracket goes in at 2
// with no closer, the caret stops at 3 and the status is that of plain typing.
TEST_P(TypingKinds, WithoutCompletionTypingReplacesTheSelection)
{
    Info().m_bAutoCompleteParen = false;
    Load({u"x abc y"});
    Select({2, 0}, {5, 0});
    EXPECT_EQ(Type(u'('), 3);
    EXPECT_EQ(LineOf(doc, 0), u"x ( y");
    EXPECT_EQ(CaretPos().x, 3);
}

TEST_P(TypingKinds, EnterBetweenAnAutomaticPairOpensALineBetween)
{
    Info().m_bAutoCompleteParen = true;
    Info().m_bAutoIndent = false;
    Load({u"f "});
    Caret({2, 0});
    Type(u'{');
    ASSERT_EQ(LineOf(doc, 0), u"f {}");
    Type(u'\r');
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"f {", u"", u"}"}));
    EXPECT_EQ(CaretPos().y, 1);
    EXPECT_EQ(CaretPos().x, 0);
}

// A pending closer alone must not trigger the extra line; the caret must also still be at the
// pair. Here "xyz" splits once at column 1 and "f {}" stays whole.
TEST_P(TypingKinds, EnterAwayFromThePairOpensNoExtraLine)
{
    Info().m_bAutoCompleteParen = true;
    Info().m_bAutoIndent = false;
    Load({u"f ", u"xyz"});
    Caret({2, 0});
    Type(u'{');
    pane.core.SetLogicalCaretData({1, 1}, false);  // a click elsewhere keeps the closer pending
    Type(u'\n');
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"f {}", u"x", u"yz"}));
}

// One Shift+Tab without a selection. The name becomes part of the test's name, so it must be
// unique and hold only characters allowed there.
struct ShiftTabCase {
    const char* name;
    std::u16string line;
    int64_t x;         // logical caret
    int64_t expected;  // logical caret afterwards
};

class ShiftTab : public Typing, public ::testing::WithParamInterface<ShiftTabCase> {};

// The last argument of TabCore selects the Shift+Tab direction. With no selection this is a caret
// move, so only the column is checked.
TEST_P(ShiftTab, MovesOneTabStopLeft)
{
    const ShiftTabCase& c = GetParam();
    Info().m_nTabSpace = 4;
    Load({c.line});
    Caret({c.x, 0});
    pane.core.TabCore(hooks, true);
    EXPECT_EQ(CaretPos().x, c.expected);
}

// The target is the nearest stop strictly to the left: 6 goes to 4, and 4, already on a stop, goes
// to 0. Stops are counted in display columns while the caret is a logical index. In "InsideTabs"
// index 2 is display column 8, one stop left is 4, and that is index 1.
INSTANTIATE_TEST_SUITE_P(Columns, ShiftTab,
                         ::testing::Values(ShiftTabCase{"From8", u"abcdefghij", 8, 4},
                                           ShiftTabCase{"From6", u"abcdefghij", 6, 4},
                                           ShiftTabCase{"From0", u"abcdefghij", 0, 0},
                                           ShiftTabCase{"From4", u"abcdefghij", 4, 0},
                                           ShiftTabCase{"AfterTab", u"\tabc", 1, 0},
                                           ShiftTabCase{"InsideTabs", u"\t\tab", 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Typing, TabOverLinesIndentsAndElseTypesATab)
{
    Load({u"ab", u"cd"});
    Select({0, 0}, {1, 1});
    pane.core.TabCore(hooks, false);
    EXPECT_TRUE(TestHooks()->Called("IndentLines 0"));
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"\tab", u"\tcd"}));
    // The selection outlives the indenting. Without dropping it the next Tab would meet a
    // selection over two lines again instead of a lone caret.
    hooks.EditDeselect();
    Caret({1, 0});
    pane.core.TabCore(hooks, false);
    // 9 is the code of the tab character, so a Tab without a selection goes through the ordinary
    // typing path.
    EXPECT_TRUE(TestHooks()->Called("Type 9"));
    EXPECT_EQ(LineOf(doc, 0), u"\t\tab");
}

TEST_F(TypingOverDoubles, OverwriteReplacesAClusterAndEnterKeepsTheSelection)
{
    g_HostSettings.m_bOverwrite = true;
    // The first cluster is two units, the letter and a combining acute accent. Overwriting must
    // remove both; taking one unit would leave the accent to attach itself to the new "a".
    Load({u"e\u0301xy", u"next"});
    Caret({0, 0});
    EXPECT_EQ(Type(u'a'), 3);
    EXPECT_EQ(LineOf(doc, 0), u"axy");
    EXPECT_EQ(CaretPos().x, 1);
    // Enter in overwrite mode: the selection is dropped, nothing deleted, the caret goes down.
    Select({0, 0}, {2, 0});
    EXPECT_EQ(Type(u'\r'), 3);
    EXPECT_FALSE(pane.data.m_bSel);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"axy", u"next"}));
    EXPECT_EQ(CaretPos().y, 1);
}

// One code point takes two UTF-16 units, so the caret moves from 1 to 3. A single undo has to take
// out both units, since removing one would leave half a pair in the line.
TEST_P(TypingKinds, AboveTheBasicPlaneInsertsTheSurrogatePairAtOneCaret)
{
    Load({u"abc"});
    Caret({1, 0});
    EXPECT_EQ(Type(0x1F600), 3);
    EXPECT_EQ(LineOf(doc, 0), u"a\xD83D\xDE00" u"bc");
    EXPECT_EQ(CaretPos().x, 3);
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(LineOf(doc, 0), u"abc");
}

// What is removed is counted in clusters of the old text, not in units of the new one: two units
// go in, but only "b" goes out and "c" stays.
TEST_P(TypingKinds, AboveTheBasicPlaneInOverwriteModeReplacesOneCluster)
{
    g_HostSettings.m_bOverwrite = true;
    Load({u"abc"});
    Caret({1, 0});
    Type(0x1F600);
    EXPECT_EQ(LineOf(doc, 0), u"a\xD83D\xDE00" u"c");
}

TEST_P(TypingKinds, AboveTheBasicPlaneInsertsTheSurrogatePairAtThreeCarets)
{
    Load({u"abc", u"def", u"ghi"});
    std::vector<CSel>& sels = Array();
    // Carets are stored from the bottom line to the top one, so the loop counts down. The other
    // arrays in these tests keep the same order.
    for (int64_t y = 2; y >= 0; --y)
        sels.push_back(MakeSel({1, y}, {1, y}, {1, y}));
    EXPECT_EQ(Type(0x1F600), 1);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"a\xD83D\xDE00" u"bc", u"d\xD83D\xDE00" u"ef",
                                                           u"g\xD83D\xDE00" u"hi"}));
    // One undo step covers all the carets; a step for each caret would leave two of the three
    // lines changed here.
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"abc", u"def", u"ghi"}));
}

TEST_F(Typing, ControlCharactersAreRefusedUnlessAllowed)
{
    Load({u"abc"});
    Caret({1, 0});
    // The refused character leaves the line alone. The later comparison covers that too, because a
    // character let in here would show up as a second one there.
    Info().m_bAllowCtrlChars = false;
    EXPECT_EQ(Type(0x01), 0);
    EXPECT_TRUE(TestHooks()->Called("BeepKind 0"));
    Info().m_bAllowCtrlChars = true;
    EXPECT_EQ(Type(0x01), 3);
    // The literal is split because a hex escape takes every hex digit that follows, and "b" and
    // "c" are hex digits. The surrogate literals above are split for the same reason.
    EXPECT_EQ(LineOf(doc, 0), u"a\x01" u"bc");
}

TEST_P(TypingKinds, LineOpenAboveTheFirstLineAndBelow)
{
    Info().m_bAutoIndent = false;
    Load({u"one", u"two"});
    Caret({2, 0});
    pane.core.LineOpenCore(hooks, false, false);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"", u"one", u"two"}));
    EXPECT_EQ(CaretPos().y, 0);
    Caret({1, 2});
    pane.core.LineOpenCore(hooks, true, false);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"", u"one", u"two", u""}));
    EXPECT_EQ(CaretPos().y, 3);
}

// Back takes the closer along only while the pair is fresh.
TEST_P(TypingKinds, BackRightAfterAnAutomaticPairRemovesBoth)
{
    Info().m_bAutoCompleteParen = true;
    Load({u"ab"});
    Caret({1, 0});
    Type(u'(');
    ASSERT_EQ(LineOf(doc, 0), u"a()b");
    EXPECT_TRUE(Key(4186));
    EXPECT_EQ(LineOf(doc, 0), u"ab");
    EXPECT_EQ(CaretPos().x, 1);
    // Once the caret moved away and back, the pair is ordinary text.
    Type(u'(');
    // Right and then Left bring the caret back to column 2, between the brackets. The position is
    // the same as before but the pair is no longer pending, so Back removes the opener alone.
    Key(4156);
    Key(4157);
    Key(4186);
    EXPECT_EQ(LineOf(doc, 0), u"a)b");
}

TEST_P(TypingKinds, DeleteAtALineEndJoinsAndBackAtColumnZeroJoinsUp)
{
    Load({u"ab", u"cd", u"ef"});
    Caret({2, 0});
    EXPECT_TRUE(Key(4135));
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"abcd", u"ef"}));
    Caret({0, 1});
    EXPECT_TRUE(Key(4186));
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"abcdef"}));
    EXPECT_EQ(CaretPos().x, 4);
}

TEST_F(Typing, KeysWithASelection)
{
    Load({u"abcdef", u"ghijkl", u"mnopqr"});
    Select({1, 0}, {4, 0});
    // The caret is put at the top end, so that a jump to the bottom end (4) differs from a plain
    // step to the right (2).
    Caret({1, 0});
    EXPECT_TRUE(Key(4156));  // Right: to the bottom end, no further
    EXPECT_EQ(CaretPos().x, 4);
    EXPECT_FALSE(pane.data.m_bSel);
    Select({1, 1}, {4, 1});
    Caret({1, 1});
    // Vertical moves aim for the remembered column. It is set to the caret's own column, so Down
    // must land in column 1 and not in column 4, where the selection ends.
    pane.data.m_nRememberedX = 1;
    EXPECT_TRUE(Key(4161));  // Down from a one-line selection moves from the caret
    EXPECT_EQ(CaretPos().x, 1);
    EXPECT_EQ(CaretPos().y, 2);
    // Column 6 of the last line is the end of the document, so a move to the end has nowhere to
    // go: it returns false and beeps.
    Caret({6, 2});
    EXPECT_FALSE(pane.core.MoveKeyCore(hooks, pane.data.m_sizeWindow, 4169, true, true)) << "stuck at the end";
    EXPECT_TRUE(TestHooks()->Called("Beep"));
}

TEST_P(TypingKinds, UpWithTheTopCaretOnLineZeroMovesNothing)
{
    Load({u"abc", u"def", u"ghi"});
    std::vector<CSel>& sels = Array();
    sels.push_back(MakeSel({2, 2}, {2, 2}, {2, 2}));
    sels.push_back(MakeSel({1, 0}, {1, 0}, {1, 0}));
    Caret({2, 2});
    Key(4160);
    ASSERT_TRUE(pane.data.m_pSelArray);
    EXPECT_EQ(Describe(*pane.data.m_pSelArray), "[(2,2)-(2,2) c(2,2)][(1,0)-(1,0) c(1,0)]");
}

TEST_P(TypingKinds, BoxExtendDownAddsACaretBelow)
{
    Load({u"abc", u"def", u"ghi"});
    Caret({1, 0});
    EXPECT_TRUE(Key(4028));
    EXPECT_TRUE(Key(4028));
    ASSERT_TRUE(pane.data.m_pSelArray);
    EXPECT_EQ(Describe(*pane.data.m_pSelArray), "[(1,2)-(1,2) c(1,2)][(1,1)-(1,1) c(1,1)][(1,0)-(1,0) c(1,0)]");
    Type(u'#');
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"a#bc", u"d#ef", u"g#hi"}));
}

struct BackCheckCase {
    const char* name;
    std::vector<CSel> sels;  // bottom-first
    // 0 when Back can simply delete one character before each caret, otherwise the error code that
    // names the obstacle.
    int32_t expected;
};

class BackCheck : public Typing, public ::testing::WithParamInterface<BackCheckCase> {};

// The check may split the array over threads, and the answer must not depend on that. Each case
// therefore runs with the settings as found and again with four threads and the parallel threshold
// lowered to 1, so that arrays of two to four entries qualify.
TEST_P(BackCheck, SameAnswerOnOneThreadAndOnThePool)
{
    const BackCheckCase& c = GetParam();
    Load({u"abcdef", u"abcdef", u"abcdef", u"abcdef", u"abcdef"});
    Array() = c.sels;
    // The thread limit is global and would leak into later tests. The checks in between use
    // EXPECT, which carries on after a failure, so the line that puts the value back is still
    // reached.
    const int threads = g_nMaxThread;
    EXPECT_EQ(pane.core.CheckSelArray(), c.expected);
    g_nMaxThread = 4;
    pane.core.m_tuning.m_nParallelSels = 1;
    EXPECT_EQ(pane.core.CheckSelArray(), c.expected) << "on the pool";
    g_nMaxThread = threads;
}

INSTANTIATE_TEST_SUITE_P(
    Arrays, BackCheck,
    ::testing::Values(
        BackCheckCase{"Fit", {Sel(2, 4, 2, 4), Sel(1, 3, 1, 3), Sel(5, 1, 5, 1), Sel(3, 0, 3, 0)}, 0},
        BackCheckCase{"Empty", {}, 0},
        BackCheckCase{"SpansLines", {Sel(2, 4, 2, 4), Sel(1, 2, 1, 3), Sel(3, 0, 3, 0)}, int32_t(0xA0000016u)},
        BackCheckCase{"CaretInColumnZero", {Sel(2, 4, 2, 4), Sel(0, 3, 0, 3), Sel(3, 0, 3, 0)}, int32_t(0x80004005u)},
        BackCheckCase{"TwoOnOneLine", {Sel(2, 4, 2, 4), Sel(4, 2, 4, 2), Sel(1, 2, 1, 2)}, int32_t(0xA0000017u)},
        BackCheckCase{"FirstInColumnZero", {Sel(0, 4, 0, 4), Sel(3, 0, 3, 0)}, int32_t(0x80004005u)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TypingCsv, TabsOfAPastedTextBecomeTheSeparator)
{
    // The guard is declared first and so is destroyed last, after the hooks, the pane and the
    // document. The hooks refer to the pane's core and the pane to the document, so this order of
    // declarations must stay.
    CHostSettingsGuard guard;
    CCsvViewDoc doc;
    doc.Fill({u"a,b", u"c,d"}, 1, 2);
    CTestPane pane(doc);
    CEditHooks hooks(pane.core);
    // Column 3 is the end of "c,d". The two tabs arrive as commas, which adds two cells to this
    // row beyond the two columns it was filled with.
    pane.core.SetLogicalCaretData({3, 1}, false);
    EXPECT_EQ(pane.core.InsertTypedStringCore(hooks, u"\tx\ty", 1, false, false, false, false, false, true, false,
                                              nullptr, false, 0, false),
              0);
    EXPECT_EQ(LineOf(doc, 1), u"c,d,x,y");
}

// ---- strings -----------------------------------------------------------------------------

template <class TPane>
int InsertString(TPane& p, const char16_t* text, const char16_t* end = nullptr, bool bytes = false)
{
    // Only the text, its end and the byte flag vary here. Without an end the text runs to its
    // terminating zero. With the byte flag both pointers are really byte addresses, and the end
    // must be given when the data holds zeros or has no terminator.
    return p.pane.core.InsertTypedStringCore(p.hooks, text, 1, false, false, bytes, false, false, false, false, end,
                                             false, 0, false);
}

// The line break in the text splits the line, so the rest, " world", follows "now" and the caret
// lands at (3,1).
TEST_P(TypingKinds, StringReplacesTheSelectionAndSelectsOnRequest)
{
    Load({u"hello world"});
    Select({0, 0}, {5, 0});
    EXPECT_EQ(InsertString(*this, u"bye\nnow"), 0);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"bye", u"now world"}));
    EXPECT_EQ(CaretPos().x, 3);
    EXPECT_EQ(CaretPos().y, 1);
    // The same call with the select flag set: the inserted text becomes the selection, from the
    // old caret 3 to 3 + 2 = 5.
    const int status = pane.core.InsertTypedStringCore(hooks, u"XY", 1, false, false, false, false, true, false,
                                                       false, nullptr, false, 0, false);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(pane.data.m_bSel);
    EXPECT_EQ(pane.data.m_ptSelStart.x, 3);
    EXPECT_EQ(pane.data.m_ptSelEnd.x, 5);
}

TEST_P(TypingKinds, OneLineStringGoesIntoEveryRowOfABox)
{
    g_HostSettings.m_bEnableMultiSel = false;
    Load({u"abcd", u"efgh", u"ijkl"});
    Select({1, 0}, {2, 2});
    // The box flag changes what the same two corners mean: column 1 of each of the three rows is
    // replaced. As a running selection from (1,0) to (2,2) it would leave the single line "a#kl".
    pane.data.m_bBox = 1;
    EXPECT_EQ(InsertString(*this, u"#"), 0);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"a#cd", u"e#gh", u"i#kl"}));
}

// When there are as many lines as carets they are dealt out from top to bottom. The array is
// stored bottom-first, so the first line belongs to its last entry.
TEST_P(TypingKinds, TwoLinesGoOneToEachOfTwoCarets)
{
    Load({u"abc", u"def"});
    std::vector<CSel>& sels = Array();
    sels.push_back(MakeSel({1, 1}, {1, 1}, {1, 1}));
    sels.push_back(MakeSel({1, 0}, {1, 0}, {1, 0}));
    EXPECT_EQ(InsertString(*this, u"X\nY"), 0);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"aXbc", u"dYef"}));
}

TEST_P(TypingKinds, MultiByteStringConvertsExactlyItsBytes)
{
    Load({u"[]"});
    // The buffer holds exactly its bytes: nothing after it may be read (an address
    // sanitizer build poisons the byte past the end), and an embedded zero is text.
    const char bytes[] = {'a', '\xC3', '\xA9', '\0', 'b'};
    std::unique_ptr<char[]> buffer(new char[sizeof bytes]);
    std::copy(bytes, bytes + sizeof bytes, buffer.get());
    Caret({1, 0});
    const char16_t* text = reinterpret_cast<const char16_t*>(buffer.get());
    // Five bytes are not a whole number of char16_t, so this end does not fall on a unit boundary.
    // The length has to be taken in bytes; counting in units would lose the last one.
    const char16_t* end = reinterpret_cast<const char16_t*>(buffer.get() + sizeof bytes);
    EXPECT_EQ(InsertString(*this, text, end, true), 0);
    // C3 A9 is one character in UTF-8, so five bytes become four units. The expected text is put
    // together from pieces because a string built from a literal would stop at the embedded zero.
    EXPECT_EQ(LineOf(doc, 0), std::u16string(u"[a\u00E9") + char16_t(0) + u"b]");
}

TEST_P(TypingKinds, MultiByteStringThatConvertsToNothingChangesNothing)
{
    Load({u"abc"});
    doc.m_nCodePage = 0xFFFFFF;  // no converter takes it
    const char bytes[] = {'x', 'y'};
    const char16_t* text = reinterpret_cast<const char16_t*>(bytes);
    const char16_t* end = reinterpret_cast<const char16_t*>(bytes + 2);
    // Taken before the call to show that a failed conversion is noticed before anything is
    // recorded: an extra entry would give the user an undo step that does nothing.
    const size_t history = doc.m_UndoList.Size();
    EXPECT_EQ(InsertString(*this, text, end, true), int(0x80004005u));
    EXPECT_EQ(LineOf(doc, 0), u"abc");
    EXPECT_EQ(doc.m_UndoList.Size(), history);
}

// ---- typing against a model --------------------------------------------------------------

/// The UTF-16 units of a code point.
std::u16string UnitsOf(uint32_t ch)
{
    // For 0x1F600 the offset is 0xF600: its upper bits give 0xD83D and its low ten bits 0xDE00.
    // The low half needs no subtraction, because 0x10000 has no bits there.
    if (ch > 0xFFFF)
        return {char16_t(0xD800 + ((ch - 0x10000) >> 10)), char16_t(0xDC00 + (ch & 0x3FF))};
    return std::u16string(1, char16_t(ch));
}

/// The units of the cluster at x (a surrogate pair as one; the model's texts have no marks).
int64_t ClusterUnits(const std::u16string& line, int64_t x)
{
    // The bound comes first because the last test reads the unit at x + 1. A high surrogate at the
    // end of a line counts as a single unit.
    return x + 1 < int64_t(line.size()) && IsHighSurrogateUnit(line[size_t(x)]) &&
                   IsLowSurrogateUnit(line[size_t(x + 1)])
               ? 2
               : 1;
}

TEST_F(Typing, TypedCharactersAtOneCaretMatchTheModel)
{
    const uint32_t alphabet[] = {u'a', u'q', u' ', 0x4E2D, 0x1F600, 0x1F47E, u'\t', u'\r'};
    // A fixed seed makes each failure repeatable, and the log printed with it lists the keys up to
    // that point.
    std::mt19937 rng(5454);
    for (int run = 0; run < 12; ++run) {
        CEditPane p;
        // These three settings would add text the model knows nothing of: indentation, closers, or
        // spaces in place of a tab.
        p.doc.m_config.m_CustomizeInfo.m_bAutoIndent = false;
        p.doc.m_config.m_CustomizeInfo.m_bAutoCompleteParen = false;
        p.doc.m_config.m_CustomizeInfo.m_bInsertSpacesTab = false;
        std::vector<std::u16string> model{u"abc", u"", u"x\xD83D\xDE00y"};
        p.Load(model);
        // Every third run overwrites: runs 2, 5, 8 and 11.
        g_HostSettings.m_bOverwrite = run % 3 == 2;
        // The caret may stand behind the last unit, hence the + 1. A start in the middle of a
        // surrogate pair is moved to its front: in the third line column 2 becomes 1.
        int64_t y = int64_t(rng() % 3), x = int64_t(rng() % (model[size_t(y)].size() + 1));
        if (x > 0 && x < int64_t(model[size_t(y)].size()) && IsLowSurrogateUnit(model[size_t(y)][size_t(x)]))
            --x;
        p.Caret({x, y});
        std::ostringstream log;
        log << "run " << run << " overwrite " << g_HostSettings.m_bOverwrite << " at (" << x << "," << y << "):";
        for (int k = 0; k < 150; ++k) {
            uint32_t ch = alphabet[rng() % std::size(alphabet)];
            if (ch == u'\r' && g_HostSettings.m_bOverwrite)
                ch = u'a';  // Enter in overwrite mode moves as Down does: the table's case
            log << " " << std::hex << ch << std::dec;
            if (ch == u'\t') {
                p.pane.core.TabCore(p.hooks, false);
            } else {
                ASSERT_EQ(p.Type(ch), 3) << log.str();
            }
            std::u16string& line = model[size_t(y)];
            if (ch == u'\r') {
                // The tail has to be copied before the line is cut. The insertion may also move
                // the vector's strings, which leaves the reference "line" invalid, so the next
                // statement goes through the index again.
                model.insert(model.begin() + y + 1, line.substr(size_t(x)));
                model[size_t(y)].resize(size_t(x));
                ++y;
                x = 0;
            } else {
                const std::u16string units = UnitsOf(ch);
                // At the end of a line overwriting only inserts; it does not eat the line break.
                if (g_HostSettings.m_bOverwrite && x < int64_t(line.size()))
                    line.erase(size_t(x), size_t(ClusterUnits(line, x)));
                line.insert(size_t(x), units);
                x += int64_t(units.size());
            }
            ASSERT_EQ(AllLines(p.doc), model) << log.str();
            ASSERT_EQ(p.CaretPos().x, x) << log.str();
            ASSERT_EQ(p.CaretPos().y, y) << log.str();
        }
    }
}

TEST_F(Typing, TypedCharactersAtManyCaretsMatchTheModel)
{
    Info().m_bAutoIndent = false;
    Info().m_bAutoCompleteParen = false;
    Info().m_bInsertSpacesTab = false;
    // Enter is left out here. Without it, and with at most one caret per line, an insertion never
    // shifts another caret, so the model can treat each line on its own.
    const uint32_t alphabet[] = {u'a', u'z', u' ', 0x4E2D, 0x1F600, u'\t'};
    std::mt19937 rng(545);
    for (int run = 0; run < 12; ++run) {
        std::vector<std::u16string> model;
        for (int i = 0; i < 10; ++i)
            model.push_back(std::u16string(size_t(rng() % 6), char16_t(u'a' + i)));
        Load(model);
        // One caret on some lines, stored bottom-first.
        std::vector<std::pair<int64_t, int64_t>> carets;  // (line, x)
        for (int64_t y = 9; y >= 0; --y)
            if (rng() % 2)
                carets.emplace_back(y, int64_t(rng() % (model[size_t(y)].size() + 1)));
        // Guarantees at least two carets in each run, again with the lower line first.
        if (carets.size() < 2)
            carets = {{7, 0}, {2, int64_t(model[2].size())}};
        std::vector<CSel>& sels = Array();
        sels.clear();
        for (auto [y, x] : carets)
            sels.push_back(MakeSel({x, y}, {x, y}, {x, y}));
        Caret({carets.front().second, carets.front().first});
        std::ostringstream log;
        log << "run " << run << " carets";
        for (auto [y, x] : carets)
            log << " (" << x << "," << y << ")";
        log << ":";
        for (int k = 0; k < 40; ++k) {
            const uint32_t ch = alphabet[rng() % std::size(alphabet)];
            log << " " << std::hex << ch << std::dec;
            ASSERT_EQ(Type(ch), 1) << log.str();
            const std::u16string units = UnitsOf(ch);
            // Bound by reference, so each caret's column moves on past the inserted units and is
            // right for the next key.
            for (auto& [y, x] : carets) {
                model[size_t(y)].insert(size_t(x), units);
                x += int64_t(units.size());
            }
            ASSERT_EQ(AllLines(doc), model) << log.str();
            ASSERT_TRUE(pane.data.m_pSelArray) << log.str();
            std::vector<std::pair<int64_t, int64_t>> got;
            for (const CSel& s : *pane.data.m_pSelArray) {
                ASSERT_TRUE(s.IsEmpty()) << log.str();
                got.emplace_back(s.m_nCaretLine, s.m_nCaretPos);
            }
            // Compares order as well as positions: the array must stay bottom-first after each
            // key.
            ASSERT_EQ(got, carets) << log.str();
        }
        // All runs share the fixture's pane, so the carets, the text and the undo history are
        // cleared before the next one loads its lines.
        hooks.EditDeselect();
        doc.RemoveAll(true);
        doc.ClearUndoHistory();
    }
}

// ---- Back at many carets -----------------------------------------------------------------

/// Removes the cluster before x of a line (a surrogate pair as one).
int64_t ModelBack(std::u16string& line, int64_t x)
{
    // x must be at least 1, which the callers ensure by skipping column 0. The result is the
    // column where the caret ends up.
    int64_t from = x - 1;
    if (from >= 1 && IsLowSurrogateUnit(line[size_t(from)]) && IsHighSurrogateUnit(line[size_t(from - 1)]))
        --from;
    line.erase(size_t(from), size_t(x - from));
    return from;
}

TEST_F(Typing, BackAtManyCaretsMatchesTheModel)
{
    std::mt19937 rng(54);
    for (int round = 0; round < 40; ++round) {
        CEditPane p;
        std::vector<std::u16string> lines;
        for (int i = 0; i < 12; ++i) {
            std::u16string line;
            const int n = int(rng() % 8);
            for (int k = 0; k < n; ++k)
                line += char16_t(u'a' + rng() % 26);
            lines.push_back(line);
        }
        p.Load(lines);
        // One caret on some lines; with zeroCaret one of them in column 0.
        const bool zeroCaret = round % 3 == 0;
        std::vector<CSel>& sels = p.Array();
        std::vector<std::pair<int64_t, int64_t>> carets;
        for (int64_t y = 11; y >= 0; --y) {
            const int64_t len = int64_t(lines[size_t(y)].size());
            // A caret needs a character before it, so empty lines get none. The random number is
            // drawn only for lines with text, so swapping the two conditions would change all
            // later rounds.
            if (len == 0 || rng() % 2)
                continue;
            const int64_t x = 1 + int64_t(rng() % uint32_t(len));
            carets.emplace_back(y, x);
        }
        if (carets.empty())
            continue;
        // Overwrites one column with 0, so exactly one caret has nothing before it on its line.
        // That alone must make the check fail.
        if (zeroCaret)
            carets[rng() % carets.size()].second = 0;
        for (auto [y, x] : carets)
            sels.push_back(MakeSel({x, y}, {x, y}, {x, y}));
        const bool fit = p.pane.core.CheckSelArray() == 0;
        EXPECT_EQ(fit, !zeroCaret);
        p.pane.data.m_ptLogicalCaret = SelCaret(sels.front());
        std::ostringstream log;
        for (auto [y, x] : carets)
            log << "(" << x << "," << y << ") ";
        p.Key(4186);
        // The model: every caret not in column 0 takes one character; a caret in column
        // 0 joins its line to the one above (box replace) only when there is one.
        std::vector<std::u16string> model = lines;
        if (!zeroCaret) {
            for (auto [y, x] : carets)
                ModelBack(model[size_t(y)], x);
        } else {
            // Deletions come first, while the line numbers of the carets still match the model; a
            // join removes a line and renumbers those below it.
            for (auto [y, x] : carets)
                if (x > 0)
                    ModelBack(model[size_t(y)], x);
            for (auto [y, x] : carets)  // bottom-first: joins do not shift the lines above
                if (x == 0 && y > 0) {
                    model[size_t(y - 1)] += model[size_t(y)];
                    model.erase(model.begin() + y);
                }
        }
        EXPECT_EQ(AllLines(p.doc), model) << "round " << round << " carets " << log.str();
    }
}


TEST(TypingCsv, CellPasteClearsTheTargetCellsFirst)
{
    CHostSettingsGuard guard;
    CCsvViewDoc doc;
    doc.Fill({u"a,b,c", u"d,e,f", u"g,h,i"}, 1, 3);
    doc.m_bCsvCellMode = 1;
    CTestPane pane(doc);
    CEditHooks hooks(pane.core);
    // Cells are given as (column, line). The 2 by 2 block starts at "b", so it covers b, c, e and
    // f. The old contents must go, or "x" would end up next to "b" instead of replacing it.
    pane.data.m_ptCellAnchor = pane.data.m_ptCell = {1, 0};
    pane.core.SetLogicalCaretData({2, 0}, false);
    EXPECT_EQ(pane.core.InsertTypedStringCore(hooks, u"x,y\nz,w", 1, false, false, false, false, false, false,
                                              false, nullptr, false, 0, false),
              0);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"a,x,y", u"d,z,w", u"g,h,i"}));
}


TEST(TypingCsv, OneRowOfCellsRepeatsOverTheSelectedLines)
{
    CHostSettingsGuard guard;
    CCsvViewDoc doc;
    doc.Fill({u"a,b,c", u"d,e,f", u"g,h,i", u"j,k,l"}, 1, 3);
    doc.m_bCsvCellMode = 1;
    CTestPane pane(doc);
    CEditHooks hooks(pane.core);
    pane.data.m_ptCellAnchor = {0, 0};
    pane.data.m_ptCell = {1, 2};
    pane.core.SetLogicalCaretData({0, 0}, false);
    EXPECT_EQ(pane.core.InsertTypedStringCore(hooks, u"x,y", 1, false, false, false, false, false, false, false,
                                              nullptr, false, 0, false),
              0);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"x,y,c", u"x,y,f", u"x,y,i", u"j,k,l"}));
}


TEST(TypingCsv, OpeningARowFillsItWithSeparatorsAndUndoesInOneStep)
{
    CHostSettingsGuard guard;
    CCsvViewDoc doc;
    doc.Fill({u"a,b,c,d,e", u"f,g,h,i,j"}, 1, 5);
    doc.m_bCsvCellMode = 1;
    CTestPane pane(doc);
    CEditHooks hooks(pane.core);
    pane.data.m_ptCellAnchor = pane.data.m_ptCell = {2, 0};
    pane.core.SetLogicalCaretData({4, 0}, false);
    // Starts a new undo step, so that the single undo below covers this command alone. Both the
    // line break and the four separators must fall into that step.
    doc.GetEditState().m_bNewUndoGroup = true;
    pane.core.LineOpenCore(hooks, true, false);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"a,b,c,d,e", u",,,,", u"f,g,h,i,j"}));
    // Five columns need four separators. The current cell keeps its column 2 and moves down to the
    // new row 1.
    EXPECT_TRUE(hooks.Called("JumpToCell (2,1) 1 1"));
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"a,b,c,d,e", u"f,g,h,i,j"}));
    // Below the last row: the new row is the last line.
    pane.data.m_ptCellAnchor = pane.data.m_ptCell = {1, 1};
    doc.GetEditState().m_bNewUndoGroup = true;
    pane.core.LineOpenCore(hooks, true, false);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"a,b,c,d,e", u"f,g,h,i,j", u",,,,"}));
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"a,b,c,d,e", u"f,g,h,i,j"}));
}


struct CellKeyCase {
    const char* name;
    unsigned command;
    CPointU from, to;  // cells (column, line); to == from: a beep
};

class CellKeys : public ::testing::TestWithParam<CellKeyCase> {};

TEST_P(CellKeys, MoveTheCurrentCell)
{
    const CellKeyCase& c = GetParam();
    CHostSettingsGuard guard;
    CCsvViewDoc doc;
    doc.Fill({u"a,b,c", u"d,e,f", u"g,h,i"}, 1, 3);
    doc.m_bCsvCellMode = 1;
    CTestPane pane(doc);
    CEditHooks hooks(pane.core);
    pane.data.m_ptCellAnchor = pane.data.m_ptCell = c.from;
    const bool moved = pane.core.OnMoveKeyCore(hooks, pane.data.m_sizeWindow, c.command);
    const bool expectMove = !PosEqual(c.from, c.to);
    EXPECT_EQ(moved, expectMove);
    if (expectMove) {
        // The recorded call carries more arguments after the cell, so only its beginning is
        // compared.
        const std::string jump = "JumpToCell (" + std::to_string(c.to.x) + "," + std::to_string(c.to.y) + ")";
        EXPECT_EQ(hooks.CallsOf("JumpToCell").size(), 1u);
        EXPECT_EQ(hooks.CallsOf("JumpToCell")[0].compare(0, jump.size(), jump), 0) << hooks.CallsOf("JumpToCell")[0];
    } else {
        EXPECT_TRUE(hooks.Called("Beep"));
    }
}

// The grid is three by three. Right in the last column beeps instead of wrapping to the next line.
// End stays on its line, while CtrlEnd also goes to the last one.
INSTANTIATE_TEST_SUITE_P(Cells, CellKeys,
                         ::testing::Values(CellKeyCase{"Right", 4156, {0, 1}, {1, 1}},
                                           CellKeyCase{"NextCellIsRight", 4077, {0, 1}, {1, 1}},
                                           CellKeyCase{"RightFromTheLastColumn", 4156, {2, 1}, {2, 1}},
                                           CellKeyCase{"Left", 4157, {2, 1}, {1, 1}},
                                           CellKeyCase{"Down", 4161, {1, 0}, {1, 1}},
                                           CellKeyCase{"UpFromTheTop", 4160, {1, 0}, {1, 0}},
                                           CellKeyCase{"End", 4166, {0, 2}, {2, 2}},
                                           CellKeyCase{"Home", 4164, {2, 2}, {0, 2}},
                                           CellKeyCase{"CtrlEnd", 4169, {0, 0}, {2, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs each TypingKinds case once per kind of hooks. A case placed there must hold for both, so it
// checks the document and the pane rather than recorded calls.
INSTANTIATE_TEST_SUITE_P(Kinds, TypingKinds, ::testing::Values(HookKind::Test, HookKind::Pane),
                         [](const auto& info) { return HookKindName(info.param); });

}  // namespace

// Spelling navigation with the real Hunspell speller (the en-US dictionary): from inside a
// misspelt word to the next, backwards to the start of the previous one, across lines, and
// none in the direction leaving the caret.

#include "app/platform/spell/hunspell_speller.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Points are {column, line}. In "Ths is a tset" the misspelt words start at columns 0 and 9, and
// column 13 is the line end. When found is false, to repeats from, because the caret must not
// move.
struct CSpellCase {
    const char* name;
    std::vector<std::u16string> lines;
    CPointU from;
    int32_t direction;
    bool found;
    CPointU to;  // the caret afterwards
};

// GoogleTest finds this overload through the argument's type and prints the case's name in place
// of its raw bytes.
void PrintTo(const CSpellCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpellNextHunspell : public ::testing::TestWithParam<CSpellCase> {};

TEST_P(SpellNextHunspell, MovesToTheMisspeltWordInTheDirection)
{
    if (!std::filesystem::exists(ov::DefaultSpellDic)) {
        if (std::getenv("CI"))
            FAIL() << ov::DefaultSpellDic << " is missing";
        GTEST_SKIP() << ov::DefaultSpellDic << " is missing";
    }
    const CSpellCase& c = GetParam();
    CPaneSettingsGuard guard;
    auto speller = ov::CHunspellSpeller::Open(ov::DefaultSpellAff, ov::DefaultSpellDic);
    ASSERT_NE(speller, nullptr);
    // The install takes a plain pointer, so ownership stays with the local speller, which has to
    // outlive every word the pane asks about.
    ov::InstallSpeller(speller.get());
    CPaneDoc doc;
    doc.Config().m_CustomizeInfo.m_bSpell = true;
    doc.Load(c.lines);
    CTestPaneView pane(doc);
    pane.view.SetLogicalCaretData(c.from, false);
    EXPECT_EQ(pane.view.SpellNext(c.direction), c.found);
    EXPECT_EQ(PosText(pane.Caret()), PosText(c.to));
    // The comparison works both ways: a failed search has to beep and a successful one must not.
    EXPECT_EQ(pane.window.Called("Beep"), !c.found) << "none found beeps";
    // The hook is emptied before the speller is destroyed at the end of the test, otherwise a
    // later test could call into a dead object.
    ov::InstallSpeller(nullptr);
}

// The word around the caret is not a target: backwards from column 11, inside "tset", the caret
// goes to 0 and not to 9. A word that ends at the caret is one, so from column 13 the answer is 9.
// Forwards from column 0, "Ths" is passed over although it starts right at the caret.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpellNextHunspell,
    ::testing::Values(
        CSpellCase{"FromInsideAWordToTheNext", {u"Ths is a tset"}, {1, 0}, 1, true, {9, 0}},
        CSpellCase{"FromTheStartOfAWordToTheNext", {u"Ths is a tset"}, {0, 0}, 1, true, {9, 0}},
        CSpellCase{"FromCorrectTextToTheNext", {u"This is a tset"}, {2, 0}, 1, true, {10, 0}},
        CSpellCase{"BackwardFromInsideAWordToThePreviousStart", {u"Ths is a tset"}, {11, 0}, -1, true, {0, 0}},
        CSpellCase{"BackwardFromTheLineEndToTheLastWord", {u"Ths is a tset"}, {13, 0}, -1, true, {9, 0}},
        CSpellCase{"NoneBelowKeepsTheCaret", {u"Ths is a tset", u"all good here"}, {10, 1}, 1, false, {10, 1}},
        CSpellCase{"NoneBelowFromInsideTheLastWord", {u"Ths is a tset"}, {10, 0}, 1, false, {10, 0}},
        CSpellCase{"NoneAboveKeepsTheCaret", {u"all good here", u"Ths is"}, {1, 1}, -1, false, {1, 1}},
        CSpellCase{"AtALineStartFoundBackward", {u"good words", u"Wrld is here"}, {5, 1}, -1, true, {0, 1}},
        CSpellCase{"OnALaterLine", {u"all fine", u"", u"then a tset"}, {0, 0}, 1, true, {7, 2}},
        CSpellCase{"OnAnEarlierLineItsLastWord", {u"Ths and tset", u"fine here"}, {3, 1}, -1, true, {8, 0}}),
    [](const ::testing::TestParamInfo<CSpellCase>& info) { return std::string(info.param.name); });

}  // namespace

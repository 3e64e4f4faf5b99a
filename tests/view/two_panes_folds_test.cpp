// Folds under Replace All, in one pane and in two: documents of short lines with outline
// levels, some nodes collapsed from the pane, Replace All of texts that take lines away or
// add them, inside, across and around folded blocks, then Undo and Redo. After each no fold
// was made (a line's collapse mark stays with its line record), the hidden lines are those
// the fold rule gives over the levels and marks the lines hold, and neither pane's caret
// stands on a hidden line (the acting pane's, kept at its index, comes off a fold that
// lines above it moved it into).
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/two_panes_reference.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using ov::test::CSeededGen;

/// A line as the reference holds it: its text, its outline level and its collapse mark.
struct CFoldLine {
    std::u16string text;
    uint8_t level = 0;
    bool collapsed = false;
};

/// The lines hidden by the fold rule: a collapsed node (a line followed by a deeper one)
/// hides the deeper lines after it, up to the first that is not deeper.
std::vector<bool> HiddenByFolds(const std::vector<CFoldLine>& lines)
{
    std::vector<bool> hidden(lines.size(), false);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (hidden[i] || !lines[i].collapsed || lines[i + 1].level <= lines[i].level)
            continue;
        for (size_t k = i + 1; k < lines.size() && lines[k].level > lines[i].level; ++k)
            hidden[k] = true;
    }
    return hidden;
}

/// The lines as the document holds them.
std::vector<CFoldLine> DocLines(CPaneDoc& doc)
{
    std::vector<CFoldLine> lines;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        lines.push_back({doc.Line(y), doc.GetOutlineLevel(y), doc.IsLineCollapsed(y)});
    return lines;
}

std::string Shown(const std::vector<CFoldLine>& lines, const std::vector<bool>& hidden)
{
    std::string s;
    for (size_t y = 0; y < lines.size(); ++y)
        s += Narrow(lines[y].text) + "[" + std::to_string(lines[y].level) + (lines[y].collapsed ? "C" : "") +
             (hidden[y] ? "H" : "") + "] ";
    return s;
}

std::string ShownDoc(CPaneDoc& doc)
{
    std::vector<bool> hidden;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        hidden.push_back(doc.IsHiddenLine(y));
    return Shown(DocLines(doc), hidden);
}

/// What is wrong after a command: more collapse marks than `marks` (a command other than a
/// fold command never makes a fold), hidden lines other than the fold rule gives over the
/// lines the document holds, a caret on a hidden line.
std::string FoldFault(CPaneDoc& doc, size_t marks, const std::vector<CTestPaneView*>& panes)
{
    const std::vector<CFoldLine> lines = DocLines(doc);
    if (size_t(std::count_if(lines.begin(), lines.end(), [](const CFoldLine& l) { return l.collapsed; })) > marks)
        return "a fold made: " + ShownDoc(doc);
    const std::vector<bool> rule = HiddenByFolds(lines);
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        if (doc.IsHiddenLine(y) != rule[size_t(y)])
            return "hidden lines\n  seen     " + ShownDoc(doc) + "\n  the rule " + Shown(lines, rule);
    for (size_t i = 0; i < panes.size(); ++i)
        if (doc.IsHiddenLine(panes[i]->Caret().y))
            return "pane " + std::to_string(i) + "'s caret " + PosText(panes[i]->Caret()) + " on a hidden line: " +
                   ShownDoc(doc);
    return "";
}

const std::u16string FindTexts[] = {u"a", u"b\nc", u"\na", u"ab", u"c\n", u"\n"};
const std::u16string Replacements[] = {u"", u"x", u"a\nb", u"\n", u"q\nq\n"};
const std::u16string LineTexts[] = {u"a", u"b", u"c", u"ab", u"ca", u"bc", u"cab"};

/// One seed: a document of 6 to 10 lines, folds collapsed from pane A, pane B's caret on a
/// shown line (two panes), Replace All in A, Undo, Redo. "" when every check held.
std::string FoldsThroughReplaceAll(uint32_t seed, bool twoPanes)
{
    CSeededGen gen(seed);
    std::vector<std::u16string> texts;
    std::vector<CFoldLine> start;
    for (int n = gen.Int(6, 10); n > 0; --n) {
        texts.push_back(gen.Pick(LineTexts));
        start.push_back({texts.back(), uint8_t(gen.Int(0, 3)), false});
    }
    CLoadedPaneDoc doc(texts);
    for (size_t y = 0; y < start.size(); ++y)
        doc.SetOutlineLevel(int64_t(y), start[y].level);
    doc.ReCalcOutline();
    // B made first, A last (as View > Split makes the new pane).
    std::optional<CTestPaneView> b;
    if (twoPanes)
        b.emplace(doc);
    CTestPaneView a(doc);
    std::vector<CTestPaneView*> panes{&a};
    if (b)
        panes.push_back(&*b);
    std::string log;
    a.view.Activate();
    for (int folds = gen.Int(1, 3); folds > 0; --folds) {
        const int64_t y = gen.Int64(0, int64_t(start.size()) - 1);
        if (doc.IsHiddenLine(y))
            continue;
        a.view.JumpLogical({0, y}, false, true, -1);
        a.view.OutlineLine(-1);
        log += "collapses the node of line " + std::to_string(y) + "; ";
    }
    size_t marks = 0;
    for (size_t y = 0; y < start.size(); ++y)
        marks += doc.IsLineCollapsed(int64_t(y)) ? 1 : 0;
    if (b) {
        int64_t y = gen.Int64(0, int64_t(start.size()) - 1);
        while (doc.IsHiddenLine(y))
            y = (y + 1) % int64_t(start.size());
        b->view.Activate();
        b->view.JumpLogical({gen.Int64(0, int64_t(start[size_t(y)].text.size())), y}, false, true, -1);
        log += "B's caret " + PosText(b->Caret()) + "; ";
        a.view.Activate();
    }
    const std::u16string what = gen.Pick(FindTexts), with = gen.Pick(Replacements);
    if (what == with)
        return "";
    log += "replaces every '" + Narrow(what) + "' by '" + Narrow(with) + "'";
    const std::string before = ShownDoc(doc);
    const std::u16string textBefore = doc.GetText();
    int64_t count = 0;
    a.view.ReplaceAll(what.c_str(), with.c_str(), ovFindNext | ovFindReplaceCase, &count);
    if (const std::string fault = FoldFault(doc, marks, panes); !fault.empty())
        return log + "\n  before   " + before + "\n" + fault;
    if (count == 0)
        return "";
    const std::u16string textAfter = doc.GetText();
    for (const bool redo : {false, true}) {
        a.view.UndoRedo(redo);
        if (doc.GetText() != (redo ? textAfter : textBefore))
            return log + (redo ? ", redo" : ", undo") + ": the text " + Narrow(doc.GetText());
        if (const std::string fault = FoldFault(doc, marks, panes); !fault.empty())
            return log + (redo ? ", redo: " : ", undo: ") + fault;
    }
    return "";
}

uint32_t FoldSeeds()
{
    const char* more = std::getenv("OV_TWO_PANES_FOLD_SEEDS");
    return more ? uint32_t(std::strtoul(more, nullptr, 10)) : 400;
}

}  // namespace

// Replace All over folded blocks in one pane and in two (the second pane's caret on a shown
// line): no fold is made, the hidden lines follow the fold rule and no caret stands on a
// hidden line, after the Replace All, its Undo and its Redo.
TEST(TwoPanesFolds, ReplaceAllKeepsEachFoldOnItsLinesInOneAndTwoPanes)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bShowOutline = true;
    for (const bool twoPanes : {false, true}) {
        SCOPED_TRACE(twoPanes ? "two panes" : "one pane");
        std::string others;
        for (uint32_t seed = 1; seed <= FoldSeeds(); ++seed) {
            const std::string fault = FoldsThroughReplaceAll(seed, twoPanes);
            if (fault.empty())
                continue;
            if (others.empty())
                ADD_FAILURE() << "seed " << seed << ": " << fault;
            others += "seed " + std::to_string(seed) + "\n";
        }
        EXPECT_EQ(others, "") << "seeds that fail";
    }
}

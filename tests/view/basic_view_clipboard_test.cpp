// Clipboard commands and undo/redo of the pane object over a real document object: copy
// and paste round trips against a model, the kinds of copied text, the read-only heading
// guard, undo restoring selections, and a seeded model of commands each undone as one step.
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

// Reads the document back line by line into an independent copy, so a result stays valid for
// comparison after later commands change the document.
std::vector<std::u16string> DocLines(CPaneDoc& doc)
{
    std::vector<std::u16string> out;
    for (int64_t y = 0; y < doc.GetLogicalLines(); ++y)
        out.push_back(doc.Line(y));
    return out;
}

// Sets the selection by writing the pane's data directly instead of issuing a selection command.
// It always resets the box flag, so a caller that wants a box must set m_bBox after this call.
// Points are {x, y}, and the caret lands on the end point, not the anchor.
void SelectStream(CTestPaneView& pane, CPointU anchor, CPointU end)
{
    CViewData& d = pane.data();
    d.m_ptSelStart = anchor;
    d.m_ptSelEnd = end;
    d.m_bSel = 1;
    d.m_bBox = 0;
    pane.view.SetLogicalCaretData(end, false);
}

/// The stream text between two positions of lines, lines joined by CR LF.
std::u16string StreamText(const std::vector<std::u16string>& lines, CPointU a, CPointU b)
{
    // The ends may come in either order. On one line a reversed pair would make b.x - a.x
    // negative, which becomes a huge length once converted to size_t.
    if (PosLess(b, a))
        std::swap(a, b);
    if (a.y == b.y)
        return lines[size_t(a.y)].substr(size_t(a.x), size_t(b.x - a.x));
    // Takes the rest of the first line, the whole lines between, then the start of the last. With
    // lines "abc", "de", "fgh", the range {1, 0} to {2, 2} gives "bc", "de" and "fg" joined by CR
    // LF.
    std::u16string out = lines[size_t(a.y)].substr(size_t(a.x)) + u"\r\n";
    for (int64_t y = a.y + 1; y < b.y; ++y)
        out += lines[size_t(y)] + u"\r\n";
    return out + lines[size_t(b.y)].substr(0, size_t(b.x));
}

/// Inserts a CR LF text into lines at p.
void InsertText(std::vector<std::u16string>& lines, CPointU p, const std::u16string& text)
{
    // Splits the text at each CR LF, so n breaks give n + 1 parts. Text that ends in a break gives
    // an empty last part, and text without one gives a single part.
    std::vector<std::u16string> parts;
    size_t at = 0;
    for (size_t nl; (nl = text.find(u"\r\n", at)) != std::u16string::npos; at = nl + 2)
        parts.push_back(text.substr(at, nl - at));
    parts.push_back(text.substr(at));
    std::u16string& line = lines[size_t(p.y)];
    // The tail must be saved before the line is cut, because it moves behind the last inserted
    // part. Pasting "X", CR LF, "Y" at x = 2 of "abcd" leaves "abX" and "Ycd".
    const std::u16string tail = line.substr(size_t(p.x));
    line = line.substr(0, size_t(p.x)) + parts[0];
    for (size_t i = 1; i < parts.size(); ++i)
        lines.insert(lines.begin() + p.y + int64_t(i), parts[i]);
    // Indexes the vector again because the insertions above may have invalidated the reference
    // held in line. With a single part this is the line that was just cut.
    lines[size_t(p.y) + parts.size() - 1] += tail;
}

std::u16string RandomLine(std::mt19937& rng)
{
    std::u16string s;
    // Lengths run from 0 to 11, so empty lines occur too.
    const int n = int(rng() % 12);
    for (int i = 0; i < n; ++i)
        s += char16_t(u'a' + rng() % 26);
    return s;
}

// The list must hold at least one line, since the modulo would otherwise divide by zero. The added
// 1 lets x equal the line length, the position behind the last character.
CPointU RandomPos(std::mt19937& rng, const std::vector<std::u16string>& lines)
{
    const int64_t y = int64_t(rng() % lines.size());
    return {int64_t(rng() % (lines[size_t(y)].size() + 1)), y};
}

TEST(BasicViewClipboard, CopyWithoutSelectionIsEmptyStreamText)
{
    CPaneDoc doc;
    doc.Load({u"abc"});
    CTestPaneView pane(doc);
    // The stale text and the odd kind show that Copy overwrites both outputs even when it has
    // nothing to copy and returns 1.
    std::u16string text = u"stale";
    uint32_t kind = 7;
    EXPECT_EQ(pane.view.Copy(text, kind, false), 1);
    EXPECT_EQ(text, u"");
    EXPECT_EQ(kind, 1u);
}

TEST(BasicViewClipboard, CopyAndPasteRoundTripModel)
{
    for (bool fileBacked : {false, true}) {
        for (uint32_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(fileBacked ? "file " : "memory ") + std::to_string(seed));
            std::mt19937 rng(seed);
            std::vector<std::u16string> model;
            for (int i = 0; i < 12; ++i)
                model.push_back(RandomLine(rng));
            std::string bytes;
            // No newline follows the last line, so the file does not gain an extra empty line. The
            // lines hold only letters a to z, so narrowing them to char loses nothing.
            for (size_t i = 0; i < model.size(); ++i)
                bytes += std::string(model[i].begin(), model[i].end()) + (i + 1 < model.size() ? "\n" : "");
            CTempTestFile file(bytes);
            CPaneDoc doc;
            if (fileBacked)
                ASSERT_GT(doc.OpenFile(file.Path(), 65001, 1, 0, ~uint64_t(0)), 0);
            else
                doc.Load(model);
            ASSERT_EQ(DocLines(doc), model);
            CTestPaneView pane(doc);
            std::ostringstream log;
            for (int step = 0; step < 60; ++step) {
                // Spans of at most three lines keep the document small.
                const CPointU a = RandomPos(rng, model);
                // b lies zero to two lines below a, clamped to the last line. On the same line b.x
                // may still be less than a.x, which exercises a reversed selection.
                const int64_t by = std::min<int64_t>(a.y + int64_t(rng() % 3), int64_t(model.size()) - 1);
                const CPointU b{int64_t(rng() % (model[size_t(by)].size() + 1)), by};
                log << "copy " << PosText(a) << "-" << PosText(b);
                SelectStream(pane, a, b);
                std::u16string text;
                uint32_t kind = 0;
                const int32_t status = pane.view.Copy(text, kind, false);
                const std::u16string expected = StreamText(model, a, b);
                ASSERT_EQ(text, expected) << log.str();
                // Copy reports 1 when the selection spans no text and 0 otherwise, while the kind
                // is 1 in both cases.
                ASSERT_EQ(status, expected.empty() ? 1 : 0) << log.str();
                ASSERT_EQ(kind, 1u) << log.str();
                if (expected.empty())
                    continue;
                const CPointU at = RandomPos(rng, model);
                log << " paste at " << PosText(at) << "; ";
                // InsertText models a pure insertion, so the selection left from copying must be
                // gone before the paste.
                pane.view.EditDeselect();
                pane.view.SetLogicalCaretData(at, false);
                pane.view.Paste(text, kind, false, false, nullptr);
                InsertText(model, at, expected);
                // Document and model carry over from step to step, so a failure may stem from an
                // earlier one. That is why the log lists the whole run.
                ASSERT_EQ(DocLines(doc), model) << log.str();
            }
        }
    }
}

TEST(BasicViewClipboard, KindsOfCopiedText)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    CPaneDoc doc;
    doc.Load({u"abcdef", u"ghijkl", u"mnopqr"});
    CTestPaneView pane(doc);
    std::u16string text;
    uint32_t kind = 0;

    // A box: the columns [1, 3) of three rows.
    SelectStream(pane, {1, 0}, {3, 2});
    // Set after SelectStream, which clears the flag.
    pane.data().m_bBox = 1;
    EXPECT_EQ(pane.view.Copy(text, kind, false), 0);
    EXPECT_EQ(kind, 3u);
    // Only the first ten characters are compared: three rows of two letters and two CR LF pairs.
    // Whatever follows the third row is left open.
    EXPECT_EQ(text.substr(0, 10), u"bc\r\nhi\r\nno");

    // A multi-selection is stream text.
    pane.view.EditDeselect();
    pane.data().m_pSelArray = new std::vector<CSel>{MakeSel({4, 2}, {6, 2}, {6, 2}), MakeSel({0, 0}, {2, 0}, {2, 0})};
    pane.data().m_bSel = 1;
    EXPECT_EQ(pane.view.Copy(text, kind, false), 0);
    EXPECT_EQ(kind, 1u);
    // Looking for each piece separately keeps the test independent of their order and of the
    // separator between them.
    EXPECT_NE(text.find(u"ab"), std::u16string::npos);
    EXPECT_NE(text.find(u"qr"), std::u16string::npos);
}

TEST(BasicViewClipboard, CutAndPasteStopWhenTheUserKeepsReadOnlyHeadings)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bNoEditHeadings = true;
    CPaneDoc doc;
    doc.Load({u"head", u"body", u"more"});
    doc.m_nHeadingLines = 1;
    doc.m_nRestrictTop = 1;
    CTestPaneView pane(doc);
    // The selection starts inside the heading line and ends in the body, so removing it would
    // alter the heading.
    SelectStream(pane, {1, 0}, {2, 1});
    pane.window.m_bClearHeadings = false;
    std::u16string text = u"stale";
    uint32_t kind = 0;
    EXPECT_EQ(pane.view.Cut(text, kind), 1);
    EXPECT_EQ(text, u"");
    pane.view.Paste(u"X", 1, false, false, nullptr);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"head", u"body", u"more"}));
    // One question comes from Cut and one from Paste, so a refusal is not remembered between
    // commands.
    EXPECT_EQ(pane.window.Count("AskClearReadOnlyHeadings"), 2);
}

TEST(BasicViewClipboard, UndoRedoWithNothingToDoChangesNothing)
{
    CPaneDoc doc;
    doc.Load({u"abc"});
    CTestPaneView pane(doc);
    pane.view.SetLogicalCaretData({3, 0}, false);
    ASSERT_GT(pane.view.Type(u'x'), 0);
    const int finishBefore = doc.m_recorder.m_nFinishInsert;
    // Empties the recorded window calls, so the check on m_calls sees only those made by the
    // failing redo.
    pane.window.Clear();
    EXPECT_EQ(pane.view.UndoRedo(true), 0) << "an empty redo list";
    EXPECT_EQ(doc.m_recorder.m_nFinishInsert, finishBefore) << "the typed run stays open";
    EXPECT_TRUE(pane.window.m_calls.empty());
    doc.m_bReadOnly = 1;
    EXPECT_EQ(pane.view.UndoRedo(false), 0) << "a read-only document";
    EXPECT_EQ(doc.Line(0), u"abcx");
    doc.m_bReadOnly = 0;
    // The same undo now succeeds, which shows that the refusal on the read-only document did not
    // use up the step.
    EXPECT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(doc.Line(0), u"abc");
    EXPECT_EQ(pane.view.UndoRedo(false), 0) << "an empty undo list";
}

TEST(BasicViewClipboard, UndoOfACutRestoresTheSelectionAndItsKind)
{
    // In both cases the anchor is the top left corner and the end the bottom right, so they can be
    // compared directly with the ordered top and bottom after the undo.
    struct CCase {
        const char* name;
        bool box;
        CPointU anchor, end;
    } cases[] = {
        {"stream", false, {1, 0}, {2, 1}},
        {"box", true, {1, 0}, {3, 2}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load({u"abcdef", u"ghijkl", u"mnopqr"});
        CTestPaneView pane(doc);
        SelectStream(pane, c.anchor, c.end);
        pane.data().m_bBox = c.box;
        std::u16string text;
        uint32_t kind = 0;
        ASSERT_EQ(pane.view.Cut(text, kind), 0);
        EXPECT_EQ(kind, c.box ? 3u : 1u);
        const std::vector<std::u16string> cut = DocLines(doc);
        // Makes sure the cut removed something, since otherwise the undo check below would pass
        // trivially.
        EXPECT_NE(DocLines(doc), (std::vector<std::u16string>{u"abcdef", u"ghijkl", u"mnopqr"}));
        EXPECT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"abcdef", u"ghijkl", u"mnopqr"}));
        const CViewData& d = pane.data();
        EXPECT_EQ(d.m_bSel, 1);
        EXPECT_EQ(d.m_bBox, c.box ? 1 : 0);
        CPointU top, bottom;
        pane.view.GetLogicalSelTopBottom(top, bottom, true);
        EXPECT_EQ(PosText(top), PosText(c.anchor));
        EXPECT_EQ(PosText(bottom), PosText(c.end));
        EXPECT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_EQ(DocLines(doc), cut);
    }
}

/// The pane's state that undo brings back: the text and whether a selection exists.
struct CSnapshot {
    // A full copy of the text, compared by content; caret and selection are not recorded here.
    std::vector<std::u16string> lines;
};

TEST(BasicViewClipboard, EveryCommandIsOneUndoStepModel)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    for (uint32_t seed : {11u, 12u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        CPaneDoc doc;
        std::vector<std::u16string> start;
        for (int i = 0; i < 10; ++i)
            start.push_back(u"\t" + RandomLine(rng));
        doc.Load(start);
        doc.m_byWrapMode = 1;
        CTestPaneView pane(doc);
        // The states form a line of history: states[at] is the current text, those before it can
        // be reached by undo and those after it by redo. Entry 0 is the loaded document, which has
        // no undo step.
        std::vector<CSnapshot> states{{DocLines(doc)}};
        size_t at = 0;
        std::ostringstream log;
        for (int step = 0; step < 1000; ++step) {
            std::vector<std::u16string> lines = DocLines(doc);
            const CPointU a = RandomPos(rng, lines), b = RandomPos(rng, lines);
            // Values 0 to 9 pick an editing command and 10 falls to the default branch, which
            // undoes or redoes.
            const int command = int(rng() % 11);
            log << step << ":" << command << " " << PosText(a) << PosText(b) << "; ";
            const int64_t groups = doc.GetUndoGroupCount(false, 0);
            std::u16string text;
            uint32_t kind = 0;
            // Each command starts from a bare caret at a; those that need a selection set it
            // themselves.
            pane.view.EditDeselect();
            pane.view.SetLogicalCaretData(a, false);
            switch (command) {
            case 0: pane.view.TypeString(u"xy", false); break;
            case 1: pane.view.Type(u'q'); break;
            case 2:
                SelectStream(pane, a, b);
                pane.view.Cut(text, kind);
                break;
            case 3: pane.view.Paste(u"p\r\nq", 1, false, false, nullptr); break;
            case 4:
                SelectStream(pane, a, b);
                pane.view.DeleteLines(rng() % 2 == 0, &text, &kind);
                break;
            case 5: pane.view.Tabify(false, true); break;
            case 6: pane.view.DuplicateLine(false); break;
            case 7: pane.view.DeleteSideOfLine(rng() % 2 == 0); break;
            case 8:
                SelectStream(pane, a, b);
                pane.view.JoinLines(false);
                break;
            case 9: pane.view.OpenLine(true); break;
            default: {
                // Undo or redo a few steps against the model.
                const int n = 1 + int(rng() % 3);
                for (int k = 0; k < n; ++k) {
                    const bool redo = rng() % 2 == 0;
                    log << (redo ? "redo " : "undo ");
                    const int32_t status = pane.view.UndoRedo(redo);
                    // Redo needs a later state and undo an earlier one. With three states and at =
                    // 1 both work; at = 2 allows only undo. When neither applies, the call must
                    // return 0 and leave the text as it was.
                    if (redo ? at + 1 < states.size() : at > 0) {
                        ASSERT_EQ(status, 1) << log.str();
                        at = redo ? at + 1 : at - 1;
                    } else {
                        ASSERT_EQ(status, 0) << log.str();
                    }
                    ASSERT_EQ(DocLines(doc), states[at].lines) << (redo ? "redo " : "undo ") << log.str();
                    // An undo or redo can remove lines, and the caret must not be left below the
                    // last one.
                    ASSERT_LT(pane.Caret().y, doc.GetLogicalLines()) << log.str();
                }
                // Continues the step loop, skipping the bookkeeping below, which is meant for
                // editing commands only.
                continue;
            }
            }
            const int64_t added = doc.GetUndoGroupCount(false, 0) - groups;
            const std::vector<std::u16string> now = DocLines(doc);
            // A command, even one that changes nothing, may drop the redo list.
            if (doc.IsRedoEmpty())
                states.resize(at + 1);
            // Typing continues the open run; every other command is one step of its own.
            if (added == 0 && (command == 0 || command == 1) && now != states[at].lines && at > 0) {
                // The run keeps one state that is overwritten as it grows: after "q" and then "xy"
                // in the same run, one undo returns to the text before the "q". State 0 is
                // excluded because no step leads to it.
                states[at].lines = now;
                continue;
            }
            if (now == lines && added == 0)
                continue;
            ASSERT_EQ(added, 1) << "a command adds one undo step " << log.str();
            // A new step replaces whatever could be redone, so later states must go before the new
            // one is appended.
            states.resize(at + 1);
            states.push_back({now});
            ++at;
        }
    }
}

}  // namespace

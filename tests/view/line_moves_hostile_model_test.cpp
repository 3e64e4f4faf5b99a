// A seeded model check of moving, duplicating and deleting lines over hostile content: Move
// Line Up and Down (the caret line, a selection of lines, one ending at column 0 of the line
// after it, a box, carets on several lines), Delete over a selection, Duplicate Line (the caret line, a selection, with and without extending
// the selection), Delete Lines (the caret line or the selected lines) and deleting to the end
// or from the start of the line, on lines holding tabs, surrogate pairs, lone surrogates,
// combining marks, wide characters, U+0000, CR LF, lone CR and LF line ends mixed, empty
// lines and long lines, with a last line without an end; some runs narrow the document to a
// part, some hide lines under a filter (the moves are refused there). A plainly written
// reference gives what the user must see after every command: the lines and their ends, the
// caret and the selection, the modified flag and the steps Undo and Redo offer; a command
// that changes nothing leaves no step. After every command Undo gives back exactly what was
// seen before it and Redo what was seen after it. Lines in memory, on the temporary line
// file, read in place from UTF-16 LE and UTF-8 files and from a file of code page 1252.

#include "core/document/str_line.h"
#include "core/runtime/host/core_globals.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_filter.h"
#include "tests/support/text/hostile_text.h"
#include "tests/support/text/units_text.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using ov::test::AllStores;
using ov::test::CheckUndoableStep;
using ov::test::EStore;
using ov::test::FileText;
using ov::test::FillStore;
using ov::test::HasCrLfPair;
using ov::test::HideLines;
using ov::test::LinesSeenOf;
using ov::test::LinesShown;
using ov::test::OpenedAsWritten;
using ov::test::PieceLines;
using ov::test::RandomColumn;
using ov::test::RunSteps;
using ov::test::SelectionWanted;
using ov::test::ShapeRun;
using ov::test::StartModelStep;
using ov::test::Storable;
using ov::test::StoreName;

// ---- the reference ----------------------------------------------------------------------

using CLine = ov::test::CRefLine;

const std::u16string Pieces[] = {
    u"a", u"b", u"x", u" ", u"\t", u"\t\t", u"\u3000", u"\u3042", u"e\u0301", u"a\u20D0", u"\u0E01\u0E31",
    u"a\U000E0100", u"\U0001F600", u"\U00020000", u"\u00A0", std::u16string(1, u'\0'),
    std::u16string(1, char16_t(0xD800)), u"q" + std::u16string(1, char16_t(0xDC00)), u"/"};

class CGen : public ov::test::CSeededGen {
public:
    explicit CGen(uint32_t seed) : CSeededGen(seed, Pieces) {}
};

std::vector<CLine> MakeLines(CGen& gen)
{
    std::vector<CLine> lines = PieceLines(gen, {2, 9, 5, 15, 12});
    // Now and then a run of equal lines (text and end), which a move over them leaves as
    // they are.
    if (gen.Chance(40)) {
        const size_t at = size_t(gen.Int(0, int(lines.size()) - 1));
        CLine copy = lines[at];
        if (copy.end == LineEndNone)
            copy.end = LineEndLf;
        lines.insert(lines.begin() + ptrdiff_t(at), size_t(gen.Int(1, 2)), copy);
        // As a read leaves them: an empty LF line after a CR line is one CR LF line.
        for (size_t y = 1; y < lines.size(); ++y)
            if (lines[y - 1].end == LineEndCr && lines[y].text.empty() && lines[y].end == LineEndLf)
                lines[y].end = LineEndCrLf;
    }
    return lines;
}

// ---- what the user sees -----------------------------------------------------------------

using CSeen = ov::test::CLinesSeen;

// ---- the run ----------------------------------------------------------------------------

enum class ECommand {
    MoveUp,
    MoveDown,
    Duplicate,
    DuplicateExtend,
    DeleteLines,
    DeleteToLineEnd,
    DeleteFromLineStart,
    MoveUpCarets,
    MoveDownCarets,
    DeleteSelection,
    Count
};
const char* CommandName(ECommand c)
{
    static const char* const Names[] = {"Move Line Up",  "Move Line Down",          "Duplicate Line",
                                        "Duplicate Line (extend)", "Delete Lines", "delete to the line end",
                                        "delete from the line start", "Move Line Up (carets)",
                                        "Move Line Down (carets)", "Delete (selection)"};
    return Names[int(c)];
}

class CRun {
public:
    CRun(uint32_t seed, EStore store, int shape) : m_gen(seed), m_store(store), m_shape(shape) {}
    std::string Go();
    std::map<int, int> m_changedBy;
    int m_refused = 0;  ///< moves refused (a CR line would come above an empty LF line)
    int m_equalMoves = 0;  ///< moves over equal lines (no text changed)

private:
    std::string Step();
    CSeen Seen();
    int64_t Lines() const { return int64_t(m_ref.size()); }
    int64_t Length(int64_t y) const { return int64_t(m_ref[size_t(y)].text.size()); }
    CPointU RandomPos(int64_t lo, int64_t hi);
    /// Deletes [from, to) of the model (to may be a line's end; the break after a line
    /// goes when to is column 0 of the next line).
    void DeleteRange(CPointU from, CPointU to);
    /// Moves the block [first, end) of the model one line up or down, with the line ends.
    void MoveBlock(bool up, int64_t first, int64_t end);

    CGen m_gen;
    EStore m_store;
    int m_shape;  // 0 plain, 1 lines hidden by a filter, 2 narrowed to a part
    int64_t m_top = 0, m_bottom = 0;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CPaneDoc> m_doc;
    std::unique_ptr<CTestPaneView> m_pane;
    std::vector<CLine> m_ref;
    std::string m_trace;
};

CSeen CRun::Seen()
{
    return LinesSeenOf(*m_doc, *m_pane);
}

CPointU CRun::RandomPos(int64_t lo, int64_t hi)
{
    const int64_t y = m_gen.Int(int(lo), int(hi));
    return {RandomColumn(m_gen, m_ref[size_t(y)].text), y};
}

void CRun::DeleteRange(CPointU from, CPointU to)
{
    if (from.y == to.y) {
        m_ref[size_t(from.y)].text.erase(size_t(from.x), size_t(to.x - from.x));
        return;
    }
    CLine& first = m_ref[size_t(from.y)];
    const CLine& last = m_ref[size_t(to.y)];
    first.text = first.text.substr(0, size_t(from.x)) + last.text.substr(size_t(to.x));
    first.end = last.end;
    m_ref.erase(m_ref.begin() + from.y + 1, m_ref.begin() + to.y + 1);
}

void CRun::MoveBlock(bool up, int64_t first, int64_t end)
{
    const int64_t source = up ? first - 1 : end;
    const CLine moved = m_ref[size_t(source)];
    m_ref.erase(m_ref.begin() + source);
    m_ref.insert(m_ref.begin() + (up ? end - 1 : first), moved);
    // The line ends go with their lines, but the end that closes the part (none at the end
    // of the document) stays: the line that becomes the part's last takes it, and the line
    // that was last takes the end of the line that is last now.
    const int64_t last = m_bottom - 1;
    const int64_t wasLast = up && end == m_bottom ? last - 1 : !up && source == last ? first : last;
    if (wasLast != last)
        std::swap(m_ref[size_t(wasLast)].end, m_ref[size_t(last)].end);
}

std::string CRun::Go()
{
    std::vector<CLine> lines = MakeLines(m_gen);
    for (CLine& line : lines)
        line.text = Storable(m_store, line.text);
    m_doc = std::make_unique<CPaneDoc>();
    m_doc->Config().m_CustomizeInfo.m_nTabSpace = 4;
    if (!FillStore(*m_doc, m_store, FileText(lines), m_file))
        return "could not fill the document";
    m_pane = std::make_unique<CTestPaneView>(*m_doc);
    m_ref = lines;
    if (const std::string failed = OpenedAsWritten(Seen(), lines); !failed.empty())
        return failed;
    ShapeRun(*m_doc, m_shape, m_ref, m_gen, m_top, m_bottom);
    return RunSteps(12, [&] { return Step(); }, m_trace);
}

std::string CRun::Step()
{
    CPaneDoc& doc = *m_doc;
    CTestPaneView& pane = *m_pane;
    CViewData& d = pane.data();
    const ECommand command = ECommand(m_gen.Int(0, int(ECommand::Count) - 1));
    m_trace = CommandName(command);
    StartModelStep(doc, pane, m_top, m_bottom);
    const bool filtered = m_shape == 1;
    // Under a filter only the moves run (they are refused); the caret on a shown line.
    if (filtered && command != ECommand::MoveUp && command != ECommand::MoveDown)
        return "";
    const int64_t lo = m_top, hi = m_bottom - 1;
    CPointU a = RandomPos(lo, hi), b = RandomPos(lo, hi);
    if (filtered) {
        while (a.y <= hi && m_ref[size_t(a.y)].hidden)
            a = {0, a.y + 1};
        if (a.y > hi)
            return "";
        b = a;
    }
    if (b.y < a.y || (b.y == a.y && b.x < a.x))
        std::swap(a, b);
    // The caret alone, a selection, a selection ending at column 0 of a line, or a box.
    int form = filtered ? 0 : m_gen.Int(0, 3);
    if (form == 2) {
        b.x = 0;
        if (b.y == a.y && b.y < hi)
            ++b.y;
        if (b.y == a.y)
            form = 0;
    }
    if (form != 0 && PosEqual(a, b))
        form = 0;
    const bool box = form == 3 && (command == ECommand::MoveUp || command == ECommand::MoveDown);
    if (form == 3 && !box)
        form = 1;
    if (form == 0) {
        pane.view.SetLogicalCaretData(a, false);
        b = a;
    } else {
        d.m_ptSelStart = a;
        d.m_ptSelEnd = b;
        d.m_bSel = 1;
        d.m_bBox = box ? 1 : 0;
        pane.view.SetLogicalCaretData(b, false);
    }
    // Carets on two or three lines (each selection empty), kept bottom first as the pane
    // keeps them.
    const bool carets = command == ECommand::MoveUpCarets || command == ECommand::MoveDownCarets;
    std::vector<int64_t> caretLines;
    if (carets) {
        for (int k = m_gen.Int(2, 3); k > 0; --k)
            caretLines.push_back(m_gen.Int(int(lo), int(hi)));
        std::sort(caretLines.begin(), caretLines.end());
        caretLines.erase(std::unique(caretLines.begin(), caretLines.end()), caretLines.end());
        if (caretLines.size() < 2)
            return "";
        g_HostSettings.m_bEnableMultiSel = true;
        pane.view.EditDeselect();
        d.m_bSel = 0;
        auto* sels = new std::vector<CSel>;
        for (auto it = caretLines.rbegin(); it != caretLines.rend(); ++it) {
            const CPointU p{std::min<int64_t>(a.x, Length(*it)), *it};
            sels->push_back(MakeSel(p, p, p));
        }
        d.m_pSelArray = sels;
        d.m_bSel = 1;
        d.m_ptSelStart = d.m_ptSelEnd = SelEnd(sels->front());
        pane.view.SetLogicalCaretData(SelEnd(sels->front()), false);
        m_trace += " lines";
        for (int64_t y : caretLines)
            m_trace += " " + std::to_string(y);
    }
    if (command == ECommand::DeleteSelection && form == 0)
        return "";
    m_trace += " " + PosText(a) + "-" + PosText(b) + (form == 0 ? " (caret)" : box ? " (box)" : "");
    const CSeen before = Seen();
    const std::vector<CLine> old = m_ref;
    std::string wantSel = before.sel;
    const bool withSel = form != 0;
    // A move that happens is a step, unless the lines that trade places are equal: then
    // the block's caret and selection go with it and nothing is recorded.
    bool moves = false;

    // The reference.
    switch (command) {
    case ECommand::MoveUp:
    case ECommand::MoveDown: {
        if (filtered)
            break;
        const bool up = command == ECommand::MoveUp;
        const int64_t first = a.y;
        const int64_t end = withSel && b.x == 0 && !box ? b.y : b.y + 1;
        const bool possible = up ? first > m_top : end < m_bottom;
        if (!possible)
            break;
        moves = true;
        MoveBlock(up, first, end);
        // A CR line that would come right above an empty LF line (they would read back as
        // one CR LF line): the move is refused, nothing changes and no step is left.
        if (!HasCrLfPair(old) && HasCrLfPair(m_ref)) {
            m_ref = old;
            moves = false;
            ++m_refused;
            m_trace += " (refused: a CR line above an empty LF line)";
            break;
        }
        const int64_t shift = up ? -1 : 1;
        const auto follow = [&](CPointU p) {
            if (!up && p.y + 1 >= m_bottom && p.x == 0 && p.y == end && withSel && !box)
                return CPointU{Length(p.y), p.y};
            return CPointU{p.x, p.y + shift};
        };
        wantSel = withSel ? SelectionWanted(follow(a), follow(b), follow(b), box) : SelectionWanted(follow(a), follow(a), follow(a));
        break;
    }
    case ECommand::MoveUpCarets:
    case ECommand::MoveDownCarets: {
        const bool up = command == ECommand::MoveUpCarets;
        if (up ? caretLines.front() <= m_top : caretLines.back() + 1 >= m_bottom)
            break;
        moves = true;
        // Neighbouring lines make one block; the blocks move one by one, the top one first
        // moving up, the bottom one first moving down.
        std::vector<std::pair<int64_t, int64_t>> blocks;
        for (int64_t y : caretLines) {
            if (!blocks.empty() && blocks.back().second == y)
                blocks.back().second = y + 1;
            else
                blocks.emplace_back(y, y + 1);
        }
        if (!up)
            std::reverse(blocks.begin(), blocks.end());
        // A CR line that would come right above an empty LF line, after any block (they
        // would read back as one CR LF line): the move is refused before any block moves.
        bool refused = false;
        for (const auto& [f, e] : blocks) {
            MoveBlock(up, f, e);
            refused = refused || (!HasCrLfPair(old) && HasCrLfPair(m_ref));
        }
        if (refused) {
            m_ref = old;
            moves = false;
            ++m_refused;
            m_trace += " (refused: a CR line above an empty LF line)";
            break;
        }
        // Every caret goes with its line.
        wantSel = "multi";
        const int64_t shift = up ? -1 : 1;
        for (const CSel& e : *d.m_pSelArray) {
            const CPointU p{e.m_nCaretPos, e.m_nCaretLine + shift};
            wantSel += " " + PosText(p) + "-" + PosText(p);
        }
        const CSel& front = d.m_pSelArray->front();
        wantSel += "; caret " + PosText({front.m_nCaretPos, front.m_nCaretLine + shift});
        break;
    }
    case ECommand::DeleteSelection:
        DeleteRange(a, b);
        wantSel = SelectionWanted(a, a, a);
        break;
    case ECommand::Duplicate:
    case ECommand::DuplicateExtend: {
        const bool extend = command == ECommand::DuplicateExtend;
        // The lines copied: [top line, end line); the copy goes after them.
        const int64_t first = a.y;
        const int64_t end = withSel && b.x == 0 ? b.y : b.y + 1;
        std::vector<CLine> copy(m_ref.begin() + first, m_ref.begin() + end);
        if (copy.back().end == LineEndNone) {
            // The last line takes a line end: the one of the line above it, or the
            // document's own kind for new lines, or LF.
            const uint8_t kind = end - 1 > 0 ? m_ref[size_t(end - 2)].end : uint8_t(doc.m_byDefReturnType & 3);
            m_ref[size_t(end - 1)].end = kind == LineEndNone ? uint8_t(LineEndLf) : kind;
        }
        m_ref.insert(m_ref.begin() + end, copy.begin(), copy.end());
        const int64_t n = end - first;
        if (!withSel) {
            wantSel = SelectionWanted(a, a, {a.x, a.y + 1});
        } else {
            const CPointU copyEnd = b.x == 0 ? CPointU{0, end + n} : CPointU{Length(end + n - 1), end + n - 1};
            wantSel = SelectionWanted(extend ? CPointU{0, first} : CPointU{0, end}, copyEnd, copyEnd);
        }
        break;
    }
    case ECommand::DeleteLines: {
        const int64_t first = a.y;
        int64_t last = b.y;
        if (withSel && b.x == 0 && b.y > a.y)
            --last;
        if (last + 1 < m_bottom)
            DeleteRange({0, first}, {0, last + 1});
        else
            DeleteRange({0, first}, {Length(last), last});
        wantSel = SelectionWanted({0, first}, {0, first}, {0, first});
        break;
    }
    case ECommand::DeleteToLineEnd:
    case ECommand::DeleteFromLineStart: {
        const bool right = command == ECommand::DeleteToLineEnd;
        const CPointU from = right ? a : CPointU{0, a.y};
        const CPointU to = right ? CPointU{Length(b.y), b.y} : b;
        if (PosEqual(from, to))
            break;
        DeleteRange(from, to);
        wantSel = SelectionWanted(from, from, from);
        break;
    }
    default:
        break;
    }
    if (HasCrLfPair(m_ref)) {
        m_ref = old;
        m_trace += " (left out: a CR line before an empty LF line)";
        return "";
    }

    // The command, by the pane's roads.
    switch (command) {
    case ECommand::MoveUp: pane.view.MoveLines(true); break;
    case ECommand::MoveDown: pane.view.MoveLines(false); break;
    case ECommand::MoveUpCarets: pane.view.MoveLines(true); break;
    case ECommand::MoveDownCarets: pane.view.MoveLines(false); break;
    case ECommand::DeleteSelection: pane.view.Key(ov::ID_DELETE); break;
    case ECommand::Duplicate: pane.view.DuplicateLine(false); break;
    case ECommand::DuplicateExtend: pane.view.DuplicateLine(true); break;
    case ECommand::DeleteLines: pane.view.DeleteLines(false, nullptr, nullptr); break;
    case ECommand::DeleteToLineEnd: pane.view.DeleteSideOfLine(true); break;
    case ECommand::DeleteFromLineStart: pane.view.DeleteSideOfLine(false); break;
    default: break;
    }

    const CSeen after = Seen();
    bool changed = m_ref.size() != old.size();
    for (size_t y = 0; !changed && y < m_ref.size(); ++y)
        changed = m_ref[y].text != old[y].text || m_ref[y].end != old[y].end;
    if (moves && !changed)
        ++m_equalMoves;
    CSeen want = after;
    want.lines = m_ref;
    want.sel = wantSel;
    return CheckUndoableStep(
        pane.view, before, after, want, changed, [&] { return Seen(); }, [&] { ++m_changedBy[int(command)]; });
}

class LineMovesHostileModel : public ::testing::TestWithParam<EStore> {};

TEST_P(LineMovesHostileModel, EveryMoveDuplicateAndDeleteEqualsThePlainReferenceAndUndoAndRedoGiveBackWhatWasSeen)
{
    CPaneSettingsGuard settings;
    std::map<int, int> changedBy;
    int refused = 0, equalMoves = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        for (int shape = 0; shape < 3; ++shape) {
            SCOPED_TRACE(std::string(StoreName(GetParam())) + ", seed " + std::to_string(seed) + ", shape " +
                         std::to_string(shape));
            CRun run(seed * 6151u + uint32_t(shape), GetParam(), shape);
            const std::string failed = run.Go();
            ASSERT_TRUE(failed.empty()) << failed;
            for (const auto& [c, n] : run.m_changedBy)
                changedBy[c] += n;
            refused += run.m_refused;
            equalMoves += run.m_equalMoves;
        }
    }
    EXPECT_GT(refused, 0) << "some moves of mixed line ends are refused";
    EXPECT_GT(equalMoves, 0) << "some moves trade equal lines";
    for (int c = 0; c < int(ECommand::Count); ++c) {
        EXPECT_GT(changedBy[c], 0) << CommandName(ECommand(c));
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, LineMovesHostileModel, ::testing::ValuesIn(AllStores), [](const auto& info) {
    std::string id = StoreName(info.param);
    for (char& c : id)
        c = (c == ' ' || c == '-') ? '_' : c;
    return id;
});

}  // namespace

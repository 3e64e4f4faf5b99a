// A seeded model check of dragging the pane's own selected text to another place of the same
// pane and dropping it there (the view's DropText, as the pane calls it: the dragged text is
// the selection's copy), moving it or copying it, over hostile content: tabs, surrogate
// pairs, lone surrogates, combining marks, wide characters, U+0000, CR LF, lone CR and LF
// line ends mixed, empty and long lines, a last line without an end; some runs narrow the
// document to a part, some hide lines under a filter, some make it read-only now and then.
// A plainly written reference over the text as one string gives what the user must see after
// every drop: the lines and their ends (the dropped line breaks take the kind of the line they
// go into, as a paste's do), the dropped text selected with the caret at its end,
// the modified flag and the steps Undo and Redo offer. A drop onto or inside its own source,
// outside the narrowed part or into a read-only document changes nothing and leaves no
// step, and so does a move onto its own end (the text stays as it is, selected); one that
// happens is one step: Undo gives back exactly what was seen before it (the
// dragged text selected again, the modified flag) and Redo what was seen
// after it. Left out of the check: moves over lines a filter hides, drops where a CR meets
// an LF at a seam (they read as one CR LF), and bookmarks. Lines in memory, on the temporary line file, read in place from UTF-16 LE and
// UTF-8 files and from a file of code page 1252.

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
using ov::test::LinesSeenOf;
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
    u"a", u"b", u"x", u" ", u"\t", u"\u3000", u"\u3042", u"e\u0301", u"a\u20D0", u"\u0E01\u0E31", u"a\U000E0100",
    u"\U0001F600", u"\U00020000", u"\u00A0", std::u16string(1, u'\0'), std::u16string(1, char16_t(0xD800)),
    u"q" + std::u16string(1, char16_t(0xDC00)), u"/"};

class CGen : public ov::test::CSeededGen {
public:
    explicit CGen(uint32_t seed) : CSeededGen(seed, Pieces) {}
};

std::vector<CLine> MakeLines(CGen& gen)
{
    return PieceLines(gen, {2, 8, 4, 15, 12});
}

/// The lines of a flat text with its line ends (the last line has none).
std::vector<CLine> Split(const std::u16string& flat)
{
    std::vector<CLine> lines(1, CLine{u"", LineEndNone});
    for (size_t i = 0; i < flat.size(); ++i) {
        const char16_t c = flat[i];
        if (c != u'\r' && c != u'\n') {
            lines.back().text += c;
            continue;
        }
        const bool crlf = c == u'\r' && i + 1 < flat.size() && flat[i + 1] == u'\n';
        lines.back().end = crlf ? LineEndCrLf : c == u'\r' ? LineEndCr : LineEndLf;
        i += crlf ? 1 : 0;
        lines.push_back({u"", LineEndNone});
    }
    return lines;
}

/// The text with each of its line breaks (CR LF, CR, LF) written as kind.
std::u16string WithLineEnds(const std::u16string& text, uint8_t kind)
{
    static const char16_t* const Ends[3] = {u"\r\n", u"\r", u"\n"};
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') {
            out += text[i];
            continue;
        }
        i += text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 1 : 0;
        out += Ends[kind < 3 ? kind : 0];
    }
    return out;
}

// ---- what the user sees -----------------------------------------------------------------

using CSeen = ov::test::CLinesSeen;

// ---- the run ----------------------------------------------------------------------------

class CRun {
public:
    CRun(uint32_t seed, EStore store, int shape) : m_gen(seed), m_store(store), m_shape(shape) {}
    std::string Go();
    int m_moved = 0, m_copied = 0, m_refused = 0;

private:
    std::string Step();
    CSeen Seen();
    CPointU RandomPos();
    /// The offset in the flat text of a position of the reference, and back.
    size_t Offset(CPointU p) const;
    CPointU PosAt(const std::vector<CLine>& lines, size_t offset) const;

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

CPointU CRun::RandomPos()
{
    // A shown line of the part (hidden lines are not under the pointer).
    int64_t y = m_gen.Int(int(m_top), int(m_bottom - 1));
    for (int64_t k = 0; k < m_bottom - m_top && m_ref[size_t(y)].hidden; ++k)
        y = y + 1 < m_bottom ? y + 1 : m_top;
    return {RandomColumn(m_gen, m_ref[size_t(y)].text, 25), y};
}

size_t CRun::Offset(CPointU p) const
{
    static const size_t EndLength[4] = {2, 1, 1, 0};
    size_t offset = 0;
    for (int64_t y = 0; y < p.y; ++y)
        offset += m_ref[size_t(y)].text.size() + EndLength[m_ref[size_t(y)].end & 3];
    return offset + size_t(p.x);
}

CPointU CRun::PosAt(const std::vector<CLine>& lines, size_t offset) const
{
    static const size_t EndLength[4] = {2, 1, 1, 0};
    int64_t y = 0;
    while (size_t(y) + 1 < lines.size() && offset > lines[size_t(y)].text.size()) {
        offset -= lines[size_t(y)].text.size() + EndLength[lines[size_t(y)].end & 3];
        ++y;
    }
    return {int64_t(offset), y};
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
    return RunSteps(14, [&] { return Step(); }, m_trace);
}

std::string CRun::Step()
{
    CPaneDoc& doc = *m_doc;
    CTestPaneView& pane = *m_pane;
    CViewData& d = pane.data();
    StartModelStep(doc, pane, m_top, m_bottom);
    // The lines hidden now, as the document has them (they go with a moved line).
    for (int64_t y = 0; y < int64_t(m_ref.size()); ++y)
        m_ref[size_t(y)].hidden = (doc.RecordAt(y)->m_byFlags & LINE_HIDDEN) != 0;
    // Now and then the document is read-only for one drop.
    const bool readOnly = m_gen.Chance(8);
    // The dragged selection: both ends on shown lines of the part, or now and then one end
    // outside the part (a move is refused then; a copy only needs the drop point inside).
    CPointU a = RandomPos(), b = RandomPos();
    if (m_shape == 2 && m_gen.Chance(15)) {
        const int64_t y = m_gen.Chance(50) && m_top > 0 ? m_gen.Int(0, int(m_top) - 1)
                          : m_bottom < int64_t(m_ref.size()) ? m_gen.Int(int(m_bottom), int(m_ref.size()) - 1)
                                                             : b.y;
        b = {0, y};
    }
    if (PosLess(b, a))
        std::swap(a, b);
    if (PosEqual(a, b))
        return "";
    // The drop point: on a shown line of the part, or now and then outside it.
    CPointU p = RandomPos();
    if (m_shape == 2 && m_gen.Chance(15)) {
        if (m_top > 0)
            p = {0, m_gen.Int(0, int(m_top) - 1)};
        else if (m_bottom < int64_t(m_ref.size()))
            p = {0, m_gen.Int(int(m_bottom), int(m_ref.size()) - 1)};
    }
    // Now and then just at either end of the selection.
    if (m_gen.Chance(15))
        p = m_gen.Chance(50) ? a : b;
    const bool move = m_gen.Chance(60);
    // The caret at either end: selected downwards or upwards.
    const bool caretAtTop = m_gen.Chance(50);
    const CPointU caret = caretAtTop ? a : b;
    d.m_ptSelStart = caretAtTop ? b : a;
    d.m_ptSelEnd = caret;
    d.m_bSel = 1;
    pane.view.SetLogicalCaretData(caret, false);
    std::u16string text;
    uint32_t kind = 0;
    const int32_t copied = pane.view.Copy(text, kind, false);
    // A selection of nothing but hidden line breaks copies nothing: no drag begins.
    if (copied == 1 && text.empty() && m_shape == 1)
        return "";
    if (copied != 0 || kind != 1)
        return "the selection's copy failed";
    m_trace = std::string(move ? "move " : "copy ") + PosText(a) + "-" + PosText(b) + (caretAtTop ? " upwards" : "") +
              " to " + PosText(p) +
              (readOnly ? " (read-only)" : "");
    const CSeen before = Seen();
    const std::vector<CLine> old = m_ref;
    std::string wantSel = before.sel;

    // The reference.
    const size_t top = Offset(a), bottom = Offset(b), at = Offset(p);
    std::u16string flat = FileText(m_ref);
    const std::u16string dragged = flat.substr(top, bottom - top);
    const bool inside = move ? (top <= at && at < bottom) : (top < at && at < bottom);
    const bool partOk = p.y >= m_top && p.y < m_bottom && (!move || (a.y >= m_top && a.y < m_bottom && b.y >= m_top &&
                                                                     b.y < m_bottom));
    // The copy leaves out the lines a filter hides, and a move over them deletes as Cut does
    // there (the shown text only): such moves are left out; a copy inserts what was copied.
    bool overHidden = false;
    for (int64_t y = a.y; y <= b.y; ++y)
        overHidden = overHidden || m_ref[size_t(y)].hidden;
    if (move && overHidden) {
        m_trace += " (left out: a move over hidden lines)";
        return "";
    }
    // The copy writes every line break as CR LF.
    if (!overHidden && WithLineEnds(dragged, LineEndCrLf) != text)
        return "the selection's copy is not its text: " + PrintableUnits(text, 60) + " for " +
               PrintableUnits(dragged, 60);
    // A copy dragged with the caret outside the narrowed part is left to the pane (Undo could
    // not put the caret back there).
    const bool caretOk = caret.y >= m_top && caret.y < m_bottom;
    const bool drops = !readOnly && !inside && partOk && caretOk;
    // The dropped text's line breaks take the kind of the line it goes into, as a paste's
    // do; on the last line the one of the line above it, or the document's own kind.
    uint8_t lineKind = m_ref[size_t(p.y)].end;
    if (lineKind == LineEndNone)
        lineKind = p.y > 0 ? m_ref[size_t(p.y - 1)].end : uint8_t(doc.m_byDefReturnType & 3);
    if (lineKind == LineEndNone)
        lineKind = LineEndLf;
    const std::u16string inserted = WithLineEnds(text, lineKind);
    // A move to its own end leaves the text where it is (its line breaks as they are): it
    // stays selected with the caret at its end, and no step is left.
    const bool ontoItsEnd = drops && move && at == bottom;
    if (ontoItsEnd) {
        wantSel = SelectionWanted(a, b, b);
    } else if (drops) {
        size_t start = at;
        std::u16string after = flat;
        if (move) {
            after.erase(top, bottom - top);
            if (at >= bottom)
                start = at - (bottom - top);
        }
        after.insert(start, inserted);
        // A CR meeting an LF where the drop joins two pieces reads as one CR LF: left out.
        const auto joins = [&](size_t k) { return k > 0 && k < after.size() && after[k - 1] == u'\r' && after[k] == u'\n'; };
        const size_t cut = move ? (at >= bottom ? top : top + inserted.size()) : std::u16string::npos;
        if (joins(start) || joins(start + inserted.size()) || (cut != std::u16string::npos && joins(cut))) {
            m_trace += " (left out: a CR meets an LF)";
            return "";
        }
        m_ref = Split(after);
        const CPointU from = PosAt(m_ref, start), to = PosAt(m_ref, start + inserted.size());
        wantSel = SelectionWanted(from, to, to);
    }

    // The drop, by the pane's road.
    doc.m_bReadOnly = readOnly ? 1 : 0;
    const bool taken = pane.view.DropText(p, text, kind, move);
    doc.m_bReadOnly = 0;
    if (taken != drops)
        return std::string("DropText answered ") + (taken ? "true" : "false") + "\n    before " + Describe(before);
    (drops ? move ? m_moved : m_copied : m_refused) += 1;

    const CSeen after = Seen();
    CSeen want = after;
    want.lines = m_ref;
    want.sel = wantSel;
    return CheckUndoableStep(pane.view, before, after, want, drops && !ontoItsEnd, [&] { return Seen(); }, [] {});
}

class DropTextHostileModel : public ::testing::TestWithParam<EStore> {};

TEST_P(DropTextHostileModel, EveryMoveAndCopyDropEqualsThePlainReferenceAndUndoAndRedoGiveBackWhatWasSeen)
{
    CPaneSettingsGuard settings;
    int moved = 0, copied = 0, refused = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        for (int shape = 0; shape < 3; ++shape) {
            SCOPED_TRACE(std::string(StoreName(GetParam())) + ", seed " + std::to_string(seed) + ", shape " +
                         std::to_string(shape));
            CRun run(seed * 7919u + uint32_t(shape), GetParam(), shape);
            const std::string failed = run.Go();
            ASSERT_TRUE(failed.empty()) << failed;
            moved += run.m_moved;
            copied += run.m_copied;
            refused += run.m_refused;
        }
    }
    EXPECT_GT(moved, 20);
    EXPECT_GT(copied, 20);
    EXPECT_GT(refused, 10);
}

INSTANTIATE_TEST_SUITE_P(Stores, DropTextHostileModel, ::testing::ValuesIn(AllStores), [](const auto& info) {
    std::string id = StoreName(info.param);
    for (char& c : id)
        c = (c == ' ' || c == '-') ? '_' : c;
    return id;
});

}  // namespace

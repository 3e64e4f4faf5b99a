// A seeded model check of the width conversion as the Convert dialog and its runners hand it
// to the pane: a table built and prepared for a random flags word (either direction, all
// kinds, some kinds or a custom set of rows, any of the four options), then the pane's
// Convert over a stream selection, a box, several selections, or the whole document (no
// selection, or a selection with the whole-document bit), on text drawn from the tables'
// own characters: both partners of every pair, the voiced katakana whole and split into a
// letter and its mark, lone marks, the characters that have no partner and surrogate pairs
// beside them. Lines in memory, on the temporary line file and read in place from UTF-16
// and UTF-8 files; some runs narrow the document to a part, some hide lines under a filter.
// After every conversion the pane must show what a plainly written reference gives (the
// lines, the caret and the selections, the modified flag, the steps Undo and Redo offer);
// Undo gives back exactly what was seen before and Redo what was seen after.

#include "app/csv/full_half.h"
#include "core/document/convert/convert_data.h"
#include "core/document/convert/convert_kinds.h"
#include "core/document/layout/char_cluster.h"
#include "core/runtime/host/width/full_half_rows.h"
#include "tests/app/csv/full_half_reference.h"
#include "tests/support/text/units_text.h"
#include "tests/view/box_rows.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ov::test::CheckUndoableStep;
using ov::test::EStore;
using ov::test::EndAsRead;
using ov::test::FileText;
using ov::test::FillStore;
using ov::test::LinesSeenOf;
using ov::test::OpenedAsWritten;
using ov::test::RandomColumn;
using ov::test::RunSteps;
using ov::test::SelectionShown;
using ov::test::ShapeRun;
using ov::test::Storable;
using ov::test::StoreName;

using CLine = ov::test::CRefLine;

using CGen = ov::test::CSeededGen;

/// The pieces the lines are made of: each row's two partners (the half-width one with its
/// mark), lone marks, letters without a voiced form before a mark, characters without a
/// partner, surrogate pairs, blanks.
const std::vector<std::u16string>& Pieces()
{
    static const std::vector<std::u16string> pieces = [] {
        std::vector<std::u16string> out;
        for (const FULL_HALF_ITEM& r : aFullHalf) {
            out.push_back(std::u16string(1, r.wFull));
            std::u16string half(1, r.wHalf);
            if (r.wMark)
                half.push_back(r.wMark);
            out.push_back(half);
        }
        for (const char16_t* p : {u"\uFF9E", u"\uFF9F", u"\uFF71\uFF9E", u"\u30EE", u"\u30F8", u"\u3042", u"\u6F22",
                                  u"\U0001F600", u"\U00020BB7", u"\t", u" ", u"a", u"\xFF76\U0001F600\xFF9E"})
            out.push_back(p);
        return out;
    }();
    return pieces;
}

std::vector<CLine> MakeLines(CGen& gen)
{
    std::vector<CLine> lines;
    const std::vector<std::u16string>& pieces = Pieces();
    for (int i = gen.Int(1, 7); i > 0; --i) {
        std::u16string s;
        const int len = gen.Chance(4) ? gen.Int(1000, 2000) : gen.Chance(12) ? 0 : gen.Int(1, 14);
        while (int(s.size()) < len)
            s += pieces[size_t(gen.Int(0, int(pieces.size()) - 1))];
        static const uint8_t Ends[] = {LineEndCrLf, LineEndCr, LineEndLf};
        lines.push_back({s, Ends[gen.Int(0, 2)]});
    }
    EndAsRead(lines, gen);
    return lines;
}

using CSeen = ov::test::CLinesSeen;

/// A random flags word as the dialog's OK builds it, and the custom rows it carries.
struct CChoice {
    uint32_t flags = 0;
    std::set<int> custom;
    std::u16string chars;
};

CChoice RandomChoice(CGen& gen)
{
    CChoice c;
    c.flags = gen.Chance(50) ? FullHalfToHalf : FullHalfToFull;
    c.flags |= gen.Chance(40) ? FullHalfAllKinds : uint32_t(gen.Int(0, 31)) << 10;
    c.flags |= uint32_t(gen.Int(0, 15)) << 4;
    if (c.flags & FullHalfYen)
        c.flags &= ~FullHalfWon;
    if (gen.Chance(30)) {
        c.flags |= FullHalfCustom;
        const int density = gen.Int(1, 3);
        for (int r = 0; r < 200; ++r)
            if (gen.Int(0, 3) < density)
                c.custom.insert(r);
        for (const int r : c.custom)
            c.chars.push_back(aFullHalf[r].wFull);
    }
    return c;
}

enum class EForm { Caret, Stream, Box, Multi, WholeOverSelection, Count };
const char* FormName(EForm f)
{
    static const char* const Names[] = {"no selection", "stream", "box", "several selections",
                                        "whole document over a selection"};
    return Names[int(f)];
}

class CRun {
public:
    CRun(uint32_t seed, EStore store, int shape) : m_gen(seed), m_store(store), m_shape(shape) {}
    std::string Go();
    int m_nChanged = 0;

private:
    std::string Step();
    CSeen Seen();
    int64_t Length(int64_t y) const { return int64_t(m_ref[size_t(y)].text.size()); }
    CPointU RandomPos(int64_t lo, int64_t hi);
    /// Converts [start, end) of line y in the model; notes the edit for Map.
    void ConvertPiece(int64_t y, int32_t start, int32_t end);
    /// Where a position that no edit straddles is after the edits of its line.
    CPointU Map(CPointU p) const;

    struct CEdit {
        int64_t line;
        int32_t start, end, length;
    };
    CGen m_gen;
    EStore m_store;
    int m_shape;
    int64_t m_top = 0, m_bottom = 0;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CPaneDoc> m_doc;
    std::unique_ptr<CTestPaneView> m_pane;
    std::vector<CLine> m_ref;
    std::vector<CEdit> m_edits;
    CChoice m_choice;
    std::set<int> m_rows;
    std::string m_trace;
};

CSeen CRun::Seen()
{
    return LinesSeenOf(*m_doc, *m_pane);
}

CPointU CRun::RandomPos(int64_t lo, int64_t hi)
{
    const int64_t y = m_gen.Int(int(lo), int(hi));
    // Never inside a surrogate pair; now and then between a letter and its mark.
    return {RandomColumn(m_gen, m_ref[size_t(y)].text, 20), y};
}

void CRun::ConvertPiece(int64_t y, int32_t start, int32_t end)
{
    // The lines a filter hides stay as they are.
    if (m_ref[size_t(y)].hidden)
        return;
    std::u16string& line = m_ref[size_t(y)].text;
    const std::u16string old = line.substr(size_t(start), size_t(end - start));
    const bool full = (m_choice.flags & FullHalfConversionMask) == FullHalfToFull;
    const std::u16string now = full ? full_half_ref::ReferenceToFull(m_rows, m_choice.flags, old)
                                    : full_half_ref::ReferenceToHalf(m_rows, m_choice.flags, old);
    if (now == old)
        return;
    line.replace(size_t(start), size_t(end - start), now);
    m_edits.push_back({y, start, end, int32_t(now.size())});
}

CPointU CRun::Map(CPointU p) const
{
    int64_t x = p.x;
    for (const CEdit& e : m_edits)
        if (e.line == p.y && p.x >= e.end)
            x += e.length - (e.end - e.start);
    return {x, p.y};
}

std::string CRun::Go()
{
    std::vector<CLine> lines = MakeLines(m_gen);
    for (CLine& line : lines)
        line.text = Storable(m_store, line.text);
    m_doc = std::make_unique<CPaneDoc>();
    if (!FillStore(*m_doc, m_store, FileText(lines), m_file, true))
        return "could not fill the document";
    m_pane = std::make_unique<CTestPaneView>(*m_doc);
    m_ref = lines;
    if (const std::string failed = OpenedAsWritten(Seen(), lines); !failed.empty())
        return failed;
    ShapeRun(*m_doc, m_shape, m_ref, m_gen, m_top, m_bottom);
    return RunSteps(10, [&] { return Step(); }, m_trace);
}

std::string CRun::Step()
{
    CPaneDoc& doc = *m_doc;
    CTestPaneView& pane = *m_pane;
    CViewData& d = pane.data();
    doc.GetEditState().m_bNewUndoGroup = true;
    pane.view.EditDeselect();
    d.m_bBox = 0;
    d.m_bSel = 0;
    m_choice = RandomChoice(m_gen);
    m_rows = full_half_ref::ReferenceRows(m_choice.flags, (m_choice.flags & FullHalfCustom) ? m_choice.custom
                                                                                            : std::set<int>{});
    EForm form = EForm(m_gen.Int(0, int(EForm::Count) - 1));
    // Under a filter the selections start and end on shown lines.
    const int64_t lo = m_top, hi = m_bottom - 1;
    std::ostringstream trace;
    trace << "flags " << std::hex << m_choice.flags << std::dec << " rows " << m_rows.size() << ", "
          << FormName(form);
    m_edits.clear();
    const CSeen before = Seen();
    const std::vector<CLine> old = m_ref;
    std::string wantSel;
    std::vector<CSel> sels;
    std::vector<CBoxRow> boxRows;
    if (form == EForm::Box && (m_shape == 1 || lo == hi))
        form = EForm::Stream;
    if (form == EForm::Multi && m_shape == 1)
        form = EForm::Stream;
    CPointU caret = RandomPos(lo, hi);
    CPointU a = RandomPos(lo, hi), b = RandomPos(lo, hi);
    if (PosLess(b, a))
        std::swap(a, b);
    if (m_shape == 1 && (form == EForm::Stream || form == EForm::WholeOverSelection)) {
        // From a shown line to a shown line; the lines hidden between them stay as they are.
        int64_t y = a.y, z = b.y;
        while (y <= hi && m_ref[size_t(y)].hidden)
            ++y;
        while (z >= lo && m_ref[size_t(z)].hidden)
            --z;
        if (y > hi)
            return "";
        a = {y == a.y ? a.x : 0, y};
        b = z > y ? CPointU{z == b.y ? b.x : Length(z), z} : CPointU{m_gen.Int(int(a.x), int(Length(y))), y};
    }
    switch (form) {
    case EForm::Caret:
        pane.view.SetLogicalCaretData(caret, false);
        trace << " caret " << PosText(caret);
        break;
    case EForm::Stream:
    case EForm::WholeOverSelection:
        if (PosEqual(a, b))
            return "";
        pane.view.ClickAt(a, false, false);
        pane.view.ClickAt(b, false, true);
        a = d.m_ptSelStart;
        b = d.m_ptSelEnd;
        trace << " " << PosText(a) << "-" << PosText(b);
        break;
    case EForm::Box:
        if (a.y == b.y)
            b.y = a.y < hi ? a.y + 1 : a.y - 1;
        b.x = std::min(b.x, Length(b.y));
        boxRows = ClickBox(pane.view, d, doc, a, b);
        trace << " box " << PosText(a) << "-" << PosText(b);
        break;
    case EForm::Multi: {
        std::vector<std::pair<CPointU, CPointU>> spans;
        for (int k = m_gen.Int(2, 4); k > 0; --k) {
            CPointU p = RandomPos(lo, hi), q = RandomPos(lo, hi);
            if (m_gen.Chance(60))
                q = {m_gen.Int(0, int(Length(p.y))), p.y};
            if (PosLess(q, p))
                std::swap(p, q);
            spans.push_back({p, q});
        }
        std::sort(spans.begin(), spans.end(), [](const auto& l, const auto& r) { return PosLess(l.first, r.first); });
        std::vector<std::pair<CPointU, CPointU>> apart;
        for (const auto& s : spans)
            if (apart.empty() || PosLess(apart.back().second, s.first))
                apart.push_back(s);
        auto* array = new std::vector<CSel>;
        for (auto it = apart.rbegin(); it != apart.rend(); ++it)
            array->push_back(MakeSel(it->first, it->second, m_gen.Chance(50) ? it->first : it->second));
        d.m_pSelArray = array;
        d.m_bSel = 1;
        d.m_iCurSel = -1;
        d.m_ptSelStart = d.m_ptSelEnd = SelCaret(array->front());
        pane.view.SetLogicalCaretData(SelCaret(array->front()), false);
        sels = *array;
        trace << " " << SelectionShown(d, pane.view);
        break;
    }
    case EForm::Count: break;
    }
    m_trace = trace.str();
    const CSeen seenBefore = Seen();

    // The reference.
    const bool whole = form == EForm::Caret || form == EForm::WholeOverSelection;
    // Carets alone select nothing to convert: refused, nothing changes.
    const bool caretsOnly = form == EForm::Multi && std::all_of(sels.begin(), sels.end(), [](const CSel& s) {
                                return PosEqual(SelStart(s), SelEnd(s));
                            });
    if (whole) {
        for (int64_t y = lo; y <= hi; ++y)
            ConvertPiece(y, 0, int32_t(Length(y)));
    } else if (form == EForm::Box) {
        for (const CBoxRow& r : boxRows)
            ConvertPiece(r.line, r.first, r.end);
    } else {
        std::vector<std::pair<CPointU, CPointU>> spans;
        if (form == EForm::Stream)
            spans.push_back({std::min(a, b, PosLess), std::max(a, b, PosLess)});
        else
            for (const CSel& s : sels)
                spans.push_back({SelStart(s), SelEnd(s)});
        for (const auto& [p, q] : spans)
            for (int64_t y = p.y; y <= q.y; ++y)
                if (!(y == q.y && q.x == 0 && q.y > p.y))
                    ConvertPiece(y, y == p.y ? int32_t(p.x) : 0, y == q.y ? int32_t(q.x) : int32_t(Length(y)));
    }
    const bool changed = !m_edits.empty();

    // The view the reference wants.
    if (whole) {
        // The selection goes; the caret keeps its line and column, inside the line and never
        // between the halves of a surrogate pair.
        const CPointU at = d.m_ptLogicalCaret;
        const std::u16string& t = m_ref[size_t(at.y)].text;
        int64_t x = std::min(at.x, Length(at.y));
        const bool insidePair = x > 0 && x < Length(at.y) && IsHighSurrogateUnit(t[size_t(x - 1)]) &&
                                IsLowSurrogateUnit(t[size_t(x)]);
        if (changed && insidePair)
            --x;
        wantSel = "caret " + PosText({x, at.y});
    } else if (form == EForm::Stream) {
        const CPointU top = std::min(a, b, PosLess), bottom = Map(std::max(a, b, PosLess));
        wantSel = changed ? ov::test::SelectionWanted(top, bottom, bottom) : seenBefore.sel;
    } else {
        std::vector<CSel> want;
        if (form == EForm::Box)
            for (const CBoxRow& r : boxRows)
                want.push_back(Sel(r.first, r.line, r.end, r.line));
        else
            want = sels;
        std::string s = "multi";
        for (const CSel& e : want)
            s += " " + PosText(Map({e.m_nStartPos, e.m_nStartLine})) + "-" + PosText(Map({e.m_nEndPos, e.m_nEndLine}));
        wantSel = changed || form == EForm::Box ? s + "; caret " + PosText(Map(SelEnd(want.front()))) : seenBefore.sel;
    }

    const bool wholeBit = form == EForm::WholeOverSelection;
    CFullHalfCore table = OVDefaultFullHalfTable(m_choice.flags);
    if ((m_choice.flags & FullHalfCustom) && !m_choice.chars.empty())
        OVFullHalfEnableChars(table, m_choice.chars);
    OVFullHalfPrepare(table, m_choice.flags);
    long count = 0;
    const int32_t status =
        pane.view.Convert(m_choice.flags | (wholeBit ? FullHalfWholeDocument : 0), &table, nullptr, 0, nullptr, &count);
    // 1: the selections held nothing to convert; 0x80004005: an empty document or narrowed
    // range, or carets alone.
    const bool emptyRange = lo == hi && Length(lo) == 0;
    if (status != 0 && !(status == 1 && !changed) &&
        !(status == int32_t(0x80004005u) && (doc.IsEmpty() || emptyRange || caretsOnly)))
        return "the conversion failed with " + std::to_string(status);
    m_nChanged += changed;

    CSeen want;
    want.lines = m_ref;
    want.sel = wantSel;
    want.modified = changed || before.modified;
    want.undoSteps = seenBefore.undoSteps + (changed ? 1 : 0);
    want.redoSteps = changed ? 0 : seenBefore.redoSteps;
    const CSeen after = Seen();
    if (!changed) {
        // Nothing to convert: the text, the steps and the flag stay; the selection of a
        // whole-document road goes all the same, unless the conversion was refused.
        want.sel = after.sel;
        if ((!whole || status < 0) && after.sel != seenBefore.sel)
            return "a conversion that changed nothing moved the selection" + Differ(after, seenBefore);
    }
    return CheckUndoableStep(pane.view, seenBefore, after, want, changed, [&] { return Seen(); }, [] {});
}

uint32_t Seeds()
{
    const char* env = std::getenv("OV_WIDTH_MODEL_SEEDS");
    return env && std::atoi(env) > 0 ? uint32_t(std::atoi(env)) : 12;
}

}  // namespace

TEST(FullHalfViewModel, ConversionsFollowTheReferenceWithUndoAndRedo)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    int changed = 0;
    for (const EStore store : {EStore::Memory, EStore::TempFile, EStore::Utf16Le, EStore::Utf8}) {
        for (int shape = 0; shape < 3; ++shape) {
            for (uint32_t seed = 1; seed <= Seeds(); ++seed) {
                SCOPED_TRACE(std::string(StoreName(store)) + " shape " + std::to_string(shape) + " seed " +
                             std::to_string(seed));
                CRun run(seed * 7919 + uint32_t(store) * 31 + uint32_t(shape), store, shape);
                const std::string failed = run.Go();
                ASSERT_EQ(failed, "");
                changed += run.m_nChanged;
            }
        }
    }
    EXPECT_GT(changed, 100);
}

// The whole-document bit over a selection of a narrowed document converts the narrowed part
// and takes the selection away; Undo gives the text back with the selection, for the width
// conversion and every other conversion that road serves (upper case here).
TEST(FullHalfViewModel, TheWholeDocumentBitInANarrowedDocumentUndoesToTheSelection)
{
    CPaneSettingsGuard settings;
    for (const uint32_t id : {FullHalfToHalf | FullHalfAllKinds | 0xC0u, 1u}) {
        SCOPED_TRACE(id);
        CPaneDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillStore(doc, EStore::Memory, u"\uFF41\u30AC\n\uFF42\u30AC b\n\uFF43\u30AC", file, true));
        doc.m_nRestrictTop = 1;
        doc.m_nRestrictBottom = 2;
        CTestPaneView pane(doc);
        pane.view.ClickAt({1, 1}, false, false);
        pane.view.ClickAt({3, 1}, false, true);
        const std::string selected = SelectionShown(pane.data(), pane.view);
        ASSERT_EQ(selected, "sel (1,1)-(3,1); caret (3,1)");
        CFullHalfCore table = OVDefaultFullHalfTable(id);
        OVFullHalfPrepare(table, id);
        ASSERT_EQ(pane.view.Convert(id | FullHalfWholeDocument, &table, nullptr, 0, nullptr, nullptr), 0);
        EXPECT_EQ(doc.GetLineText(1), id == 1u ? u"\uFF22\u30AC B" : u"b\uFF76\uFF9E b");
        EXPECT_EQ(doc.GetLineText(0), u"\uFF41\u30AC");
        EXPECT_EQ(doc.GetLineText(2), u"\uFF43\u30AC");
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(doc.GetLineText(1), u"\uFF42\u30AC b");
        EXPECT_EQ(SelectionShown(pane.data(), pane.view), selected);
        EXPECT_FALSE(doc.m_bModified);
    }
}

/// Lowers the longest line every conversion may make while it lives.
class CLongestLine {
public:
    explicit CLongestLine(int64_t units) { ov::conv1::SetLongestConvertedLineForTest(units); }
    ~CLongestLine() { ov::conv1::SetLongestConvertedLineForTest(0); }
    CLongestLine(const CLongestLine&) = delete;
    CLongestLine& operator=(const CLongestLine&) = delete;
};

// Half width splits each voiced katakana in two: a line that would pass the longest line is
// refused in words ("A line or the document would become too long.") with every line as it
// was, no step and the selection kept, whether a selection or the whole document is
// converted and wherever the lines are kept; a line that just fits converts.
TEST(FullHalfViewModel, AHalfWidthLineThatWouldGrowPastTheLongestLineIsRefused)
{
    CPaneSettingsGuard settings;
    constexpr int32_t TooLong = int32_t(0xA0000035u);
    const CLongestLine most(1000);
    const uint32_t flags = FullHalfToHalf | FullHalfAllKinds | 0xC0u;
    CFullHalfCore table = OVDefaultFullHalfTable(flags);
    OVFullHalfPrepare(table, flags);
    enum class EForm { Selection, Whole, WholeOverASelection };
    constexpr const char* FormNames[] = {" selection ", " whole ", " whole over a selection "};
    for (const EStore store : {EStore::Memory, EStore::TempFile, EStore::Utf16Le, EStore::Utf8}) {
        for (const EForm form : {EForm::Selection, EForm::Whole, EForm::WholeOverASelection}) {
            for (const int voiced : {500, 501}) {
                SCOPED_TRACE(std::string(StoreName(store)) + FormNames[int(form)] + std::to_string(voiced));
                const bool selection = form != EForm::Whole;
                CPaneDoc doc;
                std::unique_ptr<CTempTestFile> file;
                const std::u16string first = u"\uFF21\u30AC", grows(size_t(voiced), u'\u30AC');
                ASSERT_TRUE(FillStore(doc, store, first + u"\n" + grows + u"\n\uFF22", file, true));
                CTestPaneView pane(doc);
                if (selection) {
                    pane.view.ClickAt({0, 0}, false, false);
                    pane.view.ClickAt({1, 2}, false, true);
                } else {
                    pane.view.SetLogicalCaretData({1, 1}, false);
                }
                const std::string seen = SelectionShown(pane.data(), pane.view);
                pane.window.Clear();
                const uint32_t id = form == EForm::WholeOverASelection ? flags | FullHalfWholeDocument : flags;
                const int32_t status = pane.view.Convert(id, &table, nullptr, 0, nullptr, nullptr);
                if (voiced == 500) {
                    EXPECT_EQ(status, 0);
                    EXPECT_EQ(doc.GetLineLength(1, true), 1000);
                    EXPECT_EQ(doc.GetLineText(0), u"A\uFF76\uFF9E");
                    continue;
                }
                EXPECT_EQ(status, TooLong);
                EXPECT_EQ(pane.window.Count("ReportError " + std::to_string(uint32_t(TooLong))), 1) << "told once";
                EXPECT_EQ(doc.GetLineText(0), first);
                EXPECT_EQ(doc.GetLineText(1), grows);
                EXPECT_EQ(doc.GetLineText(2), u"\uFF22");
                EXPECT_FALSE(doc.m_bModified);
                EXPECT_TRUE(doc.IsUndoEmpty());
                EXPECT_EQ(SelectionShown(pane.data(), pane.view), selection ? seen : "caret (1,1)");
            }
        }
    }
}
// A conversion of the whole text keeps the caret's column: where joining a letter and its
// mark before the caret shortens the line, that column would fall inside a surrogate pair,
// and a letter typed there would split the pair. The caret goes to the pair's start, in a
// whole document and in a narrowed one; Undo gives the text and the caret back, Redo the
// conversion with the caret where the conversion left it.
TEST(FullHalfViewModel, AWholeTextConversionNeverLeavesTheCaretInsideASurrogatePair)
{
    CPaneSettingsGuard settings;
    const uint32_t flags = FullHalfToFull | FullHalfAllKinds | 0xC0u;
    CFullHalfCore table = OVDefaultFullHalfTable(flags);
    OVFullHalfPrepare(table, flags);
    for (const EStore store : {EStore::Memory, EStore::TempFile, EStore::Utf16Le, EStore::Utf8}) {
        for (const bool narrowed : {false, true}) {
            SCOPED_TRACE(std::string(StoreName(store)) + (narrowed ? " narrowed" : ""));
            CPaneDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillStore(doc, store, u"\uFF76\uFF9Ea\U0001F600b\nx", file, true));
            if (narrowed) {
                doc.m_nRestrictTop = 0;
                doc.m_nRestrictBottom = 1;
            }
            CTestPaneView pane(doc);
            pane.view.SetLogicalCaretData({3, 0}, false);
            doc.GetEditState().m_bNewUndoGroup = true;
            ASSERT_EQ(pane.view.Convert(flags, &table, nullptr, 0, nullptr, nullptr), 0);
            EXPECT_EQ(doc.GetLineText(0), u"\u30AC\uFF41\U0001F600\uFF42");
            EXPECT_EQ(SelectionShown(pane.data(), pane.view), "caret (2,0)") << "before the pair, not inside it";
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
            EXPECT_EQ(doc.GetLineText(0), u"\uFF76\uFF9Ea\U0001F600b");
            EXPECT_EQ(SelectionShown(pane.data(), pane.view), "caret (3,0)");
            ASSERT_EQ(pane.view.UndoRedo(true), 1);
            EXPECT_EQ(doc.GetLineText(0), u"\u30AC\uFF41\U0001F600\uFF42");
            const CPointU caret = pane.data().m_ptLogicalCaret;
            EXPECT_FALSE(caret.y == 0 && caret.x == 3) << "Redo leaves the caret inside the pair";
            pane.view.SetLogicalCaretData(pane.data().m_ptLogicalCaret, false);
            pane.view.Type(u'x');
            const std::u16string typed = doc.GetLineText(0);
            EXPECT_NE(typed.find(u"\U0001F600"), std::u16string::npos) << PrintableUnits(typed, 60);
        }
    }
}

// A caret right after a surrogate pair stays there when the conversion puts a mark after the
// pair (the pair and the mark then make one character on the screen).
TEST(FullHalfViewModel, ACaretRightAfterAPairStaysWhenAMarkFollowsIt)
{
    CPaneSettingsGuard settings;
    const uint32_t flags = FullHalfToHalf | FullHalfAllKinds | 0xC0u;
    CFullHalfCore table = OVDefaultFullHalfTable(flags);
    OVFullHalfPrepare(table, flags);
    for (const EStore store : {EStore::Memory, EStore::TempFile}) {
        for (const bool selection : {false, true}) {
            SCOPED_TRACE(std::string(StoreName(store)) + (selection ? " over a selection" : ""));
            CPaneDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillStore(doc, store, u"x\n\u30AB\U0001F600\u309B\u30EA\nab", file, true));
            CTestPaneView pane(doc);
            if (selection) {
                pane.view.ClickAt({0, 1}, false, false);
                pane.view.ClickAt({3, 1}, false, true);
            } else {
                pane.view.SetLogicalCaretData({3, 1}, false);
            }
            ASSERT_EQ(pane.view.Convert(flags | FullHalfWholeDocument, &table, nullptr, 0, nullptr, nullptr), 0);
            EXPECT_EQ(doc.GetLineText(1), u"\uFF76\U0001F600\uFF9E\uFF98");
            EXPECT_EQ(SelectionShown(pane.data(), pane.view), "caret (3,1)");
        }
    }
}

// A whole-text conversion in one pane keeps another pane's caret and selection end at their
// index: where a joined letter and mark shortened the line before them they go to the start
// of the surrogate pair they would stand inside, and a letter typed in that pane keeps the
// pair whole; told by the rewrite alone or by the end of the command's frame too.
TEST(FullHalfViewModel, AnotherPanesCaretNeverStaysInsideAPairAfterAWholeTextConversion)
{
    CPaneSettingsGuard settings;
    const uint32_t flags = FullHalfToFull | FullHalfAllKinds | 0xC0u;
    CFullHalfCore table = OVDefaultFullHalfTable(flags);
    OVFullHalfPrepare(table, flags);
    for (const EStore store : {EStore::Memory, EStore::TempFile}) {
        for (const bool frame : {false, true}) {
            for (const bool selection : {false, true}) {
                SCOPED_TRACE(std::string(StoreName(store)) + (frame ? " in a frame" : "") +
                             (selection ? " with a selection" : ""));
                CPaneDoc doc;
                std::unique_ptr<CTempTestFile> file;
                ASSERT_TRUE(FillStore(doc, store, u"\uFF76\uFF9Ea\U0001F600b\nx", file, true));
                CTestPaneView b(doc);
                b.view.SetLogicalCaretData({3, 0}, false);
                if (selection) {
                    b.data().m_bSel = 1;
                    b.data().m_ptSelStart = {0, 1};
                    b.data().m_ptSelEnd = {3, 0};
                }
                CTestPaneView a(doc);
                a.view.Activate();
                {
                    std::optional<ov::CUpdateFrame> command;
                    if (frame)
                        command.emplace();
                    ASSERT_EQ(a.view.Convert(flags, &table, nullptr, 0, nullptr, nullptr), 0);
                }
                ASSERT_EQ(doc.GetLineText(0), u"\u30AC\uFF41\U0001F600\uFF42");
                EXPECT_EQ(PosText(b.Caret()), "(2,0)") << "before the pair, not inside it";
                if (selection) {
                    EXPECT_EQ(PosText(b.data().m_ptSelStart), "(0,1)");
                    EXPECT_EQ(PosText(b.data().m_ptSelEnd), "(2,0)");
                }
                b.view.Activate();
                b.view.Type(u'x');
                EXPECT_EQ(doc.GetLineText(0), selection ? u"\u30AC\uFF41x\uFF58" : u"\u30AC\uFF41x\U0001F600\uFF42");
            }
        }
    }
}

// A whole-text conversion that stops part-way without the old text keeps the lines converted
// before the failure: a caret those lines moved inside a surrogate pair (a split mark before it)
// goes to the pair's start, over the whole document and a narrowed one.
TEST(FullHalfViewModel, AConversionStoppedPartWayKeepsTheCaretOutOfAPairInTheLinesItKept)
{
    CPaneSettingsGuard settings;
    constexpr uint32_t StoppedKept = 0xA0000060u;
    const uint32_t flags = FullHalfToHalf | FullHalfAllKinds | 0xC0u;
    CFullHalfCore table = OVDefaultFullHalfTable(flags);
    OVFullHalfPrepare(table, flags);
    for (const bool narrowed : {false, true}) {
        SCOPED_TRACE(narrowed ? "narrowed" : "whole");
        CPaneDoc doc;
        doc.Load({u"\u30AC\U0001F600\U0001F600", u"\uFF41", u"\uFF42", u"\uFF43"});
        if (narrowed) {
            doc.m_nRestrictTop = 0;
            doc.m_nRestrictBottom = 4;
        }
        CTestPaneView pane(doc);
        pane.view.SetLogicalCaretData({3, 0}, false);
        doc.GetEditState().m_bHistoryOff = true;
        doc.m_pConvertSeamForTest = [](CThreadConvert1Data& data) {
            data.m_nFaultLine = 2;
            data.m_nFaultStatus = int32_t(0x80070005u);
        };
        const int32_t status = pane.view.Convert(flags, &table, nullptr, 0, nullptr, nullptr);
        doc.m_pConvertSeamForTest = nullptr;
        doc.GetEditState().m_bHistoryOff = false;
        EXPECT_EQ(uint32_t(status), StoppedKept);
        EXPECT_EQ(doc.GetLineText(0), u"\uFF76\uFF9E\U0001F600\U0001F600");
        EXPECT_EQ(doc.GetLineText(2), u"\uFF42") << "the line that failed stays";
        EXPECT_EQ(SelectionShown(pane.data(), pane.view), "caret (2,0)") << "before the pair, not inside it";
    }
}

// Converting the selection over hostile text through the view core: a seeded model check
// of the case, locale case, normalization, width, reference, escape, percent, blank and
// indentation conversions over NUL units, lone surrogates and pairs split by a selection's
// edge, combining marks, characters whose case mapping changes length, half-width
// katakana with their marks, malformed references and escapes, empty and very long lines
// and mixed line ends; over stream, box and multi-selections, carets and the whole
// document, in memory and read in place from UTF-16 and UTF-8 files. Each step is compared
// with plainly written references (ICU for case and normalization, a loop per conversion
// for the rest): the text, the selections and the caret, the modified flag, what Undo and
// Redo offer, and the text and selections Undo and Redo give back.
#include "core/document/convert/convert_data.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/width/full_half.h"
#include "core/runtime/kernels/kernel_table.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/storages.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_filter.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/box_rows.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/convert_references.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {
using namespace convert_ref;

// ---- the model -----------------------------------------------------------------------------

/// What the view shows of its selection.
struct CViewState {
    int bSel = 0, bBox = 0;
    CPointU start, end, caret;
    bool array = false;
    std::vector<CSel> sels;
    int32_t colFirst = -1, colLast = -1;
    std::string Columns() const
    {
        return " columns " + std::to_string(std::min(colFirst, colLast)) + "-" +
               std::to_string(std::max(colFirst, colLast));
    }
    std::string Text() const
    {
        return "sel " + std::to_string(bSel) + " box " + std::to_string(bBox) + " start " + PosText(start) + " end " +
               PosText(end) + " caret " + PosText(caret) + " array " + (array ? Describe(sels) : std::string("none")) +
               Columns();
    }
    /// A selection of nothing shows as none; a multi-selection's own ends are not seen.
    std::string Visible() const
    {
        const bool none = array || !bSel || PosEqual(start, end);
        return (none ? std::string("no single selection")
                     : "box " + std::to_string(bBox) + " start " + PosText(start) + " end " + PosText(end)) +
               " caret " + PosText(caret) + " array " + (array ? Describe(sels) : std::string("none")) + Columns();
    }
};

CViewState StateOf(const CViewData& d)
{
    CViewState s;
    s.bSel = d.m_bSel;
    s.bBox = d.m_bBox;
    s.start = d.m_ptSelStart;
    s.end = d.m_ptSelEnd;
    s.caret = d.m_ptLogicalCaret;
    s.array = d.m_pSelArray != nullptr;
    if (d.m_pSelArray)
        s.sels = *d.m_pSelArray;
    s.colFirst = d.m_nSelColFirst;
    s.colLast = d.m_nSelColLast;
    return s;
}

std::vector<std::u16string> LinesOf(CBasicDoc& doc)
{
    std::vector<std::u16string> out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out.push_back(doc.GetLineText(y));
    return out;
}

/// Where the document keeps its lines: in memory, read in place from a UTF-16 (LE or BE)
/// or UTF-8 file, or copied from a UTF-16 LE file into the temporary line file.
enum class EStore { Memory, Utf16Le, Utf16Be, Utf8, LineFile };
const char* StoreName(EStore s)
{
    static const char* const Names[] = {"memory", "UTF-16 LE file in place", "UTF-16 BE file in place",
                                        "UTF-8 file in place", "temporary line file"};
    return Names[int(s)];
}
bool IsWide(EStore s) { return s == EStore::Utf16Le || s == EStore::Utf16Be || s == EStore::LineFile; }

enum class EShape { Stream, Whole, Caret, Box, Multi, Columns };
const char* ShapeName(EShape s)
{
    static const char* const Names[] = {"stream", "whole", "caret", "box", "multi", "columns"};
    return Names[int(s)];
}

/// The pieces of hostile text the lines are made of.
const std::u16string& Token(size_t k)
{
    static const std::vector<std::u16string> Tokens = {
        u"a", u"B", u"x", u" ", u"\t", u"\x3000", std::u16string(1, u'\0'), u"\x00DF", u"\x0149", u"\x0130",
        u"\x0131", u"\x03A3", u"\x03C2", u"\x03C3", u"\x00E9", u"e\x0301", u"\x0301", u"\x0308", u"\x01C5",
        u"\xD801\xDC00", u"\xD801\xDC28", u"\xD83D\xDE00", u"\xD800", u"\xDC00", u"\xFF76\xFF9E", u"\xFF8A\xFF9F",
        u"\xFF71\xFF9E", u"\xFF9E", u"\x30AC", u"\x30D1", u"\x30F4", u"\x3000", u"\xFF21", u"\xFF41", u"\xFF07",
        u"\x2019", u"\x201D", u"'", u"\"", u"\\", u"&", u"&amp;", u"&lt;", u"&LT;", u"&lT;", u"&#xFFFFFFFF;",
        u"&#0;", u"&#65;", u"&#x1F600;", u"&#55296;", u"&#x110000;", u"&#99999999999;", u"\\u00e9", u"\\uD800",
        u"\\uDC00", u"\\U0001F600", u"\\U00110000", u"%u0041", u"\\u0000", u"%", u"%G1", u"%F0%9F", u"%41",
        u"%C3%A9", u"%00", u"%e2%82", u"%F0%9F%98%80", u"1ST", u"don't", u"\xFDFA", u"\x00C5", u"A\x030A",
        u"\xFB01", u",", u",,", u", ",
    };
    return Tokens[k % Tokens.size()];
}
size_t TokenCount() { return 78; }

/// A pane over a document, driven as the editor drives it.
struct CHostilePane {
    explicit CHostilePane(CPaneDoc& doc) : pane(doc), hooks(pane.view) {}
    int Convert(uint32_t id)
    {
        hooks.m_calls.clear();
        pane.view.m_pDoc->GetEditState().m_bNewUndoGroup = true;
        int32_t value = 4;
        const char16_t* locale = id == LowerLocale || id == UpperLocale ? u"tr-TR" : nullptr;
        return pane.view.Convert1Core(hooks, id, HostFullHalf(), &value, nullptr, nullptr, 0, locale);
    }
    std::vector<CSel>& Array()
    {
        CViewData& d = pane.data();
        if (!d.m_pSelArray)
            d.m_pSelArray = new std::vector<CSel>;
        d.m_bSel = 1;
        d.m_iCurSel = -1;
        return *d.m_pSelArray;
    }
    CTestPaneView pane;
    CTestViewHooks hooks;
};

class CHostileModel {
public:
    CHostileModel(uint64_t seed, EStore store, bool csv) : m_rng(seed), m_store(store), m_csv(csv) {}
    bool Run(int steps, std::string& report);
    int m_nSteps = 0;

private:
    int64_t Rand(int64_t n) { return n <= 0 ? 0 : int64_t(m_rng() % uint64_t(n)); }
    bool Open(std::string& report);
    bool Step(std::string& report);
    bool Fail(const std::string& why, std::string& report);
    CPointU RandomPos()
    {
        const int64_t y = Rand(int64_t(m_lines.size()));
        const int64_t len = int64_t(m_lines[size_t(y)].size());
        // Near a line's end now and then, so that long lines are cut there too.
        return {len > 64 && Rand(3) == 0 ? len - Rand(64) : Rand(len + 1), y};
    }
    int32_t Length(int64_t y) const { return int32_t(m_lines[size_t(y)].size()); }

    struct CPiece {
        int64_t line;
        int32_t start, end;
    };
    struct CEdit {
        int32_t start, end, length;
    };
    void Apply(uint32_t id, std::vector<CPiece> pieces);
    CPointU Map(CPointU p) const;

    std::mt19937_64 m_rng;
    EStore m_store;
    /// A comma-separated document whose columns are selected.
    bool m_csv;
    CTestModes m_modes;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CPaneDoc> m_doc;
    std::unique_ptr<CHostilePane> m_pane;
    std::vector<std::u16string> m_lines;
    std::vector<std::u16string> m_original;
    std::vector<std::vector<CEdit>> m_edits;
    std::vector<std::string> m_log;
};

bool CHostileModel::Fail(const std::string& why, std::string& report)
{
    std::ostringstream out;
    out << StoreName(m_store) << (m_csv ? " csv" : "") << ": " << why << "\nsteps:\n";
    for (const std::string& s : m_log)
        out << "  " << s << "\n";
    out << "expected: " << Show(m_lines) << "\nactual:   " << Show(LinesOf(*m_doc)) << "\n";
    const std::vector<std::u16string> actual = LinesOf(*m_doc);
    for (size_t y = 0; y < std::min(actual.size(), m_lines.size()); ++y) {
        const std::u16string& a = actual[y];
        const std::u16string& e = m_lines[y];
        const size_t at =
            size_t(std::mismatch(a.begin(), a.begin() + std::min(a.size(), e.size()), e.begin()).first - a.begin());
        if (a != e)
            out << "line " << y << " differs at " << at << ": expected " << Show(e.substr(at >= 8 ? at - 8 : 0, 24))
                << " actual " << Show(a.substr(at >= 8 ? at - 8 : 0, 24)) << " (lengths " << e.size() << ", "
                << a.size() << ")\n";
    }
    report = out.str();
    return false;
}

bool CHostileModel::Open(std::string& report)
{
    // Now and then many lines, so that the workers' pieces hold several each.
    const int64_t count = Rand(6) == 0 ? 20 + Rand(60) : 1 + Rand(5);
    std::vector<std::u16string> lines;
    for (int64_t i = 0; i < count; ++i) {
        std::u16string l;
        const int64_t shape = Rand(8);
        if (shape == 0) {
            // An empty line.
        } else if (shape == 1) {
            // Past a vector block and a worker's piece: hostile tokens spread over 70,000 units.
            l.reserve(70100);
            while (l.size() < 70000)
                l += Rand(40) == 0 ? Token(size_t(Rand(int64_t(TokenCount()))))
                                   : std::u16string(1, u"aBz \x00E9,"[Rand(m_csv ? 6 : 5)]);
        } else {
            for (int64_t k = 1 + Rand(10); k > 0; --k)
                l += Token(size_t(Rand(int64_t(TokenCount()))));
        }
        lines.push_back(l);
    }
    m_doc = std::make_unique<CPaneDoc>();
    if (m_store == EStore::Memory) {
        m_doc->Load(lines);
        PutNulUnits(*m_doc, lines);
        m_doc->m_bModified = 0;
    } else {
        // Mixed line ends; the file holds what its encoding can hold.
        std::string bytes;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::u16string l = lines[i];
            if (i + 1 < lines.size())
                l += i % 3 == 0 ? u"\r\n" : i % 3 == 1 ? u"\n" : u"\r";
            if (IsWide(m_store)) {
                for (const char16_t c : l) {
                    const char lo = char(c & 0xFF), hi = char(c >> 8);
                    bytes += m_store == EStore::Utf16Be ? hi : lo;
                    bytes += m_store == EStore::Utf16Be ? lo : hi;
                }
            } else {
                std::string u8;
                for (size_t k = 0; k < l.size(); ++k) {
                    if (IsHigh(l[k]) && k + 1 < l.size() && IsLow(l[k + 1])) {
                        PutUtf8(u8, 0x10000 + ((uint32_t(l[k]) - 0xD800) << 10) + (l[k + 1] - 0xDC00u));
                        ++k;
                    } else {
                        PutUtf8(u8, IsHigh(l[k]) || IsLow(l[k]) ? 0xFFFD : l[k]);
                    }
                }
                bytes += u8;
            }
        }
        m_file = std::make_unique<CTempTestFile>(bytes);
        const CTextStorage storage = TextStorages[m_store == EStore::LineFile ? 1 : 2];
        const uint32_t codePage = m_store == EStore::Utf8 ? 65001 : m_store == EStore::Utf16Be ? 65538 : 65537;
        if (OpenInStorage(*m_doc, m_file->Path(), codePage, storage) < 0 || !IsInStorage(*m_doc, storage))
            return Fail("could not open", report);
        m_doc->m_nRestrictTop = m_doc->m_nRestrictBottom = -1;
    }
    m_lines = LinesOf(*m_doc);
    // A file read shows a NUL unit as a space, and UTF-8 holds no lone surrogate.
    std::vector<std::u16string> want = lines;
    for (std::u16string& l : want)
        for (char16_t& c : l)
            if (m_store != EStore::Memory && c == 0)
                c = u' ';
    if (m_store != EStore::Utf8 && m_lines != want)
        return Fail("opened text differs: " + Show(want), report);
    if (m_lines.size() != lines.size())
        return Fail("opened lines differ", report);
    m_original = m_lines;
    if (m_csv) {
        m_doc->m_nCsvMode = m_modes.Add(u",", false, false);
        m_doc->m_anSepPos = {10, 20, 30};
    }
    // Half the documents convert on several workers with small pieces, whatever their size.
    if (Rand(2)) {
        m_doc->m_nConvertSlotsForTest = int32_t(2 + Rand(4));
        m_doc->m_nConvertMinItemsForTest = 1;
        m_doc->SetStagingBytesForTest(uint32_t(256 + Rand(4096)));
    }
    m_pane = std::make_unique<CHostilePane>(*m_doc);
    return true;
}

void CHostileModel::Apply(uint32_t id, std::vector<CPiece> pieces)
{
    m_edits.assign(m_lines.size(), {});
    std::sort(pieces.begin(), pieces.end(),
              [](const CPiece& a, const CPiece& b) { return a.line != b.line ? a.line < b.line : a.start > b.start; });
    const int tab = std::max(m_doc->GetConfigTabSpace(), 1);
    for (const CPiece& piece : pieces) {
        std::u16string& line = m_lines[size_t(piece.line)];
        const std::u16string old = line.substr(size_t(piece.start), size_t(piece.end - piece.start));
        const std::u16string converted = ConvertPiece(id, old, tab, m_csv);
        if (converted == old)
            continue;
        line.replace(size_t(piece.start), size_t(piece.end - piece.start), converted);
        m_edits[size_t(piece.line)].push_back({piece.start, piece.end, int32_t(converted.size())});
    }
}

CPointU CHostileModel::Map(CPointU p) const
{
    if (p.y < 0 || p.y >= int64_t(m_edits.size()))
        return p;
    int64_t x = p.x;
    for (const CEdit& e : m_edits[size_t(p.y)]) {
        if (p.x >= e.end)
            x += e.length - (e.end - e.start);
        else if (p.x > e.start)
            x = std::min<int64_t>(x, x - (p.x - e.start) + std::min<int64_t>(p.x - e.start, e.length));
    }
    return {x, p.y};
}

bool CHostileModel::Step(std::string& report)
{
    CHostilePane& p = *m_pane;
    CViewData& d = p.pane.data();
    p.pane.view.Deselect();
    d.m_nSelColFirst = d.m_nSelColLast = -1;
    const CConversion& conv = Conversions[Rand(int64_t(std::size(Conversions)))];
    const uint32_t id = conv.id;
    EShape shape = m_csv ? EShape::Columns : EShape(Rand(5));
    if (conv.lineWise && (shape == EShape::Box || shape == EShape::Multi))
        shape = EShape::Stream;
    if (!conv.lineWise && shape == EShape::Caret)
        shape = EShape::Whole;
    const std::vector<std::u16string> before = m_lines;
    const bool modifiedBefore = m_doc->m_bModified != 0;
    const int64_t n = int64_t(m_lines.size());
    std::ostringstream step;
    step << conv.name << " over " << ShapeName(shape);
    std::vector<CPiece> pieces;
    const auto piecesOf = [&](CPointU a, CPointU b) {
        for (int64_t y = a.y; y <= b.y; ++y) {
            if (y == b.y && b.x == 0 && b.y > a.y)
                break;
            pieces.push_back({y, y == a.y ? int32_t(a.x) : 0, y == b.y ? int32_t(b.x) : Length(y)});
        }
    };
    std::vector<CSel> boxSels;
    switch (shape) {
    case EShape::Caret: {
        const CPointU at = RandomPos();
        p.pane.view.ClickAt(at, false, false);
        step << " " << PosText(d.m_ptLogicalCaret);
        const int64_t y = d.m_ptLogicalCaret.y;
        if (Length(y) > 0)
            pieces.push_back({y, 0, Length(y)});
        break;
    }
    case EShape::Whole:
    case EShape::Stream: {
        CPointU a{0, 0}, b{Length(n - 1), n - 1};
        if (shape == EShape::Stream) {
            a = RandomPos();
            b = RandomPos();
            if (PosEqual(a, b))
                b = {0, 0};
            if (PosEqual(a, b))
                b = {Length(n - 1), n - 1};
        }
        if (PosEqual(a, b)) {
            step << " of an empty document";
            break;
        }
        p.pane.view.ClickAt(a, false, false);
        p.pane.view.ClickAt(b, false, true);
        // The pieces follow the selection as the view made it.
        a = d.m_ptSelStart;
        b = d.m_ptSelEnd;
        step << " " << PosText(a) << "-" << PosText(b);
        if (PosLess(b, a))
            std::swap(a, b);
        if (conv.lineWise) {
            a.x = 0;
            if (b.x != 0)
                b.x = Length(b.y);
        }
        if (PosLess(a, b))
            piecesOf(a, b);
        break;
    }
    case EShape::Box: {
        const CPointU a = RandomPos();
        CPointU b = RandomPos();
        if (PosEqual(a, b))
            b = {std::min<int64_t>(a.x, Length((a.y + 1) % n)), (a.y + 1) % n};
        step << " box " << PosText(a) << "-" << PosText(b);
        for (const CBoxRow& r : ClickBox(p.pane.view, d, *m_doc, a, b)) {
            boxSels.push_back(Sel(r.first, r.line, r.end, r.line));
            pieces.push_back({r.line, r.first, r.end});
        }
        break;
    }
    case EShape::Multi: {
        // Selections and carets, some sharing a line, some over several lines.
        std::vector<std::pair<CPointU, CPointU>> spans;
        for (int64_t k = 1 + Rand(4); k > 0; --k) {
            CPointU a = RandomPos(), b = RandomPos();
            if (Rand(3) != 0)
                b = {Rand(Length(a.y) + 1), a.y};
            if (Rand(5) == 0)
                b = a;  // a caret
            if (PosLess(b, a))
                std::swap(a, b);
            spans.push_back({a, b});
        }
        std::sort(spans.begin(), spans.end(), [](const auto& l, const auto& r) { return PosLess(l.first, r.first); });
        std::vector<std::pair<CPointU, CPointU>> apart;
        for (const auto& s : spans)
            if (apart.empty() || PosLess(apart.back().second, s.first))
                apart.push_back(s);
        std::vector<CSel>& sels = p.Array();
        sels.clear();
        for (auto it = apart.rbegin(); it != apart.rend(); ++it)
            sels.push_back(MakeSel(it->first, it->second, Rand(2) ? it->first : it->second));
        d.m_ptSelStart = d.m_ptSelEnd = SelCaret(sels.front());
        p.pane.view.SetLogicalCaretData(SelCaret(sels.front()), false);
        step << " " << Describe(sels);
        for (const auto& [a, b] : apart)
            if (PosLess(a, b))
                piecesOf(a, b);
        break;
    }
    case EShape::Columns: {
        // The layout's columns (three separator positions).
        int32_t c1 = int32_t(Rand(3)), c2 = Rand(2) ? c1 : int32_t(Rand(3));
        p.pane.view.SelectColumns(c1, c2, false);
        step << " " << c1 << "-" << c2;
        if (c1 > c2)
            std::swap(c1, c2);
        // Over several columns each cell's text is converted by itself and the separators
        // stay; the indent and the unindent take the span from the first column's start to
        // the last one's end.
        const bool cellWise = c1 < c2 && id != Indent && id != Unindent;
        for (int64_t y = 0; y < n; ++y) {
            const std::u16string& line = m_lines[size_t(y)];
            if (line.empty())
                continue;
            std::vector<std::pair<int32_t, int32_t>> cells;
            int32_t at = 0;
            for (size_t i = 0; i <= line.size(); ++i)
                if (i == line.size() || line[i] == u',') {
                    cells.push_back({at, int32_t(i)});
                    at = int32_t(i + 1);
                }
            if (int32_t(cells.size()) <= c1)
                continue;
            const int32_t last = std::min(c2, int32_t(cells.size()) - 1);
            if (cellWise) {
                for (int32_t c = c1; c <= last; ++c)
                    pieces.push_back({y, cells[size_t(c)].first, cells[size_t(c)].second});
            } else if (cells[size_t(c1)].first < cells[size_t(last)].second || id == Indent) {
                pieces.push_back({y, cells[size_t(c1)].first, cells[size_t(last)].second});
            }
        }
        break;
    }
    }
    m_log.push_back(step.str());
    const size_t recordsBefore = m_doc->m_UndoList.Size();
    const bool undoBefore = !m_doc->IsUndoEmpty(), redoBefore = !m_doc->IsRedoEmpty();
    const CViewState stateBefore = StateOf(d);
    const int result = p.Convert(id);
    ++m_nSteps;
    Apply(id, pieces);
    const bool changed = m_lines != before;
    const auto sameState = [&](const CViewState& want, const char* when) {
        const CViewState now = StateOf(d);
        if (now.Text() == want.Text())
            return true;
        return Fail(std::string(when) + ":\n  view " + now.Text() + "\n  want " + want.Text(), report);
    };
    if (LinesOf(*m_doc) != m_lines)
        return Fail("text differs (result " + std::to_string(result) + ")", report);
    const bool noText = std::all_of(pieces.begin(), pieces.end(),
                                    [&](const CPiece& c) { return c.start == c.end && id != Indent; });
    if (result == EmptyRange && noText) {
        if (m_doc->m_UndoList.Size() != recordsBefore)
            return Fail("a refused conversion left history", report);
        return sameState(stateBefore, "a refused conversion changed the view");
    }
    if (result < 0)
        return Fail("conversion failed with " + std::to_string(result), report);
    if ((result == 0) != changed)
        return Fail("result " + std::to_string(result) + " but the text " + (changed ? "changed" : "stayed"), report);
    if (!changed) {
        if (m_doc->m_UndoList.Size() != recordsBefore || !m_doc->IsUndoEmpty() != undoBefore ||
            !m_doc->IsRedoEmpty() != redoBefore || (m_doc->m_bModified != 0) != modifiedBefore)
            return Fail("a conversion that changed nothing left history or the modified flag", report);
        return sameState(stateBefore, "a conversion that changed nothing changed the view");
    }
    if (!m_doc->m_bModified || m_doc->IsUndoEmpty() || !m_doc->IsRedoEmpty())
        return Fail("modified flag or undo and redo offered wrong", report);

    CViewState want = stateBefore;
    const auto follow = [&](CPointU q, bool always) {
        if (always || q.x > 0)
            q.x =
                std::max<int64_t>(0, q.x + int64_t(m_lines[size_t(q.y)].size()) - int64_t(before[size_t(q.y)].size()));
        return q;
    };
    const auto mapSels = [&](std::vector<CSel> sels) {
        for (CSel& s : sels)
            s = MakeSel(Map(SelStart(s)), Map(SelEnd(s)), Map(SelCaret(s)));
        return sels;
    };
    switch (shape) {
    case EShape::Caret: want.caret = follow(stateBefore.caret, true); break;
    case EShape::Whole:
    case EShape::Stream:
        if (conv.lineWise) {
            want.start = follow(stateBefore.start, false);
            want.end = follow(stateBefore.end, false);
            want.caret = want.end;
        } else {
            const CPointU top = std::min(stateBefore.start, stateBefore.end, PosLess);
            const CPointU bottom = std::max(stateBefore.start, stateBefore.end, PosLess);
            want.start = top;
            want.end = Map(bottom);
            want.caret = want.end;
        }
        break;
    case EShape::Box:
    case EShape::Multi:
        want.array = true;
        want.sels = mapSels(shape == EShape::Box ? boxSels : stateBefore.sels);
        want.start = SelStart(want.sels.back());
        want.caret = SelEnd(want.sels.front());
        break;
    case EShape::Columns: {
        // The selection ends where the cell right of the last selected one starts on the
        // bottom line (the line's end after the last column).
        const int64_t y = std::max(stateBefore.start.y, stateBefore.end.y);
        const int32_t last = std::max(stateBefore.colFirst, stateBefore.colLast);
        int32_t column = 0, x = 0;
        const std::u16string& line = m_lines[size_t(y)];
        for (; x < int32_t(line.size()); ++x) {
            if (line[size_t(x)] == u',' && column++ == last) {
                ++x;
                break;
            }
        }
        want.end = {x, y};
        want.caret = want.end;
        if (!want.bSel) {
            want.start = want.end;
            break;
        }
        // It starts where the first selected column's cell starts on the top line (the line's
        // end where the line has no such cell), as selecting the columns puts it.
        const int64_t top = std::min(stateBefore.start.y, stateBefore.end.y);
        const int32_t first = std::min(stateBefore.colFirst, stateBefore.colLast);
        const std::u16string& topLine = m_lines[size_t(top)];
        int32_t cell = 0, from = first == 0 ? 0 : int32_t(topLine.size());
        for (int32_t i = 0; i < int32_t(topLine.size()) && first > 0; ++i) {
            if (topLine[size_t(i)] == u',' && ++cell == first) {
                from = i + 1;
                break;
            }
        }
        want.start = {from, top};
        break;
    }
    }
    if (!sameState(want, "the view after the conversion"))
        return false;
    const std::vector<std::u16string> after = m_lines;
    if (p.pane.view.UndoRedo(false) != 1 || LinesOf(*m_doc) != before)
        return Fail("undo did not give the text back: " + Show(LinesOf(*m_doc)), report);
    if ((m_doc->m_bModified != 0) != modifiedBefore)
        return Fail("undo left the modified flag wrong", report);
    // The undo record keeps the selection's ends, not its columns, which Undo finds again
    // from the layout: where a top or bottom line lacks the selected columns or its cells
    // reach past their columns' widths (as hostile lines do) the ends cannot tell them.
    // Where both lines hold every selected column in cells no wider than the layout's, the
    // columns are compared too (after Redo as well); the others on tame lines by their own
    // test.
    const auto holds = [&](const std::vector<std::u16string>& text) {
        if (shape != EShape::Columns)
            return false;
        const int32_t last = std::max(stateBefore.colFirst, stateBefore.colLast);
        for (const int64_t y : {std::min(stateBefore.start.y, stateBefore.end.y),
                                std::max(stateBefore.start.y, stateBefore.end.y)}) {
            const std::u16string& line = text[size_t(y)];
            int32_t cells = 1, width = 0;
            for (const char16_t c : line) {
                width = c == u',' ? 0 : width + 1;
                if (c == u',')
                    ++cells;
                if (width > 8 || c < 0x20 || c > 0x2FF)
                    return false;
            }
            if (cells <= last)
                return false;
        }
        return true;
    };
    const bool columnsHeld = holds(before) && holds(after);
    CViewState undone = stateBefore;
    if (shape == EShape::Columns && !columnsHeld) {
        undone.colFirst = d.m_nSelColFirst;
        undone.colLast = d.m_nSelColLast;
    }
    if (!sameState(undone, "the view after undo"))
        return false;
    if (m_doc->IsRedoEmpty())
        return Fail("redo not offered after undo", report);
    if (p.pane.view.UndoRedo(true) != 1 || LinesOf(*m_doc) != after)
        return Fail("redo did not give the result back: " + Show(LinesOf(*m_doc)), report);
    // An untitled document left empty counts as unmodified, as after New.
    const bool emptyUntitled = m_doc->IsEmpty() && m_doc->m_bUntitled == 1;
    if ((!m_doc->m_bModified && !emptyUntitled) || !m_doc->IsRedoEmpty() || m_doc->IsUndoEmpty())
        return Fail("redo left the modified flag or what undo and redo offer wrong", report);
    CViewState now = StateOf(d);
    // The column range comes back from the recorded ends, which cannot tell whether the
    // selection takes an empty last column: not compared after redo.
    if (!columnsHeld) {
        now.colFirst = want.colFirst;
        now.colLast = want.colLast;
    }
    if (now.Visible() != want.Visible())
        return Fail("the view after redo:\n  view " + now.Visible() + "\n  want " + want.Visible(), report);
    return true;
}

bool CHostileModel::Run(int steps, std::string& report)
{
    if (!Open(report))
        return false;
    for (int i = 0; i < steps; ++i)
        if (!Step(report))
            return false;
    // Undo all the way gives the text as opened and an unmodified document.
    while (!m_doc->IsUndoEmpty())
        if (m_pane->pane.view.UndoRedo(false) != 1)
            return Fail("undo failed", report);
    m_lines = m_original;
    if (LinesOf(*m_doc) != m_original)
        return Fail("undoing every step did not give the opened text", report);
    if (m_doc->m_bModified)
        return Fail("undoing every step left the document modified", report);
    return true;
}

uint64_t Seeds(uint64_t fallback)
{
    const char* env = std::getenv("OV_CONVERT_MODEL_SEEDS");
    return env && std::atoll(env) > 0 ? uint64_t(std::atoll(env)) : fallback;
}

}  // namespace

// Every kernel family the processor has (scalar, SSE2, AVX2) gives the references' results.
TEST(ConvertHostileText, ModelCheckOverEveryStorageAndSelectionShape)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    const ov::EKernelSelection before = ov::KernelSelection();
    int steps = 0, families = 0;
    for (const ov::EKernelSelection family :
         {ov::EKernelSelection::Scalar, ov::EKernelSelection::Sse2, ov::EKernelSelection::Avx2}) {
        ov::SetVectorKernelsUpTo(family);
        if (ov::KernelSelection() != family)
            continue;  // not on this processor
        ++families;
        for (const EStore store : {EStore::Memory, EStore::Utf16Le, EStore::Utf16Be, EStore::Utf8, EStore::LineFile}) {
            for (uint64_t seed = 1; seed <= Seeds(30); ++seed) {
                CHostileModel model(seed * 104729 + uint64_t(store), store, seed % 4 == 0);
                std::string report;
                const bool ok = model.Run(8, report);
                if (!ok)
                    ov::SetVectorKernelsUpTo(before);
                ASSERT_TRUE(ok) << "kernels " << int(family) << " seed " << seed << "\n" << report;
                steps += model.m_nSteps;
            }
        }
    }
    ov::SetVectorKernelsUpTo(before);
    EXPECT_GE(families, 2);
    EXPECT_GE(steps, families * 5 * int(Seeds(30)) * 8);
}

// Hostile spans, each converted as part of its line (the one-line step) and as the whole
// first line of a two-line selection (the workers), with the same result: pairs split by
// the selection's edge convert unit by unit, references and escapes out of range or of
// value 0 stay, undecodable percent bytes keep their escapes, a mark outside the span is
// not composed.
TEST(ConvertHostileText, SpansAtTheEdgesOfCharactersAndOfTheRules)
{
    CPaneSettingsGuard settings;
    struct CCase {
        const char* name;
        std::u16string line;
        int32_t a, b;
        uint32_t id;
        std::u16string after;
    };
    const std::u16string pair = u"\xD83D\xDE00";
    const CCase cases[] = {
        {"upper_of_a_low_surrogate_alone", u"x\xD801\xDC28y", 2, 4, Upper, u"x\xD801\xDC28Y"},
        {"upper_of_a_whole_pair", u"x\xD801\xDC28y", 0, 4, Upper, u"X\xD801\xDC00Y"},
        {"lower_keeps_dotted_capital_i_and_sharp_s", u"\x00DF\x0149\x0130\x03A3", 0, 4, Lower,
         u"\x00DF\x0149\x0130\x03C3"},
        {"nfc_composes_after_a_lone_surrogate_and_its_mark", u"\xD800\x0301" u"e\x0301", 0, 4, Nfc,
         u"\xD800\x0301\x00E9"},
        {"full_width_leaves_a_mark_outside_the_span", u"\xFF76\xFF9E", 0, 1, FullWidth, u"\x30AB\xFF9E"},
        {"references_out_of_range_or_zero_stay", u"&#xFFFFFFFF;&#0;&#x110000;&#55296;&#99999999999;", 0, 47, DecodeRefs,
         u"&#xFFFFFFFF;&#0;&#x110000;\xD800&#99999999999;"},
        {"escapes_out_of_range_stay", u"\\uD800\\U0011FFFF\\u0000\\U00000041", 0, 32, DecodeUcn,
         u"\xD800\\U0011FFFF\\u0000A"},
        {"an_undecodable_percent_run_keeps_its_escapes", u"a% %G1 %F0%9F%41", 0, 16, DecodePercentUtf8,
         u"a% %G1 %F0%9FA"},
        {"percent_encoding_half_a_pair", pair, 0, 1, EncodePercentUtf8, u"%ef%bf%bd\xDE00"},
        {"escaping_half_a_pair", pair, 1, 2, EncodeUcn, u"\xD83D\\ude00"},
        {"numeric_reference_of_half_a_pair", pair, 0, 1, EncodeNumeric, u"&#55357;\xDE00"},
        {"trims_take_ideographic_spaces", u" \t\x3000x\x3000 ", 0, 6, TrimTrailing, u" \t\x3000x"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool whole : {false, true}) {
            CPaneDoc doc;
            const std::u16string line = whole ? c.line.substr(size_t(c.a), size_t(c.b - c.a)) : c.line;
            doc.Load({line, u"z"});
            doc.m_bModified = 0;
            CHostilePane p(doc);
            p.pane.view.ClickAt({whole ? 0 : c.a, 0}, false, false);
            p.pane.view.ClickAt(whole ? CPointU{0, 1} : CPointU{c.b, 0}, false, true);
            ASSERT_EQ(p.Convert(c.id), 0);
            const std::u16string want =
                whole ? c.after.substr(size_t(c.a), c.after.size() - (c.line.size() - size_t(c.b)) - size_t(c.a))
                      : c.after;
            EXPECT_EQ(Show(doc.Line(0)), Show(want)) << (whole ? "workers" : "one-line step");
            EXPECT_EQ(doc.Line(1), u"z");
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(Show(doc.Line(0)), Show(line));
            EXPECT_FALSE(doc.m_bModified);
        }
    }
}

// Selected columns converted and given back by Undo come back as the same columns, also
// when the top line holds fewer cells than the first selected column (the selection then
// starts past that line's end); Redo gives the conversion's columns again where the bottom
// line holds them.
TEST(ConvertHostileText, UndoGivesBackTheSelectedColumnsOverShortLines)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        int32_t first, last;
        uint32_t id;
    };
    const CCase cases[] = {
        {"every_line_holds_the_columns", {u"a,b,c", u"d,e,f"}, 1, 2, Upper},
        {"the_top_line_holds_one_cell", {u"abc", u"a,b,c"}, 1, 2, Upper},
        {"two_short_lines_on_top", {u"abc", u"x", u"a,b,c", u"d,e,f"}, 1, 2, Upper},
        {"a_short_top_line_and_the_last_column", {u"a", u"b,c,d"}, 2, 2, Upper},
        {"a_short_top_line_encoded", {u"a,b", u"c,d,\x00E9"}, 2, 2, EncodePercentUtf8},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestModes modes;
        CPaneDoc doc;
        doc.Load(c.lines);
        doc.m_nCsvMode = modes.Add(u",", false, false);
        doc.m_anSepPos = {10, 20, 30};
        CHostilePane p(doc);
        CViewData& d = p.pane.data();
        p.pane.view.SelectColumns(c.first, c.last, false);
        const CViewState before = StateOf(d);
        ASSERT_EQ(before.colFirst, c.first);
        ASSERT_EQ(p.Convert(c.id), 0);
        const CViewState after = StateOf(d);
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(Show(LinesOf(doc)), Show(c.lines));
        EXPECT_EQ(StateOf(d).Text(), before.Text());
        ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
        EXPECT_EQ(StateOf(d).Text(), after.Text());
    }
}

// Under a filter in force, the lines it hides stay as they are wherever they lie in the
// range: between the ends (the workers skip them) and at its last line (converted on its
// own), selected by Select All, by a stream ending inside the last line, or converted as the
// whole document; one undo gives every line back.
TEST(ConvertHostileText, LinesHiddenByTheFilterStayAsTheyAreAtTheEndsOfTheRange)
{
    CPaneSettingsGuard settings;
    const std::vector<std::u16string> lines = {u"ab \x30AC", u"cd \x30AC", u"ef \x30AC", u"gh \x30AC", u"ij \x30AC"};
    const int64_t hidden[] = {0, 2, 4};
    for (const uint32_t id : {Upper, EncodePercentUtf8, HalfWidth, Indent, Nfd}) {
        for (const char* road : {"select all", "stream into the last line", "whole document"}) {
            SCOPED_TRACE(std::string(road) + " id " + std::to_string(id));
            CPaneDoc doc;
            doc.Load(lines);
            SetFilterInForce(doc, true);
            for (const int64_t y : hidden)
                doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
            doc.ReCalcPos(true, 0, -1, false);
            doc.SetViewLines(0, doc.GetLineCount(), -1, false);
            CHostilePane p(doc);
            int result = 0;
            if (road[0] == 'w') {
                p.pane.view.Deselect();
                doc.GetEditState().m_bNewUndoGroup = true;
                result = p.pane.view.Convert(id | 0x100, HostFullHalf(), nullptr, 0, nullptr, nullptr);
            } else {
                if (road[0] == 's' && road[1] == 'e') {
                    p.pane.view.SelectAll();
                } else {
                    p.pane.view.ClickAt({1, 1}, false, false);
                    p.pane.view.ClickAt({2, 4}, false, true);
                }
                result = p.Convert(id);
            }
            ASSERT_EQ(result, 0);
            for (int64_t y = 0; y < int64_t(lines.size()); ++y) {
                const bool isHidden = std::find(std::begin(hidden), std::end(hidden), y) != std::end(hidden);
                if (isHidden)
                    EXPECT_EQ(Show(doc.Line(y)), Show(lines[size_t(y)])) << "hidden line " << y;
                else
                    EXPECT_NE(Show(doc.Line(y)), Show(lines[size_t(y)])) << "shown line " << y;
            }
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(Show(LinesOf(doc)), Show(lines));
        }
    }
}

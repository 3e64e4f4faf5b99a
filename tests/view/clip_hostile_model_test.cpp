// A seeded model check of copy, cut and paste over hostile content: Copy and Cut of a
// stream selection, Paste of the copied text or of a text with U+0000, lone surrogates and
// CR, LF and CR LF mixed (at the caret or over a selection), Copy of a box, Paste of box
// text at the caret (short lines padded, rows past the end on new lines) and Paste of
// several lines at several carets (one line a caret, the rest on new lines below the last
// caret), on lines holding tabs, surrogate pairs, lone surrogates, combining marks, wide
// characters and U+0000, with CR LF, lone CR and LF line ends mixed and a last line
// without an end; some runs narrow the document to a part, some hide lines under a filter
// (there only copies run, and the hidden lines are no part of the text). A plainly
// written reference gives what the user must see after every command: the lines and their
// ends, the caret and the selections, the modified flag, the steps Undo and Redo offer and
// the text a copy hands out. After every change Undo gives back exactly what was seen
// before it and Redo what was seen after it. Lines in memory, on the temporary line file,
// read in place from UTF-16 LE and UTF-8 files and from a file of code page 1252.

#include "core/document/str_line.h"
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
using ov::test::EndAsRead;
using ov::test::FileText;
using ov::test::FillStore;
using ov::test::HasCrLfPair;
using ov::test::HideLines;
using ov::test::LinesSeenOf;
using ov::test::LinesShown;
using ov::test::OpenedAsWritten;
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
    u"a", u"b", u"x", u" ", u"\t", u"\u3000", u"\u3042", u"e\u0301", u"a\u20D0", u"\U0001F600", u"\u00A0",
    std::u16string(1, u'\0'), std::u16string(1, char16_t(0xD800)), u"q" + std::u16string(1, char16_t(0xDC00)), u"/"};

class CGen : public ov::test::CSeededGen {
public:
    explicit CGen(uint32_t seed) : CSeededGen(seed, Pieces) {}
    /// Printable ASCII without tabs: one view column a unit.
    std::u16string Plain(int len)
    {
        std::u16string s;
        for (int i = 0; i < len; ++i)
            s += char16_t(u'a' + Int(0, 25));
        return s;
    }
};

bool IsPlain(const std::u16string& s)
{
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c >= 0x20 && c < 0x7F; });
}

std::vector<CLine> MakeLines(CGen& gen)
{
    std::vector<CLine> lines;
    for (int i = gen.Int(2, 9); i > 0; --i) {
        std::u16string s;
        if (gen.Chance(65)) {
            s = gen.Plain(gen.Chance(15) ? 0 : gen.Int(1, 12));
        } else {
            const int len = gen.Chance(5) ? gen.Int(1500, 3000) : gen.Int(1, 12);
            while (int(s.size()) < len)
                s += gen.Piece();
        }
        static const uint8_t Ends[] = {LineEndCrLf, LineEndCr, LineEndLf};
        lines.push_back({s, Ends[gen.Int(0, 2)]});
    }
    EndAsRead(lines, gen);
    return lines;
}

/// The parts of a text between its line breaks (CR LF, CR, LF).
std::vector<std::u16string> Parts(const std::u16string& text)
{
    std::vector<std::u16string> parts(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            parts.emplace_back();
        } else {
            parts.back() += text[i];
        }
    }
    return parts;
}

// ---- what the user sees -----------------------------------------------------------------

using CSeen = ov::test::CLinesSeen;

// ---- the run ----------------------------------------------------------------------------

enum class ECommand { Copy, Cut, PasteCopied, PasteHostile, CopyBox, PasteBox, PasteCarets, Count };
const char* CommandName(ECommand c)
{
    static const char* const Names[] = {"Copy",     "Cut",       "Paste (copied)", "Paste (hostile text)",
                                        "Copy (box)", "Paste (box)", "Paste (carets)"};
    return Names[int(c)];
}

class CRun {
public:
    CRun(uint32_t seed, EStore store, int shape) : m_gen(seed), m_store(store), m_shape(shape) {}
    std::string Go();
    std::map<int, int> m_changedBy;
    std::map<int, int> m_ranBy;  // commands that ran and matched the reference
    int m_refused = 0;  // pastes refused whole (rows left over below the narrowed part)

private:
    std::string Step();
    CSeen Seen();
    int64_t Lines() const { return int64_t(m_ref.size()); }
    int64_t Length(int64_t y) const { return int64_t(m_ref[size_t(y)].text.size()); }
    CPointU RandomPos(int64_t lo, int64_t hi);
    /// The break a line's break reads as: the last line reads as the line before it.
    uint8_t ReadsAs(int64_t y) const;
    /// The stream text of [a, b) as a copy hands it out: every line end CR LF, hidden lines
    /// left out.
    std::u16string StreamText(CPointU a, CPointU b) const;
    void DeleteRange(CPointU from, CPointU to);
    /// Inserts text at p with every break of the kind p's line reads as; the end of it.
    CPointU InsertAt(CPointU p, const std::u16string& text);
    /// The rows from `from` on that found no line or caret, padded to column, at column 0 of
    /// the line after anchor (the last line that took a row; past the document's last line
    /// on new lines): a last row without a break joins that line's text. False when that
    /// line lies below the narrowed part: the paste is refused whole.
    bool RowsBelow(int64_t anchor, const std::vector<std::u16string>& rows, size_t from, int64_t column,
                   bool finalBreak);
    /// Lines [first, last] all plain (a view column a unit).
    bool AllPlain(int64_t first, int64_t last) const;
    std::u16string HostileText();

    CGen m_gen;
    EStore m_store;
    int m_shape;  // 0 plain, 1 lines hidden by a filter, 2 narrowed to a part
    int64_t m_top = 0, m_bottom = 0;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CPaneDoc> m_doc;
    std::unique_ptr<CTestPaneView> m_pane;
    std::vector<CLine> m_ref;
    uint8_t m_default = LineEndCrLf;
    std::u16string m_clip;
    uint32_t m_clipKind = 0;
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

uint8_t CRun::ReadsAs(int64_t y) const
{
    if (y + 1 < Lines())
        return m_ref[size_t(y)].end;
    return y > 0 ? m_ref[size_t(y - 1)].end : m_default;
}

std::u16string CRun::StreamText(CPointU a, CPointU b) const
{
    std::u16string out;
    bool first = true;
    for (int64_t y = a.y; y <= b.y; ++y) {
        if (m_ref[size_t(y)].hidden)
            continue;
        if (!first)
            out += u"\r\n";
        first = false;
        const std::u16string& t = m_ref[size_t(y)].text;
        const size_t from = y == a.y ? size_t(a.x) : 0;
        const size_t to = y == b.y ? size_t(b.x) : t.size();
        out += t.substr(from, to - from);
    }
    return out;
}

void CRun::DeleteRange(CPointU from, CPointU to)
{
    if (from.y == to.y) {
        m_ref[size_t(from.y)].text.erase(size_t(from.x), size_t(to.x - from.x));
        return;
    }
    // A deletion over lines takes the document's kind for new lines from its first line's
    // end (from the configuration when it has one line).
    m_default = Lines() > 1 && m_ref[0].end != LineEndNone ? m_ref[0].end
                                                            : uint8_t(m_doc->Config().m_CustomizeInfo.m_nCrLfNew);
    CLine& first = m_ref[size_t(from.y)];
    const CLine& last = m_ref[size_t(to.y)];
    first.text = first.text.substr(0, size_t(from.x)) + last.text.substr(size_t(to.x));
    first.end = last.end;
    m_ref.erase(m_ref.begin() + from.y + 1, m_ref.begin() + to.y + 1);
}

CPointU CRun::InsertAt(CPointU p, const std::u16string& text)
{
    const std::vector<std::u16string> parts = Parts(text);
    CLine& line = m_ref[size_t(p.y)];
    if (parts.size() == 1) {
        line.text.insert(size_t(p.x), text);
        return {p.x + int64_t(text.size()), p.y};
    }
    const uint8_t kind = ReadsAs(p.y);
    const CLine tail{line.text.substr(size_t(p.x)), line.end};
    line.text = line.text.substr(0, size_t(p.x)) + parts[0];
    line.end = kind;
    std::vector<CLine> added;
    for (size_t i = 1; i < parts.size(); ++i)
        added.push_back({parts[i], kind});
    added.back().text += tail.text;
    added.back().end = tail.end;
    m_ref.insert(m_ref.begin() + p.y + 1, added.begin(), added.end());
    return {int64_t(parts.back().size()), p.y + int64_t(parts.size()) - 1};
}

bool CRun::RowsBelow(int64_t anchor, const std::vector<std::u16string>& rows, size_t from, int64_t column,
                     bool finalBreak)
{
    if (from >= rows.size())
        return true;
    const std::u16string pad(size_t(column), u' ');
    int64_t y = anchor + 1;
    // A line below the part takes none: the paste is refused whole.
    if (y < Lines() && y >= m_bottom)
        return false;
    if (y >= Lines()) {
        m_ref.back().end = ReadsAs(Lines() - 1);
        m_ref.push_back({u"", LineEndNone});
    }
    // The rows go in at column 0 of the line: a last row without a break joins its text.
    const uint8_t kind = ReadsAs(y);
    const CLine tail = m_ref[size_t(y)];
    std::vector<CLine> added;
    for (size_t i = from; i < rows.size(); ++i)
        added.push_back({pad + rows[i], kind});
    if (finalBreak) {
        added.push_back(tail);
    } else {
        added.back().text += tail.text;
        added.back().end = tail.end;
    }
    m_ref.erase(m_ref.begin() + y);
    m_ref.insert(m_ref.begin() + y, added.begin(), added.end());
    return true;
}

bool CRun::AllPlain(int64_t first, int64_t last) const
{
    for (int64_t y = first; y <= last; ++y)
        if (!IsPlain(m_ref[size_t(y)].text))
            return false;
    return true;
}

std::u16string CRun::HostileText()
{
    std::u16string s;
    static const char16_t* const Breaks[] = {u"\r\n", u"\r", u"\n"};
    for (int k = m_gen.Int(1, 4); k > 0; --k) {
        for (int n = m_gen.Int(0, 4); n > 0; --n)
            s += m_gen.Piece();
        if (k > 1 || m_gen.Chance(30))
            s += Breaks[m_gen.Int(0, 2)];
    }
    return s.empty() ? u"z" : s;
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
    // The last line of a one-line document reads as the document's own kind.
    m_default = uint8_t(m_doc->m_byDefReturnType & 3);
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
    const ECommand command = ECommand(m_gen.Int(0, int(ECommand::Count) - 1));
    m_trace = CommandName(command);
    StartModelStep(doc, pane, m_top, m_bottom);
    const bool filtered = m_shape == 1;
    // Under a filter only the copies run, from shown line to shown line.
    if (filtered && command != ECommand::Copy)
        return "";
    const int64_t lo = m_top, hi = m_bottom - 1;
    CPointU a = RandomPos(lo, hi), b = RandomPos(lo, hi);
    if (b.y < a.y || (b.y == a.y && b.x < a.x))
        std::swap(a, b);
    if (filtered && (m_ref[size_t(a.y)].hidden || m_ref[size_t(b.y)].hidden))
        return "";
    const std::vector<CLine> old = m_ref;
    std::string wantSel;
    std::u16string wantCopy;
    uint32_t wantKind = 1;
    bool copies = false;
    std::u16string pasted;
    std::vector<CPointU> carets;
    // Rows left over below the narrowed part refuse the paste, told once, changing nothing.
    bool refused = false;

    switch (command) {
    case ECommand::Copy:
    case ECommand::Cut: {
        if (PosEqual(a, b))
            b = {Length(a.y), a.y};
        if (PosEqual(a, b))
            return "";
        d.m_ptSelStart = a;
        d.m_ptSelEnd = b;
        d.m_bSel = 1;
        pane.view.SetLogicalCaretData(b, false);
        copies = true;
        wantCopy = StreamText(a, b);
        if (command == ECommand::Cut) {
            DeleteRange(a, b);
            wantSel = SelectionWanted(a, a, a);
        } else {
            wantSel = SelectionWanted(a, b, b);
        }
        break;
    }
    case ECommand::PasteCopied:
    case ECommand::PasteHostile: {
        pasted = command == ECommand::PasteCopied && m_clipKind == 1 && !m_clip.empty() ? m_clip : HostileText();
        // Over a selection now and then: the selection goes first.
        if (m_gen.Chance(40) && !PosEqual(a, b)) {
            d.m_ptSelStart = a;
            d.m_ptSelEnd = b;
            d.m_bSel = 1;
            pane.view.SetLogicalCaretData(b, false);
            DeleteRange(a, b);
        } else {
            pane.view.SetLogicalCaretData(a, false);
        }
        const CPointU end = InsertAt(a, pasted);
        wantSel = SelectionWanted(end, end, end);
        break;
    }
    case ECommand::CopyBox: {
        // Down from a plain line while the lines stay plain.
        if (!IsPlain(m_ref[size_t(a.y)].text))
            return "";
        int64_t end = a.y;
        while (end < hi && end < a.y + 4 && IsPlain(m_ref[size_t(end + 1)].text))
            ++end;
        if (end == a.y)
            return "";
        b = {int64_t(m_gen.Int(0, 12)), end};
        a.x = std::min<int64_t>(a.x, 12);
        const int64_t left = std::min(a.x, b.x), right = std::max(a.x, b.x);
        d.m_ptSelStart = {left, a.y};
        d.m_ptSelEnd = {right, b.y};
        d.m_bSel = 1;
        d.m_bBox = 1;
        pane.view.SetLogicalCaretData(d.m_ptSelEnd, false);
        copies = true;
        wantKind = 3;
        for (int64_t y = a.y; y <= b.y; ++y) {
            const std::u16string& t = m_ref[size_t(y)].text;
            const size_t from = std::min<size_t>(size_t(left), t.size());
            wantCopy += t.substr(from, std::min<size_t>(size_t(right), t.size()) - from) + u"\r\n";
        }
        wantSel = SelectionWanted({left, a.y}, {right, b.y}, {right, b.y}, true);
        break;
    }
    case ECommand::PasteBox:
    case ECommand::PasteCarets: {
        // Rows of the copied box or of hostile text without breaks of their own.
        std::vector<std::u16string> rows;
        if (m_clipKind == 3 && m_gen.Chance(60)) {
            rows = Parts(m_clip);
            rows.pop_back();  // the last row's break starts no row
        } else {
            for (int k = m_gen.Int(2, 4); k > 0; --k) {
                std::u16string row;
                for (int n = m_gen.Int(0, 3); n > 0; --n)
                    row += m_gen.Piece();
                rows.push_back(row);
            }
        }
        if (rows.size() < 2)
            return "";
        static const char16_t* const Breaks[] = {u"\r\n", u"\r", u"\n"};
        for (size_t i = 0; i < rows.size(); ++i) {
            // An empty last row is a row only when a break ends it.
            const bool ended = i + 1 < rows.size() || rows[i].empty() || m_gen.Chance(50);
            const char16_t* br = ended ? Breaks[m_gen.Int(0, 2)] : u"";
            // A CR, an empty row and an LF would read as one CR LF.
            if (rows[i].empty() && !pasted.empty() && pasted.back() == u'\r' && br[0] == u'\n')
                br = u"\r";
            pasted += rows[i] + br;
        }
        const bool finalBreak = pasted.back() == u'\r' || pasted.back() == u'\n';
        if (command == ECommand::PasteBox) {
            // The rows go down from the caret's line; the empty last line of the document
            // takes one; rows past the part's end go on new lines after its last line.
            const int64_t last = std::min<int64_t>(hi, a.y + int64_t(rows.size()) - 1);
            if (!AllPlain(a.y, last))
                return "";
            pane.view.SetLogicalCaretData(a, false);
            int64_t bottom = m_bottom;
            if (bottom == Lines() && bottom - 1 > a.y && m_ref.back().text.empty())
                --bottom;
            const int64_t column = a.x;
            auto put = [&](int64_t y, const std::u16string& row) {
                std::u16string& t = m_ref[size_t(y)].text;
                if (int64_t(t.size()) < column)
                    t.append(size_t(column - int64_t(t.size())), u' ');
                t.insert(size_t(column), row);
            };
            size_t i = 0;
            for (int64_t y = a.y; y < bottom && i < rows.size(); ++y, ++i)
                put(y, rows[i]);
            refused = !RowsBelow(a.y + int64_t(i) - 1, rows, i, column, finalBreak);
            wantSel = SelectionWanted(a, a, a);
        } else {
            // Carets on two or three plain lines of the part at one column, kept bottom
            // first as the pane keeps them.
            std::vector<int64_t> plain, lines;
            for (int64_t y = lo; y <= hi; ++y)
                if (IsPlain(m_ref[size_t(y)].text))
                    plain.push_back(y);
            if (plain.size() < 2)
                return "";
            for (int k = m_gen.Int(2, 3); k > 0; --k)
                lines.push_back(plain[size_t(m_gen.Int(0, int(plain.size()) - 1))]);
            std::sort(lines.begin(), lines.end());
            lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
            if (lines.size() < 2)
                return "";
            g_HostSettings.m_bEnableMultiSel = true;
            auto* sels = new std::vector<CSel>;
            for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
                const CPointU p{std::min<int64_t>(a.x, Length(*it)), *it};
                sels->push_back(MakeSel(p, p, p));
                carets.insert(carets.begin(), p);
            }
            d.m_pSelArray = sels;
            d.m_bSel = 1;
            d.m_ptSelStart = d.m_ptSelEnd = carets.back();
            pane.view.SetLogicalCaretData(carets.back(), false);
            // One row a caret from the top; the rows left go on new lines after the bottom
            // caret's line, padded to its column.
            std::vector<CPointU> after = carets;
            const size_t fit = std::min(rows.size(), carets.size());
            for (size_t i = 0; i < fit; ++i) {
                m_ref[size_t(carets[i].y)].text.insert(size_t(carets[i].x), rows[i]);
                after[i].x += int64_t(rows[i].size());
            }
            refused = !RowsBelow(carets.back().y, rows, fit, carets.back().x, finalBreak);
            wantSel = "multi";
            for (auto it = after.rbegin(); it != after.rend(); ++it)
                wantSel += " " + PosText(*it) + "-" + PosText(*it);
            wantSel += "; caret " + PosText(after.back());
        }
        break;
    }
    default:
        break;
    }
    if (refused)
        m_ref = old;
    if (HasCrLfPair(m_ref)) {
        m_ref = old;
        m_trace += " (left out: a CR line before an empty LF line)";
        pane.view.EditDeselect();
        return "";
    }
    m_trace += " " + PosText(a) + "-" + PosText(b);
    if (!pasted.empty())
        m_trace += " \"" + PrintableUnits(pasted, 40) + "\"";
    // What was seen before the command: the selection set above.
    CSeen before = Seen();

    std::u16string copied;
    uint32_t kind = 0;
    int32_t status = 0;
    switch (command) {
    case ECommand::Copy:
    case ECommand::CopyBox: status = pane.view.Copy(copied, kind, false); break;
    case ECommand::Cut: status = pane.view.Cut(copied, kind); break;
    case ECommand::PasteCopied:
    case ECommand::PasteHostile: pane.view.Paste(pasted, 1, false, false, nullptr); break;
    case ECommand::PasteBox: pane.view.Paste(pasted, 3, false, false, nullptr); break;
    case ECommand::PasteCarets: pane.view.Paste(pasted, 1, false, false, nullptr); break;
    default: break;
    }
    if (copies) {
        if (status != 0 || copied != wantCopy || kind != wantKind)
            return "the copied text differs: status " + std::to_string(status) + " kind " + std::to_string(kind) +
                   "\n    got  \"" + PrintableUnits(copied, 200) + "\"\n    want \"" + PrintableUnits(wantCopy, 200) +
                   "\"";
        m_clip = copied;
        m_clipKind = kind;
    }
    std::vector<std::string> told;
    for (const std::string& call : pane.window.m_calls)
        if (call.rfind("ReportError", 0) == 0)
            told.push_back(call);
    pane.window.m_calls.clear();
    if (refused) {
        const CSeen after = Seen();
        if (told.size() != 1 || told[0] != "ReportError " + std::to_string(0xA00000B5u))
            return "a refusal of rows below the part is not told once in its words (" + std::to_string(told.size()) +
                   " told)";
        if (!SameSeen(after, before))
            return "a refused paste changed what is seen" + Differ(after, before);
        ++m_ranBy[int(command)];
        ++m_refused;
        return "";
    }
    if (!told.empty())
        return "the command reported " + told[0];

    ++m_ranBy[int(command)];
    const CSeen after = Seen();
    // A stream paste is a step even where it gives back the text it replaced; rows that
    // add nothing (empty rows at carets or at the caret's line) leave none.
    const bool stream = command == ECommand::PasteCopied || command == ECommand::PasteHostile;
    bool changed = stream || m_ref.size() != old.size();
    for (size_t y = 0; !changed && y < m_ref.size(); ++y)
        changed = m_ref[y].text != old[y].text || m_ref[y].end != old[y].end;
    CSeen want = after;
    want.lines = m_ref;
    want.sel = wantSel;
    const std::string failed = CheckUndoableStep(
        pane.view, before, after, want, changed, [&] { return Seen(); }, [&] { ++m_changedBy[int(command)]; });
    if (!failed.empty() || !changed)
        return failed;
    // The replays deleted lines too: the kind for new lines is the document's now.
    m_default = uint8_t(doc.m_byDefReturnType & 3);
    return "";
}

class ClipHostileModel : public ::testing::TestWithParam<EStore> {};

TEST_P(ClipHostileModel, EveryCopyCutAndPasteEqualsThePlainReferenceAndUndoAndRedoGiveBackWhatWasSeen)
{
    CPaneSettingsGuard settings;
    std::map<int, int> changedBy, ranBy;
    int refused = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        for (int shape = 0; shape < 3; ++shape) {
            SCOPED_TRACE(std::string(StoreName(GetParam())) + ", seed " + std::to_string(seed) + ", shape " +
                         std::to_string(shape));
            CRun run(seed * 7919u + uint32_t(shape), GetParam(), shape);
            const std::string failed = run.Go();
            ASSERT_TRUE(failed.empty()) << failed;
            for (const auto& [c, n] : run.m_changedBy)
                changedBy[c] += n;
            for (const auto& [c, n] : run.m_ranBy)
                ranBy[c] += n;
            refused += run.m_refused;
        }
    }
    for (int c = 0; c < int(ECommand::Count); ++c) {
        EXPECT_GT(ranBy[c], 20) << CommandName(ECommand(c));
    }
    EXPECT_GT(refused, 5) << "pastes refused below the narrowed part";
    for (ECommand c : {ECommand::Cut, ECommand::PasteCopied, ECommand::PasteHostile, ECommand::PasteBox,
                       ECommand::PasteCarets}) {
        EXPECT_GT(changedBy[int(c)], 20) << CommandName(c);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, ClipHostileModel, ::testing::ValuesIn(AllStores), [](const auto& info) {
    std::string id = StoreName(info.param);
    for (char& c : id)
        c = (c == ' ' || c == '-') ? '_' : c;
    return id;
});

}  // namespace

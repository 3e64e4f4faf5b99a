#pragma once
// The parts the seeded pane models over hostile text share: a reference line, the seeded
// draws with a table of text pieces, a caret column that never splits a surrogate pair, the
// CR line before an empty LF line that a deletion joins, and what a model compares of a pane
// (its lines with their ends, the caret and selections, the modified flag and the steps Undo
// and Redo offer) with the picture of it in a failure's message.

#include "tests/support/text/units_text.h"
#include "tests/view/hostile_stores.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace ov::test {

/// A line of a model's reference document: its text, its end (LineEndCrLf, LineEndCr,
/// LineEndLf, or LineEndNone for the last line) and whether a filter hides it.
struct CRefLine {
    std::u16string text;
    uint8_t end;
    bool hidden = false;
};

/// The seeded draws of a model; `Piece` draws from the table of text pieces the model gives
/// (it must outlive the draws).
class CSeededGen {
public:
    template <size_t N>
    CSeededGen(uint32_t seed, const std::u16string (&pieces)[N]) : m_rng(seed), m_pieces(pieces), m_count(N)
    {
    }
    /// Draws without pieces of text (`Piece` is not to be called).
    explicit CSeededGen(uint32_t seed) : m_rng(seed), m_pieces(nullptr), m_count(0) {}
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    int64_t Int64(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(m_rng); }
    bool Chance(int percent) { return Int(0, 99) < percent; }
    const std::u16string& Piece() { return m_pieces[size_t(Int(0, int(m_count) - 1))]; }
    /// One of items, each as likely.
    template <class T, size_t N>
    const T& Pick(const T (&items)[N])
    {
        return items[size_t(Int(0, int(N) - 1))];
    }
    std::mt19937& Rng() { return m_rng; }

private:
    std::mt19937 m_rng;
    const std::u16string* m_pieces;
    size_t m_count;
};

/// How the lines of a model's document are drawn: minLines to maxLines of them, each by a
/// chance of longPercent in 100 1,500 to 3,000 units long, else empty by one of emptyPercent,
/// else 1 to maxShort units.
struct CLinesShape {
    int minLines, maxLines, longPercent, emptyPercent, maxShort;
};

/// Lines drawn by gen in shape, made of gen's pieces, each ended by CR LF, CR or LF, the end
/// as a read leaves it (`EndAsRead`).
template <class TGen>
std::vector<CRefLine> PieceLines(TGen& gen, const CLinesShape& shape)
{
    std::vector<CRefLine> lines;
    for (int i = gen.Int(shape.minLines, shape.maxLines); i > 0; --i) {
        std::u16string s;
        const int len = gen.Chance(shape.longPercent) ? gen.Int(1500, 3000)
                        : gen.Chance(shape.emptyPercent) ? 0
                                                         : gen.Int(1, shape.maxShort);
        while (int(s.size()) < len)
            s += gen.Piece();
        static const uint8_t Ends[] = {LineEndCrLf, LineEndCr, LineEndLf};
        lines.push_back({s, Ends[gen.Int(0, 2)]});
    }
    EndAsRead(lines, gen);
    return lines;
}

/// A caret column in text drawn by gen: the start by a chance of startPercent in 100, else
/// the end by one of 20, else any column; never between the halves of a surrogate pair (the
/// pane puts no caret there).
template <class TGen>
int64_t RandomColumn(TGen& gen, const std::u16string& text, int startPercent = 30)
{
    const int64_t size = int64_t(text.size());
    int64_t x = gen.Chance(startPercent) ? 0 : gen.Chance(20) ? size : gen.Int(0, int(size));
    if (x > 0 && x < size && IsHighHalf(text[size_t(x - 1)]) && IsLowHalf(text[size_t(x)]))
        --x;
    return x;
}

/// Whether a CR line comes before an empty LF line: the document joins such a pair into one
/// CR LF when a deletion reaches it (it reads and saves as one), so models leave the steps
/// that make one out.
template <class TLine>
bool HasCrLfPair(const std::vector<TLine>& lines)
{
    for (size_t y = 1; y < lines.size(); ++y)
        if (lines[y - 1].end == LineEndCr && lines[y].text.empty() && lines[y].end == LineEndLf)
            return true;
    return false;
}

/// What a model compares of a pane: the lines with their ends, the caret and the selection
/// (or every selection) as `SelectionShown` writes them, the modified flag, and the steps
/// Undo and Redo offer.
struct CLinesSeen {
    std::vector<CRefLine> lines;
    std::string sel;
    bool modified = false;
    int64_t undoSteps = 0, redoSteps = 0;
};

/// What the pane over doc shows.
inline CLinesSeen LinesSeenOf(CPaneDoc& doc, CTestPaneView& pane)
{
    CLinesSeen s;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        s.lines.push_back(LineAsSeen<CRefLine>(doc, y));
    s.sel = SelectionShown(pane.data(), pane.view);
    s.modified = doc.m_bModified != 0;
    s.undoSteps = StepsOffered(doc, false);
    s.redoSteps = StepsOffered(doc, true);
    return s;
}

/// The picture of what is seen in a failure's message, each line cut at cut units.
inline std::string Describe(const CLinesSeen& s, size_t cut = 60)
{
    std::ostringstream out;
    out << s.lines.size() << " lines; " << s.sel << (s.modified ? " modified" : "") << " undo " << s.undoSteps
        << " redo " << s.redoSteps << "\n    [";
    out << LinesShown(s.lines, [&](const std::u16string& t) { return PrintableUnits(t, cut); }) << "]";
    return out.str();
}

/// Whether a and b show the same (a line's hidden mark aside: the lines' text and ends are
/// what is seen).
inline bool SameSeen(const CLinesSeen& a, const CLinesSeen& b)
{
    if (a.sel != b.sel || a.modified != b.modified || a.undoSteps != b.undoSteps || a.redoSteps != b.redoSteps ||
        a.lines.size() != b.lines.size())
        return false;
    for (size_t y = 0; y < a.lines.size(); ++y)
        if (a.lines[y].text != b.lines[y].text || a.lines[y].end != b.lines[y].end)
            return false;
    return true;
}

/// Both pictures, and the first line whose text differs cut around its first differing unit.
inline std::string Differ(const CLinesSeen& got, const CLinesSeen& want)
{
    std::string out = "\n    got  " + Describe(got) + "\n    want " + Describe(want);
    for (size_t y = 0; y < std::min(got.lines.size(), want.lines.size()); ++y) {
        const std::u16string& g = got.lines[y].text;
        const std::u16string& w = want.lines[y].text;
        if (g == w)
            continue;
        size_t at = 0;
        while (at < g.size() && at < w.size() && g[at] == w[at])
            ++at;
        const size_t from = at > 20 ? at - 20 : 0;
        out += "\n    line " + std::to_string(y) + " differs at " + std::to_string(at) + "\n      got  " +
               PrintableUnits(std::u16string_view(g).substr(std::min(from, g.size())), 60) + "\n      want " +
               PrintableUnits(std::u16string_view(w).substr(std::min(from, w.size())), 60);
        break;
    }
    return out;
}

/// "" when a pane just opened over lines shows them (its selection, modified flag and steps
/// as seen), else what differs.
inline std::string OpenedAsWritten(const CLinesSeen& seen, const std::vector<CRefLine>& lines)
{
    CLinesSeen want = seen;
    want.lines = lines;
    return SameSeen(seen, want) ? "" : "opened:" + Differ(seen, want);
}

/// The start of a model's step: a new undo step, nothing selected (no box either), and top
/// and bottom the part the document shows now (its narrowed lines, or every line: the part
/// follows the edits).
inline void StartModelStep(CPaneDoc& doc, CTestPaneView& pane, int64_t& top, int64_t& bottom)
{
    doc.GetEditState().m_bNewUndoGroup = true;
    pane.view.EditDeselect();
    pane.data().m_bBox = 0;
    pane.data().m_bSel = 0;
    top = 0;
    bottom = doc.GetLineCount();
    doc.GetRestrictRange(top, bottom, 0);
}

}  // namespace ov::test

// A seeded model check of the fill command through a real pane: fills of separated-values
// columns (one or several, with lines a filter hides, below the last line, repeat and
// don't-overwrite), rows, plain boxes and the text of one line, in every mode and all four
// directions, handles pulled back, each compared with a model filler built on the series
// model; one Undo gives back the text, caret, selection and line ends exactly, one Redo the
// fill. Bookmarks are compared after the fill, the Undo and the Redo: the fill moves none;
// the Undo gives the block of source and destination lines back as one text, and every line
// of it its bookmark; the Redo gives back those after the fill.

#include "core/document/str_line.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/fill_series.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/test_filter.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/comma_rows.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using comma_rows::Cells;
using comma_rows::Join;
using comma_rows::Lines;
using comma_rows::Narrow;
using comma_rows::Show;
using comma_rows::Split;

// Runs seeded random fills through the real fill code and compares each result with text worked
// out beside it. CModelRun::One draws the lines, source and destination, builds the expected lines
// with CModelStrip or ModelColumns, and only then loads the document and calls AutoFillCore. Both
// sides start from the same lines, so source cells must be written into them before the model
// copies them. CSeen snapshots carry the comparison across fill, Undo and Redo. The model calls
// the AutoFill series functions for detection, choice and number format, so what it works out
// itself is which text lands where.
std::u16string Word(std::mt19937& rng, int minLen, int maxLen)
{
    std::u16string w;
    const int len = minLen + int(rng() % unsigned(maxLen - minLen + 1));
    for (int i = 0; i < len; ++i)
        w += char16_t(u'a' + rng() % 5);
    return w;
}

std::u16string Number(int64_t v) { return AutoFillFormatValue(v, 0); }

/// What one strip writes, by the series model: destination k (0 next to the source) of
/// count destinations, from the examples in the fill direction.
struct CModelStrip {
    // Held in fill direction, so the last element is the one next to the destination either way. A
    // source of 1, 2, 3 filled upward comes in as 3, 2, 1, which lets the series run on past 1.
    Lines examples;
    bool forward = true;
    bool series = false;
    // False when the choice is to write nothing or when all examples are empty. Callers test it
    // before they write, and then leave the destination and even its cell count as they were.
    bool any = false;
    std::u16string prefix, suffix;
    int64_t next = 0, step = 0;
    int32_t width = 0;
    int64_t usedStep = 0;

    CModelStrip(const Lines& e, uint32_t mode, int64_t value, bool fwd) : examples(e), forward(fwd)
    {
        // Detection fills prefix, suffix, next and width from the examples. The choice then takes
        // the detected start and step together with mode and value, and its answer replaces next
        // and step, so the order of the two calls matters.
        int64_t detected = 0;
        const int kind = AutoFillDetectSeries(examples, prefix, suffix, next, detected, width);
        const CAutoFillChoice choice = AutoFillChooseWrite(kind, mode, value, !forward, examples.size(), next, detected);
        any = choice.m_nKind != 0 &&
              std::any_of(examples.begin(), examples.end(), [](const std::u16string& x) { return !x.empty(); });
        series = choice.m_nKind == 2;
        next = choice.m_nNext;
        step = choice.m_nStep;
        // ModelColumns hands this on as the value for the next column. For a single example filled
        // upward or leftward the sign is turned back, because the next strip is again told that it
        // fills backward. This must be read before the resize below, which can change the number
        // of examples to 1.
        usedStep = forward || examples.size() != 1 ? step : -step;
        // Equal examples give the same text at every k, so one stands for all of them.
        if (!series && std::all_of(examples.begin(), examples.end(), [&](const auto& x) { return x == examples[0]; }))
            examples.resize(1);
    }
    /// A column or a box: downward the examples in turn; upward the far line takes the
    /// source's top example and the destination repeats the source top-down.
    std::u16string Vertical(int64_t k, int64_t count) const
    {
        // In a series k alone decides the value, whatever the direction: step already carries the
        // sign. With next 4 and step 2 the destinations nearest to farthest get 4, 6, 8.
        if (series)
            return prefix + AutoFillFormatValue(next + k * step, width) + suffix;
        const int64_t n = int64_t(examples.size());
        if (forward)
            return examples[size_t(k % n)];
        // Counts from the far end so that the pattern starts whole there and is cut next to the
        // source. Source A over B arrives as {B, A}; with count 3, k = 2 gives index 1 (A), k = 1
        // gives 0 (B) and k = 0 gives 1 (A), which reads A, B, A from the top.
        return examples[size_t(n - 1 - (count - 1 - k) % n)];
    }
    /// A row: leftward the far cell takes the source cell nearest the destination.
    std::u16string Row(int64_t k, int64_t count) const
    {
        if (series)
            return prefix + AutoFillFormatValue(next + k * step, width) + suffix;
        const int64_t n = int64_t(examples.size());
        // Turns the starting point so that the far cell, k = count - 1, lands on the last example.
        // With n = 3 and count = 4 the turn is 2, so k = 0 to 3 take the indexes 2, 0, 1, 2. This
        // is the same index the upward formula in Vertical gives.
        const int64_t turn = forward ? 0 : (n - count % n) % n;
        return examples[size_t((turn + k) % n)];
    }
    /// The text of one line's destination of w columns.
    std::u16string InLine(int64_t w) const
    {
        std::u16string text;
        // Whole items are laid down until at least w columns are covered. The loop ends only if
        // the items have some length; the one example passed in here has at least two characters.
        for (int64_t k = 0; int64_t(text.size()) < w; ++k) {
            const std::u16string item = series ? prefix + AutoFillFormatValue(next + k * step, width) + suffix
                                               : examples[size_t(k % int64_t(examples.size()))];
            // Leftward each new item goes in front, so that item 0 stays next to the source.
            text = forward ? text + item : item + text;
        }
        // The cut falls on the side away from the source. For the item ab and w = 3, rightward
        // gives aba and leftward gives bab.
        return forward ? text.substr(0, size_t(w)) : text.substr(text.size() - size_t(w));
    }
};

/// What the user sees.
/// What the user sees: with a multi-selection its selections are the selection.
struct CSeen {
    // Seen and the expected selection in One fill these members by position in a braced list, so a
    // new member or a changed order has to be followed in both places.
    std::u16string text;
    CPointU caret, selStart, selEnd;
    bool sel = false;
    std::vector<CSel> sels;
    // Each line's ending as its record holds it (the last line's too, which the text leaves
    // out: the status bar shows it, and a line typed after it takes it).
    std::vector<uint8_t> ends;
    std::vector<int64_t> marks;  // the lines that hold a bookmark
    bool operator==(const CSeen& o) const
    {
        const auto same = [](const CSel& a, const CSel& b) {
            return PosEqual(SelStart(a), SelStart(b)) && PosEqual(SelEnd(a), SelEnd(b)) &&
                   PosEqual(SelCaret(a), SelCaret(b));
        };
        // The plain selection ends count only when there is a selection and no multi-selection.
        // Without this a stale start or end that nothing shows would make two equal views differ.
        return text == o.text && ends == o.ends && marks == o.marks && PosEqual(caret, o.caret) && sel == o.sel && sels.size() == o.sels.size() &&
               std::equal(sels.begin(), sels.end(), o.sels.begin(), same) &&
               (!sel || !sels.empty() || (PosEqual(selStart, o.selStart) && PosEqual(selEnd, o.selEnd)));
    }
};

// Text for failure messages. The selection ends are printed whenever a selection exists, also in
// cases where the comparison passes over them.
std::string Describe(const CSeen& s)
{
    std::ostringstream out;
    out << "caret " << s.caret.x << "," << s.caret.y;
    if (s.sel)
        out << " sel " << s.selStart.x << "," << s.selStart.y << "-" << s.selEnd.x << "," << s.selEnd.y;
    out << " sels " << s.sels.size();
    for (const CSel& sel : s.sels)
        out << " (" << SelStart(sel).x << "," << SelStart(sel).y << "-" << SelEnd(sel).x << "," << SelEnd(sel).y
            << " at " << SelCaret(sel).x << "," << SelCaret(sel).y << ")";
    out << " text " << Narrow(s.text) << " ends ";
    for (const uint8_t e : s.ends)
        out << int(e);
    out << " bookmarks";
    for (const int64_t line : s.marks)
        out << " " << line;
    return out.str();
}

/// BoxMultiSel: a box with multi-selection on ("host.enableMultiSel"), which the box
/// writer may turn into one selection a row.
enum class EKind { Column, Row, Box, Multi, InLine, Flash, BoxMultiSel };

class CModelRun {
public:
    // One seed feeds three separate generators. Drawing more from m_extra or m_marks leaves the
    // sequence of m_rng alone, so the lines and fills of a given seed stay the same.
    CModelRun(uint32_t seed, EKind kind) : m_rng(seed), m_extra(seed ^ 0x5EEDu), m_marks(seed ^ 0xB00Cu), m_kind(kind)
    {
    }

    void Run(int fills)
    {
        for (int i = 0; i < fills; ++i) {
            SCOPED_TRACE("fill " + std::to_string(i));
            One();
            // A failed ASSERT in One leaves only One, so the loop has to look for failures itself.
            // It stops at the first failing fill, and the trace above names its index.
            if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure())
                return;
        }
        // Most fills write something: the check is not passed by fills that do nothing.
        EXPECT_GT(m_nChanged, fills / 2);
    }

private:
    // Flash counts as separated values too: its source and destination are cells, while the other
    // kinds use character columns.
    bool Csv() const { return m_kind == EKind::Column || m_kind == EKind::Row || m_kind == EKind::Flash; }

    // Copies everything, including the multi-selection array, so that a snapshot keeps its
    // contents while the fill, Undo and Redo change the view.
    CSeen Seen(CPaneDoc& doc, CTestPaneView& pane)
    {
        const CViewData& d = pane.data();
        std::vector<uint8_t> ends;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            ends.push_back(doc.RecordAt(y)->GetLineEnd());
        return {doc.GetText(), d.m_ptLogicalCaret, d.m_ptSelStart, d.m_ptSelEnd, d.m_bSel == 1,
                d.m_pSelArray ? *d.m_pSelArray : std::vector<CSel>(), std::move(ends), MarkedLines(doc)};
    }

    static std::vector<int64_t> MarkedLines(CPaneDoc& doc)
    {
        std::vector<int64_t> lines;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            if (doc.IsBookmarkLine(y))
                lines.push_back(y);
        return lines;
    }

    // The document's own list of pairs, a second way of reading the bookmarks besides the line by
    // line question in MarkedLines. One uses it to compare the state before and after the fill.
    static std::vector<std::pair<int64_t, int64_t>> Bookmarks(CPaneDoc& doc)
    {
        std::vector<std::pair<int64_t, int64_t>> marks;
        doc.GetBookmarks(&marks);
        return marks;
    }

    Lines TextLines(CPaneDoc& doc)
    {
        Lines out;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            out.push_back(doc.Line(y));
        return out;
    }

    uint32_t RandomMode()
    {
        static const uint32_t modes[] = {ovFillDefault, ovFillCopy, ovFillSeries, 3};
        return modes[m_rng() % 4];
    }

    /// Source examples: a series of numbers (with a prefix, a width) or words.
    Lines RandomExamples(int n, bool fixedWidth)
    {
        // With fixedWidth each example has exactly three characters, which the box model needs
        // because it replaces three columns at a time. Numbers start at 300 to 399 and up to three
        // examples step by -2 to 2 or by 7, so they stay between 296 and 413.
        Lines e;
        if (m_rng() % 2) {
            const std::u16string prefix = !fixedWidth && m_rng() % 2 ? u"n" : u"";
            const int64_t first = fixedWidth ? 300 + int64_t(m_rng() % 100) : int64_t(m_rng() % 30) - 10;
            const int64_t step = m_rng() % 4 ? int64_t(m_rng() % 5) - 2 : 7;
            for (int i = 0; i < n; ++i)
                e.push_back(prefix + Number(first + i * step));
        } else {
            // A free word may be empty, which brings in sources with some or all cells empty.
            for (int i = 0; i < n; ++i)
                e.push_back(fixedWidth ? Word(m_rng, 3, 3) : Word(m_rng, 0, 2));
        }
        return e;
    }

    void One()
    {
        CPaneSettingsGuard settings;
        // Set before the document and the pane are made, so the whole fill runs under the setting
        // its kind asks for.
        g_HostSettings.m_bEnableMultiSel = m_kind == EKind::BoxMultiSel;
        g_HostSettings.m_bCsvKeepNumOfColSame = false;
        CTestModes modes;
        CPaneDoc doc;
        const int64_t lineCount = 10;
        Lines lines;
        for (int64_t y = 0; y < lineCount; ++y) {
            if (m_kind == EKind::Flash) {
                // Three cells with the third left empty for the flash fill to write. The text is
                // all lower case, which the rule for capitals below depends on.
                lines.push_back(u"p" + Word(m_rng, 2, 3) + u",q" + Word(m_rng, 2, 3) + u",");
            } else if (Csv()) {
                Cells cells;
                // Rows get one to four cells, so many are shorter than the column being filled.
                // The fill and the model then both have to add cells.
                const int count = 1 + int(m_rng() % 4);
                for (int c = 0; c < count; ++c)
                    cells.push_back(Word(m_rng, 0, 2));
                lines.push_back(Join(cells));
            } else {
                // Twelve characters are enough for the widest reach of the plain kinds: a box ends
                // at column 7 at most, and a source within a line at column 11.
                lines.push_back(Word(m_rng, 12, 14));
            }
        }

        const uint32_t mode = RandomMode();
        // Zero in most fills; one draw in four picks from -2 to 2, which can be zero again.
        const int64_t value = m_rng() % 4 == 0 ? int64_t(m_rng() % 5) - 2 : 0;
        const bool forward = m_rng() % 2 == 0;
        // The handle is let go inside the source, so the fill takes text away instead of writing
        // it. The flash branch draws this too but does not use it for its destination.
        const bool pullBack = m_rng() % 8 == 0;
        uint32_t flags = mode;
        CPointU srcA, srcB, dstA, dstB;
        Lines model;
        std::vector<int64_t> hidden;

        if (m_kind == EKind::Flash) {
            // Flash fill of column 2 downward from examples that copy column 0, as it is or
            // in capitals; the model writes the same rule into every destination row.
            flags = ovFlashFill;
            const int n = 1 + int(m_rng() % 2);
            const int64_t top = int64_t(m_rng() % 3), bottom = top + n - 1;
            const bool upper = m_rng() % 2 == 0;
            // Works on the whole line and returns what column 2 should hold. The same rule makes
            // the examples and the expected results, so the fill has to find it from the examples
            // alone.
            const auto rule = [&](const std::u16string& line) {
                std::u16string out = Split(line)[0];
                if (upper)
                    for (char16_t& c : out)
                        c = char16_t(c - u'a' + u'A');
                return out;
            };
            for (int64_t y = top; y <= bottom; ++y) {
                Cells cells = Split(lines[size_t(y)]);
                cells[2] = rule(lines[size_t(y)]);
                lines[size_t(y)] = Join(cells);
            }
            // bottom is 3 at most, so the modulus is at least 6 and far lies between bottom + 1
            // and the last line.
            const int64_t far = bottom + 1 + int64_t(m_rng() % uint64_t(lineCount - 1 - bottom));
            srcA = {2, top};
            srcB = {2, bottom};
            dstA = {2, top};
            dstB = {2, far};
            model = lines;
            for (int64_t y = bottom + 1; y <= far; ++y) {
                Cells cells = Split(model[size_t(y)]);
                cells[2] = rule(model[size_t(y)]);
                model[size_t(y)] = Join(cells);
            }
        } else if (m_kind == EKind::Column) {
            const int n = 1 + int(m_rng() % 3);
            const int64_t left = int64_t(m_rng() % 3), right = left + int64_t(m_rng() % 2);
            const int64_t top = forward ? int64_t(m_rng() % 3) : 4 + int64_t(m_rng() % 3);
            const int64_t bottom = top + n - 1;
            std::vector<Lines> sources;
            for (int64_t c = left; c <= right; ++c) {
                sources.push_back(RandomExamples(n, false));
                for (int i = 0; i < n; ++i) {
                    Cells cells = Split(lines[size_t(top + i)]);
                    // Short rows grow to hold column c but longer ones keep their cells, since
                    // resizing to c + 1 alone would cut them.
                    cells.resize(std::max<size_t>(cells.size(), size_t(c + 1)));
                    cells[size_t(c)] = sources.back()[size_t(i)];
                    lines[size_t(top + i)] = Join(cells);
                }
            }
            // Repeat and don't-overwrite are kept apart, because each decides in its own way what
            // happens at a full cell. Neither is drawn for a pulled back handle.
            const bool repeat = !pullBack && m_rng() % 4 == 0;
            const bool dontOverwrite = !pullBack && !repeat && m_rng() % 4 == 0;
            if (repeat)
                flags |= ovFillRepeat;
            if (dontOverwrite)
                flags |= ovFillDontOverwrite;
            // Below the last line now and then (not for an upward fill).
            int64_t far = forward ? bottom + 1 + int64_t(m_rng() % (m_rng() % 5 == 0 ? 14 : 6))
                                  : int64_t(m_rng() % uint64_t(top));
            // far may come out equal to bottom. The destination is then the source itself, nothing
            // is cleared, and One ends at its check for unchanged text.
            if (pullBack)
                far = top + int64_t(m_rng() % uint64_t(n));
            far = std::max<int64_t>(far, 0);
            if (!repeat && !pullBack && m_rng() % 3 == 0) {
                // The hidden line lies within three lines below or two above the source, outside
                // the source itself, so examples are not lost to it. It can also fall beyond far
                // and then plays no part.
                const int64_t h = forward ? bottom + 1 + int64_t(m_rng() % 3) : top - 1 - int64_t(m_rng() % 2);
                if (h >= 0 && h < lineCount && h != top && h != bottom)
                    hidden.push_back(h);
            }
            srcA = {left, top};
            srcB = {right, bottom};
            // The destination range includes the source: it runs from the source's outer edge to
            // the far line. When pulled back it ends at far inside the source instead.
            dstA = {left, std::min(far, top)};
            dstB = {right, pullBack ? far : std::max(far, bottom)};
            model = ModelColumns(lines, sources, left, top, bottom, far, forward, pullBack, flags, value, hidden);
        } else if (m_kind == EKind::Row) {
            const int n = 1 + int(m_rng() % 3);
            const int64_t y = int64_t(m_rng() % uint64_t(lineCount));
            const int64_t left = forward ? int64_t(m_rng() % 2) : 3 + int64_t(m_rng() % 2);
            const int64_t right = left + n - 1;
            const Lines source = RandomExamples(n, false);
            Cells cells = Split(lines[size_t(y)]);
            // Makes the whole source range exist in the row before it is written, without cutting
            // a longer row.
            cells.resize(std::max<size_t>(cells.size(), size_t(right + 1)));
            for (int i = 0; i < n; ++i)
                cells[size_t(left + i)] = source[size_t(i)];
            lines[size_t(y)] = Join(cells);
            int64_t far = forward ? right + 1 + int64_t(m_rng() % 5) : int64_t(m_rng() % uint64_t(left));
            if (pullBack)
                far = left + int64_t(m_rng() % uint64_t(n));
            srcA = {left, y};
            srcB = {right, y};
            dstA = {std::min(far, left), y};
            dstB = {pullBack ? far : std::max(far, right), y};
            model = lines;
            Cells row = Split(model[size_t(y)]);
            if (pullBack) {
                // Cells are emptied but stay in place, so the row keeps its separators and the
                // cells to the right keep their columns. The box branch differs: there the
                // characters are erased and the rest of the line moves left.
                for (int64_t x = far + 1; x <= right; ++x)
                    row[size_t(x)].clear();
            } else {
                Lines examples = source;
                // The strip wants its examples in fill direction, so a leftward fill hands them
                // over from right to left.
                if (!forward)
                    std::reverse(examples.begin(), examples.end());
                const CModelStrip strip(examples, mode, value, forward);
                const int64_t count = forward ? far - right : left - far;
                if (strip.any) {
                    // The row is widened only if something is written. With nothing to write it
                    // keeps its length, since extra separators would count as a change.
                    row.resize(std::max<size_t>(row.size(), size_t(std::max(far, right) + 1)));
                    for (int64_t k = 0; k < count; ++k)
                        row[size_t(forward ? right + 1 + k : left - 1 - k)] = strip.Row(k, count);
                }
            }
            model[size_t(y)] = Join(row);
        } else if (m_kind == EKind::Box || m_kind == EKind::Multi || m_kind == EKind::BoxMultiSel) {
            const int n = 1 + int(m_rng() % 3);
            // right is the column after the last one, as in a text selection, so the box is three
            // characters wide.
            const int64_t left = 1 + int64_t(m_rng() % 4), right = left + 3;
            const int64_t top = forward ? int64_t(m_rng() % 3) : 5 + int64_t(m_rng() % 2);
            const int64_t bottom = top + n - 1;
            const Lines source = RandomExamples(n, true);
            for (int i = 0; i < n; ++i)
                lines[size_t(top + i)].replace(size_t(left), 3, source[size_t(i)]);
            int64_t far = forward ? bottom + 1 + int64_t(m_rng() % uint64_t(lineCount - 1 - bottom))
                                  : int64_t(m_rng() % uint64_t(top));
            if (pullBack)
                far = top + int64_t(m_rng() % uint64_t(n));
            srcA = {left, top};
            srcB = {right, bottom};
            dstA = {left, std::min(far, top)};
            dstB = {right, pullBack ? far : std::max(far, bottom)};
            model = lines;
            if (pullBack) {
                for (int64_t y = far + 1; y <= bottom; ++y)
                    model[size_t(y)].erase(size_t(left), 3);
            } else {
                Lines examples = source;
                if (!forward)
                    std::reverse(examples.begin(), examples.end());
                const CModelStrip strip(examples, mode, value, forward);
                // far is at least one line away from the source here, so count is 1 or more, which
                // Vertical needs for its count from the far end.
                const int64_t count = forward ? far - bottom : top - far;
                for (int64_t k = 0; k < count && strip.any; ++k)
                    model[size_t(forward ? bottom + 1 + k : top - 1 - k)].replace(size_t(left), 3,
                                                                                  strip.Vertical(k, count));
            }
        } else {
            const int64_t y = int64_t(m_rng() % uint64_t(lineCount));
            const int64_t w = 2 + int64_t(m_rng() % 3);
            const int64_t left = forward ? int64_t(m_rng() % 3) : 5 + int64_t(m_rng() % 3), right = left + w;
            Lines one = RandomExamples(1, true);
            // The three characters are cut or padded with q to the width of the source. Below, x45
            // becomes x4 for w = 2 and x45q for w = 4, which gives numbers with a prefix and
            // sometimes a suffix.
            one[0].resize(size_t(w), u'q');
            if (m_rng() % 2) {
                one[0] = u"x" + Number(10 + int64_t(m_rng() % 80));
                one[0].resize(size_t(w), u'q');
            }
            lines[size_t(y)].replace(size_t(left), size_t(w), one[0]);
            const int64_t lineLen = int64_t(lines[size_t(y)].size());
            // Rightward the end may pass the end of the line by up to four columns. Leftward it
            // lies between column 0 and left - 1.
            int64_t farEnd = forward ? right + 1 + int64_t(m_rng() % uint64_t(lineLen + 4 - right))
                                     : int64_t(m_rng() % uint64_t(left));
            if (pullBack)
                farEnd = left + 1 + int64_t(m_rng() % uint64_t(w - 1));
            srcA = {left, y};
            srcB = {right, y};
            dstA = {std::min(farEnd, left), y};
            dstB = {pullBack ? farEnd : std::max(farEnd, right), y};
            model = lines;
            std::u16string& line = model[size_t(y)];
            if (pullBack) {
                line.erase(size_t(farEnd), size_t(right - farEnd));
            } else {
                const CModelStrip strip(one, mode, value, forward);
                const int64_t span = forward ? farEnd - right : left - farEnd;
                if (strip.any) {
                    const std::u16string text = strip.InLine(span);
                    // The new text overwrites the columns it covers. Whatever lies beyond them is
                    // kept, and if the fill passes the end of the line there is no tail to take,
                    // hence the length check before substr.
                    if (forward)
                        line = line.substr(0, size_t(right)) + text +
                               (right + span < lineLen ? line.substr(size_t(right + span)) : u"");
                    else
                        line = line.substr(0, size_t(farEnd)) + text + line.substr(size_t(left));
                }
            }
        }

        // From here on the real document is set up. The lines already hold the source examples,
        // and the model is complete.
        doc.Load(lines);
        doc.m_bUntitled = 0;
        if (Csv()) {
            doc.m_nCsvMode = modes.Add(u",", true, false);
            doc.m_anSepPos = {10, 20, 30, 40, 50};
            doc.m_bCsvCellMode = 1;
        }
        if (!hidden.empty()) {
            // The filter is put in force along with the flags on the records, so that the flagged
            // lines count as hidden.
            SetFilterInForce(doc, true);
            for (const int64_t y : hidden)
                doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
        }
        // Bookmarks here and there: a fill leaves every one on its line.
        for (int64_t y = 0; y < lineCount; ++y)
            if (m_marks() % 4 == 0)
                doc.BookmarkToggle(y, 1);
        const std::vector<std::pair<int64_t, int64_t>> marks = Bookmarks(doc);
        // Cleared after loading and setting bookmarks, so that the check after Undo tells whether
        // the fill's own change was taken back.
        doc.m_bModified = 0;
        CTestPaneView pane(doc);
        CViewData& d = pane.data();
        // The source is the selection.
        if (Csv()) {
            d.m_ptCellAnchor = srcA;
            d.m_ptCell = srcB;
            // The caret at the current cell, as the pane keeps it.
            d.m_ptLogicalCaret = doc.CellToLogical(srcB, nullptr);
        } else {
            d.m_bSel = 1;
            d.m_bBox = m_kind == EKind::Box || m_kind == EKind::BoxMultiSel;
            d.m_ptSelStart = srcA;
            d.m_ptSelEnd = srcB;
            d.m_ptLogicalCaret = srcB;
            if (m_kind == EKind::Multi) {
                // One selection a source line, in descending line order.
                auto* sels = new std::vector<CSel>;
                for (int64_t y = srcB.y; y >= srcA.y; --y)
                    sels->push_back(MakeSel({srcA.x, y}, {srcB.x, y}, {srcB.x, y}));
                d.m_pSelArray = sels;
                // The array runs bottom up, so its back is the topmost selection and its front the
                // lowest. The overall range goes from the one to the other and the caret sits in
                // the lowest row.
                d.m_ptSelStart = SelStart(sels->back());
                d.m_ptSelEnd = SelEnd(sels->front());
                d.m_ptLogicalCaret = SelCaret(sels->front());
            }
        }
        // The filled range selected afterwards, now and then (its own generator: the
        // fills drawn above stay as they were).
        // (Not over hidden lines: the selection then ends on a shown one; not where a full
        // cell stops the fill short of the destination.)
        const bool expand = !pullBack && m_kind != EKind::Multi && m_kind != EKind::InLine && m_extra() % 3 == 0;
        if (expand)
            flags |= ovFillExpandSelection;
        const bool checkExpand = expand && hidden.empty() && (flags & ovFillDontOverwrite) == 0;
        // Taken after the selection and the caret are set, since Undo has to bring back exactly
        // this state.
        const CSeen before = Seen(doc, pane);
        int32_t message = 1;
        // The core's hooks as the pane's side gives them; Undo and Redo through the pane.
        CTestViewHooks hooks(pane.view);
        const int status = pane.view.AutoFillCore(hooks, srcA, srcB, dstA, dstB, flags, value, nullptr, &message, std::nullopt);
        // Holds what is needed to follow a failing fill by hand. The lines printed are those
        // before the fill, source examples included.
        std::ostringstream what;
        what << "kind " << int(m_kind) << " flags " << flags << " value " << value << " src " << srcA.x << ","
             << srcA.y << "-" << srcB.x << "," << srcB.y << " dst " << dstA.x << "," << dstA.y << "-" << dstB.x << ","
             << dstB.y << " status " << status << "\nbefore " << Show(lines);
        ASSERT_GE(status, 0) << what.str();
        ASSERT_EQ(Show(TextLines(doc)), Show(model)) << what.str();
        // Some draws rightly change nothing, such as a handle let go on the source's last line or
        // empty examples. There is no step to undo then, so the fill is not counted and the rest
        // is left out.
        if (TextLines(doc) == lines) {
            EXPECT_TRUE(Seen(doc, pane).text == before.text);
            return;
        }
        ++m_nChanged;
        if (checkExpand) {
            // The expected selection is the smallest range holding both source and destination,
            // whichever way the fill went.
            const CPointU first{std::min(srcA.x, dstA.x), std::min(srcA.y, dstA.y)};
            const CPointU last{std::max(srcB.x, dstB.x), std::max(srcB.y, dstB.y)};
            if (Csv()) {
                EXPECT_TRUE(PosEqual(d.m_ptCellAnchor, first) && PosEqual(d.m_ptCell, last))
                    << "cells " << d.m_ptCellAnchor.x << "," << d.m_ptCellAnchor.y << "-" << d.m_ptCell.x << ","
                    << d.m_ptCell.y << "\n" << what.str();
            } else {
                EXPECT_TRUE(d.m_bSel && PosEqual(d.m_ptSelEnd, last))
                    << "selection end " << d.m_ptSelEnd.x << "," << d.m_ptSelEnd.y << "\n" << what.str();
            }
        }
        if ((m_kind == EKind::Box || m_kind == EKind::BoxMultiSel) && !pullBack && !expand) {
            // The selection covers the source's and the filled lines: a box (its columns as
            // box replace leaves them, the caret at its end), or with multi-selection on one
            // selection a row over the box's columns, bottom up, the caret at one of them.
            const int64_t far = forward ? dstB.y : dstA.y;
            const int64_t top = std::min(far, srcA.y), bottom = std::max(far, srcB.y);
            const CSeen seen = Seen(doc, pane);
            const std::string told = "the fill left " + Describe(seen) + "\n" + what.str();
            EXPECT_TRUE(seen.sel) << told;
            if (m_kind == EKind::Box) {
                EXPECT_TRUE(seen.sels.empty() && d.m_bBox == 1) << told;
                EXPECT_EQ(std::min(seen.selStart.y, seen.selEnd.y), top) << told;
                EXPECT_EQ(std::max(seen.selStart.y, seen.selEnd.y), bottom) << told;
                EXPECT_TRUE(PosEqual(seen.caret, seen.selEnd)) << told;
            } else {
                std::vector<CSel> rows;
                for (int64_t y = bottom; y >= top; --y)
                    rows.push_back(MakeSel({srcA.x, y}, {srcB.x, y}, {srcB.x, y}));
                // The caret is taken from the seen state itself, so this comparison cannot fail on
                // it. It checks the row selections, and the next check asks that the caret be at
                // the end of one of them.
                const CSeen grown{seen.text, seen.caret, {}, {}, true, rows, seen.ends, seen.marks};
                EXPECT_TRUE(seen == grown) << told << "\nnot " << Describe(grown);
                EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                                        [&](const CSel& r) { return PosEqual(SelCaret(r), seen.caret); }))
                    << told;
            }
        }
        EXPECT_EQ(Bookmarks(doc), marks) << "a fill moves no bookmark\n" << what.str();
        const CSeen after = Seen(doc, pane);
        // The undo step gives the block of source and destination lines back as one text
        // with the bookmarks of its lines; Redo the fill's.
        const CSeen undoneWant = before;
        // An ASSERT, because the checks after it mean nothing if no step was undone.
        ASSERT_EQ(pane.view.UndoRedo(false), 1) << what.str();
        EXPECT_TRUE(Seen(doc, pane) == undoneWant) << "undo gave " << Describe(Seen(doc, pane)) << "\nnot "
                                                   << Describe(undoneWant) << "\n" << what.str();
        EXPECT_FALSE(doc.m_bModified) << what.str();
        // The fill was the only step: Undo offers nothing more, Redo offers it.
        EXPECT_TRUE(doc.IsUndoEmpty()) << what.str();
        EXPECT_FALSE(doc.IsRedoEmpty()) << what.str();
        ASSERT_EQ(pane.view.UndoRedo(true), 1) << what.str();
        // After Redo the text, line ends and bookmarks are compared one by one. The caret and the
        // selection are not checked here.
        EXPECT_EQ(Seen(doc, pane).text, after.text) << what.str();
        EXPECT_EQ(Seen(doc, pane).ends, after.ends) << "line endings after Redo\n" << what.str();
        EXPECT_EQ(Seen(doc, pane).marks, after.marks) << "bookmarks after Redo\n" << what.str();
        EXPECT_TRUE(doc.m_bModified) << what.str();
        EXPECT_FALSE(doc.IsUndoEmpty()) << what.str();
        EXPECT_TRUE(doc.IsRedoEmpty()) << what.str();
    }

    // Works on the lines split into cells and joins them again at the end. far is a copy that
    // don't-overwrite may shorten. flags carries the mode together with the repeat and
    // don't-overwrite bits.
    Lines ModelColumns(const Lines& lines, const std::vector<Lines>& sources, int64_t left, int64_t top,
                       int64_t bottom, int64_t far, bool forward, bool pullBack, uint32_t flags, int64_t value,
                       const std::vector<int64_t>& hidden)
    {
        std::vector<Cells> rows;
        for (const auto& l : lines)
            rows.push_back(Split(l));
        const auto isHidden = [&](int64_t y) { return std::find(hidden.begin(), hidden.end(), y) != hidden.end(); };
        const int64_t columns = int64_t(sources.size());
        // A missing line or cell reads as empty, so the scans below may run past short rows and
        // past the last line.
        const auto cellAt = [&](int64_t y, int64_t c) -> std::u16string {
            if (y >= int64_t(rows.size()) || c >= int64_t(rows[size_t(y)].size()))
                return u"";
            return rows[size_t(y)][size_t(c)];
        };
        // Adds lines and cells until the target exists. Only upward growth of the row is done, so
        // cells to the right of c survive.
        const auto setCell = [&](int64_t y, int64_t c, const std::u16string& v) {
            while (int64_t(rows.size()) <= y)
                rows.push_back(Cells{u""});
            Cells& r = rows[size_t(y)];
            r.resize(std::max<size_t>(r.size(), size_t(c + 1)));
            r[size_t(c)] = v;
        };
        if (pullBack) {
            // Only cells that exist are cleared; a short row is not made longer.
            for (int64_t c = left; c < left + columns; ++c)
                for (int64_t y = far + 1; y <= bottom; ++y)
                    if (!isHidden(y) && c < int64_t(rows[size_t(y)].size()))
                        rows[size_t(y)][size_t(c)].clear();
        } else {
            const int64_t dir = forward ? 1 : -1;
            // Says whether y has not yet passed edge in the fill direction, so the loops below
            // serve both downward and upward fills.
            const auto within = [&](int64_t y, int64_t edge) { return forward ? y <= edge : y >= edge; };
            if ((flags & ovFillDontOverwrite) != 0)
                for (int64_t c = left; c < left + columns; ++c)
                    for (int64_t y = forward ? bottom + 1 : top - 1; within(y, far); y += dir)
                        if (!cellAt(y, c).empty()) {
                            far = y - dir;
                            break;
                        }
            // The first column uses the value passed in. Each later one gets the step of the last
            // series strip before it, so a series with step 2 in the first column gives the second
            // the value 2.
            int64_t stepOn = value;
            bool wrote = false;
            for (int64_t c = left; c < left + columns; ++c) {
                // Fixed once per column, so that with repeat all stretches of the column use the
                // same value even though stepOn changes on the way.
                const int64_t columnValue = stepOn;
                Lines examples;
                for (int64_t y = forward ? top : bottom; forward ? y <= bottom : y >= top; y += dir)
                    if (!isHidden(y))
                        examples.push_back(cellAt(y, c));
                int64_t at = forward ? bottom + 1 : top - 1;
                const bool repeat = (flags & ovFillRepeat) != 0;
                // Without repeat this runs once. With repeat each pass writes the empty cells up
                // to the next full one, then steps over the full ones. Either part moves at
                // onward, so the loop ends.
                while (within(at, far)) {
                    int64_t stop = far;
                    bool write = true;
                    if (repeat) {
                        if (!cellAt(at, c).empty()) {
                            write = false;
                        } else {
                            for (int64_t y = at; within(y, far); y += dir)
                                if (!cellAt(y, c).empty()) {
                                    stop = y - dir;
                                    break;
                                }
                        }
                    }
                    if (write) {
                        const CModelStrip strip(examples, flags & 0xF, columnValue, forward);
                        if (strip.series)
                            stepOn = strip.usedStep;
                        std::vector<int64_t> dest;
                        for (int64_t y = at; within(y, stop); y += dir)
                            if (!isHidden(y))
                                dest.push_back(y);
                        if (strip.any) {
                            for (size_t k = 0; k < dest.size(); ++k)
                                setCell(dest[k], c, strip.Vertical(int64_t(k), int64_t(dest.size())));
                            wrote = wrote || !dest.empty();
                        }
                        at = stop + dir;
                    }
                    if (!repeat)
                        break;
                    int64_t lastFull = -1;
                    while (within(at, far) && !cellAt(at, c).empty()) {
                        lastFull = at;
                        at += dir;
                    }
                    if (lastFull >= 0)
                        examples = {cellAt(lastFull, c)};
                }
            }
            // Lines the fill reached below the end exist, empty where nothing was written.
            while (wrote && forward && int64_t(rows.size()) <= far)
                rows.push_back(Cells{u""});
        }
        Lines out;
        for (const Cells& r : rows)
            out.push_back(Join(r));
        return out;
    }

    std::mt19937 m_rng;
    std::mt19937 m_extra;
    std::mt19937 m_marks;  // the bookmarks (the fills drawn stay those of the other two)
    EKind m_kind;
    // Counts the fills that changed the text; Run compares it with half of the fills asked for.
    int m_nChanged = 0;
};

class FillCommandModel : public ::testing::TestWithParam<EKind> {};

TEST_P(FillCommandModel, MatchesTheModelAndOneUndoGivesBackWhatTheUserSaw)
{
    // Each layout gets its own fixed seed, so a failure comes back on the next run and one layout
    // can be run alone with the same fills.
    CModelRun run(20261230u + unsigned(GetParam()) * 101u, GetParam());
    run.Run(600);
}

std::string LayoutName(const ::testing::TestParamInfo<EKind>& info)
{
    // Indexed by the value of EKind, so the names must keep the order of its enumerators. A new
    // kind needs an entry here and one in the list of values below.
    static const char* const names[] = {"Column", "Row", "Box", "Multi", "InLine", "Flash", "BoxMultiSel"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Layouts, FillCommandModel,
                         ::testing::Values(EKind::Column, EKind::Row, EKind::Box, EKind::Multi, EKind::InLine,
                                           EKind::Flash, EKind::BoxMultiSel),
                         LayoutName);

}  // namespace

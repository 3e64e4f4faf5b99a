// The per-selection workers of an insertion at every selection: the hand cases of each
// variant, a seeded model check of every variant on every storage, the same result on any
// number of workers, failures part-way, and the word moves with the host's characters.

#include "core/document/edit/sel_array_insert.h"
#include "core/document/range_rewrite.h"
#include "core/document/layout/char_cluster.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/lines/sel.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;

// Each Shift command has a plain twin that CModel::Move treats the same way. What sets them apart
// is the extend flag, which the tests take from IsCommandInSelGroup and hand to Apply.
constexpr uint32_t KeyRight = 4156, KeyLeft = 4157, KeyRightWord = 4158, KeyLeftWord = 4159, KeyHome = 4164,
                   KeyEnd = 4166, KeyShiftRight = 4172, KeyShiftLeft = 4173, KeyShiftRightWord = 4174,
                   KeyShiftLeftWord = 4175, KeyShiftHome = 4180, KeyShiftEnd = 4182;
// The closing 0 is no command. AllOps skips it, because key 0 is what the text edits carry.
constexpr uint32_t AllKeys[] = {KeyRight,      KeyLeft,           KeyRightWord,     KeyLeftWord,
                                KeyHome,       KeyEnd,            KeyShiftRight,    KeyShiftLeft,
                                KeyShiftRightWord, KeyShiftLeftWord, KeyShiftHome,  KeyShiftEnd, 0};

// A selection on one line: a and b are its start and end columns, c is the caret. Tests pass a <=
// b, with the caret normally at one of the two ends.
CSel Sel(int64_t line, int32_t a, int32_t b, int32_t c)
{
    return CSel{line, line, line, a, b, c, 0};
}
// The cell covers the columns from p up to but not including q: in "ab,cd" the second cell is
// Cell(0, 3, 5), and the comma at column 2 belongs to neither cell.
CCellPos Cell(int64_t line, int32_t p, int32_t q)
{
    return CCellPos{0, line, p, q};
}

// Compares index by index, so the order counts as well as the values. The seventh member, which
// Sel sets to 0, is not compared.
bool SameSels(const std::vector<CSel>& x, const std::vector<CSel>& y)
{
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i].m_nStartLine != y[i].m_nStartLine || x[i].m_nEndLine != y[i].m_nEndLine ||
            x[i].m_nCaretLine != y[i].m_nCaretLine || x[i].m_nStartPos != y[i].m_nStartPos ||
            x[i].m_nEndPos != y[i].m_nEndPos || x[i].m_nCaretPos != y[i].m_nCaretPos)
            return false;
    return true;
}

// An empty expectation matches only an empty array, so the cases without cells also check that
// none have appeared.
bool SameCells(const std::vector<CCellPos>& x, const std::vector<CCellPos>& y)
{
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i].m_nLine != y[i].m_nLine || x[i].m_nStart != y[i].m_nStart || x[i].m_nEnd != y[i].m_nEnd)
            return false;
    return true;
}

// Prints the start line alone, since the selections of these tests begin and end on one line.
std::string Dump(const std::vector<CSel>& sels)
{
    std::ostringstream out;
    for (const CSel& s : sels)
        out << "(" << s.m_nStartLine << ":" << s.m_nStartPos << "," << s.m_nEndPos << "," << s.m_nCaretPos << ")";
    return out.str();
}

// Makes text printable in a failure message. It works per code unit, so a surrogate pair comes out
// as two question marks.
std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 128 ? char(c) : '?';
    return out;
}

// Puts a line break between lines and none after the last, so {"ab", "cd"} gives "ab\ncd" and no
// extra empty line arises at the end.
std::u16string Join(const Lines& lines)
{
    std::u16string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i ? u"\n" : u"") + lines[i];
    return out;
}

/// One edit: a text (null for a key), the key, the keep-selection choice and cell writing.
struct COp {
    // Null and empty differ. Both take the key path when no cells are written, but only a null
    // text lets Apply treat the array as all empty. An empty text carries key 0, which moves
    // nothing and so collapses a replaced selection to its caret.
    const char16_t* text;
    uint32_t key;
    bool keep;
    bool writeCells;
};

/// The reference: the rules applied line by line to plain strings.
struct CModel {
    // The lines are edited in place by Apply, so a caller that needs the old text must keep its
    // own copy or build the document first.
    Lines lines;
    // Indexed by line and needs an entry for each line once skipFiltered is set; without that flag
    // it is not read.
    std::vector<bool> hidden;
    // Within a line the rightmost selection comes first. Apply relies on both orders: it groups
    // neighbours of equal line and walks backwards to go from left to right.
    std::vector<CSel> sels;  // bottom-first
    // Either empty, meaning no cell mode, or parallel to sels, with cells[j] belonging to sels[j].
    std::vector<CCellPos> cells;
    bool skipFiltered = false;

    // A character beyond U+FFFF takes two units, a high surrogate followed by a low one. Move
    // checks for both halves, so a lone half counts as one step.
    static bool High(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
    static bool Low(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

    // Gives the column that the caret c reaches within lo and hi. The bounds come from MoveOne:
    // the cell, or the selection itself. They may lie beyond the text, so every read of t has to
    // be guarded.
    int32_t Move(const std::u16string& t, uint32_t key, int32_t c, int32_t lo, int32_t hi) const
    {
        const int32_t L = int32_t(t.size());
        // Columns outside the text read as 0, which is no surrogate, so in virtual space Left and
        // Right go one column at a time.
        auto at = [&](int32_t x) -> char16_t { return x >= 0 && x < L ? t[size_t(x)] : 0; };
        switch (key) {
        case KeyRight:
        case KeyShiftRight:
            if (c + 1 > hi)
                return hi;
            // The pair is taken whole only if it fits below hi. In a line that starts with a pair,
            // c = 0 and hi = 3 gives 2, while hi = 1 gives 1.
            return c + 1 < hi && High(at(c)) && Low(at(c + 1)) ? c + 2 : c + 1;
        case KeyLeft:
        case KeyShiftLeft:
            if (c - 1 < lo)
                return lo;
            return c - 1 > lo && Low(at(c - 1)) && High(at(c - 2)) ? c - 2 : c - 1;
        case KeyRightWord:
        case KeyShiftRightWord: {
            // Short-circuiting matters here: a caret at the last column, before the line or past
            // its text goes straight to hi, so the pointer t.c_str() + c below is formed only
            // inside the text.
            if (!(c < hi - 1) || c < 0 || c >= L)
                return hi;
            // The search knows nothing of hi. A null result or one beyond the bound becomes hi,
            // which keeps the caret inside its cell.
            const char16_t* p = WordRightPos(t.c_str() + c, g_HostSettings.m_pszAlphanumericChars);
            return p && p - t.c_str() <= hi ? int32_t(p - t.c_str()) : hi;
        }
        case KeyLeftWord:
        case KeyShiftLeftWord: {
            if (!(lo + 1 < c))
                return lo;
            // From virtual space the first step goes to the end of the text, unless the bound
            // starts later still: with L = 3 and c = 8, lo = 0 gives 3 and lo = 5 gives 5.
            if (c > L)
                return std::max(L, lo);
            const char16_t* p = WordLeftPos(t.c_str(), t.c_str() + c, g_HostSettings.m_pszAlphanumericChars);
            return p && p - t.c_str() >= lo ? int32_t(p - t.c_str()) : lo;
        }
        case KeyHome:
        case KeyShiftHome:
            return lo;
        case KeyEnd:
        case KeyShiftEnd:
            return hi;
        default:
            return c;
        }
    }

    // Moves the end at which the caret stood and keeps the other as the anchor. With 2..6 and the
    // caret at 6, x = 5 gives 2..5. If the caret passes the anchor the ends swap, so start <= end
    // holds: 2..3 with the caret at 2 and x = 5 gives 3..5.
    static void Extend(CSel& s, int32_t c, int32_t x)
    {
        const int32_t a = s.m_nStartPos, b = s.m_nEndPos;
        if (c == a) {
            s.m_nStartPos = b < x ? b : x;
            s.m_nEndPos = b < x ? x : b;
        } else {
            s.m_nEndPos = x < a ? a : x;
            s.m_nStartPos = x < a ? x : a;
        }
        s.m_nCaretPos = x;
    }

    // Runs one edit on the model and returns the status expected from SelArrayInsert. The lines
    // are taken top to bottom and the selections of a line left to right, so each one can be moved
    // by what the edits to its left added or removed.
    int32_t Apply(const COp& op, bool extend)
    {
        const bool useCells = !cells.empty();
        int32_t len = 0;
        // A text of exactly one U+0008 or U+007F is a deletion, marked by -1. Any longer text that
        // contains them is inserted as it stands, and a null or empty text gives 0.
        if (op.text && op.text[0])
            len = (op.text[1] == 0 && (op.text[0] == 8 || op.text[0] == 0x7F))
                      ? -1
                      : int32_t(std::char_traits<char16_t>::length(op.text));
        // Writing cells is never a key, even with an empty text: that empties the cells.
        const bool isKey = !op.writeCells && len == 0;
        // This covers the whole array, selections on hidden lines included. A single non-empty
        // selection anywhere changes how a key acts on all the others.
        bool allEmpty = op.text == nullptr;
        for (const CSel& s : sels)
            allEmpty = allEmpty && s.m_nStartPos == s.m_nEndPos;
        int rewritten = 0;
        // The array is bottom-first, so its tail is the topmost line. After the inner loop the
        // entries from k up to i - 1 are all those on line y, and i = k moves on to the next line
        // down.
        for (size_t i = sels.size(); i > 0;) {
            const int64_t y = sels[i - 1].m_nStartLine;
            size_t k = i - 1;
            while (k > 0 && sels[k - 1].m_nStartLine == y)
                --k;
            const size_t from = k, to = i;
            i = k;
            // A hidden line is passed over before it counts as rewritten, and its selections and
            // cells stay as they are.
            if (skipFiltered && hidden[size_t(y)])
                continue;
            std::u16string& t = lines[size_t(y)];
            if (isKey) {
                for (size_t j = to; j-- > from;)
                    MoveOne(t, op, sels[j], useCells ? &cells[j] : nullptr, extend, allEmpty);
                continue;
            }
            // Counted even if the edits change no character, as with Backspace at column 0. The
            // returned status depends on lines visited, not on text deleted.
            ++rewritten;
            // The columns e and rmEnd refer to the line as it was before any edit, which is why
            // the edits can be gathered first and applied afterwards.
            struct CEdit {
                int64_t e, rmEnd;
                std::u16string ins;
            };
            std::vector<CEdit> edits;
            // Net growth of the line from the edits so far. Inserting "-" at columns 1 and 4 of
            // "abcdef" puts the first caret at 1 + 0 + 1 = 2 and leaves a shift of 1, so the
            // second lands at 4 + 1 + 1 = 6.
            int64_t shift = 0;
            const int32_t L = int32_t(t.size());
            // When cells are written, a lone U+0008 has len -1 but is still put into the cell as a
            // character, so the text must hold it.
            const std::u16string text = len < 0 ? std::u16string(1, op.text[0]) : std::u16string(op.text ? op.text : u"");
            const int32_t n = int32_t(text.size());
            // The old column up to which text has already been removed. Without it two
            // neighbouring deletions could count the same characters twice and make the shift too
            // small.
            int64_t resume = 0;
            for (size_t j = to; j-- > from;) {
                CSel& s = sels[j];
                CCellPos* cell = useCells ? &cells[j] : nullptr;
                const int32_t a = s.m_nStartPos, b = s.m_nEndPos, c = s.m_nCaretPos;
                const int64_t before = shift;
                int64_t e = 0, rm = 0;
                std::u16string ins;
                int64_t na, nb, nc;
                // The cell is replaced whole, wherever the selection stands in it. In "ab,cde,f",
                // writing "XY" over columns 3 to 6 gives a shift of -1, the caret at 5 and the
                // cell 3 to 5.
                if (op.writeCells) {
                    e = std::max(cell->m_nStart, 0);
                    rm = cell->m_nEnd;
                    ins = text;
                    shift += n - (cell->m_nEnd - cell->m_nStart);
                    na = nb = nc = e + before + n;
                } else if (len > 0 && op.keep) {
                    // Nothing is removed: the text goes in at the caret. The start uses the shift
                    // before this edit and the end the shift after it, so the selection grows over
                    // the new text, as 3..3 becomes 3..5 for "XY".
                    e = rm = std::max(c, 0);
                    ins = text;
                    shift += n;
                    na = a + before, nb = b + shift, nc = c + shift;
                } else if (len > 0) {
                    // The selection makes way for the text. With "Z" over 1..3 and 4..5 of
                    // "abcdef", the first leaves a shift of -1 and its caret at 2; the second
                    // caret is then 4 - 1 + 1 = 4.
                    e = std::max(a, 0);
                    rm = b;
                    ins = text;
                    shift += n - (b - a);
                    na = nb = nc = e + before + n;
                } else if (c > L && (op.keep || a >= b)) {
                    // A caret past the line's end (virtual space): nothing removed and no
                    // spaces added; Backspace steps one column left.
                    const int64_t caret = (text[0] == 8 ? c - 1 : c) + before;
                    na = a + before, nb = b + before;
                    nc = a == b ? caret : std::clamp<int64_t>(caret, na, nb);
                    if (a == b)
                        na = nb = nc;
                    s.m_nStartPos = int32_t(na), s.m_nEndPos = int32_t(nb), s.m_nCaretPos = int32_t(nc);
                    if (cell) {
                        cell->m_nStart = int32_t(cell->m_nStart + before);
                        cell->m_nEnd = int32_t(cell->m_nEnd + shift);
                    }
                    // Skips the push_back below. An edit recorded at column 5 of "abc" would make
                    // the padding step add two spaces, and this case must leave the line's text
                    // alone.
                    continue;
                } else {
                    const bool back = text[0] == 8;
                    int64_t r;
                    // The character cluster before or after the caret (a surrogate pair, a
                    // character with its marks), bounded by the cell.
                    if (!op.keep && a < b) {
                        // Only a replacing deletion removes the selection. With keep set, a
                        // non-empty selection still loses just one cluster at its caret.
                        e = a;
                        r = b - a;
                    } else if (back) {
                        // Backspace stops at the start of the cell, so the separator before it
                        // survives. Without cells the limit is the start of the line.
                        const int32_t least = cell ? cell->m_nStart : 0;
                        r = 0;
                        if (c > least)
                            r = c - std::clamp<int64_t>(PrevCharCluster(t.c_str(), t.c_str() + c) - t.c_str(), least, c - 1);
                        e = c - r;
                    } else {
                        // Delete stops at the end of the cell or of the text, whichever comes
                        // first. For "ab,cd" with the cell 0 to 2 and the caret at 2, r stays 0
                        // and the comma is kept.
                        const int32_t most = cell ? std::min(cell->m_nEnd, L) : L;
                        r = 0;
                        if (c >= 0 && c < most)
                            r = std::clamp<int64_t>(NextCharCluster(t.c_str() + c, t.c_str() + most) - t.c_str(), c + 1, most) - c;
                        e = c;
                    }
                    // Cuts off the part that an earlier edit already took. If 1..4 was removed and
                    // the next caret is at 4, Backspace asks for e = 3, r = 1; this turns it into
                    // e = 4, r = 0.
                    if (e < resume) {
                        r = std::max<int64_t>(0, r - (resume - e));
                        e = resume;
                    }
                    rm = e + r;
                    shift -= r;
                    const int64_t caret = std::max<int64_t>(e, 0) + before;
                    if (!op.keep) {
                        na = nb = nc = caret;
                    } else if (back) {
                        // The removed text lies left of the caret, so an empty selection would end
                        // before its start: at 3..3 with one unit removed the end is 2, and the
                        // start is pulled back to 2 as well.
                        nb = b + shift;
                        na = std::min<int64_t>(a + before, nb);
                        nc = std::clamp<int64_t>(caret, na, nb);
                    } else {
                        // Delete removes text to the right, so the start stays and the end must
                        // not fall below it. For 1..1 in "abc" the end would be 0 and is raised to
                        // 1. With a cell, the start does not lie left of the cell either.
                        na = a + before;
                        if (cell)
                            na = std::max<int64_t>(na, cell->m_nStart + before);
                        nb = std::max<int64_t>(na, b + shift);
                        nc = std::clamp<int64_t>(caret, na, nb);
                    }
                }
                resume = std::max(resume, rm);
                edits.push_back({e, std::max(rm, e), ins});
                s.m_nStartPos = int32_t(na), s.m_nEndPos = int32_t(nb), s.m_nCaretPos = int32_t(nc);
                // The cell's start moves by the edits to its left, and its end also by this edit.
                // In "ab,cd" a Backspace in the first cell shifts the second from 3..5 to 2..4.
                if (cell) {
                    cell->m_nStart = int32_t(cell->m_nStart + before);
                    cell->m_nEnd = int32_t(cell->m_nEnd + shift);
                }
            }
            // Padding to every edit column, then the edits from the right.
            int64_t most = 0;
            for (const CEdit& e : edits)
                most = std::max(most, e.e);
            std::u16string padded = t;
            // Done once, up to the rightmost edit column. For "xy" at columns 10 and 500 of "abc"
            // the line first becomes 500 long; the two inserts then make it 504.
            if (int64_t(padded.size()) < most)
                padded.resize(size_t(most), u' ');
            // Going from the right keeps the old columns of the remaining edits valid, since each
            // replacement moves only the text behind it.
            for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
                // A selection may end in virtual space, so the removal is cut at the end of the
                // line: 2..6 in "abc" removes a single character.
                const size_t from2 = size_t(it->e), count = size_t(std::min<int64_t>(it->rmEnd, int64_t(padded.size())) - it->e);
                padded.replace(from2, std::min(count, padded.size() - from2), it->ins);
            }
            t = padded;
        }
        // Only a deletion reports that it found no line to work on, as when all its selections are
        // on hidden lines. An insertion in the same place returns 0.
        if (len < 0 && !op.writeCells && rewritten == 0)
            return 1;
        return 0;
    }

    // Moves one selection by a key; the line's text is read but not changed. It applies two
    // choices: whether the selection first collapses, and whether the caret is bounded by the cell
    // or by the selection itself.
    void MoveOne(const std::u16string& t, const COp& op, CSel& s, const CCellPos* cell, bool extend, bool allEmpty)
    {
        if (op.keep) {
            // A plain key on non-empty selections moves the caret inside its selection: 2..6 with
            // the caret at 6 and Left gives the caret 5 and the same ends.
            const bool cb = cell && (extend || allEmpty);
            const int32_t lo = cb ? cell->m_nStart : s.m_nStartPos, hi = cb ? cell->m_nEnd : s.m_nEndPos;
            const int32_t c = s.m_nCaretPos, x = Move(t, op.key, c, lo, hi);
            if (extend)
                Extend(s, c, x);
            else if (allEmpty)
                s.m_nStartPos = s.m_nEndPos = s.m_nCaretPos = x;
            else
                s.m_nCaretPos = x;
            return;
        }
        // In replace mode a plain key first collapses each selection towards its direction. Left
        // and Right end there, so an empty selection among non-empty ones does not move at all;
        // the word, Home and End keys go on from the collapsed column.
        bool collapsing = allEmpty;
        if (!allEmpty && !extend) {
            if (op.key == KeyLeft || op.key == KeyLeftWord || op.key == KeyHome)
                s.m_nEndPos = s.m_nCaretPos = s.m_nStartPos;
            if (op.key == KeyRight || op.key == KeyRightWord || op.key == KeyEnd)
                s.m_nStartPos = s.m_nCaretPos = s.m_nEndPos;
            if (op.key == KeyLeft || op.key == KeyRight)
                return;
            collapsing = true;
        }
        // After a collapse the selection has no width, so without a cell there is no room to move.
        // For 4..5 in "ab cd,ef", word left gives 3 with the cell 0 to 5 and 4 without it.
        const bool cb = cell && (extend || collapsing);
        const int32_t lo = cb ? cell->m_nStart : s.m_nStartPos, hi = cb ? cell->m_nEnd : s.m_nEndPos;
        const int32_t c = s.m_nCaretPos, x = Move(t, op.key, c, lo, hi);
        if (extend)
            Extend(s, c, x);
        else
            s.m_nStartPos = s.m_nEndPos = s.m_nCaretPos = x;
    }
};

/// A document in one storage with the model's lines, selections, cells and filter.
struct CRun {
    // A constructor cannot return a failure, so the outcome of the fill is left in m_ok, which
    // most tests assert before they edit. The model is only read, so it can serve again as the
    // starting state.
    explicit CRun(EDocStorage storage, const CModel& m) : m_storage(storage)
    {
        m_ok = FillDocument(m_doc, storage, Join(m.lines), m_file);
        if (!m.cells.empty()) {
            m_doc.m_bCsvCellMode = 1;
            m_doc.m_aCellEnd = m.cells;
        }
        // The line flags are set only with a filter in force, matching the model, which looks at
        // hidden under the same condition.
        if (m.skipFiltered) {
            SetFilterInForce(m_doc, true);
            for (size_t y = 0; y < m.hidden.size(); ++y)
                if (m.hidden[y])
                    m_doc.RecordAt(int64_t(y))->m_byFlags |= LINE_HIDDEN;
        }
        m_doc.m_state.m_bNewUndoGroup = true;
    }
    // Reads the document back line by line in the form the model holds, so the two can be compared
    // directly.
    Lines Text()
    {
        Lines out;
        // An empty line of a file hands out no text at all.
        for (int64_t y = 0; y < m_doc.GetLineCount(); ++y)
            out.push_back(m_doc.TextOf(y) == u"<none>" ? u"" : m_doc.TextOf(y));
        return out;
    }
    EDocStorage m_storage;
    CTestDoc m_doc;
    std::unique_ptr<CTempTestFile> m_file;
    bool m_ok = false;
};

// The thread limit is a global that the tests overwrite. TearDown also runs after a fatal
// assertion, so the next test finds the old value.
class SelArrayWorkersTest : public ::testing::Test {
protected:
    void SetUp() override { m_nThreads = g_nMaxThread; }
    void TearDown() override { g_nMaxThread = m_nThreads; }
    int m_nThreads = 1;
};

// ---- The hand cases -------------------------------------------------------------------

struct CHandCase {
    // Goes into the trace together with the storage, which tells apart failures from the shared
    // loop.
    const char* name;
    Lines lines;
    std::vector<CSel> sels;
    std::vector<CCellPos> cells;
    COp op;
    Lines after;
    std::vector<CSel> selsAfter;
    std::vector<CCellPos> cellsAfter;
    int32_t status;
};

const CHandCase HandCases[] = {
    {"keep_insert_grows_over_text", {u"abcdef"}, {Sel(0, 3, 3, 3)}, {}, {u"XY", 0, true, false}, {u"abcXYdef"},
     {Sel(0, 3, 5, 5)}, {}, 0},
    {"replace_insert_at_two_carets", {u"abcdef"}, {Sel(0, 4, 4, 4), Sel(0, 1, 1, 1)}, {}, {u"-", 0, false, false},
     {u"a-bcd-ef"}, {Sel(0, 6, 6, 6), Sel(0, 2, 2, 2)}, {}, 0},
    {"replace_insert_over_selections", {u"abcdef"}, {Sel(0, 4, 5, 5), Sel(0, 1, 3, 3)}, {}, {u"Z", 0, false, false},
     {u"aZdZf"}, {Sel(0, 4, 4, 4), Sel(0, 2, 2, 2)}, {}, 0},
    {"keep_insert_in_virtual_space", {u"abc"}, {Sel(0, 6, 6, 6)}, {}, {u"X", 0, true, false}, {u"abc   X"},
     {Sel(0, 6, 7, 7)}, {}, 0},
    {"backspace_at_column_0_rewrites", {u"abc"}, {Sel(0, 0, 0, 0)}, {}, {u"\x08", 0, false, false}, {u"abc"},
     {Sel(0, 0, 0, 0)}, {}, 0},
    {"delete_at_line_end_rewrites", {u"abc"}, {Sel(0, 3, 3, 3)}, {}, {u"\x7F", 0, true, false}, {u"abc"},
     {Sel(0, 3, 3, 3)}, {}, 0},
    // A caret in virtual space: Backspace and Delete there add no spaces (nothing is
    // deleted; Backspace steps one column left).
    {"backspace_in_virtual_space", {u"abc"}, {Sel(0, 5, 5, 5)}, {}, {u"\x08", 0, false, false}, {u"abc"},
     {Sel(0, 4, 4, 4)}, {}, 0},
    {"delete_in_virtual_space", {u"abc"}, {Sel(0, 5, 5, 5)}, {}, {u"\x7F", 0, false, false}, {u"abc"},
     {Sel(0, 5, 5, 5)}, {}, 0},
    {"backspace_at_cell_start_after_a_deletion_left", {u"ab,cd"}, {Sel(0, 3, 3, 3), Sel(0, 2, 2, 2)},
     {Cell(0, 3, 5), Cell(0, 0, 2)}, {u"\x08", 0, true, false}, {u"a,cd"}, {Sel(0, 2, 2, 2), Sel(0, 1, 1, 1)},
     {Cell(0, 2, 4), Cell(0, 0, 1)}, 0},
    {"delete_at_cell_end", {u"ab,cd"}, {Sel(0, 2, 2, 2)}, {Cell(0, 0, 2)}, {u"\x7F", 0, true, false}, {u"ab,cd"},
     {Sel(0, 2, 2, 2)}, {Cell(0, 0, 2)}, 0},
    {"write_cell", {u"ab,cde,f"}, {Sel(0, 4, 4, 4)}, {Cell(0, 3, 6)}, {u"XY", 0, false, true}, {u"ab,XY,f"},
     {Sel(0, 5, 5, 5)}, {Cell(0, 3, 5)}, 0},
    {"write_empty_text_empties_cells", {u"ab,cde,f"}, {Sel(0, 4, 4, 4), Sel(0, 1, 1, 1)},
     {Cell(0, 3, 6), Cell(0, 0, 2)}, {u"", 0, false, true}, {u",,f"}, {Sel(0, 1, 1, 1), Sel(0, 0, 0, 0)},
     {Cell(0, 1, 1), Cell(0, 0, 0)}, 0},
    {"keep_home_in_cells", {u"0123456789"}, {Sel(0, 5, 5, 5)}, {Cell(0, 2, 8)}, {nullptr, KeyHome, true, false},
     {u"0123456789"}, {Sel(0, 2, 2, 2)}, {Cell(0, 2, 8)}, 0},
    {"keep_end_in_cells", {u"0123456789"}, {Sel(0, 5, 5, 5)}, {Cell(0, 2, 8)}, {nullptr, KeyEnd, true, false},
     {u"0123456789"}, {Sel(0, 8, 8, 8)}, {Cell(0, 2, 8)}, 0},
    {"keep_left_moves_inside", {u"0123456789"}, {Sel(0, 2, 6, 6)}, {}, {nullptr, KeyLeft, true, false},
     {u"0123456789"}, {Sel(0, 2, 6, 5)}, {}, 0},
    {"replace_left_collapses", {u"0123456789"}, {Sel(0, 2, 6, 6)}, {}, {nullptr, KeyLeft, false, false},
     {u"0123456789"}, {Sel(0, 2, 2, 2)}, {}, 0},
    {"replace_left_word_in_cells", {u"ab cd,ef"}, {Sel(0, 4, 5, 5)}, {Cell(0, 0, 5)},
     {nullptr, KeyLeftWord, false, false}, {u"ab cd,ef"}, {Sel(0, 3, 3, 3)}, {Cell(0, 0, 5)}, 0},
    {"replace_left_word_without_cells", {u"ab cd,ef"}, {Sel(0, 4, 5, 5)}, {}, {nullptr, KeyLeftWord, false, false},
     {u"ab cd,ef"}, {Sel(0, 4, 4, 4)}, {}, 0},
    {"shift_left_from_the_end", {u"0123456789"}, {Sel(0, 2, 6, 6)}, {Cell(0, 0, 9)},
     {nullptr, KeyShiftLeft, true, false}, {u"0123456789"}, {Sel(0, 2, 5, 5)}, {Cell(0, 0, 9)}, 0},
    {"shift_left_from_the_start", {u"0123456789"}, {Sel(0, 2, 6, 2)}, {Cell(0, 0, 9)},
     {nullptr, KeyShiftLeft, true, false}, {u"0123456789"}, {Sel(0, 1, 6, 1)}, {Cell(0, 0, 9)}, 0},
    {"backspace_after_a_surrogate_pair", {u"a\U0001F600b"}, {Sel(0, 3, 3, 3)}, {}, {u"\x08", 0, false, false},
     {u"ab"}, {Sel(0, 1, 1, 1)}, {}, 0},
    {"delete_before_a_surrogate_pair", {u"a\U0001F600b"}, {Sel(0, 1, 1, 1)}, {}, {u"\x7F", 0, false, false},
     {u"ab"}, {Sel(0, 1, 1, 1)}, {}, 0},
    {"right_steps_over_a_pair", {u"a\U0001F600b"}, {Sel(0, 1, 1, 1)}, {Cell(0, 0, 4)},
     {nullptr, KeyRight, true, false}, {u"a\U0001F600b"}, {Sel(0, 3, 3, 3)}, {Cell(0, 0, 4)}, 0},
    {"left_steps_over_a_pair", {u"a\U0001F600b"}, {Sel(0, 3, 3, 3)}, {Cell(0, 0, 4)},
     {nullptr, KeyLeft, true, false}, {u"a\U0001F600b"}, {Sel(0, 1, 1, 1)}, {Cell(0, 0, 4)}, 0},
    {"empty_replace_text_collapses_to_caret", {u"abcdef"}, {Sel(0, 1, 4, 1)}, {}, {u"", 0, false, false},
     {u"abcdef"}, {Sel(0, 1, 1, 1)}, {}, 0},
    {"carets_far_in_virtual_space", {u"abc"}, {Sel(0, 500, 500, 500), Sel(0, 10, 10, 10)}, {},
     {u"xy", 0, false, false}, {u"abc" + std::u16string(7, u' ') + u"xy" + std::u16string(490, u' ') + u"xy"},
     {Sel(0, 504, 504, 504), Sel(0, 12, 12, 12)}, {}, 0},
};

TEST_F(SelArrayWorkersTest, HandCasesOnEveryStorage)
{
    g_nMaxThread = 1;
    for (EDocStorage storage : AllDocStorages) {
        for (const CHandCase& c : HandCases) {
            SCOPED_TRACE(std::string(c.name) + " / " + DocStorageName(storage));
            // The flags are all false and skipFiltered keeps its default, so no hand case involves
            // a filter.
            CModel m{c.lines, std::vector<bool>(c.lines.size()), c.sels, c.cells};
            CRun run(storage, m);
            ASSERT_TRUE(run.m_ok);
            std::vector<CSel> sels = c.sels;
            const int32_t status = run.m_doc.SelArrayInsert(sels, c.op.text, c.op.key, c.op.writeCells, c.op.keep);
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(run.Text(), c.after);
            EXPECT_TRUE(SameSels(sels, c.selsAfter)) << Dump(sels);
            EXPECT_TRUE(SameCells(run.m_doc.m_aCellEnd, c.cellsAfter));
            // Picks the edits that leave the text as it was but still rewrite the line, such as
            // Delete at the line's end. Keys have no text, and an empty text without cell writing
            // acts like a key, so both are left out.
            if (c.op.text && c.after == c.lines && !(c.op.text[0] == 0 && !c.op.writeCells)) {
                EXPECT_TRUE(run.m_doc.m_bModified) << "a rewritten line marks the document modified";
                EXPECT_TRUE(run.m_doc.RecordAt(0)->m_wFlags & LineFlag::Changed);
            }
            // The model agrees with every hand case.
            const int32_t modelStatus = m.Apply(c.op, IsCommandInSelGroup(c.op.key));
            // The expected values are written by hand, so this ties the model to something other
            // than itself before the random check relies on it.
            EXPECT_EQ(m.lines, c.after) << "model";
            EXPECT_TRUE(SameSels(m.sels, c.selsAfter)) << "model " << Dump(m.sels);
            EXPECT_EQ(modelStatus, c.status) << "model";
        }
    }
}

// The key moves at every caret of cells step by code units, a surrogate pair whole (a caret
// never stands inside one): a combining mark, the parts of an emoji sequence and a U+0000
// one unit at a time; a word move takes a U+0000 as the end of the text.
TEST_F(SelArrayWorkersTest, KeyMovesStepByUnitsAndAPairWhole)
{
    g_nMaxThread = 1;
    struct CKeyCase {
        const char* name;
        std::u16string line;
        uint32_t key;
        int32_t from, to;
    };
    // Built from parts because a string made from a plain literal would stop at the first U+0000.
    // The result is 10 units long, with the two zeros at columns 2 and 3.
    const std::u16string nuls = u"ab" + std::u16string(2, u'\0') + u"cd  ef";
    const CKeyCase cases[] = {
        {"right over a pair", u"\U0001F600x", KeyRight, 0, 2},
        {"left over a pair", u"\U0001F600x", KeyLeft, 2, 0},
        {"right to a combining mark", u"e\u0301x", KeyRight, 0, 1},
        {"left to a combining mark", u"e\u0301x", KeyLeft, 2, 1},
        {"right to the joiner of an emoji sequence", u"\U0001F468\u200D\U0001F469z", KeyRight, 0, 2},
        {"right over the joiner", u"\U0001F468\u200D\U0001F469z", KeyRight, 2, 3},
        {"right over a U+0000", nuls, KeyRight, 2, 3},
        {"left over a U+0000", nuls, KeyLeft, 4, 3},
        {"right word at a U+0000 to the cell's end", nuls, KeyRightWord, 2, 10},
        {"left word after a U+0000 to the first", nuls, KeyLeftWord, 6, 2},
    };
    for (EDocStorage storage : AllDocStorages) {
        for (const CKeyCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / " + DocStorageName(storage));
            const int32_t len = int32_t(c.line.size());
            // An empty selection and a cell over the whole line make the bounds 0 and len, so the
            // limits seen here are those of the text. That is where the 10 in the word-right case
            // comes from.
            CModel m{{c.line}, {false}, {Sel(0, c.from, c.from, c.from)}, {Cell(0, 0, len)}};
            CRun run(storage, m);
            ASSERT_TRUE(run.m_ok);
            std::vector<CSel> sels = m.sels;
            EXPECT_EQ(run.m_doc.SelArrayInsert(sels, nullptr, c.key, false, 1), 0);
            EXPECT_TRUE(SameSels(sels, {Sel(0, c.to, c.to, c.to)})) << Dump(sels);
            EXPECT_EQ(run.Text(), Lines{c.line});
        }
    }
}

TEST_F(SelArrayWorkersTest, FilteredLinesAreLeftAloneAndDeleteWithoutLinesReturnsOne)
{
    g_nMaxThread = 1;
    CModel m{{u"abc", u"def", u"ghi"}, {false, true, false}, {Sel(1, 1, 1, 1)}, {}, true};
    for (EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageName(storage));
        CRun run(storage, m);
        ASSERT_TRUE(run.m_ok);
        const uint16_t flagsBefore = run.m_doc.RecordAt(1)->m_wFlags;
        std::vector<CSel> sels = m.sels;
        // The same array is used for both calls, which works only because a skipped line leaves
        // its selection untouched. The two statuses differ: 1 for the deletion, 0 for the
        // insertion.
        EXPECT_EQ(run.m_doc.SelArrayInsert(sels, u"\x7F", 0, false, 0), 1);
        EXPECT_EQ(run.m_doc.SelArrayInsert(sels, u"X", 0, false, 0), 0);
        EXPECT_EQ(run.Text(), m.lines);
        EXPECT_TRUE(SameSels(sels, m.sels));
        EXPECT_EQ(run.m_doc.RecordAt(1)->m_wFlags, flagsBefore) << "the hidden line is not rewritten";
        EXPECT_FALSE(run.m_doc.m_bModified);
    }
}

// ---- The model check ------------------------------------------------------------------

/// A random document with up to three selections per line, columns into virtual space,
/// and cells around the selections.
CModel RandomModel(std::mt19937& rng, bool withCells, bool filtered)
{
    const char16_t* pieces[] = {u"a", u"b", u" ", u",", u"XY", u"\U0001F600", u"_", u"."};
    // Gives 0 to n - 1. The sequence of mt19937 is fixed by the standard and the remainder adds
    // nothing that depends on the library, so a seed gives the same documents everywhere.
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    CModel m;
    const int lines = 1 + pick(12);
    for (int y = 0; y < lines; ++y) {
        std::u16string t;
        for (int k = pick(9); k > 0; --k)
            t += pieces[pick(8)];
        m.lines.push_back(t);
        m.hidden.push_back(filtered && pick(4) == 0);
    }
    m.skipFiltered = filtered;
    std::vector<CSel> top;  // top-left first
    std::vector<CCellPos> cells;
    for (int y = 0; y < lines; ++y) {
        if (pick(5) == 0)
            continue;
        int32_t x = pick(3);
        for (int k = 1 + pick(3); k > 0; --k) {
            // Keeps p <= a <= b <= q, so the selection lies inside its cell. The columns ignore
            // the text: they may fall past the line's end or between the halves of a surrogate
            // pair, and both must match the model.
            const int32_t p = x, a = p + pick(3), b = a + pick(3), q = b + pick(3);
            top.push_back(Sel(y, a, b, pick(2) ? a : b));
            cells.push_back(Cell(y, p, q));
            // At least one column stays free before the next cell, as a separator would take, so
            // cells and selections of a line do not overlap.
            x = q + 1 + pick(3);
        }
    }
    if (top.empty()) {
        top.push_back(Sel(0, 0, 0, 0));
        cells.push_back(Cell(0, 0, 0));
    }
    // Reversing gives bottom-first order and, within a line, rightmost first. The cells are
    // reversed in the same way to stay paired with their selections.
    m.sels.assign(top.rbegin(), top.rend());
    if (withCells)
        m.cells.assign(cells.rbegin(), cells.rend());
    return m;
}

// Every kind of edit in both keep choices. The three cell writes come last and once each, since
// they take their range from the cell and not from the selection.
std::vector<COp> AllOps()
{
    std::vector<COp> ops;
    for (bool keep : {false, true}) {
        ops.push_back({u"xy", 0, keep, false});
        ops.push_back({u"\U0001F601", 0, keep, false});
        ops.push_back({u"\x08", 0, keep, false});
        ops.push_back({u"\x7F", 0, keep, false});
        ops.push_back({u"", 0, keep, false});
        for (uint32_t key : AllKeys)
            if (key)
                ops.push_back({nullptr, key, keep, false});
    }
    ops.push_back({u"cell", 0, false, true});
    ops.push_back({u"", 0, false, true});
    ops.push_back({u"\x08", 0, false, true});
    return ops;
}

std::string OpName(const COp& op)
{
    std::ostringstream out;
    out << (op.keep ? "keep " : "replace ") << (op.writeCells ? "cells " : "");
    if (op.text)
        out << "text '" << Narrow(op.text) << "' (" << std::char_traits<char16_t>::length(op.text) << ")";
    else
        out << "key " << op.key;
    return out.str();
}

// A fixture of its own because TEST_P needs one derived from TestWithParam. It restores the thread
// limit in the same way.
class SelArrayModelTest : public ::testing::TestWithParam<EDocStorage> {
protected:
    void SetUp() override { m_nThreads = g_nMaxThread; }
    void TearDown() override { g_nMaxThread = m_nThreads; }
    int m_nThreads = 1;
};

TEST_P(SelArrayModelTest, EveryVariantMatchesTheModelAndUndoes)
{
    const EDocStorage storage = GetParam();
    const std::vector<COp> ops = AllOps();
    std::mt19937 rng(20261218);
    int checked = 0;
    for (int round = 0; round < 14; ++round) {
        // The remainders mix the settings: round 5 has cells and a filter with 4 threads, round 8
        // has a filter without cells on one thread.
        const bool withCells = round % 2 == 1, filtered = round % 3 == 2;
        const CModel start = RandomModel(rng, withCells, filtered);
        g_nMaxThread = round % 4 == 0 ? 1 : 4;
        for (const COp& op : ops) {
            // Writing cells reads a cell for each selection, so it makes sense only where the
            // model has them.
            if (op.writeCells && !withCells)
                continue;
            const bool isKey = !op.writeCells && (!op.text || !op.text[0]);
            for (int form = 0; form < (isKey ? 2 : 1); ++form) {
                // Every check starts from its own copy, so a failing edit can be repeated from the
                // trace alone, without the edits before it.
                CModel m = start;
                // Keys also run with every selection empty (the all-empty form).
                if (form == 1)
                    for (CSel& s : m.sels)
                        s.m_nStartPos = s.m_nEndPos = s.m_nCaretPos;
                CRun run(storage, m);
                ASSERT_TRUE(run.m_ok);
                run.m_doc.m_nSelArrayMinLinesForTest = 2;
                std::vector<CSel> sels = m.sels;
                const int32_t status = run.m_doc.SelArrayInsert(sels, op.text, op.key, op.writeCells, op.keep);
                CModel want = m;
                const int32_t wantStatus = want.Apply(op, IsCommandInSelGroup(op.key));
                const std::string trace = "round " + std::to_string(round) + " " + OpName(op) + " form " +
                                          std::to_string(form) + " sels " + Dump(m.sels);
                ASSERT_EQ(status, wantStatus) << trace;
                ASSERT_EQ(run.Text(), want.lines) << trace;
                ASSERT_TRUE(SameSels(sels, want.sels)) << trace << " got " << Dump(sels) << " want " << Dump(want.sels);
                if (withCells) {
                    ASSERT_TRUE(SameCells(run.m_doc.m_aCellEnd, want.cells)) << trace;
                }
                // Undo is tried only where the text changed. Keys move selections and leave no
                // text to bring back.
                if (op.text && run.Text() != m.lines) {
                    ASSERT_TRUE(UndoOnce(run.m_doc, false)) << trace;
                    ASSERT_EQ(run.Text(), m.lines) << "one undo gives the old text back: " << trace;
                }
                ++checked;
            }
        }
    }
    // A complete run makes 861 checks: 60 in each of 14 rounds, and 3 cell writes in each of the 7
    // rounds with cells. The bound catches loops that quietly skip most of their work.
    EXPECT_GT(checked, 300);
}

// The names come from DocStorageId, as GoogleTest accepts only letters, digits and underscores
// there and wants each name to be unique.
INSTANTIATE_TEST_SUITE_P(Storages, SelArrayModelTest, ::testing::ValuesIn(AllDocStorages),
                         [](const ::testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

// ---- Parallel runs --------------------------------------------------------------------

struct CRecordSummary {
    uint32_t flag;
    int64_t topY, bottomY;
    uint32_t topX, bottomX;
    // A copy of the record's text, so the defaulted comparison looks at characters and not at
    // pointers, and the summary outlives the document.
    std::u16string text;
    bool operator==(const CRecordSummary&) const = default;
};

// Keeps the order of the records, so comparing two histories also compares the order in which the
// lines were recorded. A record without a string counts as one with an empty string.
std::vector<CRecordSummary> History(CTestDoc& doc)
{
    std::vector<CRecordSummary> out;
    for (const CHistoryRecord& r : doc.m_UndoList.m_aRecords)
        out.push_back({r.flag, r.topY, r.bottomY, r.topX, r.bottomX, r.string ? std::u16string(r.string) : u""});
    return out;
}

TEST_F(SelArrayWorkersTest, AnyWorkerCountGivesTheSameResult)
{
    std::mt19937 rng(7);
    CModel m;
    // The lines are 2 to 13 units long, so the carets at 3 and 7 are inside the text on some lines
    // and in virtual space on others.
    for (int y = 0; y < 300; ++y) {
        m.lines.push_back(std::u16string(size_t(rng() % 12), u'a') + u" b");
        m.hidden.push_back(false);
    }
    // Lines run from the bottom and column 7 comes before 3, which gives the required order
    // without sorting. Widths of 0 or 1 keep the two selections of a line apart.
    for (int y = 299; y >= 0; --y)
        for (int32_t x : {7, 3})
            if (rng() % 3)
                m.sels.push_back(Sel(y, x, x + int32_t(rng() % 2), x));
    // One edit that inserts, one that deletes and one that only moves selections, since each
    // produces its results differently.
    const COp ops[] = {{u"xy", 0, false, false}, {u"\x08", 0, true, false}, {nullptr, KeyShiftRightWord, true, false}};
    for (EDocStorage storage : {EDocStorage::Memory, EDocStorage::TempFile, EDocStorage::Utf8File}) {
        for (const COp& op : ops) {
            SCOPED_TRACE(OpName(op) + " / " + DocStorageName(storage));
            std::vector<Lines> texts;
            std::vector<std::vector<CSel>> selections;
            std::vector<std::vector<CRecordSummary>> histories;
            // One thread comes first, so that index 0 of the collected results is the sequential
            // run the others are compared with.
            for (int threads : {1, 2, 8, 15}) {
                g_nMaxThread = threads;
                CRun run(storage, m);
                ASSERT_TRUE(run.m_ok);
                run.m_doc.m_nSelArrayMinLinesForTest = 2;
                std::vector<CSel> sels = m.sels;
                EXPECT_EQ(run.m_doc.SelArrayInsert(sels, op.text, op.key, false, op.keep), 0);
                texts.push_back(run.Text());
                selections.push_back(sels);
                histories.push_back(History(run.m_doc));
            }
            for (size_t i = 1; i < texts.size(); ++i) {
                EXPECT_EQ(texts[i], texts[0]);
                EXPECT_TRUE(SameSels(selections[i], selections[0]));
                EXPECT_EQ(histories[i], histories[0]);
            }
        }
    }
}

// ---- Failures part-way ----------------------------------------------------------------

TEST_F(SelArrayWorkersTest, OutOfMemoryPartWayLeavesEverythingAsBefore)
{
    Lines lines;
    std::vector<CSel> sels;
    for (int y = 0; y < 60; ++y)
        lines.push_back(u"line " + std::u16string(size_t(y % 7), u'z'));
    for (int y = 59; y >= 0; --y)
        sels.push_back(Sel(y, 2, 2, 2));
    // Every line has a caret in the same column, so the line where the failure is set does have
    // work, and so do the lines on both sides of it.
    CModel m{lines, std::vector<bool>(lines.size()), sels, {}};
    for (EDocStorage storage : AllDocStorages) {
        for (uint8_t kind : {uint8_t(1), uint8_t(2)}) {
            for (int threads : {1, 4}) {
                SCOPED_TRACE(std::string(DocStorageName(storage)) + " kind " + std::to_string(kind) + " threads " +
                             std::to_string(threads));
                g_nMaxThread = threads;
                CRun run(storage, m);
                ASSERT_TRUE(run.m_ok);
                run.m_doc.m_nSelArrayMinLinesForTest = 2;
                run.m_doc.m_nSelArrayFaultLineForTest = 41;
                run.m_doc.m_nSelArrayFaultKindForTest = kind;
                // Taken after the document was filled, so the comparison at the end shows that the
                // failed edit left no record behind.
                const auto history = History(run.m_doc);
                std::vector<CSel> work = sels;
                // The cast is needed because the value does not fit a positive int32_t; the status
                // is negative, unlike the 0 and 1 of the other results.
                EXPECT_EQ(run.m_doc.SelArrayInsert(work, u"Q", 0, false, 0), int32_t(0x8007000E));
                EXPECT_EQ(run.Text(), lines);
                EXPECT_TRUE(SameSels(work, sels));
                EXPECT_FALSE(run.m_doc.m_bModified);
                EXPECT_EQ(History(run.m_doc), history);
            }
        }
    }
}

TEST_F(SelArrayWorkersTest, OutOfMemoryWithoutUndoKeepsChangedLinesMarked)
{
    const unsigned saved = g_HostSettings.m_nMaxUndoLines;
    // The edit touches four lines, more than this limit, so it runs without undo and has nothing
    // to restore the earlier lines from.
    g_HostSettings.m_nMaxUndoLines = 2;
    g_nMaxThread = 1;
    CModel m{{u"aa", u"bb", u"cc", u"dd"}, std::vector<bool>(4),
             {Sel(3, 1, 1, 1), Sel(2, 1, 1, 1), Sel(1, 1, 1, 1), Sel(0, 1, 1, 1)}, {}};
    CRun run(EDocStorage::Utf8File, m);
    ASSERT_TRUE(run.m_ok);
    run.m_doc.m_prompt.m_bConfirm = true;
    run.m_doc.m_nSelArrayFaultLineForTest = 2;
    run.m_doc.m_nSelArrayFaultKindForTest = 1;
    std::vector<CSel> sels = m.sels;
    // Told in words that say the changed lines stay and cannot be undone.
    EXPECT_EQ(run.m_doc.SelArrayInsert(sels, u"-", 0, false, 0), S_REWRITE_KEPT_CHANGED);
    g_HostSettings.m_nMaxUndoLines = saved;
    EXPECT_EQ(run.Text(), (Lines{u"a-a", u"b-b", u"cc", u"dd"}));
    EXPECT_TRUE(run.m_doc.m_bModified);
    // The mark must follow the text line by line: set on the last changed line, clear on the one
    // that failed.
    EXPECT_TRUE(run.m_doc.RecordAt(1)->m_wFlags & LineFlag::Changed);
    EXPECT_FALSE(run.m_doc.RecordAt(2)->m_wFlags & LineFlag::Changed);
    // The array stays descending: moved carets above, unmoved below.
    EXPECT_EQ(sels[0].m_nCaretPos, 1);
    EXPECT_EQ(sels[3].m_nCaretPos, 2);
}

// ---- Word moves -----------------------------------------------------------------------

TEST_F(SelArrayWorkersTest, WordMovesUseTheHostWordCharacters)
{
    g_nMaxThread = 1;
    const char16_t* saved = g_HostSettings.m_pszAlphanumericChars;
    // Each pass builds a new document after the setting has changed, so no result can carry over
    // from the other set.
    for (const char16_t* extra : {u"_", u"_-"}) {
        g_HostSettings.m_pszAlphanumericChars = extra;
        CModel m{{u"ab-cd ef"}, {false}, {Sel(0, 0, 0, 0)}, {Cell(0, 0, 8)}};
        CRun run(EDocStorage::Memory, m);
        std::vector<CSel> sels = m.sels;
        run.m_doc.SelArrayInsert(sels, nullptr, KeyRightWord, false, 1);
        // The move takes the word and the spaces after it.
        EXPECT_EQ(sels[0].m_nCaretPos, extra[1] ? 6 : 2) << Narrow(extra);
    }
    g_HostSettings.m_pszAlphanumericChars = saved;
}

}  // namespace

// A seeded model check of auto fill and flash fill over hostile cells (U+0000, lone
// surrogates and pairs, combining marks, quotes, separators and backslashes inside cells,
// numbers at the ends of the 64-bit range, dates at month and leap-year ends, weekdays and
// months (text, not series of their own), empty cells and rows, ragged rows, a very long
// cell), in a plain, a quoting and an escaping comma mode, on lines held in memory, on the
// temporary line file and read in place from UTF-16 and UTF-8 files. Each run makes
// several fills through the pane object (a column or a row of cells, a flash fill of a
// column, or, outside cell selection mode, a box dragged down), each compared with a
// plainly written reference of the series rules and of how cells are written; after every
// fill, Undo and Redo, the text, caret, selection, modified flag and what Undo and Redo
// offer are compared with what the user saw before and after it.

#include "core/csv/cell_quote.h"
#include "core/document/str_line.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/fill_command.h"
#include "core/view/fill_series.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/doc_storage.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Cells = std::vector<std::u16string>;
using Table = std::vector<Cells>;

enum class EMode { Comma, Quoted, Escape };
constexpr int32_t BadArgument = int32_t(0x80070057u);
constexpr int32_t NotHeld = int32_t(0xA0000013u);

std::string Show(const std::u16string& s)
{
    std::string out;
    for (const char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char buf[12];
            std::snprintf(buf, sizeof buf, "<%X>", unsigned(c));
            out += buf;
        }
    }
    return out.size() > 300 ? out.substr(0, 300) + "..." : out;
}

// ---- The series rules, written plainly --------------------------------------------------

bool IsNumberUnit(char16_t c) { return c == u'+' || c == u'-' || (c >= u'0' && c <= u'9'); }
bool IsDigitUnit(char16_t c) { return c >= u'0' && c <= u'9'; }

/// The number at `from` of text cut at its first U+0000 (the rules read a terminated text);
/// false when none begins there or it leaves the signed 64-bit range.
bool ParseAt(const std::u16string& text, size_t from, int64_t& value, size_t& used)
{
    const size_t end = std::min(text.find(u'\0'), text.size());
    if (from >= end || !IsNumberUnit(text[from]))
        return false;
    __int128 v = IsDigitUnit(text[from]) ? text[from] - u'0' : 0;
    const bool negative = text[from] == u'-';
    size_t i = from + 1;
    for (; i < end && IsDigitUnit(text[i]); ++i) {
        v = v * 10 + (text[i] - u'0');
        if (v > (__int128(1) << 63))
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT64_MAX || v < INT64_MIN)
        return false;
    value = int64_t(v);
    used = i - from;
    return true;
}

std::u16string Format(__int128 value, int width)
{
    std::u16string digits;
    const bool negative = value < 0;
    __int128 m = negative ? -value : value;
    do {
        digits.insert(digits.begin(), char16_t(u'0' + int(m % 10)));
        m /= 10;
    } while (m != 0);
    if (negative)
        return u"-" + digits;
    while (int(digits.size()) < width)
        digits.insert(digits.begin(), u'0');
    return digits;
}

bool Fits(__int128 v) { return v >= INT64_MIN && v <= INT64_MAX; }

struct CSeries {
    int kind = -1;  // -1 no examples, 0 none, 1 found in several, 2 one example's number
    std::u16string prefix, suffix;
    __int128 next = 0, step = 0;
    int width = 0;
};

CSeries Detect(const Cells& ex)
{
    CSeries s;
    if (ex.empty())
        return s;
    s.kind = 0;
    if (ex.size() == 1) {
        const std::u16string& t = ex[0];
        const size_t end = std::min(t.find(u'\0'), t.size());
        size_t last = end;
        while (last > 0 && !IsNumberUnit(t[last - 1]))
            --last;
        if (last == 0)
            return s;
        size_t start = last - 1;
        while (start > 0 && IsNumberUnit(t[start - 1]))
            --start;
        int64_t v = 0;
        size_t used = 0;
        if (!ParseAt(t, start, v, used) || v == INT64_MAX)
            return s;
        s = {2, t.substr(0, start), t.substr(start + used), __int128(v) + 1, 1, t[start] == u'0' ? int(used) : 0};
        return s;
    }
    const std::u16string& a = ex[0];
    const std::u16string& b = ex[1];
    if (std::all_of(ex.begin(), ex.end(), [&](const std::u16string& e) { return e == a; }) || a == b)
        return s;
    size_t p = 0;
    while (p < a.size() && p < b.size() && a[p] == b[p])
        ++p;
    size_t sfx = 0;
    if (p < a.size() && p < b.size())
        while (sfx < a.size() - p && sfx < b.size() - p && a[a.size() - 1 - sfx] == b[b.size() - 1 - sfx])
            ++sfx;
    size_t aStart = p, bStart = p;
    const size_t aEnd = a.size() - sfx, bEnd = b.size() - sfx;
    const auto parts = [&](int64_t& va, int64_t& vb) {
        size_t used = 0;
        return ParseAt(a.substr(0, aEnd), aStart, va, used) && ParseAt(b.substr(0, bEnd), bStart, vb, used);
    };
    int64_t va = 0, vb = 0;
    if (!parts(va, vb))
        return s;
    if (p >= 1) {
        while (aStart > 0 && IsNumberUnit(a[aStart - 1])) {
            --aStart;
            --bStart;
        }
        if (!parts(va, vb))
            return s;
    }
    const int width = aEnd > aStart && a[aStart] == u'0' ? int(aEnd - aStart) : 0;
    const std::u16string prefix = a.substr(0, aStart), suffix = a.substr(aEnd);
    const __int128 step = __int128(vb) - va;
    if (!Fits(step))
        return s;
    for (size_t i = 1; i < ex.size(); ++i) {
        const __int128 v = vb + __int128(i - 1) * step;
        if (!Fits(v) || prefix + Format(v, width) + suffix != ex[i])
            return s;
    }
    const __int128 next = vb + __int128(ex.size() - 1) * step;
    if (!Fits(next))
        return s;
    return {1, prefix, suffix, next, step, width};
}

/// What a strip writes: nothing, copies, a series, or a refusal of the given step.
struct CChoice {
    enum EKind { Nothing, Copy, Series, Refused } kind = Nothing;
    CSeries series;
};

/// typed: the step was typed by the user (the dialog, the command); a gesture's implied
/// step of 1 that leaves the range copies instead of being refused.
CChoice Choose(const Cells& examples, uint32_t mode, int64_t given, bool backward, bool typed = true)
{
    CChoice c;
    c.series = Detect(examples);
    const int kind = c.series.kind;
    if (kind < 0)
        return c;
    const bool series = (kind == 1 && !(mode & 1)) || (kind == 2 && (mode & 2) && !(mode & 1));
    c.kind = CChoice::Copy;
    if (!series)
        return c;
    if (examples.size() == 1) {
        const __int128 number = c.series.next - c.series.step;
        __int128 inUse = given != 0 ? given : c.series.step;
        if (backward)
            inUse = -inUse;
        if (!Fits(inUse) || !Fits(number + inUse)) {
            c.kind = given != 0 && typed ? CChoice::Refused : CChoice::Copy;
            return c;
        }
        c.series.next = number + inUse;
        c.series.step = inUse;
    }
    c.kind = CChoice::Series;
    return c;
}

// ---- Cells as the modes store them -------------------------------------------------------

struct CModeRules {
    EMode mode;
    char16_t quote;
    char16_t sep = u',';
    /// The stored form of a value, or none when the mode cannot hold it there.
    std::optional<std::u16string> Store(const std::u16string& v, bool last) const
    {
        if (v.find_first_of(u"\r\n") != std::u16string::npos)
            return std::nullopt;
        switch (mode) {
        case EMode::Comma:
            if (v.find(sep) != std::u16string::npos || (!v.empty() && v[0] == quote))
                return std::nullopt;
            return v;
        case EMode::Quoted:
            if (v.find(sep) == std::u16string::npos && v.find(quote) == std::u16string::npos)
                return v;
            return Quote(v);
        case EMode::Escape:
            if (!last && !v.empty() && v.back() == u'\\')
                return std::nullopt;
            return Quote(v);
        }
        return v;
    }
    /// The written form of a text that needs quoting (escaping in the escape mode).
    std::u16string Quote(const std::u16string& v) const
    {
        std::u16string out;
        if (mode == EMode::Escape) {
            for (const char16_t c : v) {
                if (c == sep || c == u'\\')
                    out += u'\\';
                out += c;
            }
            return out;
        }
        out += quote;
        for (const char16_t c : v) {
            out += c;
            if (c == quote)
                out += c;
        }
        out += quote;
        return out;
    }
    /// In the quoting mode a row series value is quoted when it may hold the quote or the
    /// separator (the other modes write the stored pieces as they are).
    bool NeedsQuoting(const std::u16string& t) const
    {
        return mode == EMode::Quoted && (t.find(sep) != std::u16string::npos || t.find(quote) != std::u16string::npos);
    }
    /// What the user reads of one stored cell: the quoting mode takes an enclosing pair off
    /// and undoubles the quotes inside, the plain mode takes the pair off only, the escape
    /// mode drops each backslash and keeps the unit after it.
    std::u16string Read(const std::u16string& s) const
    {
        const bool enclosed = s.size() >= 2 && s.front() == quote && s.back() == quote;
        std::u16string out;
        switch (mode) {
        case EMode::Comma:
            return enclosed ? s.substr(1, s.size() - 2) : s;
        case EMode::Quoted:
            if (!enclosed)
                return s;
            for (size_t i = 1; i + 1 < s.size(); ++i) {
                out += s[i];
                if (s[i] == quote && i + 2 < s.size() && s[i + 1] == quote)
                    ++i;
            }
            return out;
        case EMode::Escape:
            for (size_t i = 0; i < s.size(); ++i) {
                if (s[i] == u'\\' && i + 1 < s.size())
                    ++i;
                out += s[i];
            }
            return out;
        }
        return s;
    }
};

/// The hostile values a cell may hold (as the user reads them).
std::vector<std::u16string> HostileValues()
{
    std::vector<std::u16string> v = {
        u"",
        std::u16string(u"a\0b", 3),
        std::u16string(u"x7\0y", 4),
        u"\xD800",
        u"z\xDC00" u"3",
        u"\xD83D\xDE00" u"5",
        u"e\u0301 1",
        u"say \"hi\" 4",
        u"\"q\"",
        u"a,b 2",
        u"c:\\dir",
        u"q\\",
        u"9223372036854775807",
        u"9223372036854775806",
        u"-9223372036854775808",
        u"-9223372036854775807",
        u"Item 12",
        u"No.08",
        u"007",
        u"2020-02-28",
        u"2024-02-29",
        u"2021-12-31",
        u"Mon",
        u"Sun",
        u"Jan",
        u"Dec",
        u"x+",
        u"a-5",
        std::u16string(3000, u'w') + u"7",
    };
    return v;
}

/// Runs of examples that make series, to put into a column or a row.
std::vector<Cells> SeriesRuns()
{
    return {{u"1", u"2"},
            {u"No.08", u"No.09", u"No.10"},
            {u"x-2 y", u"x-1 y"},
            {u"Q1 2020", u"Q2 2020"},
            {u"9223372036854775805", u"9223372036854775806"},
            {u"-9223372036854775807", u"-9223372036854775808"},
            {u"5", u"3"},
            {u"2020-01-31", u"2020-02-31"},
            {u"Mon", u"Tue"},
            {u"\xD83D\xDE00" u"1", u"\xD83D\xDE00" u"2"},
            {u"say \"a\" 1", u"say \"a\" 2"},
            {u"a,1", u"a,2"},
            {u"p\\1", u"p\\2"},
            {u"1\\", u"2\\"}};
}

// ---- The run -----------------------------------------------------------------------------

/// What the user sees.
struct CSeen {
    std::u16string text;
    CPointU caret, selStart, selEnd, cellAnchor, cell;
    bool sel = false, box = false, modified = false, canUndo = false, canRedo = false;
};

std::string Describe(const CSeen& s)
{
    std::ostringstream out;
    out << "caret " << s.caret.x << "," << s.caret.y << " sel " << s.sel << s.box << " " << s.selStart.x << ","
        << s.selStart.y << "-" << s.selEnd.x << "," << s.selEnd.y << " cells " << s.cellAnchor.x << ","
        << s.cellAnchor.y << "-" << s.cell.x << "," << s.cell.y << " modified " << s.modified << " undo "
        << s.canUndo << " redo " << s.canRedo << " text " << Show(s.text);
    return out.str();
}

void ExpectSame(const CSeen& a, const CSeen& b, const std::string& what)
{
    EXPECT_EQ(Show(a.text), Show(b.text)) << what;
    const bool same = PosEqual(a.caret, b.caret) && a.sel == b.sel && (!a.sel || (PosEqual(a.selStart, b.selStart) &&
                                                                                  PosEqual(a.selEnd, b.selEnd))) &&
                      PosEqual(a.cellAnchor, b.cellAnchor) && PosEqual(a.cell, b.cell) && a.modified == b.modified &&
                      a.canUndo == b.canUndo && a.canRedo == b.canRedo;
    EXPECT_TRUE(same) << what << "\n  seen " << Describe(a) << "\n  want " << Describe(b);
}

/// After Redo: the text, flag, offers and cells as after the fill; the caret and the
/// selection's ends inside the document (Redo puts the caret at the end of what it redid).
void ExpectRedone(const CSeen& a, const CSeen& b, CDocCore& doc)
{
    EXPECT_EQ(Show(a.text), Show(b.text)) << "one Redo";
    EXPECT_TRUE(a.modified == b.modified && a.canUndo == b.canUndo && a.canRedo == b.canRedo &&
                PosEqual(a.cellAnchor, b.cellAnchor) && PosEqual(a.cell, b.cell))
        << "one Redo\n  seen " << Describe(a) << "\n  want " << Describe(b);
    const auto inside = [&](CPointU p) {
        return p.y >= 0 && p.y < doc.GetLineCount() && p.x >= 0 && p.x <= doc.GetLineLength(p.y, true);
    };
    // A box's corners are view columns: on a line too short for the box its end corner
    // stands past the line's end at the box's own view column, as the fill left it, and the
    // caret may stand there with it; nowhere else past a line's end.
    const bool boxCorner = a.sel && a.box && b.sel && b.box && PosEqual(a.caret, a.selEnd) &&
                           PosEqual(a.selEnd, b.selEnd) && a.caret.y >= 0 && a.caret.y < doc.GetLineCount();
    EXPECT_TRUE((inside(a.caret) || boxCorner) && (!a.sel || a.box || (inside(a.selStart) && inside(a.selEnd))))
        << "inside the document after Redo: " << Describe(a);
}

/// BoxesMultiSel: boxes with multi-selection on ("host.enableMultiSel"), which box replace
/// turns into one selection a row.
enum class ERun { Cells, Boxes, BoxesMultiSel };

struct CParam {
    EMode mode;
    EDocStorage storage;
    ERun run;
    /// '-' in some runs: a negative number then makes the separator.
    char16_t sep = u',';
};

class CHostileRun {
public:
    CHostileRun(const CParam& param, uint32_t seed) : m_param(param), m_rng(seed) {}

    void Run(int steps)
    {
        CPaneSettingsGuard settings;
        g_HostSettings.m_bEnableMultiSel = m_param.run == ERun::BoxesMultiSel;
        g_HostSettings.m_bCsvKeepNumOfColSame = false;
        g_HostSettings.m_bEnableAutoFill = true;
        g_HostSettings.m_bEnableAutoRepeat = true;
        CTestModes modes;
        const char16_t sep[2] = {m_param.sep, 0};
        const uint8_t number = modes.Add(sep, m_param.mode == EMode::Quoted, m_param.mode == EMode::Escape);
        const CSV* sv = GetSVFromMode(number);
        ASSERT_NE(sv, nullptr);
        m_rules = {m_param.mode, sv->m_chQ, m_param.sep};
        MakeTable();
        CPaneDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, m_param.storage, Text(), file));
        doc.m_nCsvMode = number;
        doc.m_anSepPos = {10, 20, 30, 40, 50};
        doc.m_bCsvCellMode = m_param.run == ERun::Cells ? 1 : 0;
        doc.m_bModified = 0;
        ASSERT_EQ(Show(doc.GetText()), Show(Text())) << "the document holds the table";
        CTestPaneView pane(doc);
        m_doc = &doc;
        m_pane = &pane;
        for (int i = 0; i < steps; ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            Step();
            if (::testing::Test::HasFailure())
                return;
        }
        EXPECT_GT(m_nWritten, 0) << "some fill of the run wrote";
    }

private:
    std::u16string Text() const
    {
        std::u16string out;
        for (size_t y = 0; y < m_table.size(); ++y) {
            if (y)
                out += u'\n';
            for (size_t x = 0; x < m_table[y].size(); ++x)
                out += (x ? std::u16string(1, m_param.sep) : std::u16string()) + m_table[y][x];
        }
        return out;
    }

    std::u16string Pick(const std::vector<std::u16string>& from) { return from[m_rng() % from.size()]; }

    /// A stored cell for column x of a row of n cells.
    std::u16string StoredCell(const std::u16string& value, bool last)
    {
        if (const auto s = m_rules.Store(value, last))
            return *s;
        return u"v";
    }

    void MakeTable()
    {
        std::vector<std::u16string> values = HostileValues();
        if (m_param.storage == EDocStorage::Utf8File) {
            // UTF-8 has no lone surrogates: such a file holds U+FFFD instead.
            std::erase_if(values, [](const std::u16string& v) {
                for (size_t i = 0; i < v.size(); ++i) {
                    const bool high = v[i] >= 0xD800 && v[i] < 0xDC00, low = v[i] >= 0xDC00 && v[i] < 0xE000;
                    if (low || (high && (i + 1 == v.size() || v[i + 1] < 0xDC00 || v[i + 1] >= 0xE000)))
                        return true;
                    i += high;
                }
                return false;
            });
        }
        const int rows = 8 + int(m_rng() % 5);
        m_table.assign(size_t(rows), Cells());
        for (Cells& row : m_table) {
            const int n = m_param.run != ERun::Cells ? 1 + int(m_rng() % 2) : int(m_rng() % 6 == 0 ? 1 : 1 + m_rng() % 4);
            for (int x = 0; x < n; ++x)
                row.push_back(StoredCell(m_rng() % 5 == 0 ? u"" : Pick(values), x == n - 1));
        }
        // Runs that make series, down a column and along a row.
        const std::vector<Cells> runs = SeriesRuns();
        for (int r = 0; r < 3; ++r) {
            const Cells& run = runs[m_rng() % runs.size()];
            if (m_param.run == ERun::Cells && m_rng() % 2) {
                // Along a row, from a column of 0 to 2.
                Cells& row = m_table[m_rng() % m_table.size()];
                const size_t x0 = m_rng() % 3;
                if (row.size() < x0 + run.size())
                    row.resize(x0 + run.size());
                for (size_t i = 0; i < run.size(); ++i)
                    row[x0 + i] = StoredCell(run[i], x0 + i + 1 == row.size());
                continue;
            }
            const size_t x = m_rng() % 3, y0 = m_rng() % (m_table.size() - run.size());
            for (size_t i = 0; i < run.size(); ++i) {
                Cells& row = m_table[y0 + i];
                if (row.size() <= x)
                    row.resize(x + 1);
                row[x] = StoredCell(run[i], x + 1 == row.size());
            }
        }
        if (m_param.run == ERun::Cells && m_rng() % 2) {
            // A row whose cells copy another column, for flash fill.
            Cells& row = m_table[m_rng() % m_table.size()];
            if (row.size() < 3)
                row.resize(3);
            row[2] = row[0].empty() ? StoredCell(u"m1", true) : row[0];
        }
        // A run or the flash fill row that lengthened a row put a separator after its old
        // last cell: in the escape mode a cell ending in a backslash is held only as a
        // line's last cell (a separator after it would not split).
        if (m_param.mode == EMode::Escape)
            for (Cells& row : m_table)
                for (size_t x = 0; x + 1 < row.size(); ++x)
                    if (!row[x].empty() && row[x].back() == u'\\')
                        row[x] = u"v";
    }

    CSeen Seen() const
    {
        const CViewData& d = m_pane->data();
        return {m_doc->GetText(), d.m_ptLogicalCaret, d.m_ptSelStart, d.m_ptSelEnd, d.m_ptCellAnchor, d.m_ptCell,
                d.m_bSel != 0, d.m_bBox != 0, m_doc->m_bModified != 0, !m_doc->m_UndoList.Empty(),
                !m_doc->m_RedoList.Empty()};
    }

    uint32_t RandomFlags() { return uint32_t(m_rng() % 4); }
    int64_t RandomIncrement()
    {
        switch (m_rng() % 8) {
        case 0: return INT64_MAX;
        case 1: return INT64_MIN;
        case 2: return int64_t(m_rng() % 7) - 3;
        case 3: return 10;
        default: return 0;
        }
    }

    std::u16string Cell(size_t x, size_t y) const { return x < m_table[y].size() ? m_table[y][x] : u""; }

    /// The model's fill of one column: status (0 wrote, 1 nothing to write, negative refused).
    /// A series cell whose number makes the separator ('-' and a negative number), by the
    /// mode's rule: the plain mode cannot hold it (none), the quoting mode quotes the cell
    /// unless the example's own quotes enclose it, the escape mode escapes the number.
    std::optional<std::u16string> NumberGuarded(const CSeries& s, __int128 v, const std::u16string& text) const
    {
        const std::u16string number = Format(v, s.width);
        if (number.find(m_param.sep) == std::u16string::npos)
            return text;
        switch (m_param.mode) {
        case EMode::Comma: return std::nullopt;
        case EMode::Quoted:
            return !s.prefix.empty() && s.prefix[0] == m_rules.quote ? text : m_rules.Quote(text);
        case EMode::Escape: {
            // Kept when the number's separator is escaped already (the prefix ends in an
            // escaping backslash); else the number is escaped.
            bool held = true;
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] == u'\\')
                    ++i;
                else if (text[i] == m_param.sep)
                    held = false;
            }
            return held ? text : s.prefix + m_rules.Quote(number) + s.suffix;
        }
        }
        return text;
    }

    int ModelColumn(size_t x, size_t r0, size_t r1, size_t far, bool forward, uint32_t flags, int64_t given)
    {
        Cells examples;
        for (size_t i = 0; i <= r1 - r0; ++i)
            examples.push_back(Cell(x, forward ? r0 + i : r1 - i));
        const CChoice c = Choose(examples, flags, given, !forward);
        if (c.kind == CChoice::Refused)
            return BadArgument;
        if (c.kind == CChoice::Nothing)
            return 1;
        const size_t count = forward ? far - r1 : r0 - far;
        Cells values;
        if (c.kind == CChoice::Series) {
            // Every number of the run is checked for its range before any cell is looked at.
            for (size_t k = 0; k < count; ++k)
                if (!Fits(c.series.next + __int128(k) * c.series.step))
                    return BadArgument;
            for (size_t k = 0; k < count; ++k) {
                const __int128 v = c.series.next + __int128(k) * c.series.step;
                if (!Fits(v))
                    return BadArgument;
                const std::u16string text = c.series.prefix + Format(v, c.series.width) + c.series.suffix;
                const std::optional<std::u16string> cell = NumberGuarded(c.series, v, text);
                if (!cell)
                    return NotHeld;
                values.push_back(*cell);
                m_reads.push_back({x, forward ? r1 + 1 + k : r0 - 1 - k, m_rules.Read(text)});
            }
        } else {
            Cells list = examples;
            if (std::all_of(list.begin(), list.end(), [&](const std::u16string& e) { return e == list[0]; }))
                list.resize(1);
            if (std::all_of(list.begin(), list.end(), [](const std::u16string& e) { return e.empty(); }))
                return 1;
            if (!forward)
                std::reverse(list.begin(), list.end());
            // Written from the range's top: downward next to the source, upward from the far line.
            for (size_t i = 0; i < count; ++i)
                values.push_back(list[i % list.size()]);
            if (!forward)
                std::reverse(values.begin(), values.end());  // values[k] for k outward
        }
        Table after = m_table;
        for (size_t k = 0; k < count; ++k) {
            Cells& row = after[forward ? r1 + 1 + k : r0 - 1 - k];
            const std::u16string& v = values[k];
            const bool endsInEscape = m_param.mode == EMode::Escape && !v.empty() && v.back() == u'\\';
            if (row.size() > x) {
                if (endsInEscape && row.size() > x + 1)
                    return NotHeld;
                row[x] = v;
                continue;
            }
            const bool lineEmpty = row.size() == 1 && row[0].empty();
            if (!lineEmpty && m_param.mode == EMode::Escape && !row.back().empty() && row.back().back() == u'\\')
                return NotHeld;  // the filler's separator would be taken in
            row.resize(x);
            row.push_back(v);
        }
        const bool changed = after != m_table;
        m_table = std::move(after);
        return changed ? 0 : 1;
    }

    /// The model's fill of one row from columns [c0, c1] to the far column.
    int ModelRow(size_t y, size_t c0, size_t c1, size_t far, bool forward, uint32_t flags, int64_t given)
    {
        Cells examples;
        for (size_t i = 0; i <= c1 - c0; ++i)
            examples.push_back(Cell(forward ? c0 + i : c1 - i, y));
        const CChoice c = Choose(examples, flags, given, !forward);
        if (c.kind == CChoice::Refused)
            return BadArgument;
        if (c.kind == CChoice::Nothing)
            return 1;
        const size_t count = forward ? far - c1 : c0 - far;
        const size_t first = forward ? c1 + 1 : c0 - 1;
        Cells values;
        if (c.kind == CChoice::Series) {
            const CSeries& s = c.series;
            const bool quote = m_rules.NeedsQuoting(s.prefix + u"-0123456789" + s.suffix) &&
                               !(!s.prefix.empty() && s.prefix[0] == m_rules.quote);
            // Every number of the run is checked for its range before any cell is looked at.
            for (size_t k = 0; k < count; ++k)
                if (!Fits(s.next + __int128(k) * s.step))
                    return BadArgument;
            for (size_t k = 0; k < count; ++k) {
                const __int128 v = s.next + __int128(k) * s.step;
                if (!Fits(v))
                    return BadArgument;
                const std::u16string text = s.prefix + Format(v, s.width) + s.suffix;
                if (quote) {
                    values.push_back(m_rules.Quote(text));
                } else {
                    const std::optional<std::u16string> cell = NumberGuarded(s, v, text);
                    if (!cell)
                        return NotHeld;
                    values.push_back(*cell);
                }
                // The user reads the example with its number replaced, whatever quoting the
                // writer chose.
                m_reads.push_back({forward ? first + k : first - k, y, m_rules.Read(text)});
            }
        } else {
            Cells list = examples;
            if (std::all_of(list.begin(), list.end(), [&](const std::u16string& e) { return e == list[0]; }))
                list.resize(1);
            if (std::all_of(list.begin(), list.end(), [](const std::u16string& e) { return e.empty(); }))
                return 1;
            const size_t n = list.size();
            const size_t turn = forward ? 0 : (n - count % n) % n;
            for (size_t k = 0; k < count; ++k)
                values.push_back(list[(turn + k) % n]);
        }
        Cells row = m_table[y];
        const size_t lastCell = row.size() - 1;
        if (m_param.mode == EMode::Escape) {
            const size_t lastAfter = std::max(lastCell, forward ? far : lastCell);
            for (size_t k = 0; k < count; ++k) {
                const size_t column = forward ? first + k : first - k;
                if (column < lastAfter && !values[k].empty() && values[k].back() == u'\\')
                    return NotHeld;
            }
        }
        if (row.size() <= std::max(far, first))
            row.resize(std::max(far, first) + 1);
        for (size_t k = 0; k < count; ++k)
            row[forward ? first + k : first - k] = values[k];
        const bool changed = row != m_table[y];
        m_table[y] = std::move(row);
        return changed ? 0 : 1;
    }

    void Step()
    {
        m_reads.clear();
        const CSeen before = Seen();
        const Table tableBefore = m_table;
        int expected = 1;
        int32_t result = 0;
        std::string what;
        CViewData& d = m_pane->data();
        if (m_param.run == ERun::Cells) {
            const int kind = int(m_rng() % 5);
            const uint32_t flags = RandomFlags();
            const int64_t given = RandomIncrement();
            if (kind <= 2) {
                // A column, down or up, from one to three source rows.
                const size_t rows = m_table.size();
                const size_t x = m_rng() % 3;
                const size_t n = 1 + m_rng() % 3;
                const size_t r0 = m_rng() % (rows - n + 1), r1 = r0 + n - 1;
                const bool forward = r0 == 0 || (r1 + 1 < rows && m_rng() % 2);
                if (forward && r1 + 1 >= rows)
                    return;
                const size_t far = forward ? r1 + 1 + m_rng() % (rows - r1 - 1) : m_rng() % r0;
                what = "column " + std::to_string(x) + " rows " + std::to_string(r0) + "-" + std::to_string(r1) +
                       " to " + std::to_string(far) + " flags " + std::to_string(flags) + " step " +
                       std::to_string(given);
                SelectCells({int64_t(x), int64_t(r0)}, {int64_t(x), int64_t(r1)});
                const CSeen selected = Seen();
                expected = ModelColumn(x, r0, r1, far, forward, flags, given);
                result = m_pane->view.AutoFill({int64_t(x), int64_t(r0)}, {int64_t(x), int64_t(r1)},
                                               {int64_t(x), int64_t(std::min(far, r0))},
                                               {int64_t(x), int64_t(std::max(far, r1))}, flags, given);
                Check(selected, tableBefore, expected, result, what);
            } else if (kind == 3) {
                // A row, right or left, of one or two source cells.
                const size_t y = m_rng() % m_table.size();
                const size_t last = m_table[y].size() - 1;
                const size_t n = 1 + m_rng() % std::min<size_t>(2, last + 1);
                const size_t c0 = m_rng() % (last - n + 2), c1 = c0 + n - 1;
                const bool forward = c0 == 0 || m_rng() % 2;
                const size_t far = forward ? c1 + 1 + m_rng() % 3 : m_rng() % c0;
                what = "row " + std::to_string(y) + " columns " + std::to_string(c0) + "-" + std::to_string(c1) +
                       " to " + std::to_string(far) + " flags " + std::to_string(flags) + " step " +
                       std::to_string(given);
                SelectCells({int64_t(c0), int64_t(y)}, {int64_t(c1), int64_t(y)});
                const CSeen selected = Seen();
                expected = ModelRow(y, c0, c1, far, forward, flags, given);
                result = m_pane->view.AutoFill({int64_t(c0), int64_t(y)}, {int64_t(c1), int64_t(y)},
                                               {int64_t(std::min(far, c0)), int64_t(y)},
                                               {int64_t(std::max(far, c1)), int64_t(y)}, flags, given);
                Check(selected, tableBefore, expected, result, what);
            } else {
                FlashStep();
            }
            return;
        }
        BoxStep();
        (void)d;
        (void)before;
    }

    void SelectCells(CPointU anchor, CPointU cell)
    {
        CViewData& d = m_pane->data();
        d.m_ptCellAnchor = anchor;
        d.m_ptCell = cell;
        d.m_ptLogicalCaret = m_doc->CellToLogical(cell, nullptr);
        d.m_bSel = 0;
    }

    /// Compares the fill with the model, then Undo and Redo with what the user saw.
    void Check(const CSeen& before, const Table& tableBefore, int expected, int32_t result, const std::string& what)
    {
        SCOPED_TRACE(what);
        const CSeen after = Seen();
        EXPECT_EQ(Show(after.text), Show(Text())) << "the model's text";
        if (expected < 0) {
            EXPECT_EQ(result, expected);
            ExpectSame(after, before, "a refused fill changes nothing");
            return;
        }
        if (expected == 1) {
            EXPECT_GE(result, 0);
            EXPECT_EQ(Show(after.text), Show(before.text));
            EXPECT_EQ(after.modified, before.modified) << "result " << result;
            EXPECT_EQ(after.canRedo, before.canRedo) << "redo kept by a fill that changed nothing";
            return;
        }
        ++m_nWritten;
        EXPECT_GT(result, 0);
        for (const CRead& r : m_reads)
            EXPECT_EQ(Show(m_doc->GetCellTextString({int64_t(r.x), int64_t(r.y)}, 0)), Show(r.text))
                << "cell " << r.x << " of line " << r.y << " as read";
        EXPECT_TRUE(after.modified);
        EXPECT_TRUE(PosEqual(after.caret, m_doc->CellToLogical(after.cell, nullptr)))
            << "the caret at the active cell: " << Describe(after);
        EXPECT_TRUE(after.canUndo);
        EXPECT_FALSE(after.canRedo);
        UndoThenRedo(before, after, true);
        (void)tableBefore;
    }

    /// One Undo gives back what the user saw before the fill (earlier steps may remain to
    /// undo; with sameUndoOffer Undo then offers what it offered before) and offers Redo;
    /// one Redo gives back what they saw after it.
    void UndoThenRedo(const CSeen& before, const CSeen& after, bool sameUndoOffer = false)
    {
        ASSERT_EQ(m_pane->view.UndoRedo(false), 1);
        const CSeen undone = Seen();
        CSeen want = before;
        want.canRedo = true;
        want.canUndo = undone.canUndo;
        ExpectSame(undone, want, "one Undo");
        if (sameUndoOffer) {
            EXPECT_EQ(undone.canUndo, before.canUndo) << "Undo offers what it offered before the fill";
        }
        ASSERT_EQ(m_pane->view.UndoRedo(true), 1);
        ExpectRedone(Seen(), after, *m_doc);
    }

    /// Decoded cell as the user reads it.
    std::u16string Read(size_t x, size_t y) { return m_doc->GetCellTextString({int64_t(x), int64_t(y)}, 0); }

    void FlashStep()
    {
        // A row whose target cell (column 1 or 2) equals another column's, not empty, the
        // first such column (the copy's source) held by a row below: a copy that reaches
        // no row fills nothing, and flash fill then tries its later rules.
        struct CCandidate {
            size_t target, row, source;
        };
        std::vector<CCandidate> candidates;
        for (size_t y = 0; y < m_table.size(); ++y)
            for (size_t t = 1; t < m_table[y].size() && t <= 2; ++t) {
                const std::u16string v = Read(t, y);
                if (v.empty() || v.find(u'\0') != std::u16string::npos)
                    continue;
                size_t c = 0;
                while (c < m_table[y].size() && (c == t || Read(c, y) != v))
                    ++c;
                if (c == m_table[y].size())
                    continue;
                for (size_t r = y + 1; r < m_table.size(); ++r)
                    if (m_table[r].size() > std::max(c, t)) {
                        candidates.push_back({t, y, c});
                        break;
                    }
            }
        if (candidates.empty())
            return;
        const auto [t, y, source] = candidates[m_rng() % candidates.size()];
        const std::u16string example = Read(t, y);
        SCOPED_TRACE("flash fill of column " + std::to_string(t) + " from row " + std::to_string(y) +
                     " copying column " + std::to_string(source));
        SelectCells({int64_t(t), int64_t(y)}, {int64_t(t), int64_t(y)});
        const CSeen before = Seen();
        std::vector<Cells> readBefore;
        for (size_t r = 0; r < m_table.size(); ++r) {
            Cells row;
            for (size_t c = 0; c < m_table[r].size(); ++c)
                row.push_back(Read(c, r));
            readBefore.push_back(row);
        }
        const int32_t result = m_pane->view.FlashFill();
        const CSeen after = Seen();
        if (result < 0) {
            // Only a value the escape mode cannot hold before a separator refuses it.
            EXPECT_EQ(result, NotHeld);
            EXPECT_EQ(m_param.mode, EMode::Escape);
            ExpectSame(after, before, "a refused flash fill changes nothing");
            return;
        }
        // Every row below the example that has both columns reads the source's text in the
        // target; the other cells read as before.
        for (size_t r = 0; r < readBefore.size(); ++r) {
            const Cells& was = readBefore[r];
            for (size_t c = 0; c < was.size(); ++c) {
                // The rows below the example are filled (an empty source cell may leave
                // the target as it was).
                const bool target = c == t && r > y && source < was.size();
                const std::u16string now = Read(c, r);
                if (target && was[source].empty() && now == was[c])
                    continue;
                EXPECT_EQ(Show(now), Show(target ? was[source] : was[c]))
                    << "row " << r << " column " << c << ": " << Show(m_doc->GetLineText(int64_t(r)));
            }
            EXPECT_FALSE(m_doc->IsCellExist({int64_t(was.size()), int64_t(r)})) << "no cell added in row " << r;
        }
        if (after.text == before.text)
            return;
        ++m_nWritten;
        EXPECT_TRUE(after.modified);
        UndoThenRedo(before, after);
        // The model follows the document's stored cells.
        for (size_t r = 0; r < m_table.size(); ++r)
            for (size_t c = 0; c < m_table[r].size(); ++c)
                {
                    CLineBuf buf;
                    const int32_t n = m_doc->GetCellText({int64_t(c), int64_t(r)}, 1, buf);
                    m_table[r][c] = std::u16string(buf.m_p, size_t(std::max(n, 0)));
                }
    }

    void BoxStep()
    {
        // One whole line as a box, dragged down over the lines below it.
        const size_t rows = m_table.size();
        const size_t y = m_rng() % (rows - 1);
        const size_t far = y + 1 + m_rng() % std::min<size_t>(3, rows - y - 1);
        const std::u16string line = m_doc->GetLineText(int64_t(y));
        if (line.empty())
            return;
        const int key = int(m_rng() % 3);  // 0 none, 1 Shift (copy), 2 Option (series)
        const uint32_t flags = key == 1 ? ovFillCopy : key == 2 ? ovFillSeries : ovFillDefault;
        SCOPED_TRACE("box of line " + std::to_string(y) + " to " + std::to_string(far) + " key " + std::to_string(key));
        // A new box, as the user draws it: the selections an earlier fill left go first.
        m_pane->view.Deselect();
        CViewData& d = m_pane->data();
        d.m_bSel = 1;
        d.m_bBox = 1;
        d.m_ptSelStart = {0, int64_t(y)};
        d.m_ptSelEnd = {int64_t(line.size()), int64_t(y)};
        d.m_ptLogicalCaret = d.m_ptSelEnd;
        const int32_t width = int32_t(m_doc->LogicalToView(CPointU{int64_t(line.size()), int64_t(y)}, false, true).x);
        const CSeen before = Seen();

        // The model: the destination lines' part within the box's columns is replaced.
        const Cells examples{line};
        // The drag passes its step of 1, implied, not typed.
        const CChoice c = Choose(examples, flags, 1, false, false);
        std::vector<std::u16string> lines;
        for (size_t r = 0; r < rows; ++r)
            lines.push_back(m_doc->GetLineText(int64_t(r)));
        int expected = 1;
        if (c.kind == CChoice::Copy || c.kind == CChoice::Series) {
            expected = 0;
            for (size_t k = 0; k < far - y; ++k) {
                const int64_t r = int64_t(y + 1 + k);
                int32_t from = 0, to = 0;
                m_doc->GetSelBoxSub(r, 0, width, &from, &to, false);
                std::u16string v = line;
                if (c.kind == CChoice::Series) {
                    const __int128 n = c.series.next + __int128(k) * c.series.step;
                    if (!Fits(n)) {
                        expected = BadArgument;
                        break;
                    }
                    v = c.series.prefix + Format(n, c.series.width) + c.series.suffix;
                }
                std::u16string& l = lines[size_t(r)];
                from = std::clamp<int32_t>(from, 0, int32_t(l.size()));
                to = std::clamp<int32_t>(to, from, int32_t(l.size()));
                l = l.substr(0, size_t(from)) + v + l.substr(size_t(to));
            }
        }
        EXPECT_TRUE(m_pane->view.AutoFillDragBegin());
        m_pane->view.AutoFillDragTo({width, int64_t(far)}, true);
        const int32_t result = m_pane->view.AutoFillDragEnd(key == 2, key == 1);
        const CSeen after = Seen();
        std::u16string text;
        for (size_t r = 0; r < rows; ++r)
            text += (r ? u"\n" : u"") + lines[r];
        if (expected != 0) {
            if (expected < 0) {
                EXPECT_LT(result, 0);
            }
            EXPECT_EQ(Show(after.text), Show(before.text));
            return;
        }
        EXPECT_EQ(Show(after.text), Show(text)) << "the model's text";
        if (after.text == before.text) {
            // Every line written with what it held: nothing done.
            EXPECT_GE(result, 0);
            EXPECT_EQ(after.modified, before.modified) << "a fill that changed nothing marks nothing";
            EXPECT_EQ(after.canUndo, before.canUndo) << "a fill that changed nothing records no step";
            EXPECT_EQ(after.canRedo, before.canRedo) << "redo kept by a fill that changed nothing";
            return;
        }
        EXPECT_GT(result, 0);
        ++m_nWritten;
        EXPECT_TRUE(after.modified);
        EXPECT_FALSE(after.canRedo);
        UndoThenRedo(before, after);
    }

    /// The series cells of the last fill as the user must read them.
    struct CRead {
        size_t x, y;
        std::u16string text;
    };
    std::vector<CRead> m_reads;
    CParam m_param;
    std::mt19937 m_rng;
    CModeRules m_rules{EMode::Comma, u'"'};
    Table m_table;
    CPaneDoc* m_doc = nullptr;
    CTestPaneView* m_pane = nullptr;
    int m_nWritten = 0;
};

class FillHostileModel : public ::testing::TestWithParam<CParam> {};

TEST_P(FillHostileModel, MatchesThePlainReferenceAndUndoRedoGiveBackWhatTheUserSaw)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CHostileRun(GetParam(), seed * 7919u).Run(25);
        if (HasFailure())
            return;
    }
}

std::vector<CParam> Params()
{
    std::vector<CParam> out;
    for (const EMode mode : {EMode::Comma, EMode::Quoted, EMode::Escape})
        for (const EDocStorage storage : AllDocStorages)
            for (const ERun run : {ERun::Cells, ERun::Boxes})
                out.push_back({mode, storage, run});
    // Boxes with multi-selection on, in every mode, in memory and read in place.
    for (const EMode mode : {EMode::Comma, EMode::Quoted, EMode::Escape})
        for (const EDocStorage storage : {EDocStorage::Memory, EDocStorage::Utf16File})
            out.push_back({mode, storage, ERun::BoxesMultiSel});
    // A separator a negative number makes, in memory: the plain mode refuses such a series
    // cell, the quoting mode quotes it, the escape mode escapes it.
    for (const ERun run : {ERun::Cells, ERun::Boxes})
        out.push_back({EMode::Comma, EDocStorage::Memory, run, u'-'});
    for (const EMode mode : {EMode::Quoted, EMode::Escape})
        for (const ERun run : {ERun::Cells, ERun::Boxes})
            out.push_back({mode, EDocStorage::Memory, run, u'-'});
    return out;
}

std::string ParamName(const ::testing::TestParamInfo<CParam>& info)
{
    static const char* modes[] = {"comma", "quoted", "escape"};
    return std::string(modes[int(info.param.mode)]) + (info.param.sep == u'-' ? "_dash_" : "_") +
           DocStorageId(info.param.storage) +
           (info.param.run == ERun::Cells ? "_cells" : info.param.run == ERun::Boxes ? "_boxes" : "_boxes_multisel");
}

INSTANTIATE_TEST_SUITE_P(Modes, FillHostileModel, ::testing::ValuesIn(Params()), ParamName);

}  // namespace

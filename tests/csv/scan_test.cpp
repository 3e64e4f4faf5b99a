/*
 * Checks that the scanners which split a CSV line into cells agree with hand-written results and
 * with a slow reference that reads one unit at a time. MakeMode builds a mode, VariantsOf lists
 * the scanner entry points that fit its kind and separator length, and small adapters turn each
 * calling form into one function that returns the whole cell list. The table tests run these
 * functions on fixed lines, and the model checks run them on random lines against CReference. The
 * choice of kernels is state outside the tests, so a test that selects the vector kernels sets the
 * scalar ones again before it ends.
 */
#include "core/csv/scan.h"

#include "core/csv/sep_count.h"
#include "core/csv/sep_count_bytes.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Cells = std::vector<CBeginEnd>;

// The kind is expressed through flags alone: Quote turns on two, Escape turns on another, and
// Plain leaves all three off. The quote unit is passed for each kind, so a quote in a plain line
// is text because of the flags, not because no quote is set.
CSV MakeMode(ECsvKind kind, const char16_t* sep)
{
    const bool quoted = kind == ECsvKind::Quote;
    return CSV(u"t", -1, sep, -1, quoted, quoted, 0, 16, 1, 0, kind == ECsvKind::Escape, 1, false, nullptr, u'"');
}

// A direct reading of the rules, one unit at a time; independent of the kernels.
class CReference {
public:
    CReference(const CSV& mode, std::u16string_view line) : m_mode(mode), m_line(line), m_sep(mode.m_szDelimiter) {}

    // Walks the line cell by cell; each cell starts where the one before it ended plus the
    // separator. For "a,b," it finds splits at 1 and 3, then starts at 4, finds none and adds
    // {4,4}, so a trailing separator gives an empty last cell.
    Cells Split(bool includeSep, const std::vector<CCellPos>& edits) const
    {
        const int n = int(m_line.size());
        if (n == 0)
            return {{0, 0}};
        Cells out;
        for (int start = 0, index = 0;; ++index) {
            int split = -1;
            // A recorded end at or after the cell's start beats the rules. An end of -1, or one
            // before the start, falls back to scanning; an end at or past the line's end makes
            // this the last cell.
            const int recorded = RecordedEnd(edits, index);
            if (recorded >= start)
                split = recorded >= n ? -1 : recorded;
            else
                split = SplitAfter(start);
            if (split < 0) {
                out.push_back({start, n});
                return out;
            }
            // A recorded end need not stand at a separator, yet a separator's length is still
            // skipped after it. The clamp keeps that inside the line: with a two-unit separator, a
            // split at 4 in a line of 5 gives 6, cut to 5, and an empty cell {5,5} follows. The
            // sum is 64-bit so that it can't overflow before the clamp.
            const int past = int(std::min<int64_t>(int64_t(split) + int(m_sep.size()), n));
            out.push_back({start, includeSep ? past : split});
            start = past;
        }
    }

private:
    // Returns -1 for a column without an edit, the same value an open edit carries, so Split
    // treats both alike. The search does not depend on the order of the edits.
    static int RecordedEnd(const std::vector<CCellPos>& edits, int column)
    {
        for (const CCellPos& e : edits)
            if (e.m_nColumn == column)
                return e.m_nEnd;
        return -1;
    }

    bool SepAt(int i) const
    {
        // An empty separator must be ruled out first, since an empty substring would match at each
        // position. The length test comes before substr, so a separator cut off by the line's end
        // doesn't match.
        return !m_sep.empty() && i + m_sep.size() <= m_line.size() && m_line.substr(size_t(i), m_sep.size()) == m_sep;
    }

    // Returns the index where the separator after this cell begins, or -1 when the cell runs to
    // the line's end.
    int SplitAfter(int start) const
    {
        const int n = int(m_line.size());
        switch (CsvKindOf(m_mode)) {
        case ECsvKind::Plain:
            for (int i = start; i < n; ++i)
                if (SepAt(i))
                    return i;
            return -1;
        case ECsvKind::Escape:
            // Only the one unit before the separator is looked at and backslashes are not paired,
            // so a\\,b with two backslashes is still one cell. The look back uses the line, not
            // the cell: after an edit that ends at 1 in a\,b the cell starts at 2, and the comma
            // there still counts as escaped.
            for (int i = start; i < n; ++i)
                if (SepAt(i) && !(i > 0 && m_line[size_t(i) - 1] == u'\\'))
                    return i;
            return -1;
        case ECsvKind::Quote:
            break;
        }
        const char16_t q = m_mode.m_chQ;
        // The one position where a quote opens a section: the cell's start, or the point where the
        // last quote or section was left. A quote found anywhere else is ordinary.
        int scan = start;
        for (int i = start; i < n;) {
            if (m_line[size_t(i)] == q) {
                // An ordinary quote moves the opening position to just behind it, so a quote right
                // after it does open a section. In abQQcd,efQ the quote at 2 is ordinary, the one
                // at 3 opens and the one at 9 closes, which hides the comma and leaves one cell.
                if (i != scan) {
                    scan = i = i + 1;  // an ordinary quote
                    continue;
                }
                scan = i = AfterSection(i);
                continue;
            }
            if (SepAt(i))
                return i;
            ++i;
        }
        return -1;
    }

    // Returns where scanning goes on after the quote at open. Separators between open and that
    // position are never seen by SplitAfter, which is how a quoted separator stays inside its
    // cell.
    int AfterSection(int open) const
    {
        const int n = int(m_line.size());
        const char16_t q = m_mode.m_chQ;
        for (int j = open + 1;;) {
            int k = j;
            while (k < n && m_line[size_t(k)] != q)
                ++k;
            // No closing quote: the opening one becomes plain text and the scan restarts just
            // behind it, so Qabc,def still splits at its comma.
            if (k >= n)
                return open + 1;
            // The end of the line has to be tested before the unit after the quote is read. In
            // QaQQbQ,c the pair at 2 and 3 is skipped below as a doubled quote, and the quote at 5
            // closes because a separator follows.
            if (k == n - 1 || SepAt(k + 1))
                return k + 1;
            if (m_line[size_t(k) + 1] == q) {
                j = k + 2;
                continue;
            }
            // Text after the closing quote runs to the next separator; a line break (a
            // record's, outside quotes) ends it first: the scan goes on there.
            int s = k + 1;
            while (s < n && !SepAt(s) && m_line[size_t(s)] != u'\r' && m_line[size_t(s)] != u'\n')
                ++s;
            // Stopping at a break makes the break the new opening position, not a cell's end. In
            // QaQx\nQQ,bQ the scan resumes at 4, the quote at 5 is ordinary, the one at 6 opens
            // and the one at 9 closes, so the whole line is one cell. If the text reaches the
            // line's end, no separator is left and the cell is the last.
            return s < n ? s : k + 1;
        }
    }

    // The mode is held by reference and the line as a view, so both must outlive this object.
    const CSV& m_mode;
    std::u16string_view m_line;
    std::u16string_view m_sep;
};

// Every way to ask one kind for the cells of a line, each rebuilding the cell list.
struct CVariant {
    const char* name;
    bool edits;                                             // honours cells under edit
    // Takes the mode, the line, whether a cell includes its separator, and the begin and end of
    // the edits. A null pair stands for no edits.
    std::function<Cells(const CSV*, std::u16string_view, bool, const CCellPos*, const CCellPos*)> cells;
};

using RangeFn = std::function<int32_t(const CSV*, const char16_t*, int32_t, int32_t, int32_t, int32_t*, bool,
                                      const CCellPos*, const CCellPos*)>;
using VecFn = std::function<int32_t(const CSV*, const char16_t*, int32_t, bool, Cells&, const CCellPos*,
                                    const CCellPos*)>;
using CountFn = std::function<CCellCount(const CSV*, const char16_t*, int32_t, int32_t, int32_t, bool)>;

// Cells from the range form: cell i alone, until the line lacks it.
CVariant FromRange(const char* name, bool edits, RangeFn fn)
{
    return {name, edits, [fn](const CSV* m, std::u16string_view l, bool inc, const CCellPos* b, const CCellPos* e) {
                Cells out;
                // The loop ends only when the scanner reports a missing cell with a negative
                // start, so that answer is part of what is tested.
                for (int32_t i = 0;; ++i) {
                    // A value no scanner should leave behind: the check for 0 below then proves
                    // that the length is written even when the cell is missing.
                    int32_t len = -7;
                    const int32_t start = fn(m, l.data(), int32_t(l.size()), i, i, &len, inc, b, e);
                    if (start < 0) {
                        EXPECT_EQ(len, 0);
                        return out;
                    }
                    out.push_back({start, start + len});
                }
            }};
}

// Cells from the vector form: one call fills the list, and the returned count must match the
// number of entries.
CVariant FromVector(const char* name, bool edits, VecFn fn)
{
    return {name, edits, [fn](const CSV* m, std::u16string_view l, bool inc, const CCellPos* b, const CCellPos* e) {
                Cells out;
                const int32_t n = fn(m, l.data(), int32_t(l.size()), inc, out, b, e);
                EXPECT_EQ(size_t(n), out.size());
                return out;
            }};
}

// Cells from the count form: the count first, then cell i alone.
CVariant FromCount(const char* name, CountFn fn)
{
    return {name, false, [fn](const CSV* m, std::u16string_view l, bool inc, const CCellPos*, const CCellPos*) {
                const int32_t len = int32_t(l.size());
                // Asks for a column no line can have, so nothing is found and only the index of
                // the last cell is of use. It bounds the loop below, where each single-cell query
                // must report the same last index.
                const CCellCount all = fn(m, l.data(), len, INT32_MAX, INT32_MAX, inc);
                EXPECT_FALSE(all.m_bFound);
                EXPECT_EQ(all.m_nStart, -1);
                Cells out;
                for (int32_t i = 0; i <= all.m_nLastCell; ++i) {
                    const CCellCount c = fn(m, l.data(), len, i, i, inc);
                    EXPECT_TRUE(c.m_bFound);
                    EXPECT_EQ(c.m_nLastCell, all.m_nLastCell);
                    out.push_back({c.m_nStart, c.m_nStart + c.m_nLength});
                }
                // The first column past the end must report a start of -1 and length 0, not the
                // place of the last cell.
                const CCellCount past = fn(m, l.data(), len, all.m_nLastCell + 1, all.m_nLastCell + 1, inc);
                EXPECT_FALSE(past.m_bFound);
                EXPECT_EQ(past.m_nStart, -1);
                EXPECT_EQ(past.m_nLength, 0);
                return out;
            }};
}

// Gives a scanner without edit parameters the common shape by dropping the edits. Wrap such a
// scanner with edits set to false, or the edit tests will expect results it can't give.
template <class F>
RangeFn NoEditRange(F f)
{
    return [f](const CSV* m, const char16_t* t, int32_t n, int32_t a, int32_t b, int32_t* l, bool inc,
               const CCellPos*, const CCellPos*) { return f(m, t, n, a, b, l, inc); };
}

template <class F>
VecFn NoEditVec(F f)
{
    return [f](const CSV* m, const char16_t* t, int32_t n, bool inc, Cells& out, const CCellPos*,
               const CCellPos*) { return f(m, t, n, inc, out); };
}

// The entry points serve both forms with one signature; a null vector pointer asks for the range
// form.
template <class F>
RangeFn EntryRange(F f)
{
    return [f](const CSV* m, const char16_t* t, int32_t n, int32_t a, int32_t b, int32_t* l, bool inc,
               const CCellPos* eb, const CCellPos* ee) { return f(m, t, n, a, b, l, inc, nullptr, eb, ee); };
}

// The same entry points with a list to fill: the column range is passed as 0, 0 and the length
// pointer as null, and the return value is checked as the cell count.
template <class F>
VecFn EntryVec(F f)
{
    return [f](const CSV* m, const char16_t* t, int32_t n, bool inc, Cells& out, const CCellPos* eb,
               const CCellPos* ee) { return f(m, t, n, 0, 0, nullptr, inc, &out, eb, ee); };
}

// The variants that serve a mode of this kind and separator length.
std::vector<CVariant> VariantsOf(const CSV& mode)
{
    // The forms named Char are added only for a one-unit separator, while the Str forms run for
    // both lengths. With a comma the two are therefore checked against the same expected cells.
    const bool one = mode.m_nDelimiterLen == 1;
    std::vector<CVariant> v;
    v.push_back(FromRange("CsvColumnRangeOf", true, EntryRange(CsvColumnRangeOf)));
    v.push_back(FromVector("CsvColumnRangeOf vector", true, EntryVec(CsvColumnRangeOf)));
    v.push_back(FromCount("CsvColumnRangeCount", CsvColumnRangeCount));
    // Each kind lists its own scanners, since another kind's scanner would apply other rules to
    // the same line. A new scanner has to be added here to be covered by the tests that go through
    // this list.
    switch (CsvKindOf(mode)) {
    case ECsvKind::Quote:
        v.push_back(FromRange("GetColumnRangeQuoted", true, EntryRange(GetColumnRangeQuoted)));
        v.push_back(FromVector("GetColumnRangeQuoted vector", true, EntryVec(GetColumnRangeQuoted)));
        v.push_back(FromRange("GetColumnRangeQuotedStr", false, NoEditRange(GetColumnRangeQuotedStr)));
        v.push_back(FromRange("GetColumnRangeQuotedEditStr", true, GetColumnRangeQuotedEditStr));
        v.push_back(FromCount("GetColumnRangeQuotedStrCount", GetColumnRangeQuotedStrCount));
        v.push_back(FromVector("GetColumnRangeQuotedVecStr", false, NoEditVec(GetColumnRangeQuotedVecStr)));
        v.push_back(FromVector("GetColumnRangeQuotedVecEditStr", true, GetColumnRangeQuotedVecEditStr));
        if (one) {
            v.push_back(FromRange("GetColumnRangeQuotedChar", false, NoEditRange(GetColumnRangeQuotedChar)));
            v.push_back(FromRange("GetColumnRangeQuotedEditChar", true, GetColumnRangeQuotedEditChar));
            v.push_back(FromCount("GetColumnRangeQuotedCharCount", GetColumnRangeQuotedCharCount));
            v.push_back(FromVector("GetColumnRangeQuotedVecChar", false, NoEditVec(GetColumnRangeQuotedVecChar)));
            v.push_back(FromVector("GetColumnRangeQuotedVecEditChar", true, GetColumnRangeQuotedVecEditChar));
        }
        break;
    case ECsvKind::Plain:
        v.push_back(FromRange("GetColumnRangePlain", true, EntryRange(GetColumnRangePlain)));
        v.push_back(FromVector("GetColumnRangePlain vector", true, EntryVec(GetColumnRangePlain)));
        v.push_back(FromRange("CsvColumnRange", false, NoEditRange(CsvColumnRange)));
        v.push_back(FromRange("GetColumnRangePlainEditStr", true, GetColumnRangePlainEditStr));
        v.push_back(FromVector("GetColumnRangePlainVecEditStr", true, GetColumnRangePlainVecEditStr));
        if (one) {
            v.push_back(FromRange("GetColumnRangePlainEditChar", true, GetColumnRangePlainEditChar));
            v.push_back(FromVector("GetColumnRangePlainVecEditChar", true, GetColumnRangePlainVecEditChar));
        }
        break;
    case ECsvKind::Escape:
        v.push_back(FromRange("CsvColumnRangeEsc", true, EntryRange(CsvColumnRangeEsc)));
        v.push_back(FromVector("CsvColumnRangeEsc vector", true, EntryVec(CsvColumnRangeEsc)));
        v.push_back(FromRange("CsvColumnRangeEscaped", false, NoEditRange(CsvColumnRangeEscaped)));
        v.push_back(FromRange("CsvColumnRangeEscEditStr", true, CsvColumnRangeEscEditStr));
        v.push_back(FromVector("CsvColumnRangeEscVecStr", false, NoEditVec(CsvColumnRangeEscVecStr)));
        v.push_back(FromVector("CsvColumnRangeEscVecEditStr", true, CsvColumnRangeEscVecEditStr));
        if (one) {
            v.push_back(FromRange("CsvColumnRangeEscEditChar", true, CsvColumnRangeEscEditChar));
            v.push_back(FromVector("CsvColumnRangeEscVecChar", false, NoEditVec(CsvColumnRangeEscVecChar)));
            v.push_back(FromVector("CsvColumnRangeEscVecEditChar", true, CsvColumnRangeEscVecEditChar));
        }
        break;
    }
    return v;
}

// Line breaks are written as escapes to keep a failure message on one line. Other units are cut to
// one char, which is enough for the ASCII lines used here.
std::string Show(std::u16string_view line)
{
    std::string out;
    for (char16_t c : line)
        out += c == u'\r' ? std::string("\\r") : c == u'\n' ? std::string("\\n") : std::string(1, char(c));
    return out;
}

// Cell lists are compared in this form, such as {0,1}{2,3}, so a failure prints both lists in
// full.
std::string Show(const Cells& cells)
{
    std::string out;
    for (const CBeginEnd& c : cells)
        out += "{" + std::to_string(c.m_nBegin) + "," + std::to_string(c.m_nEnd) + "}";
    return out;
}

// Cells written as texts joined by '|' (Q for the quote), for the tables below.
Cells CellsOf(std::u16string_view line, std::u16string_view sep, std::u16string_view texts)
{
    // Only the lengths of the texts count, so Q needs no replacing in them. For a separator of one
    // unit, "a|b|" gives {0,1}, {2,3} and {4,4}.
    Cells out;
    int pos = 0;
    size_t from = 0;
    for (;;) {
        const size_t bar = texts.find(u'|', from);
        const size_t n = (bar == std::u16string_view::npos ? texts.size() : bar) - from;
        out.push_back({pos, pos + int(n)});
        pos += int(n + sep.size());
        if (bar == std::u16string_view::npos)
            break;
        from = bar + 1;
    }
    // Catches a slip in a table row: the last cell has to end exactly where the line does.
    EXPECT_EQ(out.back().m_nEnd, int(line.size())) << "the table's cells must cover the line";
    return out;
}

// Replaces unit for unit, so offsets counted on the written form hold for the real line.
std::u16string Q(std::u16string_view text)
{
    std::u16string out(text);
    std::replace(out.begin(), out.end(), u'Q', u'"');
    return out;
}

struct CCellsCase {
    // Shown in failure traces, and also compared in the rule test, which gives the cells of two
    // rows as offsets; renaming those rows changes what is expected of them.
    const char* name;
    ECsvKind kind;
    std::u16string_view sep;
    std::u16string_view line;   // Q stands for the quote
    std::u16string_view cells;  // the cells joined by '|'
};

const CCellsCase CellsCases[] = {
    {"quoted_separator", ECsvKind::Quote, u",", u"Qa,bQ,c", u"Qa,bQ|c"},
    {"doubled_quote", ECsvKind::Quote, u",", u"QaQQbQ,c", u"QaQQbQ|c"},
    {"quote_inside_cell", ECsvKind::Quote, u",", u"abQc,dQ", u"abQc|dQ"},
    {"unterminated", ECsvKind::Quote, u",", u"Qabc,def", u"Qabc|def"},
    {"text_after_close", ECsvKind::Quote, u",", u"QaQb,c", u"QaQb|c"},
    {"quotes_after_close", ECsvKind::Quote, u",", u"QaQbQc,dQ", u"QaQbQc|dQ"},
    {"quote_after_ordinary_quote", ECsvKind::Quote, u",", u"abQQcd,efQ", u"abQQcd,efQ"},
    {"empty_quoted", ECsvKind::Quote, u",", u"QQ,", u"QQ|"},
    {"close_at_line_end", ECsvKind::Quote, u",", u"a,Qb,cQ", u"a|Qb,cQ"},
    {"unterminated_late", ECsvKind::Quote, u",", u"a,Qb,c", u"a|Qb|c"},
    {"quoted_two_units", ECsvKind::Quote, u"::", u"Qa::bQ::c", u"QaQ|c"},
    {"empty_line", ECsvKind::Quote, u",", u"", u""},
    {"trailing_separator", ECsvKind::Plain, u",", u"a,b,", u"a|b|"},
    {"plain_quotes_are_text", ECsvKind::Plain, u",", u"Qa,bQ", u"Qa|bQ"},
    {"escaped_separator", ECsvKind::Escape, u",", u"a\\,b", u"a\\,b"},
    {"two_backslashes", ECsvKind::Escape, u",", u"a\\\\,b", u"a\\\\,b"},
    {"escape_at_start", ECsvKind::Escape, u",", u",a", u"|a"},
    {"two_units_no_overlap", ECsvKind::Plain, u"||", u"a|||b", u"a||b"},
    {"shorter_than_separator", ECsvKind::Plain, u"::", u"a", u"a"},
    {"escaped_two_units", ECsvKind::Escape, u"::", u"a\\::b::c", u"a\\::b|c"},
};

}  // namespace

// Every variant of a kind finds the cells of the rule examples and edge cases.
TEST(CsvScanTest, RuleCasesForEveryVariant)
{
    for (const CCellsCase& c : CellsCases) {
        SCOPED_TRACE(c.name);
        // The separator is copied to a string that lives as long as the mode, so the pointer
        // handed over stays valid and ends in a null.
        const std::u16string sep(c.sep), line = Q(c.line);
        const CSV mode = MakeMode(c.kind, sep.c_str());
        // The table's '|' joins cells; a '|' that is part of a cell is written with '||' separators.
        Cells expected;
        // Matches don't overlap: in a|||b the separator takes units 1 and 2, the scan resumes at
        // 3, and the third bar begins the cell {3,5}.
        if (std::string_view(c.name) == "two_units_no_overlap")
            expected = {{0, 1}, {3, 5}};
        else if (std::string_view(c.name) == "quoted_two_units")
            expected = {{0, 6}, {8, 9}};
        else
            expected = CellsOf(line, sep, c.cells);
        for (const CVariant& v : VariantsOf(mode)) {
            SCOPED_TRACE(v.name);
            EXPECT_EQ(Show(v.cells(&mode, line, false, nullptr, nullptr)), Show(expected));
        }
    }
}

TEST(CsvScanTest, RangeAndCountEdges)
{
    const CSV comma = MakeMode(ECsvKind::Quote, u",");
    const std::u16string abc = u"a,b,c";
    int32_t len = -1;
    // Asks for cells 1 to 5 of a line that has cells 0 to 2. The run starts at 2 and is cut at the
    // line's end, 5 - 2 = 3 units.
    EXPECT_EQ(GetColumnRangeQuoted(&comma, abc.data(), 5, 1, 5, &len, false, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(len, 3) << "a run past the last cell ends at the line's end";
    // The same run in the count form keeps its start and length, but is not marked as found
    // because cell 5, the last one asked for, doesn't exist.
    const CCellCount count = CsvColumnRangeCount(&comma, abc.data(), 5, 1, 5, false);
    EXPECT_EQ(count.m_nStart, 2);
    EXPECT_EQ(count.m_nLength, 3);
    EXPECT_EQ(count.m_nLastCell, 2);
    EXPECT_FALSE(count.m_bFound);
    // The count form never passes the last cell's start off as a missing cell's.
    const CCellCount missing = CsvColumnRangeCount(&comma, abc.data(), 5, 5, 5, false);
    EXPECT_EQ(missing.m_nStart, -1);
    EXPECT_EQ(missing.m_nLength, 0);
    EXPECT_EQ(missing.m_nLastCell, 2);
    EXPECT_FALSE(missing.m_bFound);

    const std::u16string ab = u"a,b";
    // With the separator included, cell 0 is "a," with length 2; the last cell has no separator
    // after it and stays at 1.
    EXPECT_EQ(GetColumnRangeQuoted(&comma, ab.data(), 3, 0, 0, &len, true, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(GetColumnRangeQuoted(&comma, ab.data(), 3, 1, 1, &len, true, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(len, 1);

    // An empty line has one empty cell, so column 0 exists at 0 while column 1 is missing.
    EXPECT_EQ(GetColumnRangeQuoted(&comma, u"", 0, 0, 0, &len, false, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(GetColumnRangeQuoted(&comma, u"", 0, 1, 1, &len, false, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(len, 0);
    const CCellCount empty = CsvColumnRangeCount(&comma, u"", 0, 0, 3, false);
    EXPECT_EQ(empty.m_nStart, 0);
    EXPECT_EQ(empty.m_nLastCell, 0);
    EXPECT_FALSE(empty.m_bFound);
    // Columns 1 and 2 both exist in this line, so the miss comes from their order alone.
    EXPECT_EQ(GetColumnRangeQuoted(&comma, abc.data(), 5, 2, 1, &len, false, nullptr, nullptr, nullptr), -1)
        << "a run that ends before it begins";
}

TEST(CsvScanTest, EditedCellsOverrideTheRules)
{
    struct CCase { const char* name; ECsvKind kind; std::u16string_view sep; std::u16string_view line;
                   // Each pair in ends is a column and its recorded end; -1 marks an end that is
                   // not known.
                   std::vector<std::pair<int, int>> ends; Cells expected; };
    // In the first row column 0 is recorded to end at 3, so the comma at 1 belongs to the cell and
    // scanning resumes at 4. In the second, an end of 9 is cut to the line's length and column 1
    // takes the rest.
    const CCase cases[] = {
        {"separator_typed_in_cell", ECsvKind::Quote, u",", u"a,b,c", {{0, 3}}, {{0, 3}, {4, 5}}},
        {"end_past_line", ECsvKind::Plain, u",", u"a,b,c", {{1, 9}}, {{0, 1}, {2, 5}}},
        {"open_record", ECsvKind::Escape, u",", u"a,b,c", {{1, -1}}, {{0, 1}, {2, 3}, {4, 5}}},
        {"quote_rules_skipped", ECsvKind::Quote, u",", u"Qa,bQ,c", {{0, 2}}, {{0, 2}, {3, 5}, {6, 7}}},
        {"end_before_start_ignored", ECsvKind::Plain, u",", u"a,b,c", {{2, 1}}, {{0, 1}, {2, 3}, {4, 5}}},
        {"string_separator", ECsvKind::Plain, u"::", u"a::b", {{0, 1}}, {{0, 1}, {3, 4}}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string sep(c.sep), line = Q(c.line);
        const CSV mode = MakeMode(c.kind, sep.c_str());
        std::vector<CCellPos> edits;
        for (const auto& [column, end] : c.ends)
            edits.push_back(CCellPos{column, 7, 0, end});
        // The scanners are given the edits from the highest column to the lowest, the order
        // CModelRun::Edits also produces.
        std::sort(edits.begin(), edits.end(), [](const CCellPos& a, const CCellPos& b) { return a.m_nColumn > b.m_nColumn; });
        for (const CVariant& v : VariantsOf(mode)) {
            if (!v.edits)
                continue;
            SCOPED_TRACE(v.name);
            EXPECT_EQ(Show(v.cells(&mode, line, false, edits.data(), edits.data() + edits.size())),
                      Show(c.expected));
        }
    }
}

// Text after a closing quote runs to the next separator, but a line break held in the line
// (a record's, outside quotes) ends it first and the scan goes on at the break, so quotes
// after the break pair among themselves; a separator before the break ends the text as
// always, and a break is never a cell's end by itself. Every cell scanner with scalar and
// vector kernels, the layout's lenient count over units and over bytes find these cells,
// also with the first quoted section long enough to cross the scanners' windows.
TEST(CsvScanTest, TextAfterAClosingQuoteEndsAtABreakHeldInTheLine)
{
    struct CCase {
        const char* name;
        std::u16string_view line;   // Q stands for the quote; the first "Qa" is padded
        std::u16string_view cells;  // the cells joined by '|'
    };
    const CCase cases[] = {
        {"line feed, quotes after it pair", u"QaQx\nQQ,bQ", u"QaQx\nQQ,bQ"},
        {"CR LF, quotes after it pair", u"QaQx\r\nQQ,bQ", u"QaQx\r\nQQ,bQ"},
        {"CR alone", u"QaQx\rQQ,bQ", u"QaQx\rQQ,bQ"},
        {"a separator before the break ends the text", u"QaQx,y\nQQ,bQ", u"QaQx|y\nQQ,bQ"},
        {"the break alone ends no cell", u"QaQx\nb,c", u"QaQx\nb|c"},
        {"a section after the break holds a separator", u"QaQx\nQQb,cQ,d", u"QaQx\nQQb,cQ|d"},
        {"no break: the text runs to the separator", u"QaQxQQb,cQ,d", u"QaQxQQb|cQ|d"},
    };
    const CSV mode = MakeMode(ECsvKind::Quote, u",");
    // One list serves both passes: it holds entry points, and the kernels are switched by the
    // calls inside the loop.
    const std::vector<CVariant> variants = VariantsOf(mode);
    for (const bool vector : {false, true}) {
        if (vector)
            ov::SetVectorKernels();
        else
            ov::SetScalarKernels();
        for (const CCase& c : cases)
            for (const size_t pad : {size_t(0), size_t(40), size_t(100), size_t(300)}) {
                SCOPED_TRACE(std::string(c.name) + " pad " + std::to_string(pad) + (vector ? " vector" : " scalar"));
                const auto padded = [&](std::u16string_view text) {
                    std::u16string out = Q(text);
                    // Each row starts with a quote, so the padding lands inside the first section.
                    // Padding the line and the cell texts alike keeps their offsets in step: a
                    // first cell QaQx of 4 units becomes {0,44} with a pad of 40.
                    out.insert(1, pad, u'a');
                    return out;
                };
                const std::u16string line = padded(c.line);
                const Cells expected = CellsOf(line, u",", padded(c.cells));
                for (const CVariant& v : variants) {
                    SCOPED_TRACE(v.name);
                    EXPECT_EQ(Show(v.cells(&mode, line, false, nullptr, nullptr)), Show(expected));
                }
                // Starts at -1 so that a count which is never written can't pass for a result.
                int count = -1, problem = -1;
                CountSepQuotedLenient(line.data(), line.data() + line.size(), &count, u',', &problem, u'"');
                // A line has one separator fewer than it has cells.
                EXPECT_EQ(count, int(expected.size()) - 1) << "the layout's count over units";
                // These lines are pure ASCII, so one unit becomes one byte.
                const std::string bytes(line.begin(), line.end());
                count = -1;
                CountSepQuotedLenientA(bytes.data(), bytes.data() + bytes.size(), &count, ",", '"', &problem);
                EXPECT_EQ(count, int(expected.size()) - 1) << "the layout's count over bytes";
            }
    }
    ov::SetScalarKernels();
}

// A line of 2^31 - 1 units: the separator after a cell under edit that ends one unit
// before the line's end is included only as far as the line reaches.
TEST(CsvScanTest, LongestLineNeverOverflows)
{
    const int32_t len = INT32_MAX;
    const size_t bytes = size_t(len) * 2;
    // The mapping spans almost 4 GiB, but it is only read and never written, so it needs no
    // reserved swap space. Its units are all zero, so the separator occurs nowhere and only the
    // edit can end a cell.
    void* map = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    const auto* text = static_cast<const char16_t*>(map);
    const CSV mode = MakeMode(ECsvKind::Plain, u":::");
    // The end is 2147483646; adding the three-unit separator gives 2147483649, which is more than
    // an int32_t holds. The result has to stop at the line's end instead, one unit after the cell.
    const CCellPos edit{0, 0, 0, len - 1};
    int32_t range = 0;
    EXPECT_EQ(GetColumnRangePlainEditStr(&mode, text, len, 0, 0, &range, true, &edit, &edit + 1), 0);
    EXPECT_EQ(range, len);
    Cells cells;
    // The clamped separator leaves the next cell at the very end of the line, so a second, empty
    // cell is expected.
    EXPECT_EQ(GetColumnRangePlainVecEditStr(&mode, text, len, true, cells, &edit, &edit + 1), 2);
    EXPECT_EQ(Show(cells), Show({{0, len}, {len, len}}));
    munmap(map, bytes);
}

namespace {

// Random lines over a few units that matter, with random cells under edit.
struct CModelRun {
    // The seed is fixed and each CheckModel call builds a new run, so a failure comes back when
    // the test is repeated.
    std::mt19937 rng{20261218};

    int m_nMaxLen = 14;   // long lines cross the scanners' 64-unit windows
    // A percentage, applied before the even mix. At 85 with a one-unit separator the mix still
    // picks 'a' one time in six, so about 87.5 percent of the units are 'a'.
    int m_nPlainPct = 0;  // the share of plain letters beyond the even mix

    bool m_bRecords = false;  // lines of written cells (quoted, doubled quotes), some spoilt

    std::u16string Record(bool twoUnit)
    {
        const std::u16string sep = twoUnit ? u"::" : u",";
        static const char16_t Units[] = {u'a', u'"', u',', u'\\', u'\r', u'\n', u':'};
        std::u16string line;
        const int cells = 1 + int(rng() % 12);
        for (int c = 0; c < cells; ++c) {
            if (c)
                line += sep;
            std::u16string text;
            for (int k = int(rng() % 6); k > 0; --k)
                text += Units[rng() % 7];
            // About one cell in three is quoted, with its inner quotes doubled, so a"b is written
            // as "a""b".
            if (rng() % 3 == 0) {
                line += u'"';
                for (char16_t u : text)
                    line += u == u'"' ? std::u16string(u"\"\"") : std::u16string(1, u);
                line += u'"';
            } else {
                // An unquoted cell drops quotes, colons and the separator's first unit, so it
                // can't hold a separator of its own. Backslashes and line breaks stay.
                for (char16_t u : text)
                    if (u != u'"' && u != sep[0] && u != u':')
                        line += u;
            }
        }
        // The test for an empty line must come first, since the modulo by its size would divide by
        // zero.
        if (!line.empty() && rng() % 4 == 0)
            line[rng() % line.size()] = Units[rng() % 7];  // spoilt
        return line;
    }

    std::u16string Line(bool twoUnit)
    {
        if (m_bRecords)
            return Record(twoUnit);
        static const char16_t Units[] = {u'a', u'"', u',', u'\\', u'\r', u'\n', u':'};
        std::uniform_int_distribution<int> length(0, m_nMaxLen);
        // The colon is last in the table, so a range of 0 to 5 leaves it out when the separator is
        // a comma.
        std::uniform_int_distribution<int> pick(0, twoUnit ? 6 : 5);
        std::u16string line(size_t(length(rng)), u'a');
        for (char16_t& c : line)
            c = int(rng() % 100) < m_nPlainPct ? u'a' : Units[pick(rng)];
        return line;
    }

    std::vector<CCellPos> Edits(int len)
    {
        std::vector<CCellPos> edits;
        // Two lines in three get no edits, which keeps the plain rules well covered in the
        // variants that honour edits.
        if (rng() % 3)
            return edits;
        // Counting down builds the list from the highest column to the lowest. One end in three is
        // -1; the others run from 0 to len + 2, so ends before the cell's start and past the line
        // both occur.
        for (int column = 4; column >= 0; --column)
            if (rng() % 3 == 0)
                edits.push_back(CCellPos{column, 5, 0, int(rng() % 3) == 0 ? -1 : int(rng() % unsigned(len + 3))});
        return edits;
    }
};

// With records set, maxLen and plainPct have no effect. Each of the given rounds draws a fresh
// line for all six modes, so 100000 rounds check 600000 lines.
void CheckModel(int lines, int maxLen = 14, int plainPct = 0, bool records = false)
{
    CModelRun run;
    run.m_bRecords = records;
    run.m_nMaxLen = maxLen;
    run.m_nPlainPct = plainPct;
    const std::u16string seps[] = {u",", u"::"};
    std::vector<std::pair<CSV, std::vector<CVariant>>> modes;
    for (ECsvKind kind : {ECsvKind::Escape, ECsvKind::Quote, ECsvKind::Plain})
        for (const auto& sep : seps) {
            const CSV mode = MakeMode(kind, sep.c_str());
            modes.emplace_back(mode, VariantsOf(mode));
        }
    int failures = 0;
    // Stops after the round in which the fifth failure is reached, which keeps the output short
    // when a scanner is broken.
    for (int i = 0; i < lines && failures < 5; ++i) {
        for (const auto& [mode, variants] : modes) {
            const std::u16string line = run.Line(mode.m_nDelimiterLen == 2);
            const std::vector<CCellPos> edits = run.Edits(int(line.size()));
            const bool inc = run.rng() % 2;
            const CReference ref(mode, line);
            // Two expected results per line: variants that ignore edits are held to the plain
            // split, the others to the split with the edits.
            const std::string plain = Show(ref.Split(inc, {}));
            const std::string edited = Show(ref.Split(inc, edits));
            for (const CVariant& v : variants) {
                const std::string got =
                    v.edits ? Show(v.cells(&mode, line, inc, edits.data(), edits.data() + edits.size()))
                            : Show(v.cells(&mode, line, inc, nullptr, nullptr));
                if (got != (v.edits ? edited : plain)) {
                    ++failures;
                    ADD_FAILURE() << v.name << " kind " << int(CsvKindOf(mode)) << " sep " << mode.m_nDelimiterLen
                                  << " line \"" << Show(line) << "\" include " << inc << " edits " << edits.size()
                                  << ": got " << got << " expected " << (v.edits ? edited : plain);
                }
            }
        }
    }
}

}  // namespace

// The scanners agree with the reference on random lines, with the scalar and with the
// vector kernels.
TEST(CsvScanTest, ModelCheckScalarKernels)
{
    ov::SetScalarKernels();
    CheckModel(100000);
}

TEST(CsvScanTest, ModelCheckVectorKernels)
{
    ov::SetVectorKernels();
    CheckModel(100000);
    ov::SetScalarKernels();
}

TEST(CsvScanTest, ModelCheckLongLines)
{
    ov::SetVectorKernels();
    // Up to 300 units with few special ones gives long plain stretches, so a quote and its partner
    // are often in different windows; the next call uses shorter, denser lines.
    CheckModel(4000, 300, 85);
    CheckModel(4000, 140, 60);
    CheckModel(40000, 0, 0, true);
    ov::SetScalarKernels();
    // The same seed and arguments as the call before the switch, so both kernel sets are checked
    // on the same records.
    CheckModel(40000, 0, 0, true);
}

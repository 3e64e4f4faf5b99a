/*
 * Turns cell text into the form a line stores under an escape, quoted or plain mode, and tells
 * whether a text or a whole line still reads as the cells meant. Two helpers carry the separator
 * rules, so measuring, testing and writing agree: one finds a cell end that would merge with the
 * separator written next, the other walks the units that need a backslash. Lines are joined first
 * and read back with the column scanner; cells are enclosed only when that reading differs. No
 * state is kept between calls.
 */
#include "core/csv/cell_quote.h"

#include "core/csv/scan.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <string_view>

namespace {

/// The units of the longest end of text that is the start of a separator which the
/// separator written after the cell would complete ("a:" before "::"); 0 when none.
int64_t SeparatorStartAtEnd(const char16_t* sep, int32_t sepLen, const char16_t* text, int64_t len)
{
    int64_t longest = 0;
    // The text must end in the first k separator units, and the separator must match itself
    // shifted by k, so that the one written next supplies the rest. "a:" before "::" gives 1; "xa"
    // before "ab" gives 0, as "xaab" holds "ab" only where it was written. k stays below sepLen,
    // so a one-unit separator gives 0.
    for (int32_t k = 1; k < sepLen && k <= len; ++k)
        if (std::equal(sep, sep + k, text + len - k) && std::equal(sep, sep + (sepLen - k), sep + k))
            longest = k;
    return longest;
}

/// Calls onEscape(position) for every unit the escape rule puts a backslash before, left
/// to right.
template <class TEscape>
void WalkEscapes(const char16_t* sep, int32_t sepLen, const char16_t* text, int64_t len, bool sepFollows,
                 TEscape&& onEscape)
{
    const int64_t endFrom = sepFollows ? len - SeparatorStartAtEnd(sep, sepLen, text, len) : len;
    // Overlapping occurrences are each escaped: with "::", "a:::b" gets a backslash before its
    // first two colons. A scan that passes over an escaped separator resumes one unit later and
    // would otherwise split at the second.
    for (int64_t i = 0; i < len; ++i) {
        const char16_t u = text[i];
        if (u == u'\\' || i >= endFrom ||
            (sepLen > 0 && u == sep[0] && len - i >= sepLen && std::equal(sep + 1, sep + sepLen, text + i + 1)))
            onEscape(i);
    }
}

/// Appends text with a backslash before every unit the escape rule names.
void AppendEscapes(const char16_t* sep, int32_t sepLen, std::u16string_view src, bool sepFollows,
                   std::u16string& out)
{
    size_t copied = 0;
    WalkEscapes(sep, sepLen, src.data(), int64_t(src.size()), sepFollows, [&](int64_t at) {
        out.append(src.substr(copied, size_t(at) - copied));
        out.push_back(u'\\');
        // The escaped unit is left to open the next run, which puts it right after its backslash.
        copied = size_t(at);
    });
    out.append(src.substr(copied));
}

}  // namespace

// A backslash with a unit after it is dropped and that unit kept, whatever it is; a lone last
// backslash stays. Writing never overtakes reading, so dst may be cell itself. No terminator is
// written.
int64_t DecodeEscapedCell(const char16_t* cell, int64_t len, char16_t* dst)
{
    int64_t w = 0;
    for (int64_t i = 0; i < len; ++i) {
        if (cell[i] == u'\\' && i + 1 < len)
            ++i;
        dst[w++] = cell[i];
    }
    return w;
}

// cell must not point into out, since the first resize can move or overwrite that buffer. A
// negative length gives an empty string.
void DecodeEscapedCell(const char16_t* cell, int64_t len, std::u16string& out)
{
    out.resize(size_t(std::max<int64_t>(len, 0)));
    out.resize(size_t(DecodeEscapedCell(cell, len, out.data())));
}

// A final backslash is stored as two, but the scanners look at only one unit before a separator,
// so they would take the separator after it as escaped and run the next cell into this one.
bool EscapedCellHeld(const char16_t* text, int64_t len, bool sepFollows)
{
    return !sepFollows || len < 1 || text[len - 1] != u'\\';
}

// When the text cannot be held, out is left unchanged.
bool AppendEscapedCell(const char16_t* sep, int32_t sepLen, const char16_t* text, int64_t len, bool sepFollows,
                       std::u16string& out)
{
    if (!EscapedCellHeld(text, len, sepFollows))
        return false;
    AppendEscapes(sep, sepLen, std::u16string_view(text, size_t(std::max<int64_t>(len, 0))), sepFollows, out);
    return true;
}

// 0 means the text can be stored as it is. A nonzero escape only selects the backslash rule; its
// value is not used. Both rules assume that a separator follows the cell.
int64_t GetQuoteExtraLen(const char16_t* sep, int32_t sepLen, const char16_t* text, int64_t len, char16_t escape,
                         char16_t quote)
{
    if (len < 1)
        return 0;
    if (escape) {
        int64_t extra = 0;
        WalkEscapes(sep, sepLen, text, len, true, [&](int64_t) { ++extra; });
        return extra;
    }
    int64_t quotes = 0;
    constexpr int64_t Chunk = int64_t(1) << 30;  // CountCharW counts in unsigned
    for (int64_t at = 0; at < len; at += Chunk)
        quotes += CountCharW(text + at, text + std::min(len, at + Chunk), quote);
    // Each quote is doubled and two more enclose the cell: a"b has one quote and gives 3, for
    // "a""b".
    if (quotes)
        return quotes + 2;
    if (sepLen > 0 && len >= sepLen && wmemstr_bool(text, text + len, sep, sepLen))
        return 2;
    return SeparatorStartAtEnd(sep, sepLen, text, len) > 0 ? 2 : 0;
}

int64_t GetQuoteExtraLenSz(const char16_t* sep, int32_t sepLen, const char16_t* text, bool escape, char16_t quote)
{
    const int64_t len = int64_t(std::u16string_view(text).size());
    return GetQuoteExtraLen(sep, sepLen, text, len, escape ? u'\\' : u'\0', quote);
}

std::u16string QuoteCellText(const char16_t* text, char16_t escape, const char16_t* sep, char16_t quote)
{
    return QuoteCellText(std::u16string_view(text ? text : u""), escape, sep, quote);
}

// Quotes whether or not the text needs it. sep must be null-terminated, as its length is measured
// here.
std::u16string QuoteCellText(std::u16string_view src, char16_t escape, const char16_t* sep, char16_t quote)
{
    std::u16string out;
    if (!escape) {
        // The enclosing and doubling rule of the host's cell quoting, forced.
        out.assign(src);
        QuoteCSVCellHost(out, true, sep, 0, 0, quote);
        return out;
    }
    out.reserve(src.size() * 2 + 1);
    AppendEscapes(sep, int32_t(std::u16string_view(sep).size()), src, true, out);
    return out;
}

bool CellNeedsQuoting(const CSV& mode, const char16_t* text, int64_t len, uint32_t quoteMode)
{
    // The low two bits overrule the content: 2 quotes even an empty text, 1 and 3 never quote, and
    // 0 lets the text decide.
    switch (quoteMode & 3) {
    case 2:
        return true;
    case 1:
    case 3:
        return false;
    default:
        break;
    }
    if (len < 1)
        return false;
    // A plain mode reads a cell by taking off one enclosing pair: a text that is itself
    // enclosed gets one more, and so does one ending in the start of the separator after it.
    if (CsvKindOf(mode) == ECsvKind::Plain)
        return (len >= 2 && text[0] == mode.m_chQ && text[len - 1] == mode.m_chQ) ||
               SeparatorStartAtEnd(mode.m_szDelimiter, SepLength(mode), text, len) > 0;
    const int32_t sepLen = mode.m_nDelimiterLen;
    // Without m_bAllowDelimiter neither separators nor quote characters ask for quoting; only a
    // line break still can.
    if (mode.m_bAllowDelimiter) {
        bool found = false;
        if (mode.m_bEscape) {
            WalkEscapes(mode.m_szDelimiter, sepLen, text, len, true, [&](int64_t) { found = true; });
        } else {
            found = GetQuoteExtraLen(mode.m_szDelimiter, sepLen, text, len, 0, mode.m_chQ) > 0;
        }
        if (found)
            return true;
    }
    return mode.m_bAllowNL && NextCrLfW(text, text + len) != nullptr;
}

void AppendQuotedCell(const CSV& mode, const char16_t* text, int64_t len, std::u16string& out)
{
    const std::u16string_view src(text, size_t(std::max<int64_t>(len, 0)));
    if (CsvKindOf(mode) == ECsvKind::Plain) {
        // Read back by taking off the pair only: nothing inside is doubled.
        out.push_back(mode.m_chQ);
        out.append(src);
        out.push_back(mode.m_chQ);
        return;
    }
    if (!mode.m_bEscape) {
        out.push_back(mode.m_chQ);
        size_t from = 0;
        // Each piece is copied up to and including its quote, then the quote is pushed again.
        for (size_t at; (at = src.find(mode.m_chQ, from)) != std::u16string_view::npos; from = at + 1) {
            out.append(src.substr(from, at + 1 - from));
            out.push_back(mode.m_chQ);
        }
        out.append(src.substr(from));
        out.push_back(mode.m_chQ);
        return;
    }
    AppendEscapes(mode.m_szDelimiter, mode.m_nDelimiterLen, src, true, out);
}

bool StoredCellHeld(const CSV& mode, const char16_t* stored, int64_t len)
{
    const int32_t sepLen = SepLength(mode);
    // The scanner takes 32-bit lengths, so the text and its separator must fit together.
    if (len < 0 || len > int64_t(INT32_MAX) - sepLen)
        return false;
    std::u16string probe(stored, size_t(len));
    probe.append(mode.m_szDelimiter, size_t(sepLen));
    // Cell 1 must begin just after the written separator (so cell 0 is the whole text).
    int32_t rangeLen = 0;
    // With "::" in a plain mode, "a:" gives the probe "a:::": the separator is found at 1, so cell
    // 1 starts at 3 instead of 4 and the text is not held.
    const int32_t next =
        CsvColumnRangeOf(&mode, probe.data(), int32_t(probe.size()), 1, 1, &rangeLen, false, nullptr, nullptr, nullptr);
    return next == int32_t(len) + sepLen;
}

bool CellTextHeld(const CSV& mode, const char16_t* text, int64_t len, bool sepFollows)
{
    if (mode.m_bEscape)
        return EscapedCellHeld(text, len, sepFollows);
    if (mode.m_bAllowDelimiter)
        return true;
    const int32_t sepLen = mode.m_nDelimiterLen;
    if (sepLen < 1 || len < 1)
        return true;
    if (len >= sepLen && wmemstr_bool(text, text + len, mode.m_szDelimiter, sepLen))
        return false;
    // A plain mode holds a text ending in the start of the separator after it inside one
    // enclosing pair (its reader takes the pair off), as a conversion into the mode writes it.
    if (CsvKindOf(mode) == ECsvKind::Plain)
        return true;
    // CellNeedsQuoting ignores separators in such a mode, so this ending would be stored bare and
    // merge with the next separator; only a line's last cell may have it.
    return !sepFollows || SeparatorStartAtEnd(mode.m_szDelimiter, sepLen, text, len) == 0;
}

// A cheap filter that spares the read-back. It does not look for a one-unit separator inside a
// cell, so the cells joined must hold none that would split them.
bool JoinMayReadOtherwise(const CSV& mode, std::u16string_view line)
{
    if (SepLength(mode) != 1)
        return true;
    switch (CsvKindOf(mode)) {
    case ECsvKind::Quote:
        return line.find(mode.m_chQ) != line.npos;
    case ECsvKind::Escape:
        return line.find(u'\\') != line.npos;
    case ECsvKind::Plain:
        break;
    }
    return false;
}

// Compares the number of cells and their stored text, quotes and backslashes included.
bool LineReadsAsCells(const CSV& mode, std::u16string_view line, const std::vector<std::u16string_view>& cells)
{
    std::vector<CBeginEnd> found;
    CsvColumnRangeOf(&mode, line.data(), int32_t(line.size()), 0, INT32_MAX, nullptr, false, &found, nullptr,
                     nullptr);
    if (found.size() != cells.size())
        return false;
    for (size_t i = 0; i < found.size(); ++i)
        if (line.substr(size_t(found[i].m_nBegin), size_t(found[i].m_nEnd - found[i].m_nBegin)) != cells[i])
            return false;
    return true;
}

bool CleanQuotedCell(char16_t q, std::u16string_view c)
{
    if (c.size() < 2 || c.front() != q || c.back() != q)
        return false;
    for (size_t i = 1; i + 1 < c.size(); ++i) {
        if (c[i] != q)
            continue;
        // A quote needs its twin before the closing quote: "a""b" passes, but in "a"" the second
        // quote is the closing one, so the cell fails.
        if (i + 2 >= c.size() || c[i + 1] != q)
            return false;
        ++i;
    }
    return true;
}

// cells must not be views of out, which is cleared first. On false, out holds the rejected join.
bool JoinCellsHeld(const CSV& mode, const std::vector<std::u16string_view>& cells, std::u16string& out)
{
    const std::u16string_view sep(mode.m_szDelimiter, size_t(SepLength(mode)));
    out.clear();
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i)
            out += sep;
        out += cells[i];
    }
    if (!JoinMayReadOtherwise(mode, out) || LineReadsAsCells(mode, out, cells))
        return true;
    if (CsvKindOf(mode) != ECsvKind::Quote)
        return false;
    std::vector<std::u16string> stored;
    stored.reserve(cells.size());
    out.clear();
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i)
            out += sep;
        const std::u16string_view c = cells[i];
        const size_t at = out.size();
        // A cell already well enclosed is kept, since its own quotes would otherwise count as
        // needing another enclosure.
        if (!CleanQuotedCell(mode.m_chQ, c) &&
            GetQuoteExtraLen(sep.data(), int32_t(sep.size()), c.data(), int64_t(c.size()), 0, mode.m_chQ) > 0)
            AppendQuotedCell(mode, c.data(), int64_t(c.size()), out);
        else
            out += c;
        // Copied because out may reallocate as it grows; the views are made only once stored is
        // complete.
        stored.emplace_back(out, at);
    }
    return LineReadsAsCells(mode, out, std::vector<std::u16string_view>(stored.begin(), stored.end()));
}

// On false the line is unchanged. After a rewrite, cells that were views of the line are no longer
// valid.
bool KeepLineReadingAs(const CSV& mode, std::u16string& line, const std::vector<std::u16string_view>& cells)
{
    if (!JoinMayReadOtherwise(mode, line) || LineReadsAsCells(mode, line, cells))
        return true;
    std::u16string joined;  // the cells may be views of line
    if (!JoinCellsHeld(mode, cells, joined))
        return false;
    line.swap(joined);
    return true;
}

bool EndsInSeparatorStart(const CSV& mode, const char16_t* text, int64_t len)
{
    return SeparatorStartAtEnd(mode.m_szDelimiter, SepLength(mode), text, len) > 0;
}

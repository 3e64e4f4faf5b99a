// The cells of one line record: counting and appending separators, moving and copying
// runs of cells, copying a run's text, replacing a cell's text with the smallest edit,
// checking cells under edit and listing the cells under their headings.

#include "core/document/str_line.h"

#include "core/csv/cell_quote.h"
#include "core/csv/cell_text.h"
#include "core/csv/scan.h"
#include "core/document/cells/cell_scan.h"
#include "core/document/cells/column_walk.h"
#include "core/document/doc_core.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>

namespace {

// Plain mode: every occurrence counts; escape mode: not after a backslash (for a longer
// separator the search goes on one unit behind an escaped occurrence).
int32_t CountSeparatorsUnquoted(const CSV& mode, const char16_t* text, int32_t len, bool escape)
{
    const int32_t d = SepLength(mode);
    const char16_t* sep = mode.m_szDelimiter;
    const char16_t* end = text + len;
    int32_t count = 0;
    // Counted occurrences never overlap, because the search resumes a whole separator behind each
    // one: with the separator ";;" the text ";;;" counts one, since the single unit left is
    // shorter than d.
    for (const char16_t* p = text; end - p >= d;) {
        const char16_t* hit = d == 1 ? wmemchr_fast(p, sep[0], static_cast<unsigned long>(end - p))
                                     : wmemstr(p, end, sep, d);
        if (!hit)
            break;
        // The test hit > text keeps hit[-1] inside the line when the separator is its first unit.
        if (escape && hit > text && hit[-1] == u'\\') {
            p = hit + 1;
            continue;
        }
        ++count;
        p = hit + d;
    }
    return count;
}

void CellEntries(const CDocCore* doc, int64_t line, const CCellPos*& first, const CCellPos*& last)
{
    CellEndRun(doc, line, first, last);
}

// The readable text of a cell for a listing: the cell text readers' rule (CsvConvertCell),
// or the cell as stored when no conversion applies.
std::u16string ReadableCell(const CSV& mode, const char16_t* p, int32_t n)
{
    std::u16string out(size_t(n) + 1, u'\0');
    // The converter gets room for n + 1 units, the cell's own length and one more. A negative
    // result means that nothing was converted, and the stored text is returned instead.
    const int32_t converted = CsvConvertCell(mode, p, n, out.data(), n + 1);
    if (converted < 0)
        return std::u16string(p, size_t(n));
    out.resize(size_t(converted));
    return out;
}

}  // namespace

// Bit 0 of headerType selects letters; otherwise the heading is a number, counted from 0 when bit
// 1 is set and from 1 when it is not.
std::u16string ColumnHeading(int32_t i, uint8_t headerType)
{
    if (headerType & 1) {
        std::u16string letters;
        int64_t n = int64_t(std::max(i, 0)) + 1;
        // This is base 26 without a zero digit, hence the decrement before each division. For i =
        // 27, n is 28: 27 % 26 gives B, then n = 1 gives A, so the heading is "AB". Seven letters
        // are enough for every int32_t index.
        while (n > 0 && letters.size() < 7) {
            --n;
            letters.insert(letters.begin(), char16_t(u'A' + n % 26));
            n /= 26;
        }
        return letters;
    }
    // The addition is done in 64 bits, so the largest index does not overflow when 1 is added.
    const std::string digits = std::to_string(int64_t(i) + ((headerType & 2) ? 0 : 1));
    return std::u16string(digits.begin(), digits.end());
}

// An unknown mode answers start 0 with length 0, which an empty first cell can give as well, so a
// caller cannot tell the two apart from the result. No cell-end entries are passed to the scan, so
// recorded ends of cells under edit play no part.
int32_t GetColumnRangeFast(const char16_t* text, int32_t len, uint8_t modeNumber, int32_t first, int32_t last,
                           int32_t& length, bool withoutSep)
{
    length = 0;
    const CSV* mode = GetSVFromMode(modeNumber);
    if (!mode)
        return 0;
    return ScanCellSpan(*mode, text, len, first, last, length, !withoutSep, nullptr, nullptr);
}

int32_t CStrLine::CountDelimiters(const CDocCore* doc) const
{
    const CSV* mode = GetSVFromMode(doc->m_nCsvMode);
    return mode ? CountDelimitersOf(*mode, GetText(), GetLength()) : 0;
}

int32_t CStrLine::CountDelimitersOf(const CSV& mode, const char16_t* text, int32_t len)
{
    if (len < SepLength(mode))
        return 0;
    switch (CsvKindOf(mode)) {
    case ECsvKind::Plain:
        return CountSeparatorsUnquoted(mode, text, len, false);
    case ECsvKind::Escape:
        return CountSeparatorsUnquoted(mode, text, len, true);
    case ECsvKind::Quote:
        break;
    }
    // Quotes can hide separators, so this mode needs the real cell scan. The zero-based index of
    // the last cell equals the number of separators before it: "a;b;c" has last cell 2 and two
    // separators.
    return CsvColumnRangeCount(&mode, text, len, INT32_MAX, INT32_MAX, false).m_nLastCell;
}

// Returns 0 when the count already fits, 1 after appending and 2 when the line has too many, the
// one case that writes outCount. The count uses the document's current mode while the appending
// uses the mode passed in, so both must describe the same separator.
int CStrLine::AppendDelimiters(CDocCore* doc, const CSV& mode, int32_t wanted, int64_t line, uint32_t undoFlags,
                               int32_t* outCount)
{
    const int32_t count = CountDelimiters(doc);
    if (count == wanted)
        return 0;
    if (count > wanted) {
        if (outCount)
            *outCount = count;
        return 2;
    }
    AppendDelimitersSub(doc, mode, count, wanted, line, undoFlags);
    return 1;
}

void CStrLine::AppendDelimitersSub(CDocCore* doc, const CSV& mode, int32_t present, int32_t wanted, int64_t line,
                                   uint32_t undoFlags)
{
    (void)undoFlags;
    std::u16string seps;
    for (int32_t i = present; i < wanted; ++i)
        seps.append(mode.m_szDelimiter, size_t(SepLength(mode)));
    // The old length and revision are taken before the insertion because the undo record needs the
    // state from before the edit.
    const int32_t oldLen = GetLength();
    const uint32_t revision = doc->GetLineRevision(line);
    int32_t pos = oldLen;
    // A failed insertion raises here, before the history call, so no undo record is saved for text
    // that was not added.
    if (ov::Failed(TryInsertString(doc, seps.data(), int32_t(seps.size()), pos, line, nullptr)))
        ov::RaiseNoMemory();
    doc->SaveHistoryInsertStringFast(CPointU{oldLen, line}, CPointU{GetLength(), line}, 0x1000003, revision,
                                     seps.c_str());
}

// False means only that the move was refused. An empty line, or one that does not have the run's
// cells, counts as done and is left alone. The new text is built aside, so a refusal leaves the
// record as it was.
bool CStrLine::ReorderColumn(CDocCore* doc, const CSV& mode, int32_t a, int32_t b, int32_t c, bool copy)
{
    const int32_t len = GetLength();
    if (len == 0)
        return true;
    std::u16string line;
    const int moved = ReorderCellsOfText(doc, mode, GetText(), len, a, b, c, copy, line);
    if (moved <= 0)
        return moved == 0;
    if (int64_t(line.size()) > INT32_MAX || ov::Failed(Replace(doc, 0, len, line.data(), int32_t(line.size()))))
        ov::RaiseNoMemory();
    MarkEdited(doc);
    return true;
}

// Moves or copies the cells between a and b, given in either order, in front of column c, which is
// numbered as in the old line. For "a;b;c;d" with a = b = 0 and c = 2, the run is "a;" and dest is
// 4; removing the run shifts dest to 2, which gives "b;a;c;d". Returns 1 with out filled, 0 when
// there is nothing to move and -1 when refused; out is written only for 1.
int CStrLine::ReorderCellsOfText(const CDocCore* doc, const CSV& mode, const char16_t* text, int32_t len, int32_t a,
                                 int32_t b, int32_t c, bool copy, std::u16string& out)
{
    if (len <= 0)
        return 0;
    const int32_t lo = std::min(a, b), hi = std::max(a, b);
    const int32_t d = SepLength(mode);
    int32_t runLen = 0;
    const int32_t s = ScanCellSpan(mode, text, len, lo, hi, runLen, true, nullptr, nullptr);
    if (s < 0)
        return 0;
    // The run is at the line's end when no separator follows its last cell.
    int32_t bare = 0;
    ScanCellSpan(mode, text, len, lo, hi, bare, false, nullptr, nullptr);
    const bool atEnd = bare == runLen;
    int32_t dest = 0;
    if (c > 0) {
        int32_t reached = 0;
        dest = ::ColumnToLogical(text, text + len, doc, CPointU{c, 0}, nullptr, false, &reached);
        // The line has fewer cells than c, so there is no cell to insert in front of; -1 marks a
        // run that goes to the line's end.
        if (reached != c)
            dest = -1;
    }
    std::u16string insert;
    int32_t removeStart = s;
    const std::u16string run(text + s, size_t(runLen));
    if (dest < 0) {
        // At the end the separator must come before the run, not after it. Moving cell 0 of
        // "a;b;c" to column 3 inserts ";a" behind "b;c" and gives "b;c;a".
        insert.assign(mode.m_szDelimiter, size_t(d));
        insert += run.substr(0, size_t(bare));
        dest = len;
    } else if (atEnd && dest <= s + runLen) {
        // The destination lies inside a run that ends the line (at its end only when the
        // run's last cell is empty): the run goes in front of it with a separator.
        insert = run + std::u16string(mode.m_szDelimiter, size_t(d));
        // The separator in front of the run is removed with it, or the line would keep an extra
        // empty last cell. Moving cell 2 of "a;b;c" to column 0 removes ";c" and inserts "c;",
        // giving "c;a;b".
        removeStart = std::max(0, s - d);
    } else {
        insert = run;
    }
    std::u16string line(text, size_t(len));
    if (!copy) {
        line.erase(size_t(removeStart), size_t(s + runLen - removeStart));
        // A destination behind the run was measured in the old text, so it moves left by the
        // number of units removed.
        if (dest >= s + runLen)
            dest -= s + runLen - removeStart;
    }
    line.insert(size_t(std::min<int64_t>(dest, int64_t(line.size()))), insert);
    // A cell's stray quote can open a section that a quote of the cell now after it
    // closes: the line must read as the old cells in their new order.
    if (JoinMayReadOtherwise(mode, line)) {
        std::vector<CBeginEnd> found;
        // The expected cells are views into the old text, which stays unchanged here because the
        // edit was made on a copy.
        CsvColumnRangeOf(&mode, text, len, 0, INT32_MAX, nullptr, false, &found, nullptr, nullptr);
        std::vector<std::u16string_view> want;
        for (const CBeginEnd& f : found)
            want.emplace_back(text + f.m_nBegin, size_t(f.m_nEnd - f.m_nBegin));
        if (size_t(hi) < want.size() && size_t(c) <= want.size()) {
            const std::vector<std::u16string_view> run(want.begin() + lo, want.begin() + hi + 1);
            int32_t at = c;
            if (!copy) {
                want.erase(want.begin() + lo, want.begin() + hi + 1);
                // The same shift as for dest, now counted in cells: with cell 0 moving to column
                // 2, the erased list needs the insertion at index 1.
                if (at > hi)
                    at -= hi - lo + 1;
            }
            want.insert(want.begin() + std::min<int64_t>(at, int64_t(want.size())), run.begin(), run.end());
            // Written again, the cells would not give the old text back when the undo
            // moves them back: the move is refused instead.
            if (!LineReadsAsCells(mode, line, want))
                return -1;
        }
    }
    out = std::move(line);
    return 1;
}

// Without a usable buffer this returns the length needed. Otherwise the copy is cut to the
// capacity and terminated, but the full run length is still returned: a run of 5 units with
// capacity 4 copies 3 and returns 5, so the caller can detect the cut. Stopping early at a zero
// unit returns the units copied instead.
int32_t CStrLine::GetColumnText(const CDocCore* doc, int32_t first, int32_t last, char16_t* buf, int32_t capacity,
                                uint32_t kind) const
{
    if (buf && capacity > 0)
        buf[0] = 0;
    const CSV* mode = GetSVFromMode(doc->m_nCsvMode);
    const int32_t len = GetLength();
    if (!mode || len == 0)
        return 0;
    int32_t runLen = 0;
    const int32_t start = ScanCellSpan(*mode, GetText(), len, first, last, runLen, kind == 2, nullptr, nullptr);
    if (start < 0)
        return 0;
    if (!buf || capacity <= 0)
        return runLen;
    // Copy up to the run's end, a zero unit inside it or the room the buffer has.
    const char16_t* src = GetText() + start;
    const int32_t room = std::min(runLen, capacity - 1);
    int32_t n = 0;
    for (; n < room && src[n] != 0; ++n)
        buf[n] = src[n];
    buf[n] = 0;
    return n < room ? n : runLen;
}

int32_t CStrLine::GetColumnText(const CDocCore* doc, CPointU cell, uint8_t modeNumber, uint32_t kind,
                                CLineBuf& buf) const
{
    (void)kind;
    const CSV* mode = GetSVFromMode(modeNumber);
    const int32_t len = GetLength();
    // The buffer is sized and terminated before the checks, so the early returns also leave a
    // valid empty string in it.
    buf.GetBuf(len + 33);
    buf.m_p[0] = 0;
    if (!mode || len == 0 || cell.x < 0)
        return 0;
    const CCellPos *first, *last;
    // Unlike the overload above, this one passes the line's recorded cell ends to the scan, so a
    // cell under edit is read up to its recorded end.
    CellEntries(doc, cell.y, first, last);
    int32_t runLen = 0;
    const int32_t start = ScanCellSpan(*mode, GetText(), len, int32_t(cell.x), int32_t(cell.x), runLen, false,
                                       first, last);
    if (start < 0)
        return 0;
    const std::u16string text = ReadableCell(*mode, GetText() + start, runLen);
    std::copy(text.begin(), text.end(), buf.m_p);
    buf.m_p[text.size()] = 0;
    return int32_t(text.size());
}

// A negative column stands for the whole line. With report set, a failed search changes column to
// the one the scan reached; otherwise column keeps its value.
int32_t CStrLine::GetColumnPos(const CDocCore* doc, uint8_t modeNumber, uint32_t kind, int32_t& column,
                               int32_t& length, bool report) const
{
    (void)doc;
    if (column < 0) {
        length = GetLength();
        return 0;
    }
    const CSV* mode = GetSVFromMode(modeNumber);
    if (!mode) {
        length = 0;
        return -1;
    }
    int32_t reached = column;
    const int32_t start = ScanCellSpan(*mode, GetText(), GetLength(), column, column, length, kind == 2, nullptr,
                                       nullptr, report ? &reached : nullptr);
    if (start < 0 && report)
        column = reached;
    return start;
}

// An existing cell gets the smallest edit; a column beyond the line's last cell is created by
// appending separators and the text. True also covers a cell that already holds the text, where
// neither the line nor the modified flag is touched.
bool CStrLine::ReplaceCellText(CDocCore* doc, CPointU cell, std::u16string_view text, bool notify, bool record)
{
    const CSV* mode = GetSVFromMode(doc->m_nCsvMode);
    if (!mode || cell.x < 0)
        return false;
    const int32_t len = GetLength();
    const char16_t* line = GetText() ? GetText() : u"";
    int32_t end = 0, reached = 0;
    const int32_t start = ::ColumnToLogical(line, line + len, doc, cell, &end, false, &reached);
    if (start < 0)
        return false;
    // The copy keeps the new text independent of the memory behind the view, which the edit could
    // change if it belongs to this line.
    const std::u16string newText(text);
    if (reached == cell.x) {
        const std::u16string old(line + start, size_t(end - start));
        if (old == newText)
            return true;
        size_t prefix = 0;
        while (prefix < old.size() && prefix < newText.size() && old[prefix] == newText[prefix])
            ++prefix;
        size_t suffix = 0;
        // The suffix may not reach back into the prefix, or repeated units would be counted twice.
        // From "aa" to "aaa" the prefix is 2 and the suffix 0, so one "a" is inserted; from "1234"
        // to "1934" only the "2" is replaced.
        while (suffix < old.size() - prefix && suffix < newText.size() - prefix &&
               old[old.size() - 1 - suffix] == newText[newText.size() - 1 - suffix])
            ++suffix;
        const int32_t oldMid = int32_t(old.size() - prefix - suffix);
        const int32_t newMid = int32_t(newText.size() - prefix - suffix);
        const int32_t at = start + int32_t(prefix);
        ReplaceSub(doc, at, old.data() + prefix, oldMid, newText.data() + prefix, newMid, cell.y, 0, record);
        // The recorded end of a cell under edit must follow the change in length, or later scans
        // would look for its separator at the old position.
        doc->AdjustCellEnd(cell.y, at + oldMid, newMid - oldMid);
        doc->SetModifiedFlagInternal(true);
        return true;
    }
    std::u16string tail;
    // One separator is added per missing column: with "a;b" and cell.x = 3, reached is 1, so the
    // tail is ";;" and the new text, leaving column 2 empty.
    for (int64_t i = reached; i < cell.x; ++i)
        tail.append(mode->m_szDelimiter, size_t(SepLength(*mode)));
    tail += newText;
    if (record) {
        CPointU pos{len, cell.y};
        InsertStringFast(doc, pos, tail, 0x1000000, notify);
    } else {
        int32_t pos = len;
        if (ov::Failed(TryInsertString(doc, tail.data(), int32_t(tail.size()), pos, cell.y, nullptr)))
            ov::RaiseNoMemory();
    }
    doc->SetModifiedFlagInternal(true);
    return true;
}

// Returns the first checked column whose text gets answer 2 from CheckCellText, -2 when another
// nonzero answer comes first, and -1 when no cell is objected to or there is no mode.
int32_t CStrLine::VerifyCells(const CDocCore* doc, int64_t line, int32_t firstChecked, int32_t lastColumn) const
{
    const CSV* mode = GetSVFromMode(doc->m_nCsvMode);
    if (!mode)
        return -1;
    const int32_t len = GetLength();
    const char16_t* text = GetText() ? GetText() : u"";
    const CCellPos *first, *last;
    CellEntries(doc, line, first, last);
    std::vector<CBeginEnd> cells;
    CsvColumnRangeOf(mode, text, len, 0, 0, nullptr, false, &cells, first, last);
    const auto check = [&](int32_t column, int32_t start, int32_t end) {
        if (column < firstChecked)
            return 0;
        const int32_t answer = doc->CheckCellText(text + start, end - start);
        return answer == 0 ? 0 : answer == 2 ? 1 : 2;
    };
    for (int32_t column = 0; column < int32_t(cells.size()); ++column) {
        const CBeginEnd& cell = cells[size_t(column)];
        const int32_t verdict = check(column, cell.m_nBegin, cell.m_nEnd);
        if (verdict)
            return verdict == 1 ? column : -2;
        // The test comes after the check, so lastColumn itself is still verified.
        if (column >= lastColumn)
            break;
    }
    return -1;
}

// Entries are appended to out, and what it already holds stays.
ov::HRESULT CStrLine::GetColumnTextArray(CDocCore* doc, int64_t line, std::vector<std::u16string>& out,
                                         int32_t maxLen) const
{
    const CSV* mode = GetSVFromMode(doc->m_nCsvMode);
    if (!mode)
        return ov::HRESULT(0x8000FFFFu);
    const uint8_t type = g_HostSettings.m_byteHeaderType;
    const char16_t* text = GetText() ? GetText() : u"";
    std::vector<CCellRange> cells;
    doc->GetColumnPosArray(text, GetLength(), line, 0, cells);
    for (size_t i = 0; i < cells.size(); ++i) {
        std::u16string entry = ColumnHeading(int32_t(i), type) + u": " +
                               ReadableCell(*mode, text + cells[i].first, cells[i].second - cells[i].first);
        // The limit includes the three dots: with maxLen 10, seven units are kept. A maxLen of 3
        // or less means no limit.
        if (maxLen > 3 && entry.size() > size_t(maxLen))
            entry = entry.substr(0, size_t(maxLen - 3)) + u"...";
        out.push_back(std::move(entry));
    }
    // A line with fewer cells than m_anSepPos has entries still lists the remaining headings, with
    // no text after the colon.
    for (size_t i = cells.size(); i < doc->m_anSepPos.size(); ++i)
        out.push_back(ColumnHeading(int32_t(i), type) + u": ");
    return ov::S_OK;
}

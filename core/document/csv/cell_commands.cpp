// The whole-document cell commands on the worker pool, over the pieces of the document
// that lie in one mapped view, inside the whole-range rewrite frame: Add Quotes, Remove
// Unnecessary Quotes, Remove Embedded Line Breaks and Duplicate Columns. One worker
// template over storage, command, cell kind, separator length, text source and the
// temporary line file; only lines whose text changes are stored.

#include "core/document/csv/cell_commands.h"

#include "core/csv/cell_quote.h"
#include "core/csv/scan.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/csv/column_arguments.h"
#include "core/document/csv/inline_nl.h"
#include "core/document/range_rewrite.h"
#include "core/document/read/source_watch.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/lines/str_line_array.h"
#include "core/runtime/memory/arena.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <string>

namespace {

constexpr ov::HRESULT E_REFUSED = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT E_NOT_FOR_DOCUMENT = ov::HRESULT(0x80004001u);
constexpr ov::HRESULT E_BAD_ARGUMENT = ov::HRESULT(0x80070057u);
constexpr ov::HRESULT E_CELL_NOT_HELD = ov::HRESULT(0xA0000013u);
constexpr ov::HRESULT S_TOO_LARGE_TO_UNDO = ov::HRESULT(0xA0000027u);
/// Longest new line text the commands store.
constexpr int64_t LongestNewLine = 67108864;
constexpr uint32_t ProgressTitle = 537;
/// The prompt's style for a failed command: an exclamation.
constexpr uint32_t FailureStyle = 0x30;
/// The prompt's style for a notice: information.
constexpr uint32_t InfoStyle = 0x40;

bool IsCrLf(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

/// Every cell of the line by the mode's kind (quoted cells with their quotes).
template <ECsvKind TKind, bool TOneUnit>
void CellsOfLine(const CSV* sv, const char16_t* p, int32_t n, std::vector<CBeginEnd>& cells)
{
    cells.clear();
    if constexpr (TKind == ECsvKind::Quote) {
        if constexpr (TOneUnit)
            GetColumnRangeQuotedVecChar(sv, p, n, false, cells);
        else
            GetColumnRangeQuotedVecStr(sv, p, n, false, cells);
    } else if constexpr (TKind == ECsvKind::Escape) {
        if constexpr (TOneUnit)
            CsvColumnRangeEscVecChar(sv, p, n, false, cells);
        else
            CsvColumnRangeEscVecStr(sv, p, n, false, cells);
    } else {
        if constexpr (TOneUnit)
            GetColumnRangePlainVecEditChar(sv, p, n, false, cells, nullptr, nullptr);
        else
            GetColumnRangePlainVecEditStr(sv, p, n, false, cells, nullptr, nullptr);
    }
}

bool Enclosed(const char16_t* c, int32_t len, char16_t q)
{
    return len >= 2 && c[0] == q && c[len - 1] == q;
}

/// A quoted mode's cell holding a quote that is not a clean quoted cell (enclosed, every
/// quote inside doubled): a stray quote, which can open a section that a quote written
/// later in the line closes.
bool StrayQuote(const char16_t* c, int32_t len, char16_t q)
{
    return std::char_traits<char16_t>::find(c, size_t(len), q) &&
           !CleanQuotedCell(q, std::u16string_view(c, size_t(len)));
}

/// After a rewrite of a quoted mode's line with a stray quote: the new line out, written
/// as the stored cells at spans (ranges of out), must read as them; when it does not it
/// is written again so that it does (JoinCellsHeld). False when it cannot be.
bool KeepCellsRead(const CSV& sv, std::u16string& out, const std::vector<CBeginEnd>& spans)
{
    std::vector<std::u16string_view> want;
    want.reserve(spans.size());
    for (const CBeginEnd& c : spans)
        want.push_back(std::u16string_view(out).substr(size_t(c.m_nBegin), size_t(c.m_nEnd - c.m_nBegin)));
    return KeepLineReadingAs(sv, out, want);
}

/// A cell of an escape or plain mode rewritten as stored: it must still end where it
/// ends (the separator after it found just after it, or none in it when it is the last
/// cell) and, in an escape mode, read as want. Otherwise the rewrite would move cell
/// boundaries or lose a unit, and the cell is left as it is.
template <ECsvKind TKind, bool TOneUnit>
bool RewrittenCellHolds(const CSV& sv, std::u16string_view stored, bool last, std::u16string_view want)
{
    thread_local std::u16string probe;
    thread_local std::vector<CBeginEnd> cells;
    thread_local std::u16string read;
    if (!stored.empty()) {
        probe.assign(stored);
        if (!last)
            probe.append(sv.m_szDelimiter, size_t(SepLength(sv)));
        CellsOfLine<TKind, TOneUnit>(&sv, probe.data(), int32_t(probe.size()), cells);
        if (cells.size() != (last ? 1u : 2u) || cells[0].m_nBegin != 0 || cells[0].m_nEnd != int32_t(stored.size()))
            return false;
    }
    if constexpr (TKind == ECsvKind::Escape) {
        DecodeEscapedCell(stored.data(), int64_t(stored.size()), read);
        return read == want;
    }
    return true;
}

/// Test seam: every cell Add Quotes encloses in an escape mode is probed, also where the
/// probe cannot fail.
std::atomic<bool> g_bProbeEveryEscapedCell{false};

/// Whether an escape mode's separator and quote leave a cell without backslashes reading
/// as itself between quotes, so that its probe could not fail: the quote is no backslash,
/// and the separator holds neither a backslash nor the quote (no separator can then begin,
/// end or be escaped at the quotes added).
bool QuotesCannotMoveCells(const CSV& sv)
{
    const char16_t q = sv.m_chQ;
    if (q == u'\\' || g_bProbeEveryEscapedCell.load(std::memory_order_relaxed))
        return false;
    const std::u16string_view sep(sv.m_szDelimiter, size_t(SepLength(sv)));
    return sep.find(u'\\') == sep.npos && sep.find(q) == sep.npos;
}

/// An escape mode's reading of the stored cell c[0, len).
std::u16string_view EscapedReading(const char16_t* c, int32_t len)
{
    thread_local std::u16string read;
    DecodeEscapedCell(c, len, read);
    return read;
}

template <ECsvKind TKind, bool TOneUnit>
bool AddQuotesLineOf(const CSV& sv, const char16_t* p, int32_t n, std::vector<CBeginEnd>& cells,
                     std::u16string& out, int64_t* left)
{
    if (n <= 0)
        return false;
    CellsOfLine<TKind, TOneUnit>(&sv, p, n, cells);
    const char16_t q = sv.m_chQ;
    const std::u16string_view sep(sv.m_szDelimiter, size_t(SepLength(sv)));
    out.clear();
    bool changed = false;
    bool stray = false;
    [[maybe_unused]] bool unprobed = false;
    if constexpr (TKind == ECsvKind::Escape)
        unprobed = QuotesCannotMoveCells(sv);
    // Cell i's range becomes that of its new text in out once it is written, for the check
    // of a line with a stray quote.
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i)
            out += sep;
        const char16_t* c = p + cells[i].m_nBegin;
        const int32_t len = cells[i].m_nEnd - cells[i].m_nBegin;
        const int32_t at = int32_t(out.size());
        if constexpr (TKind == ECsvKind::Quote)
            stray = stray || StrayQuote(c, len, q);
        if (Enclosed(c, len, q)) {
            out.append(c, size_t(len));
            cells[i] = {at, int32_t(out.size())};
            continue;
        }
        if constexpr (TKind == ECsvKind::Escape) {
            // The cell's text copied unchanged between the pair (an escape mode then reads
            // the quotes as text), unless that would move a boundary or lose a unit (a
            // last cell ending in a backslash would escape the closing quote). A cell
            // without a backslash cannot (QuotesCannotMoveCells): it is not probed.
            const size_t from = out.size();
            out += q;
            out.append(c, size_t(len));
            out += q;
            const auto holds = [&] {
                if (unprobed && !std::char_traits<char16_t>::find(c, size_t(len), u'\\'))
                    return true;
                std::u16string want(1, q);
                want += EscapedReading(c, len);
                want += q;
                return RewrittenCellHolds<TKind, TOneUnit>(sv, std::u16string_view(out).substr(from),
                                                           i + 1 == cells.size(), want);
            };
            if (!holds()) {
                out.resize(from);
                out.append(c, size_t(len));
                if (left)
                    ++*left;
            } else {
                changed = true;
            }
            cells[i] = {at, int32_t(out.size())};
            continue;
        }
        changed = true;
        out += q;
        if constexpr (TKind == ECsvKind::Quote) {
            // The quoted reading makes a doubled quote one: the cell reads as before.
            for (int32_t k = 0; k < len; ++k) {
                out += c[k];
                if (c[k] == q)
                    out += q;
            }
        } else {
            // Plain modes read an enclosed cell by stripping the pair only.
            out.append(c, size_t(len));
        }
        out += q;
        cells[i] = {at, int32_t(out.size())};
    }
    if constexpr (TKind == ECsvKind::Quote) {
        if (changed && stray && !KeepCellsRead(sv, out, cells))
            return false;
    }
    return changed;
}

template <ECsvKind TKind, bool TOneUnit>
bool RemoveQuotesLineOf(const CSV& sv, const char16_t* p, int32_t n, std::vector<CBeginEnd>& cells,
                        std::u16string& out, int64_t* left)
{
    const char16_t q = sv.m_chQ;
    if (n <= 0 || !std::char_traits<char16_t>::find(p, size_t(n), q))
        return false;
    CellsOfLine<TKind, TOneUnit>(&sv, p, n, cells);
    const int32_t k = SepLength(sv);
    const std::u16string_view sep(sv.m_szDelimiter, size_t(k));
    out.clear();
    bool changed = false;
    bool stray = false;
    // Cell i's range becomes that of its new text in out, as in AddQuotesLineOf.
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i)
            out += sep;
        const char16_t* c = p + cells[i].m_nBegin;
        const int32_t len = cells[i].m_nEnd - cells[i].m_nBegin;
        const int32_t at = int32_t(out.size());
        if constexpr (TKind == ECsvKind::Quote)
            stray = stray || StrayQuote(c, len, q);
        bool strip = Enclosed(c, len, q);
        if constexpr (TKind == ECsvKind::Quote) {
            if (strip) {
                const std::u16string_view inner(c + 1, size_t(len - 2));
                // Before a separator, an inside ending in the start of one would take it.
                const bool needed =
                    inner.find(q) != inner.npos ||
                    std::find_if(inner.begin(), inner.end(), IsCrLf) != inner.end() ||
                    (TOneUnit ? inner.find(sep[0]) != inner.npos : inner.find(sep) != inner.npos) ||
                    (!TOneUnit && i + 1 < cells.size() && EndsInSeparatorStart(sv, inner.data(), int64_t(inner.size())));
                strip = !needed;
            }
        } else if constexpr (TKind == ECsvKind::Plain) {
            // An inside that is enclosed itself would lose that pair too when read.
            strip = strip && !Enclosed(c + 1, len - 2, q);
            // A longer separator whose start ends the inside would take the cell's end.
            if (strip && !TOneUnit && !RewrittenCellHolds<TKind, TOneUnit>(sv, std::u16string_view(c + 1, size_t(len - 2)),
                                                                           i + 1 == cells.size(), {})) {
                strip = false;
                if (left)
                    ++*left;
            }
        } else {
            // An escape mode takes the pair off every enclosed cell (its quotes read as
            // text, and the user asked them gone), unless the inside would move a
            // boundary or read other than the cell without its pair: an inside ending in
            // a backslash escapes the separator after it or stands for itself at the end.
            if (strip) {
                const std::u16string_view was = EscapedReading(c, len);
                const bool pair = was.size() >= 2 && was.front() == q && was.back() == q;
                if (!pair || !RewrittenCellHolds<TKind, TOneUnit>(sv, std::u16string_view(c + 1, size_t(len - 2)),
                                                                  i + 1 == cells.size(), was.substr(1, was.size() - 2))) {
                    strip = false;
                    if (left)
                        ++*left;
                }
            }
        }
        if (strip) {
            out.append(c + 1, size_t(len - 2));
            changed = true;
        } else {
            out.append(c, size_t(len));
        }
        cells[i] = {at, int32_t(out.size())};
    }
    if constexpr (TKind == ECsvKind::Quote) {
        if (changed && stray && !KeepCellsRead(sv, out, cells))
            return false;
    }
    return changed;
}

/// Cell first's start and the run up to the end of cell last, by the mode's cell rules.
CCellCount LocateRun(const CSV& sv, const char16_t* p, int32_t n, int32_t first, int32_t last)
{
    if (CsvKindOf(sv) == ECsvKind::Quote)
        return SepLength(sv) == 1 ? GetColumnRangeQuotedCharCount(&sv, p, n, first, last, false)
                                  : GetColumnRangeQuotedStrCount(&sv, p, n, first, last, false);
    return CsvColumnRangeCount(&sv, p, n, first, last, false);
}

/// The line test of the line-break command, where the line is stored.
template <EColStorage TStorage, bool TMapped>
EInlineNL HasLineBreak(CDocCore* doc, const CStrLine* rec, CCellCommandUniqData* slot)
{
    if (TStorage == EColStorage::Mem || rec->m_pText) {
        if (!rec->m_pText)
            return EInlineNL::None;
        const char16_t* p = rec->m_pText->Text();
        return std::find_if(p, p + rec->m_pText->m_nLen, IsCrLf) != p + rec->m_pText->m_nLen ? EInlineNL::Found
                                                                                             : EInlineNL::None;
    }
    if constexpr (TStorage == EColStorage::W)
        return TMapped ? RemoveInlineNLLineW(rec, doc, slot->pThreadContext, slot->m_bytes)
                       : RemoveInlineNLLineWBuf(rec, doc, slot->pThreadContext, slot->m_bytes);
    else
        return TMapped ? RemoveInlineNLLineA(rec, doc, slot->pThreadContext, slot->m_bytes)
                       : RemoveInlineNLLineABuf(rec, doc, slot->pThreadContext, slot->m_bytes);
}

/// The worker: storage x command x cell kind x separator length x text source (mapped view
/// or block reader) x temporary line file.
template <EColStorage TStorage, uint16_t TCmd, ECsvKind TKind, bool TOneUnit, bool TMapped, bool TTempFile>
int32_t CellCommandLines(CDocCore* doc, CCellCommandData* data, CCellCommandUniqData* slot)
{
    const CSV& sv = *data->m_pSV;
    CColText text;
    int32_t status = 0;
    int64_t left = 0;
    int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
    do {
        for (int64_t y = first; y < end; ++y) {
            CStrLine* rec = doc->RecordAt(y);
            if (!rec) {
                status = E_REFUSED;
                break;
            }
            if constexpr (TCmd == CmdRemoveEmbeddedNL) {
                // Lines without a break are never read as text.
                const EInlineNL found = HasLineBreak<TStorage, TMapped>(doc, rec, slot);
                if (found == EInlineNL::None)
                    continue;
                if (found == EInlineNL::Failed) {
                    status = LineUnreadStatus(*doc);  // told in the words of its cause
                    break;
                }
            }
            // A line whose text cannot be had fails the run, never taken as empty.
            if (!ReadColumnLine<TStorage, TMapped>(doc, rec, slot->m_bufRead, slot->pThreadContext, text)) {
                status = LineUnreadStatus(*doc);  // a changed file, a lost line file, memory
                break;
            }
            const char16_t* p = text.p ? text.p : u"";
            bool changed;
            if constexpr (TCmd == CmdAddQuotes) {
                changed = AddQuotesLineOf<TKind, TOneUnit>(sv, p, text.n, slot->m_cells, slot->m_out, &left);
            } else if constexpr (TCmd == CmdRemoveUnnecessaryQuotes) {
                changed = RemoveQuotesLineOf<TKind, TOneUnit>(sv, p, text.n, slot->m_cells, slot->m_out, &left);
            } else if constexpr (TCmd == CmdRemoveEmbeddedNL) {
                changed = RemoveEmbeddedNLLine(p, text.n, slot->m_out);
            } else {
                const bool hidden = data->m_bHideFiltered && (rec->m_byFlags & LINE_HIDDEN) != 0;
                if (!DuplicateColumnsLine(sv, p, text.n, data->m_nFirstColumn, data->m_nLastColumn, hidden,
                                          slot->m_extended, slot->m_out)) {
                    status = E_CELL_NOT_HELD;
                    break;
                }
                changed = true;
            }
            if (!changed)
                continue;
            if (int64_t(slot->m_out.size()) > LongestNewLine) {
                status = E_LINES_TOO_LARGE;  // refused before anything of the line is stored
                break;
            }
            if (y == data->m_nFaultLine) {
                if (data->m_nFaultStatus == ov::E_OUTOFMEMORY)
                    ov::RaiseNoMemory();  // the escape, as a failing allocation raises it
                status = data->m_nFaultStatus;
                break;
            }
            if constexpr (TStorage == EColStorage::Mem || !TTempFile) {
                if (!StoreLineInMemory(rec, slot->m_out, slot->pHeap)) {
                    status = ov::E_OUTOFMEMORY;
                    break;
                }
            } else {
                slot->pThreadContext->m_nLine = y;
                const ov::HRESULT stored = rec->StoreTextInLineFile(doc, slot->m_out.data(),
                                                                    int32_t(slot->m_out.size()), *slot->pThreadContext);
                if (ov::Failed(stored)) {
                    status = stored;
                    break;
                }
            }
            ++slot->nCount;
        }
    } while (status >= 0 && ClaimNextBlock(*data, first, end));
    data->m_nCellsLeft.fetch_add(left, std::memory_order_relaxed);
    if (status < 0)
        data->m_bStop.store(true, std::memory_order_relaxed);
    return status;
}

template <EColStorage TStorage, uint16_t TCmd, ECsvKind TKind, bool TOneUnit>
int32_t SelectCommandSource(CDocCore* doc, CCellCommandData* data, CCellCommandUniqData* slot)
{
    if constexpr (TStorage == EColStorage::Mem) {
        return CellCommandLines<TStorage, TCmd, TKind, TOneUnit, false, false>(doc, data, slot);
    } else {
        if (doc->UsesTempFile())
            return data->bMappedView ? CellCommandLines<TStorage, TCmd, TKind, TOneUnit, true, true>(doc, data, slot)
                                     : CellCommandLines<TStorage, TCmd, TKind, TOneUnit, false, true>(doc, data, slot);
        return data->bMappedView ? CellCommandLines<TStorage, TCmd, TKind, TOneUnit, true, false>(doc, data, slot)
                                 : CellCommandLines<TStorage, TCmd, TKind, TOneUnit, false, false>(doc, data, slot);
    }
}

template <EColStorage TStorage, uint16_t TCmd>
int32_t SelectCommandKind(CDocCore* doc, CCellCommandData* data, CCellCommandUniqData* slot)
{
    // The line-break worker and the duplicate look at the mode through the scanners only.
    if constexpr (TCmd == CmdRemoveEmbeddedNL || TCmd == CmdDuplicateColumns) {
        return SelectCommandSource<TStorage, TCmd, ECsvKind::Plain, true>(doc, data, slot);
    } else {
        const bool one = data->m_nDelimiterLen == 1;
        switch (CsvKindOf(*data->m_pSV)) {
        case ECsvKind::Escape:
            return one ? SelectCommandSource<TStorage, TCmd, ECsvKind::Escape, true>(doc, data, slot)
                       : SelectCommandSource<TStorage, TCmd, ECsvKind::Escape, false>(doc, data, slot);
        case ECsvKind::Quote:
            return one ? SelectCommandSource<TStorage, TCmd, ECsvKind::Quote, true>(doc, data, slot)
                       : SelectCommandSource<TStorage, TCmd, ECsvKind::Quote, false>(doc, data, slot);
        case ECsvKind::Plain:
            break;
        }
        return one ? SelectCommandSource<TStorage, TCmd, ECsvKind::Plain, true>(doc, data, slot)
                   : SelectCommandSource<TStorage, TCmd, ECsvKind::Plain, false>(doc, data, slot);
    }
}

template <EColStorage TStorage>
int32_t SelectCommand(CDocCore* doc, CCellCommandData* data, CCellCommandUniqData* slot)
{
    switch (data->m_wCommand) {
    case CmdAddQuotes:
        return SelectCommandKind<TStorage, CmdAddQuotes>(doc, data, slot);
    case CmdRemoveUnnecessaryQuotes:
        return SelectCommandKind<TStorage, CmdRemoveUnnecessaryQuotes>(doc, data, slot);
    case CmdRemoveEmbeddedNL:
        return SelectCommandKind<TStorage, CmdRemoveEmbeddedNL>(doc, data, slot);
    case CmdDuplicateColumns:
        return SelectCommandKind<TStorage, CmdDuplicateColumns>(doc, data, slot);
    default:
        break;
    }
    return E_BAD_ARGUMENT;
}

}  // namespace

bool AddQuotesLine(const CSV& mode, const char16_t* text, int32_t n, std::vector<CBeginEnd>& cells,
                   std::u16string& out, int64_t* left)
{
    const bool one = SepLength(mode) == 1;
    switch (CsvKindOf(mode)) {
    case ECsvKind::Escape:
        return one ? AddQuotesLineOf<ECsvKind::Escape, true>(mode, text, n, cells, out, left)
                   : AddQuotesLineOf<ECsvKind::Escape, false>(mode, text, n, cells, out, left);
    case ECsvKind::Quote:
        return one ? AddQuotesLineOf<ECsvKind::Quote, true>(mode, text, n, cells, out, left)
                   : AddQuotesLineOf<ECsvKind::Quote, false>(mode, text, n, cells, out, left);
    case ECsvKind::Plain:
        break;
    }
    return one ? AddQuotesLineOf<ECsvKind::Plain, true>(mode, text, n, cells, out, left)
               : AddQuotesLineOf<ECsvKind::Plain, false>(mode, text, n, cells, out, left);
}

bool RemoveUnnecessaryQuotesLine(const CSV& mode, const char16_t* text, int32_t n, std::vector<CBeginEnd>& cells,
                                 std::u16string& out, int64_t* left)
{
    const bool one = SepLength(mode) == 1;
    switch (CsvKindOf(mode)) {
    case ECsvKind::Escape:
        return one ? RemoveQuotesLineOf<ECsvKind::Escape, true>(mode, text, n, cells, out, left)
                   : RemoveQuotesLineOf<ECsvKind::Escape, false>(mode, text, n, cells, out, left);
    case ECsvKind::Quote:
        return one ? RemoveQuotesLineOf<ECsvKind::Quote, true>(mode, text, n, cells, out, left)
                   : RemoveQuotesLineOf<ECsvKind::Quote, false>(mode, text, n, cells, out, left);
    case ECsvKind::Plain:
        break;
    }
    return one ? RemoveQuotesLineOf<ECsvKind::Plain, true>(mode, text, n, cells, out, left)
               : RemoveQuotesLineOf<ECsvKind::Plain, false>(mode, text, n, cells, out, left);
}

bool RemoveEmbeddedNLLine(const char16_t* text, int32_t n, std::u16string& out)
{
    out.clear();
    const char16_t* p = text;
    const char16_t* end = text + n;
    bool changed = false;
    while (p < end) {
        const char16_t* brk = std::find_if(p, end, IsCrLf);
        out.append(p, size_t(brk - p));
        if (brk == end)
            break;
        changed = true;
        p = brk;
        while (p < end && IsCrLf(*p))
            ++p;
    }
    return changed;
}

bool DuplicateColumnsLine(const CSV& mode, const char16_t* text, int32_t n, int32_t first, int32_t last,
                          bool hidden, std::u16string& extended, std::u16string& out)
{
    const std::u16string_view sep(mode.m_szDelimiter, size_t(SepLength(mode)));
    const char16_t* p = text;
    CCellCount run = LocateRun(mode, p, n, first, last);
    if (!run.m_bFound) {
        // A short line gets empty cells up to cell last first; the copy is of those.
        const int32_t cells = run.m_nLastCell + 1;
        extended.assign(text, size_t(n));
        for (int64_t c = cells; c <= last; ++c)
            extended += sep;
        // The first added separator must end the old last cell where the line ended: a
        // last cell ending in part of the separator, in an escaping backslash or in an
        // open quote would take it, and the old cells would read otherwise.
        const CCellCount added = LocateRun(mode, extended.data(), int32_t(extended.size()), cells, cells);
        if (added.m_nStart != n + int32_t(sep.size()) || added.m_nLastCell != last)
            return false;
        p = extended.data();
        n = int32_t(extended.size());
        run = LocateRun(mode, p, n, first, last);
        if (!run.m_bFound || run.m_nStart < 0)
            return false;
    }
    const int32_t s = run.m_nStart, l = run.m_nLength;
    out.assign(p, size_t(s + l));
    out += sep;
    if (hidden) {
        for (int32_t c = first; c < last; ++c)
            out += sep;
    } else {
        out.append(p + s, size_t(l));
    }
    out.append(p + s + l, size_t(n - s - l));
    if (!JoinMayReadOtherwise(mode, out))
        return true;
    // The cells the new line must hold: the old ones with the run's copy (or empty cells)
    // after cell last. A cell written next to others can read otherwise than it did (an
    // open quote closed by a quote of the copy, an escaping backslash or part of the
    // separator taking the separator after it).
    std::vector<CBeginEnd> cells;
    CsvColumnRangeOf(&mode, p, n, 0, INT32_MAX, nullptr, false, &cells, nullptr, nullptr);
    std::vector<std::u16string_view> want;
    for (const CBeginEnd& c : cells)
        want.emplace_back(p + c.m_nBegin, size_t(c.m_nEnd - c.m_nBegin));
    if (want.size() <= size_t(last))
        return false;
    std::vector<std::u16string_view> copy(want.begin() + first, want.begin() + last + 1);
    if (hidden)
        std::fill(copy.begin(), copy.end(), std::u16string_view());
    want.insert(want.begin() + last + 1, copy.begin(), copy.end());
    return KeepLineReadingAs(mode, out, want);
}

std::vector<int32_t> DuplicatedSepPositions(const std::vector<int32_t>& positions, int32_t first, int32_t last,
                                            int32_t width)
{
    std::vector<int32_t> out = positions;
    if (first < 0 || last < first)
        return out;
    int32_t w = out.empty() ? 0 : out.back();
    while (out.size() <= size_t(last))
        out.push_back(w += width);
    const int32_t left = first > 0 ? out[size_t(first - 1)] : 0;
    const int32_t right = out[size_t(last)];
    std::vector<int32_t> copies;
    for (int32_t j = first; j <= last; ++j)
        copies.push_back(out[size_t(j)] - left + right);
    const int32_t block = right - left;
    for (size_t j = size_t(last) + 1; j < out.size(); ++j)
        out[j] += block;
    out.insert(out.begin() + ptrdiff_t(last) + 1, copies.begin(), copies.end());
    return out;
}

CCellCommandUniqData::~CCellCommandUniqData()
{
    delete pThreadContext;
    pThreadContext = nullptr;
}

ov::HRESULT CCellCommandUniqData::Initialize(CDocCore* doc, CCellCommandData* /*data*/)
{
    if (!StartColumnSlot(doc, *this, EColumnHeap::DocumentFirst))
        return 0;
    const int64_t longest = ColumnLineUnits(doc);
    m_bufRead.GetBuf(int(longest));
    return 0;
}

int32_t CDocCore::CellCommandLoop2(CCellCommandData* data, CCellCommandUniqData* slot)
{
    return RunColumnWorker(this, data, slot, [&](auto storage) { return SelectCommand<storage.value>(this, data, slot); });
}

namespace {
thread_local int64_t t_nCellsLeft = 0;
}  // namespace

void SetProbeEveryEscapedCellForTest(bool probe)
{
    g_bProbeEveryEscapedCell.store(probe, std::memory_order_relaxed);
}

int64_t CellsLeftByLastQuoteCommand()
{
    return t_nCellsLeft;
}

ov::HRESULT CDocCore::RunCellCommand(uint16_t command, const int32_t* positions, int32_t count, uint32_t flags,
                                     int32_t* threads)
{
    t_nCellsLeft = 0;
    if (m_bReadOnly || IsReading() || IsCellEditVetoed())
        return E_REFUSED;
    const CSV* sv = m_nCsvMode ? GetSVFromMode(m_nCsvMode) : nullptr;
    if (!sv || sv->m_nDelimiterLen < 1)
        return E_BAD_ARGUMENT;
    if (command != CmdAddQuotes && command != CmdRemoveUnnecessaryQuotes && command != CmdRemoveEmbeddedNL &&
        command != CmdDuplicateColumns)
        return E_BAD_ARGUMENT;
    const bool duplicate = command == CmdDuplicateColumns;
    if (duplicate && (!positions || count < 2))
        return E_BAD_ARGUMENT;
    // Copies of columns the document does not have would be made for every line.
    for (int k = 0; duplicate && k < 2; ++k)
        if (const ov::HRESULT refused =
                CheckColumnArgument(*this, positions[k], u"Duplicate Columns");
            refused < 0)
            return refused;
    if (duplicate && positions[1] < positions[0])
        return E_BAD_ARGUMENT;
    if (ColumnsFileBacked(this) && m_nFileCodePage == 65540)
        return E_NOT_FOR_DOCUMENT;

    int64_t start = 0, end = 0;
    GetRestrictRange(start, end, 0);
    end = std::min(end, GetLogicalLines());
    // An empty last line is no record, except a document of that one line for a duplicate.
    if (end > start && GetLineLength(end - 1, true) == 0 && !(duplicate && end - start == 1))
        --end;
    if (start >= end)
        return 0;

    // The duplicate's layout goes in only after the run succeeded.
    std::vector<int32_t> layout;
    if (duplicate)
        layout = DuplicatedSepPositions(m_anSepPos, positions[0], positions[1], m_pMarkdown ? 0 : GetDefaultSepWidth());

    // The old text is kept even when the history is discarded, so that a failure part-way
    // puts it back: the text is all old or all new.
    const bool discard = (flags & CellCmdDiscardUndo) != 0;
    if (discard)
        ClearUndoHistory();
    else if (!(flags & CellCmdUndoGroupRaised))
        GetEditState().m_bNewUndoGroup = true;
    CRangeRewrite rewrite(*this, start, end - 1);
    const ov::HRESULT taken = rewrite.Begin();
    if (taken < 0 && taken != S_TOO_LARGE_TO_UNDO)
        return taken;
    CDocProgress* progress = StartColumnRun(this, ProgressTitle, end);

    CCellCommandData data;
    SetUpColumnRun(this, data, start, end, progress, duplicate);
    data.m_pSV = sv;
    data.m_pszDelimiter = sv->m_szDelimiter;
    data.m_nDelimiterLen = sv->m_nDelimiterLen;
    data.m_wCommand = command;
    if (duplicate) {
        data.m_nFirstColumn = positions[0];
        data.m_nLastColumn = positions[1];
        data.m_bHideFiltered = IsFilterApplied();
    }
    data.m_nFaultLine = m_nColumnFaultLine;
    data.m_nFaultStatus = m_nColumnFaultStatus;
    m_bFileOrderIntact = 0;
    int64_t rewritten = 0;
    int32_t used = 0;
    // The temporary line file takes the new texts of one worker.
    const int kind = UsesTempFile() ? 2 : 0;
    ov::HRESULT status = WalkMapViews<CCellCommandData, CCellCommandUniqData, &CDocCore::CellCommandLoop2>(
        this, data, &rewritten, kind, &used);
    if (threads)
        *threads = std::max(*threads, used);
    if (status >= 0) {
        status = rewritten > 0 ? 0 : 1;
        t_nCellsLeft = data.m_nCellsLeft.load(std::memory_order_relaxed);
    }

    if (duplicate && status >= 0) {
        m_anSepPos = std::move(layout);
        const size_t first = size_t(positions[0]), last = size_t(positions[1]);
        if (last < m_abColumnAlign.size()) {
            const std::vector<uint8_t> copies(m_abColumnAlign.begin() + ptrdiff_t(first),
                                              m_abColumnAlign.begin() + ptrdiff_t(last) + 1);
            m_abColumnAlign.insert(m_abColumnAlign.begin() + ptrdiff_t(last) + 1, copies.begin(), copies.end());
        }
        if (first < m_anSavedSepWidth.size()) {
            // The copies remember what their columns remember.
            std::vector<int32_t> copies(m_anSavedSepWidth.begin() + ptrdiff_t(first),
                                        m_anSavedSepWidth.begin() + ptrdiff_t(std::min(last + 1, m_anSavedSepWidth.size())));
            copies.resize(last - first + 1, 0);
            m_anSavedSepWidth.resize(std::max(m_anSavedSepWidth.size(), last + 1), 0);
            m_anSavedSepWidth.insert(m_anSavedSepWidth.begin() + ptrdiff_t(last) + 1, copies.begin(), copies.end());
        }
    }
    const int64_t changed = RewrittenLines(status, rewritten);
    const CRangeRewrite::EOutcome outcome = rewrite.Finish(status, changed);
    if (discard)
        ClearUndoHistory();
    status = rewrite.Told(status, outcome, !discard);
    if (progress)
        progress->End();
    return status;
}

namespace {

/// The front of the three quote and line-break commands: the run, its time, and a failure
/// shown through the prompt and then returned. The cells a quote command left are no
/// failure: the caller tells them in the status line once its step has closed
/// (CellsLeftByLastQuoteCommand).
ov::HRESULT RunShownCommand(CDocCore& doc, uint16_t command, uint32_t flags)
{
    CTimeStatus time;
    time.m_nStart = SteadyMilliseconds();
    time.m_bStarted = 1;
    int32_t threads = 0;
    const ov::HRESULT status = doc.ConvertCsv(0, 0, nullptr, flags, command, &threads);
    time.Show(threads, nullptr);
    if (status < 0)
        doc.GetPrompt()->ShowErrorCode(status, 0, FailureStyle);
    return status;
}

}  // namespace

ov::HRESULT CDocCore::OnAddQuotes(uint32_t flags)
{
    return RunShownCommand(*this, CmdAddQuotes, flags);
}

ov::HRESULT CDocCore::OnRemoveUnnecessaryQuotes(uint32_t flags)
{
    return RunShownCommand(*this, CmdRemoveUnnecessaryQuotes, flags);
}

ov::HRESULT CDocCore::OnRemoveEmbeddedNL(uint32_t flags)
{
    return RunShownCommand(*this, CmdRemoveEmbeddedNL, flags);
}

ov::HRESULT CDocCore::DuplicateColumns(int32_t first, int32_t last, uint32_t flags, int32_t* threads)
{
    const int32_t positions[2] = {first, last};
    return ConvertCsv(0, 2, positions, flags, CmdDuplicateColumns, threads);
}

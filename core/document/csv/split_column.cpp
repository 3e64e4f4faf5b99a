// Splitting columns: the per-line splitter of the three kinds, and CDocCore::SplitColumn
// with its loops over the lines of each storage (on the calling thread), inside the
// whole-range rewrite frame and one out-of-memory scope.

#include "core/document/csv/split_column.h"

#include "core/csv/cell_quote.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/csv/column_arguments.h"
#include "core/document/csv/part_sort.h"
#include "core/document/csv/same_count.h"
#include "core/document/doc_core.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/range_rewrite.h"
#include "core/document/read/source_watch.h"
#include "core/document/read/thread_buf.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/str_line_array.h"
#include "core/runtime/psort/sort_list.h"

#include <algorithm>
#include <atomic>
#include <climits>

namespace {

constexpr ov::HRESULT E_REFUSED = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT E_CANCELLED = ov::HRESULT(0x80004004u);
constexpr ov::HRESULT E_NOT_FOR_DOCUMENT = ov::HRESULT(0x80004001u);
constexpr ov::HRESULT E_BAD_ARGUMENT = ov::HRESULT(0x80070057u);
constexpr ov::HRESULT E_CELL_NOT_HELD = ov::HRESULT(0xA0000013u);
constexpr ov::HRESULT S_TOO_LARGE_TO_UNDO = ov::HRESULT(0xA0000027u);
/// The longest line a split makes, lowered by tests.
std::atomic<int64_t> g_nSplitLongestLine{67108864};
constexpr uint32_t ProgressTitle = 537;
constexpr uint32_t ProgressMessage = 534;
constexpr int ProgressEveryLines = 20000;
constexpr int64_t ProgressEveryMs = 500;
constexpr uint32_t ValidateDetectNLQuiet = 0x28;
/// ActualReplace: every inserted line break keeps its literal kind.
constexpr uint64_t ReplaceKeepBreaks = 0x100000000ull;
/// The kinds of the test seam.
constexpr uint8_t FaultStore = 0, FaultRead = 1, FaultBlock = 2;
/// Records per replacement call: below the count at which it would ask to go on without undo.
constexpr size_t RecordsPerReplace = 0x80000;

bool Sorts(uint32_t flags)
{
    return (flags & (SplitSortParts | SplitRemoveDuplicates)) != 0;
}

/// Counts one line on the progress object; false when the user cancelled.
bool CountProgress(CDocProgress* progress)
{
    if (!progress)
        return true;
    if (++progress->m_nItems % ProgressEveryLines != 0)
        return true;
    const int64_t now = SteadyMilliseconds();
    if (now - progress->m_nLastTime < ProgressEveryMs)
        return true;
    progress->m_nLastTime = now;
    return progress->SetPos(0, 0);
}

/// The line-ends as text.
std::u16string_view LineEndText(uint8_t kind)
{
    switch (kind) {
    case LineEndCrLf: return u"\r\n";
    case LineEndCr: return u"\r";
    case LineEndLf: return u"\n";
    default: break;
    }
    return u"";
}

}  // namespace

int64_t SplitLongestLine() { return g_nSplitLongestLine.load(std::memory_order_relaxed); }

CSplitLongestLineForTest::CSplitLongestLineForTest(int64_t units)
    : m_nBefore(g_nSplitLongestLine.exchange(units, std::memory_order_relaxed))
{
}

CSplitLongestLineForTest::~CSplitLongestLineForTest()
{
    g_nSplitLongestLine.store(m_nBefore, std::memory_order_relaxed);
}

int32_t CsvSplitCellText(const CSV& mode, const char16_t* text, int32_t len, int32_t column, std::u16string& out)
{
    out.clear();
    int32_t cellLen = 0;
    const int32_t start =
        CsvColumnRangeOf(&mode, text, len, column, column, &cellLen, false, nullptr, nullptr, nullptr);
    if (start < 0)
        return 0;
    return ReadSplitCell(mode, text + start, cellLen, out) ? 1 : 0;
}

template <ECsvKind TKind>
CColumnSplitter<TKind>::CColumnSplitter(const CSV& mode, const CSplitColumnRequest& request)
    : m_mode(mode), m_req(request), m_sep(request.m_pszSeparator, size_t(request.m_nSeparatorLen)),
      m_delimiter(mode.m_szDelimiter, size_t(SepLength(mode)))
{
    if (Sorts(request.m_nFlags))
        m_pSort = std::make_unique<CPartSort>(request.m_nFlags, request.m_pszLocale, request.m_pszLocaleId,
                                              request.m_pDateFormat);
    m_partTexts.resize(size_t(std::max(request.m_nColumns, 0)));
}

template <ECsvKind TKind>
CColumnSplitter<TKind>::~CColumnSplitter() = default;

template <ECsvKind TKind>
void CColumnSplitter<TKind>::ScanCells(const char16_t* text, int32_t n)
{
    m_cells.clear();
    const bool oneUnit = m_delimiter.size() == 1;
    if constexpr (TKind == ECsvKind::Quote) {
        if (oneUnit)
            GetColumnRangeQuotedVecChar(&m_mode, text, n, false, m_cells);
        else
            GetColumnRangeQuotedVecStr(&m_mode, text, n, false, m_cells);
    } else if constexpr (TKind == ECsvKind::Escape) {
        if (oneUnit)
            CsvColumnRangeEscVecChar(&m_mode, text, n, false, m_cells);
        else
            CsvColumnRangeEscVecStr(&m_mode, text, n, false, m_cells);
    } else {
        if (oneUnit)
            GetColumnRangePlainVecEditChar(&m_mode, text, n, false, m_cells, nullptr, nullptr);
        else
            GetColumnRangePlainVecEditStr(&m_mode, text, n, false, m_cells, nullptr, nullptr);
    }
    if (m_cells.empty())
        m_cells.push_back({0, 0});  // an empty line is one empty cell
}

template <ECsvKind TKind>
void CColumnSplitter<TKind>::CutCell(const char16_t* cell, int32_t len, bool keepRest)
{
    m_bSpecial = ReadSplitCell(m_mode, cell, len, m_cellText);
    CutSplitParts(m_cellText, m_sep, m_req.m_nLimit, keepRest, m_cut);
    if (m_pSort)
        m_pSort->Apply(m_cut.m_parts);
}

template <ECsvKind TKind>
bool CColumnSplitter<TKind>::AppendPart(std::u16string_view part, bool asCell, bool followed, std::u16string& out)
{
    // An escape mode's part goes through its rule either way: a part of a plain cell may
    // still end in what the separator after it completes.
    if constexpr (TKind == ECsvKind::Escape)
        return AppendEscapedCell(m_delimiter.data(), int32_t(m_delimiter.size()), part.data(),
                                 int64_t(part.size()), followed, out);
    // A part set down as it stands must read back as itself: in a quoted mode one that
    // would open a quoted cell, or that holds the separator (a part of an unclosed quoted
    // cell), is written as a cell.
    if (!asCell && TKind == ECsvKind::Quote && !part.empty() &&
        (part[0] == m_mode.m_chQ || part.find(m_delimiter) != part.npos))
        asCell = true;
    // In a plain mode an enclosed part would lose its pair when read.
    if (!asCell && TKind == ECsvKind::Plain && IsEnclosedCell(m_mode, part.data(), int32_t(part.size())))
        asCell = true;
    if (asCell)
        AppendQuotedCell(m_mode, part.data(), int64_t(part.size()), out);
    else
        out.append(part);
    return true;
}

template <ECsvKind TKind>
void CColumnSplitter<TKind>::CountLine(const char16_t* text, int32_t n, std::vector<int32_t>& widths)
{
    ScanCells(text, n);
    const bool keepRest = (m_req.m_nFlags & SplitKeepRest) != 0;
    for (int32_t j = 0; j < m_req.m_nColumns; ++j) {
        const int32_t c = m_req.m_pColumns[j];
        if (size_t(c) >= m_cells.size())
            continue;
        const CBeginEnd cell = m_cells[size_t(c)];
        CutCell(text + cell.m_nBegin, cell.m_nEnd - cell.m_nBegin, keepRest);
        widths[size_t(j)] = std::max(widths[size_t(j)], int32_t(m_cut.m_parts.size()) - 1);
    }
}

template <ECsvKind TKind>
bool CColumnSplitter<TKind>::JoinStored(std::u16string& out)
{
    m_views.clear();
    for (const CBeginEnd& c : m_spans)
        m_views.push_back(std::u16string_view(m_stored).substr(size_t(c.m_nBegin), size_t(c.m_nEnd - c.m_nBegin)));
    return JoinCellsHeld(m_mode, m_views, out);
}

template <ECsvKind TKind>
bool CColumnSplitter<TKind>::SplitLine(const char16_t* text, int32_t n, std::vector<int32_t>& widths,
                                       std::u16string& out)
{
    ScanCells(text, n);
    const size_t needed = size_t(m_req.m_pColumns[m_req.m_nColumns - 1]) + 1;
    if (m_cells.size() < needed) {
        // Empty cells up to the last split column; the old cells must read as before.
        const size_t had = m_cells.size();
        const int32_t lastStart = m_cells.back().m_nBegin;
        m_padded.assign(text, size_t(n));
        for (size_t c = had; c < needed; ++c)
            m_padded.append(m_delimiter);
        text = m_padded.data();
        n = int32_t(m_padded.size());
        ScanCells(text, n);
        if (m_cells.size() != needed || m_cells[had - 1].m_nBegin != lastStart ||
            m_cells[had - 1].m_nEnd != int32_t(m_padded.size() - (needed - had) * m_delimiter.size()))
            return false;
    }
    const bool keepRest = (m_req.m_nFlags & SplitKeepRest) != 0;
    // The new line's stored cells, one after another in m_stored (ranges in m_spans).
    m_stored.clear();
    m_spans.clear();
    auto endCell = [&](size_t at) { m_spans.push_back({int32_t(at), int32_t(m_stored.size())}); };
    int32_t j = 0;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const CBeginEnd cell = m_cells[i];
        const size_t at = m_stored.size();
        if (j >= m_req.m_nColumns || m_req.m_pColumns[j] != int32_t(i)) {
            m_stored.append(text + cell.m_nBegin, size_t(cell.m_nEnd - cell.m_nBegin));
            endCell(at);
            continue;
        }
        CutCell(text + cell.m_nBegin, cell.m_nEnd - cell.m_nBegin, keepRest);
        const int32_t k = int32_t(m_cut.m_parts.size());
        int32_t r = 0;
        if (k < 2 && !m_cut.m_bDropped) {
            m_stored.append(text + cell.m_nBegin, size_t(cell.m_nEnd - cell.m_nBegin));
            endCell(at);
        } else {
            // Widths come from the counting pass: the last part is followed by the cells
            // after it or by the empty cells that even this line out.
            const bool asCells = m_bSpecial || m_req.m_bQuoteParts;
            for (int32_t q = 0; q < k; ++q) {
                const size_t partAt = m_stored.size();
                const bool followed = q + 1 < k || cell.m_nEnd < n || k - 1 < widths[size_t(j)];
                if (!AppendPart(m_cut.m_parts[size_t(q)], asCells, followed, m_stored))
                    return false;
                endCell(partAt);
            }
            r = k - 1;
        }
        widths[size_t(j)] = std::max(widths[size_t(j)], r);
        for (int32_t e = r; e < widths[size_t(j)]; ++e)
            endCell(m_stored.size());
        ++j;
    }
    // Written next to one another the cells must read as they are (a stray quote of a
    // cell before a quoted part would open a section that the part's quote closes).
    return JoinStored(out);
}

template <ECsvKind TKind>
bool CColumnSplitter<TKind>::IntoLines(const char16_t* text, int32_t n, std::u16string_view lineEnd,
                                       std::u16string& out, int32_t& added)
{
    out.clear();
    added = 0;
    m_bNotHeld = false;
    ScanCells(text, n);
    const bool keepRest = (m_req.m_nFlags & SplitKeepRest) != 0;
    size_t most = 1;
    std::vector<bool> asCells(size_t(m_req.m_nColumns));
    for (int32_t j = 0; j < m_req.m_nColumns; ++j) {
        const int32_t c = m_req.m_pColumns[j];
        if (size_t(c) >= m_cells.size())
            return false;
        const CBeginEnd cell = m_cells[size_t(c)];
        CutCell(text + cell.m_nBegin, cell.m_nEnd - cell.m_nBegin, keepRest);
        std::vector<std::u16string>& parts = m_partTexts[size_t(j)];
        parts.assign(m_cut.m_parts.begin(), m_cut.m_parts.end());
        asCells[size_t(j)] = m_bSpecial || m_req.m_bQuoteParts;
        most = std::max(most, parts.size());
    }
    // Line i holds part i of every split cell (an empty cell where a cell has fewer).
    // Written next to one another its cells must read as they are (a stray quote of a cell
    // before a quoted part would open a section that the part's quote closes).
    m_nLongestMade = 0;
    std::u16string line;
    for (size_t i = 0; i < most; ++i) {
        if (i)
            out.append(lineEnd);
        m_stored.clear();
        m_spans.clear();
        int32_t j = 0;
        for (size_t c = 0; c < m_cells.size(); ++c) {
            const CBeginEnd cell = m_cells[c];
            const size_t at = m_stored.size();
            if (j < m_req.m_nColumns && m_req.m_pColumns[j] == int32_t(c)) {
                const std::vector<std::u16string>& parts = m_partTexts[size_t(j)];
                if (i < parts.size() && !AppendPart(parts[i], asCells[size_t(j)], cell.m_nEnd < n, m_stored)) {
                    out.clear();
                    m_bNotHeld = true;
                    return false;
                }
                ++j;
            } else {
                m_stored.append(text + cell.m_nBegin, size_t(cell.m_nEnd - cell.m_nBegin));
            }
            m_spans.push_back({int32_t(at), int32_t(m_stored.size())});
        }
        if (!JoinStored(line)) {
            out.clear();
            m_bNotHeld = true;
            return false;
        }
        out.append(line);
        m_nLongestMade = std::max(m_nLongestMade, int64_t(line.size()));
    }
    added = int32_t(most - 1);
    return true;
}

template <ECsvKind TKind>
bool CColumnSplitter<TKind>::SortCells(const char16_t* text, int32_t n, std::u16string& out)
{
    ScanCells(text, n);
    m_stored.clear();
    m_spans.clear();
    int32_t j = 0;
    for (size_t c = 0; c < m_cells.size(); ++c) {
        const CBeginEnd cell = m_cells[c];
        const size_t at = m_stored.size();
        if (j < m_req.m_nColumns && m_req.m_pColumns[j] == int32_t(c)) {
            ++j;
            CutCell(text + cell.m_nBegin, cell.m_nEnd - cell.m_nBegin, false);
            std::u16string joined;
            for (size_t k = 0; k < m_cut.m_parts.size(); ++k) {
                if (k)
                    joined.append(m_sep);
                joined.append(m_cut.m_parts[k]);
            }
            if (!AppendPart(joined, m_bSpecial, cell.m_nEnd < n, m_stored))
                return false;
        } else {
            m_stored.append(text + cell.m_nBegin, size_t(cell.m_nEnd - cell.m_nBegin));
        }
        m_spans.push_back({int32_t(at), int32_t(m_stored.size())});
    }
    // Written next to one another the cells must read as they are.
    return JoinStored(out);
}

template class CColumnSplitter<ECsvKind::Escape>;
template class CColumnSplitter<ECsvKind::Quote>;
template class CColumnSplitter<ECsvKind::Plain>;

namespace {

/// What the split loops share: the document, the line reader of one storage, the fault
/// seam and the progress.
template <EColStorage TStorage>
class CSplitLines {
public:
    /// faultAtRead: the loop stores nothing itself, so the store seam strikes at the read.
    explicit CSplitLines(CDocCore* doc, bool faultAtRead = false)
        : m_doc(doc), m_ctx(doc, true, false), m_bFaultAtRead(faultAtRead)
    {
        if (ColumnsFileBacked(doc)) {
            const int64_t longest = std::max<int64_t>(doc->m_nMaxLineLength, doc->m_nLongestLine) + 96;
            if (longest < 0x7FFFFE00)
                m_buf.GetBuf(int(longest));
        }
    }
    /// The text of line y; false when it cannot be read (never taken for an empty line).
    bool Read(int64_t y, CColText& text)
    {
        CStrLine* rec = m_doc->RecordAt(y);
        const bool fault = y == m_doc->m_nColumnFaultLine;
        if (!rec || (fault && m_doc->m_nColumnFaultKind == FaultRead))
            return false;
        if (m_bFaultAtRead && fault) {
            if (m_doc->m_nColumnFaultKind == FaultBlock)
                ov::RaiseNoMemory();  // the texts of the records are taken before anything changes
            if (m_doc->m_nColumnFaultStatus == ov::E_OUTOFMEMORY)
                ov::RaiseNoMemory();
            return false;
        }
        if (!ReadColumnLine<TStorage, false>(m_doc, rec, m_buf, &m_ctx, text))
            return false;
        if (!text.p)
            text.p = u"";
        return true;
    }
    /// Stores the new text of line y: 0, or the failure (a too long text is refused first).
    ov::HRESULT Store(int64_t y, const std::u16string& out)
    {
        if (int64_t(out.size()) > SplitLongestLine())
            return E_LINES_TOO_LARGE;
        if (y == m_doc->m_nColumnFaultLine && m_doc->m_nColumnFaultKind == FaultStore) {
            if (m_doc->m_nColumnFaultStatus == ov::E_OUTOFMEMORY)
                ov::RaiseNoMemory();
            return m_doc->m_nColumnFaultStatus;
        }
        if (y == m_doc->m_nColumnFaultLine && m_doc->m_nColumnFaultKind == FaultBlock)
            return ov::E_OUTOFMEMORY;  // no block for the new text
        CStrLine* rec = m_doc->RecordAt(y);
        const ov::HRESULT stored = SetStrLineText(rec, m_doc, out.data(), int32_t(out.size()), y);
        if (ov::Failed(stored))
            return stored;
        ++m_nStored;
        return 0;
    }
    int64_t m_nStored = 0;

private:
    CDocCore* m_doc;
    CThreadBuf m_ctx;
    CLineBuf m_buf;
    bool m_bFaultAtRead;
};

template <EColStorage TStorage, ECsvKind TKind>
ov::HRESULT ToColumns(CDocCore* doc, const CSV& sv, CSplitColumnRequest& req, int64_t& stored)
{
    TakeLineReadFailure();  // a cause noted before the split is none of its own
    CSplitLines<TStorage> lines(doc);
    CColumnSplitter<TKind> splitter(sv, req);
    std::vector<int32_t> widths(size_t(req.m_nColumns), 0);
    CColText text;
    for (int64_t y = req.m_nFirstLine; y < req.m_nEndLine; ++y) {
        if (!lines.Read(y, text))
            return LineUnreadStatus(*doc);
        splitter.CountLine(text.p, text.n, widths);
    }
    // Every line gets at least one separator per new column: a split whose new columns
    // alone pass the longest line is refused before a line grows.
    int64_t added = 0;
    for (const int32_t w : widths)
        added += w;
    if (added * int64_t(sv.m_nDelimiterLen) > SplitLongestLine())
        return E_LINES_TOO_LARGE;
    std::u16string out;
    CDocProgress* progress = doc->m_pEditProgress;
    ov::HRESULT status = 0;
    // Only lines whose text the split changes are stored: a split that changes none is
    // no edit (1) and leaves no step.
    bool changed = false;
    for (int64_t y = req.m_nFirstLine; y < req.m_nEndLine && status == 0; ++y) {
        if (!lines.Read(y, text))
            status = LineUnreadStatus(*doc);
        else if (!splitter.SplitLine(text.p, text.n, widths, out))
            status = E_CELL_NOT_HELD;
        else if (std::u16string_view(out) != std::u16string_view(text.p, size_t(text.n))) {
            changed = true;
            status = lines.Store(y, out);
        }
        if (status == 0 && !CountProgress(progress))
            status = E_CANCELLED;
        stored = lines.m_nStored;
    }
    if (status == 0 && !changed)
        return 1;
    if (status == 0)
        for (const int32_t w : widths)
            req.m_nAddedColumns += w;
    return status;
}

template <EColStorage TStorage, ECsvKind TKind>
ov::HRESULT SortCellsLoop(CDocCore* doc, const CSV& sv, const CSplitColumnRequest& req, int64_t& stored)
{
    TakeLineReadFailure();  // a cause noted before the split is none of its own
    CSplitLines<TStorage> lines(doc);
    CColumnSplitter<TKind> splitter(sv, req);
    CColText text;
    std::u16string out;
    CDocProgress* progress = doc->m_pEditProgress;
    ov::HRESULT status = 1;
    for (int64_t y = req.m_nEndLine - 1; y >= req.m_nFirstLine; --y) {
        if (!lines.Read(y, text))
            return LineUnreadStatus(*doc);
        if (!splitter.SortCells(text.p, text.n, out))
            return E_CELL_NOT_HELD;
        if (std::u16string_view(out) != std::u16string_view(text.p, size_t(text.n))) {
            // The first failed store ends the run with its status.
            if (const ov::HRESULT s = lines.Store(y, out); s != 0)
                return s;
            stored = lines.m_nStored;
            status = 0;
        }
        if (!CountProgress(progress))
            return E_CANCELLED;
    }
    return status;
}

/// The records of a split into lines: each changed line's text replaced by its lines.
template <EColStorage TStorage, ECsvKind TKind>
ov::HRESULT CollectIntoLines(CDocCore* doc, const CSV& sv, const CSplitColumnRequest& req,
                             std::vector<std::u16string>& texts, std::vector<CReplaceInfo>& infos, int64_t& added)
{
    TakeLineReadFailure();  // a cause noted before the split is none of its own
    CSplitLines<TStorage> lines(doc, true);
    CColumnSplitter<TKind> splitter(sv, req);
    CColText text;
    std::u16string out;
    CDocProgress* progress = doc->m_pEditProgress;
    const std::u16string_view docEnd = LineEndText(doc->m_byDefReturnType);
    for (int64_t y = req.m_nFirstLine; y < req.m_nEndLine; ++y) {
        if (!lines.Read(y, text))
            return LineUnreadStatus(*doc);
        // The last line of the range cuts its lines with the document's line end.
        const CStrLine* rec = doc->RecordAt(y);
        const uint8_t own = rec ? rec->GetLineEnd() : LineEndNone;
        const std::u16string_view end =
            y + 1 == req.m_nEndLine || own == LineEndNone ? docEnd : LineEndText(own);
        int32_t more = 0;
        if (!splitter.IntoLines(text.p, text.n, end, out, more))
            return splitter.NotHeld() ? E_CELL_NOT_HELD : E_REFUSED;  // else a line without a split column
        if (splitter.LongestMade() > SplitLongestLine())
            return E_LINES_TOO_LARGE;  // refused before anything is applied
        if (std::u16string_view(out) != std::u16string_view(text.p, size_t(text.n))) {
            texts.push_back(out);
            CReplaceInfo info;
            info.m_ptStart = CPointU{0, y};
            info.m_ptEnd = CPointU{text.n, y};
            infos.push_back(info);
            added += more;
        }
        if (!CountProgress(progress))
            return E_CANCELLED;
    }
    for (size_t i = 0; i < infos.size(); ++i) {
        infos[i].m_pText = texts[i].c_str();
        infos[i].m_nLength = int32_t(texts[i].size());
    }
    return infos.empty() ? 1 : 0;
}

/// Calls run.template operator()<storage, kind>() for the document's storage and the
/// mode's cell kind: the nine instances of each loop.
template <EColStorage TStorage, class TRun>
ov::HRESULT WithKind(const CSV& sv, TRun& run)
{
    switch (CsvKindOf(sv)) {
    case ECsvKind::Escape:
        return run.template operator()<TStorage, ECsvKind::Escape>();
    case ECsvKind::Quote:
        return run.template operator()<TStorage, ECsvKind::Quote>();
    case ECsvKind::Plain:
        break;
    }
    return run.template operator()<TStorage, ECsvKind::Plain>();
}

template <class TRun>
ov::HRESULT ForStorageAndKind(const CDocCore* doc, const CSV& sv, TRun&& run)
{
    switch (ColumnStorageOf(doc)) {
    case EColStorage::Mem:
        return WithKind<EColStorage::Mem>(sv, run);
    case EColStorage::W:
        return WithKind<EColStorage::W>(sv, run);
    case EColStorage::A:
        break;
    }
    return WithKind<EColStorage::A>(sv, run);
}

}  // namespace

ov::HRESULT CDocCore::SplitColumnToColumns(const CSV& sv, CSplitColumnRequest& req, int64_t& stored)
{
    return ForStorageAndKind(this, sv,
                             [&]<EColStorage S, ECsvKind K>() { return ToColumns<S, K>(this, sv, req, stored); });
}

ov::HRESULT CDocCore::SplitColumnSortCells(const CSV& sv, const CSplitColumnRequest& req, int64_t& stored)
{
    return ForStorageAndKind(this, sv,
                             [&]<EColStorage S, ECsvKind K>() { return SortCellsLoop<S, K>(this, sv, req, stored); });
}

ov::HRESULT CDocCore::SplitColumnIntoLines(const CSV& sv, CSplitColumnRequest& req, int64_t& added, bool& changed,
                                           bool& keptPart)
{
    changed = false;
    keptPart = false;
    added = 0;
    // Every line gets the listed columns first (no undo records: the bulk mark is set).
    CSameCountArgs fill;
    fill.m_yFirst = req.m_nFirstLine;
    fill.m_yEnd = req.m_nEndLine;
    fill.m_nTarget = req.m_pColumns[req.m_nColumns - 1];
    ov::HRESULT status = 0;
    switch (SameStorageOf(this)) {
    case ESameStorage::Mem: status = MakeColumnsSameLoop<ESameStorage::Mem, ESamePass::Fill>(this, sv, fill); break;
    case ESameStorage::Wide: status = MakeColumnsSameLoop<ESameStorage::Wide, ESamePass::Fill>(this, sv, fill); break;
    case ESameStorage::Byte: status = MakeColumnsSameLoop<ESameStorage::Byte, ESamePass::Fill>(this, sv, fill); break;
    }
    if (status == 0 || fill.m_yStopped > req.m_nFirstLine)
        changed = true;
    // A line of a file another program changed during the work fails the pass in the words
    // of a file changed on disk, whichever way its read failed.
    const auto orChanged = [this](ov::HRESULT failed) {
        const ov::HRESULT moved = CheckSourceUnchanged(*this);
        return moved < 0 ? moved : failed;
    };
    if (status < 0)
        return orChanged(status);
    if (UsesTempFile())
        ReleasePendingLines();

    std::vector<std::u16string> texts;
    std::vector<CReplaceInfo> infos;
    status = ForStorageAndKind(this, sv, [&]<EColStorage S, ECsvKind K>() {
        return CollectIntoLines<S, K>(this, sv, req, texts, infos, added);
    });
    // Parts collected from lines of a file another program changed during the work are not
    // the document's: refused before any line is added, the line count as it was (the lines
    // the fill changed go back with the range's old text).
    status = orChanged(status);
    // No cell to split, but lines that got the column: a change all the same.
    if (status == 1 && changed)
        return 0;
    if (status != 0)
        return status;

    // The replacement records its own undo steps, in groups of their own: after success
    // they go (the caller records the whole range), after a failure part-way they undo
    // what was applied. The records go in parts small enough that the replacement keeps
    // its undo without asking.
    CHistoryCheckpoint checkpoint(*this);
    const int64_t linesBefore = GetLineCount();
    const CHistoryMark undoBefore = m_UndoList.Mark();
    std::vector<CReplaceInfo> part;
    for (size_t from = 0; from < infos.size() && status >= 0; from += RecordsPerReplace) {
        const size_t to = std::min(infos.size(), from + RecordsPerReplace);
        part.assign(infos.begin() + ptrdiff_t(from), infos.begin() + ptrdiff_t(to));
        // The lines the parts before added move these records down.
        const int64_t shift = GetLineCount() - linesBefore;
        for (CReplaceInfo& r : part) {
            r.m_ptStart.y += shift;
            r.m_ptEnd.y += shift;
        }
        GetEditState().m_bNewUndoGroup = true;
        status = ActualReplace(&part, m_pEditProgress, ReplaceKeepBreaks, false, nullptr, 0, false);
    }
    if (status >= 0) {
        changed = true;
        checkpoint.Restore();
        return 0;
    }
    bool undone = true;
    while (undone && m_UndoList.HoldsRecordsAfter(undoBefore)) {
        CPointU caret, selStart, selEnd;
        bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
        std::vector<CSel>* sels = nullptr;
        undone = UndoRedo(caret, false, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30, f31, cell);
        delete sels;
    }
    if (GetLineCount() == linesBefore && !m_UndoList.HoldsRecordsAfter(undoBefore)) {
        checkpoint.Restore();
        return status;
    }
    // The applied part could not be undone: it stays with its undo step, and the caller
    // learns how far the range moved.
    checkpoint.Commit();
    added = GetLineCount() - linesBefore;
    changed = true;
    keptPart = true;
    return status;
}

namespace {

/// The columns to split, ascending without repeats; false for a negative one.
bool SortedColumns(const int32_t* columns, int32_t count, std::vector<int32_t>& out)
{
    out.assign(columns, columns + count);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out.front() >= 0;
}

}  // namespace

ov::HRESULT CDocCore::SplitColumn(const int32_t* columns, int32_t count, uint32_t kind, const char16_t* separator,
                                  int32_t limit, int32_t* added, uint32_t flags, const char16_t* locale)
{
    if (added)
        *added = 0;
    // The columns are checked against the document before the list is read or copied.
    if (const ov::HRESULT refused = CheckCountArgument(*this, count, 1, MostListedColumns, u"columns",
                                                       u"Split Column");
        refused < 0)
        return refused;
    for (int32_t k = 0; columns && k < count; ++k)
        if (const ov::HRESULT refused = CheckColumnArgument(*this, columns[k], u"Split Column");
            refused < 0)
            return refused;
    if (!separator || !*separator || kind < SplitIntoColumns || kind > SplitIntoNone || limit < 0 || !columns ||
        count < 1)
        return E_BAD_ARGUMENT;
    // A locale name that does not fit is refused, never cut.
    if (locale && std::char_traits<char16_t>::length(locale) > size_t(SplitLocaleMax))
        return E_BAD_ARGUMENT;
    std::vector<int32_t> cols;
    if (!SortedColumns(columns, count, cols))
        return E_BAD_ARGUMENT;
    if (kind == SplitIntoNone && !Sorts(flags))
        return 1;
    if (limit == 0)
        limit = 0x7FFFFFFF;
    if (m_bReadOnly || IsReading() || IsCellEditVetoed())
        return E_REFUSED;
    const CSV* sv = m_nCsvMode ? GetSVFromMode(m_nCsvMode) : nullptr;
    if (!sv)
        return E_REFUSED;
    // The hexadecimal view's text is not the file's: writing it back would replace the bytes.
    if (ColumnsFileBacked(this) && m_nFileCodePage == 65540)
        return E_NOT_FOR_DOCUMENT;

    const int64_t first = GetRestrictTop(0);
    const int64_t end = std::min(GetRestrictBottom(), GetLogicalLines());
    // An empty last line is left alone.
    int64_t stop = end;
    if (stop > first && GetLineLength(stop - 1, true) == 0)
        --stop;
    // No line to split: nothing changes, and no step is left.
    if (stop <= first)
        return 1;

    CTimeStatus time;
    time.m_nStart = SteadyMilliseconds();
    time.m_bStarted = 1;
    GetEditState().m_bNewUndoGroup = true;
    CRangeRewrite rewrite(*this, first, stop - 1);
    const ov::HRESULT taken = rewrite.Begin();
    if (taken < 0 && taken != S_TOO_LARGE_TO_UNDO)
        return taken;
    UpdateFrameBegin();
    CDocProgress* progress = m_pEditProgress;
    if (progress) {
        progress->Begin(ProgressTitle, nullptr, true, false, false);
        progress->Start(ProgressEveryLines, end - first, ProgressMessage, false);
    }
    char16_t localeName[SplitLocaleMax + 1] = {};
    if (locale && *locale)
        std::char_traits<char16_t>::copy(localeName, locale, std::char_traits<char16_t>::length(locale));
    else
        GetCurrentLocaleName(localeName, SplitLocaleMax + 1);

    void* lock = nullptr;
    CNumRange* dateFormat = nullptr;
    ov::HRESULT status = 0;
    int64_t stored = 0, linesAdded = 0;
    bool changed = false, keptPart = false;
    CSplitColumnRequest req;
    // One scope for the whole run: running out of memory anywhere ends here, and the
    // clean-up below runs on every way out.
    auto work = [&] {
        if ((flags & SplitSortParts) && !(flags & SplitBinaryComparison)) {
            lock = SortLockAcquire(GetMacroRecorder()->GetStatus() != 2);
            if (!lock) {
                status = E_REFUSED;
                return;
            }
        }
        if ((flags & SplitSortParts) && (flags & SplitSortByDate))
            dateFormat = CreateSortDateFormat();
        req.m_nFirstLine = first;
        req.m_nEndLine = stop;
        req.m_pColumns = cols.data();
        req.m_nColumns = int32_t(cols.size());
        req.m_pszSeparator = separator;
        req.m_nSeparatorLen = int32_t(std::char_traits<char16_t>::length(separator));
        req.m_nLimit = limit;
        req.m_nFlags = flags;
        req.m_pszLocale = localeName;
        req.m_pDateFormat = dateFormat;
        req.m_pszLocaleId = dateFormat || !(flags & SplitSortByDate) ? nullptr : ov::LocaleNameToId(localeName);
        req.m_bQuoteParts = SplitTextForcesQuotes(*sv, std::u16string_view(separator, size_t(req.m_nSeparatorLen)));
        if (ColumnsFileBacked(this))
            ReleasePendingLines();
        if (kind == SplitIntoColumns) {
            status = SplitColumnToColumns(*sv, req, stored);
        } else if (kind == SplitIntoLines) {
            status = SplitColumnIntoLines(*sv, req, linesAdded, changed, keptPart);
        } else {
            status = SplitColumnSortCells(*sv, req, stored);
        }
    };
    if (!ov::CallCatchNoMemory(work)) {
        status = ov::E_OUTOFMEMORY;
        // The fill of a split into lines counts no line: it may have changed some.
        changed = changed || kind == SplitIntoLines;
    }
    if (lock)
        SortLockRelease(lock);
    DeleteNumRange(dateFormat);

    if (kind == SplitIntoLines && (status >= 0 || keptPart)) {
        rewrite.MoveBottom(linesAdded);
        SetViewLines(0, GetLogicalLines(), -1, false);
    }
    // Parts split from lines of a file another program changed during the work are not the
    // document's: taken back (a split into lines asks before it adds a line: the way back
    // cannot lay the old text over the lines once their count moved).
    if (kind != SplitIntoLines)
        status = rewrite.CheckWorkRead(status);
    if (status == 0) {
        if (kind == SplitIntoColumns) {
            if (g_HostSettings.m_bAdjustColumnAuto)
                AdjustColumnAuto();
            else
                CheckSepCount(0, 16, nullptr, false, true);
            // The columns right of the first split one moved: what they remembered of
            // their widths no longer names them.
            if (req.m_nAddedColumns > 0 && !cols.empty() && m_anSavedSepWidth.size() > size_t(cols.front()) + 1)
                m_anSavedSepWidth.resize(size_t(cols.front()) + 1);
        }
        if (added)
            *added = req.m_nAddedColumns;
    }
    status = rewrite.FinishTold(status, RewrittenLines(status, kind == SplitIntoLines ? (changed ? 1 : 0) : stored));
    if (kind == SplitIntoLines && status < 0 && !keptPart)
        SetViewLines(0, GetLogicalLines(), -1, false);
    // The new lines may make records over several lines (a quote the split copied or left
    // open closed by a later line): their joins are recorded after the split's own text,
    // which names the lines the split left, so that Undo takes both back in order. A split
    // that changed no line joins nothing: it leaves no step.
    if (kind == SplitIntoLines && status == 0 && changed) {
        ValidateCsv(0, 0, -1, ValidateDetectNLQuiet);
        if (g_HostSettings.m_bAdjustColumnAuto)
            AdjustColumnAuto();
    }
    if (progress)
        progress->End();
    UpdateFrameEnd();
    time.Show(0, nullptr);
    return status;
}

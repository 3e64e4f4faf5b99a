// Unpivot: a wide table becomes a long one in place. Every value cell of a data line gives
// a line of its own that repeats the line's kept cells and names the value's column by its
// heading. The new lines are appended behind the old ones; only when every one of them is
// stored do the old lines go, so a failure leaves the document, its layout and its history
// as they were.

#include "core/document/csv/unpivot.h"

#include "core/csv/cell_text.h"
#include "core/document/csv/pivot_layout.h"
#include "core/csv/scan.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/doc_core.h"
#include "core/document/history/range_text.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/source_watch.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace {

constexpr ov::HRESULT E_REFUSED = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT E_NOT_LAID_OUT = ov::HRESULT(0xA0000014u);
constexpr ov::HRESULT E_LINE_TOO_LARGE = ov::E_TOO_LONG;
constexpr long HintLinesReplaced = 13;
constexpr unsigned UnpivotFrame = 2573;

/// The update frame of the operation: closed on every way out.
class CUnpivotFrame {
public:
    CUnpivotFrame() { UpdateFrameBegin(UnpivotFrame); }
    ~CUnpivotFrame() { UpdateFrameEnd(); }
    CUnpivotFrame(const CUnpivotFrame&) = delete;
    CUnpivotFrame& operator=(const CUnpivotFrame&) = delete;
};

/// Reads lines from the document's own storage (memory, a file read in place, the
/// temporary line file) without loading them into memory.
class CUnpivotReader {
public:
    explicit CUnpivotReader(CDocCore* doc) : m_doc(doc), m_storage(ColumnStorageOf(doc))
    {
        if (m_storage != EColStorage::Mem) {
            m_ctx = std::make_unique<CThreadBuf>(doc, false, false);
            const int64_t longest = std::max<int64_t>(doc->m_nMaxLineLength, doc->m_nLongestLine);
            m_buf.GetBuf(int(std::min<int64_t>(longest + 96, 0x7FFFFE00)));
        }
    }

    /// The text of line y; false when a line holding text could not be read.
    bool Read(int64_t y, CColText& text)
    {
        const CStrLine* rec = m_doc->RecordAt(y);
        switch (m_storage) {
        case EColStorage::Mem: return ReadColumnLine<EColStorage::Mem, false>(m_doc, rec, m_buf, nullptr, text);
        case EColStorage::W: return ReadColumnLine<EColStorage::W, false>(m_doc, rec, m_buf, m_ctx.get(), text);
        case EColStorage::A: return ReadColumnLine<EColStorage::A, false>(m_doc, rec, m_buf, m_ctx.get(), text);
        }
        return false;
    }

private:
    CDocCore* m_doc;
    EColStorage m_storage;
    std::unique_ptr<CThreadBuf> m_ctx;
    CLineBuf m_buf;
};

/// The cells of a line as the mode's scanner finds them.
void CellsOf(const CSV* mode, const CColText& text, std::vector<CBeginEnd>& cells)
{
    cells.clear();
    CsvColumnRangeOf(mode, text.p ? text.p : u"", text.n, 0, INT32_MAX, nullptr, false, &cells, nullptr, nullptr);
}

/// Cell k of a line as it stands, empty when the line has no such cell.
std::u16string_view RawCell(const CColText& text, const std::vector<CBeginEnd>& cells, int k)
{
    if (k < 0 || size_t(k) >= cells.size() || !text.p)
        return {};
    const CBeginEnd& c = cells[size_t(k)];
    const int32_t end = std::min(c.m_nEnd, text.n);
    return end > c.m_nBegin ? std::u16string_view(text.p + c.m_nBegin, size_t(end - c.m_nBegin))
                            : std::u16string_view();
}

/// The text a user reads in a cell (unquoted, unescaped; the raw text where no conversion
/// applies).
std::u16string ReadableCell(const CSV& mode, std::u16string_view raw)
{
    std::u16string out(raw.size() + 1, u'\0');
    const int32_t n = CsvConvertCell(mode, raw.data(), int32_t(raw.size()), out.data(), int32_t(out.size()));
    if (n < 0)
        return std::u16string(raw);
    out.resize(size_t(n));
    return out;
}

}  // namespace

ov::HRESULT CDocCore::Unpivot_Loop(const CUnpivotData* data, int64_t first, int64_t end)
{
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (!mode || !data)
        return E_REFUSED;
    const std::u16string_view sep(mode->m_szDelimiter, size_t(std::max(mode->m_nDelimiterLen, 0)));
    ov::HRESULT status = 0;
    auto run = [&] {
        CUnpivotReader reader(this);
        std::vector<CBeginEnd> cells;
        std::u16string line;
        uint64_t counter = uint64_t(GetLineCount());
        for (int64_t y = first; y < end; ++y) {
            CColText text;
            if (!reader.Read(y, text)) {
                status = LineUnreadStatus(*this);
                return;
            }
            CellsOf(mode, text, cells);
            for (const int v : data->m_vValueColumns) {
                const std::u16string_view value = RawCell(text, cells, v);
                if (value.empty())
                    continue;
                line.clear();
                for (size_t i = 0; i < data->m_vKeptColumns.size(); ++i) {
                    if (i)
                        line += sep;
                    line += RawCell(text, cells, data->m_vKeptColumns[i]);
                }
                if (!data->m_vKeptColumns.empty())
                    line += sep;
                line += data->m_vHeadings[size_t(v)];
                line += sep;
                line += value;
                if (line.size() >= size_t(INT32_MAX)) {
                    status = E_LINE_TOO_LARGE;
                    return;
                }
                // The first line that cannot be stored ends the loop: the caller removes
                // what was appended.
                const int64_t at = m_aLines.m_nCount;
                CStrLine* rec = reinterpret_cast<CStrLine*>(m_aLines.InsertAt(at));
                if (!rec) {
                    status = ov::E_OUTOFMEMORY;
                    return;
                }
                status = m_nUnpivotStored++ == m_nUnpivotFaultLine
                             ? m_nUnpivotFaultStatus
                             : rec->StoreText(this, line.data(), int32_t(line.size()), &counter, m_byDefReturnType);
                if (ov::Failed(status)) {
                    m_aLines.DeleteRange(at, at + 1);
                    m_aLines.UpdateEnd();
                    return;
                }
            }
        }
    };
    if (!ov::CallCatchNoMemory(run))
        status = ov::E_OUTOFMEMORY;
    return status;
}

ov::HRESULT CDocCore::Unpivot(CUnpivotData* data)
{
    CTableRewrite rewrite(*this);
    return rewrite.Run([&]() -> ov::HRESULT {
        TakeLineReadFailure();  // a cause noted before the command is none of its own
        const CSV* mode = GetSVFromMode(m_nCsvMode);
        if (!data || IsFilterApplied() || m_pMarkdown || !mode || data->m_nHeadingLines < 1 || data->m_nFooterLines < 0)
            return E_REFUSED;
        // The lines are appended to and deleted from the line array: never while a read
        // still appends to it; the hexadecimal view has no cells to unpivot.
        if (IsReading() || m_nCodePage == 65540)
            return E_REFUSED;

        // Fewer lines than the heading lines: refused before the layout joins a record.
        if (GetLineCount() - (GetLineCount() > 0 && IsLineEmpty(GetLineCount() - 1) ? 1 : 0) < data->m_nHeadingLines)
            return E_NOT_LAID_OUT;

        // A file read in place that another program changed is refused before its bytes are
        // laid out or read (the layout step checks first); one that changes while
        // the lines are made fails them with the same words, whatever the read that met the
        // change answered.
        const CPivotSourceWatch watch(*this);
        const auto sourceStatus = [&watch](ov::HRESULT status) { return watch.Status(status); };

        CTimeStatus time;
        time.m_nStart = SteadyMilliseconds();
        time.m_bStarted = 1;
        // Whatever fails from here puts the layout back as it was (the undo step below
        // holds the text of records joined at quoted line breaks).
        if (const ov::HRESULT layout = rewrite.Layout().LayOutAgain(*this, watch); layout < 0)
            return layout;
        const auto restoreLayout = [&] { rewrite.Layout().Restore(*this); };

        data->m_vValueColumns.clear();
        data->m_vKeptColumns.clear();
        for (size_t i = 0; i < data->m_vColumns.size(); ++i)
            (data->m_vColumns[i] ? data->m_vValueColumns : data->m_vKeptColumns).push_back(int(i));

        const int64_t oldCount = GetLineCount();
        const bool lastEmpty = oldCount > 0 && IsLineEmpty(oldCount - 1);
        const int64_t end = oldCount - (lastEmpty ? 1 : 0);
        const int64_t dataFirst = data->m_nHeadingLines;
        const int64_t dataEnd = std::max(dataFirst, end - data->m_nFooterLines);
        if (end < dataFirst) {
            restoreLayout();
            return sourceStatus(E_NOT_LAID_OUT);
        }

        const CLeadingLinesText old = GetLeadingLinesText(this, end);
        if (old.taken < 0 && old.taken != S_TOO_LARGE_TO_UNDO) {
            restoreLayout();
            return sourceStatus(old.taken);
        }
        CUnpivotFrame frame;
        if (UsesTempFile())
            ReleasePendingLines();

        const std::u16string_view sep(mode->m_szDelimiter, size_t(std::max(mode->m_nDelimiterLen, 0)));
        const uint8_t savedDefEnd = m_byDefReturnType;
        const uint8_t lastEnd = RecordAt(oldCount - 1)->GetLineEnd();
        // Before an empty last line, the end of the last line the undo step's old text holds
        // (which ends before that line end): the new last line takes it, so that Undo finds
        // it there.
        const uint8_t dataLastEnd = lastEmpty && oldCount > 1 ? RecordAt(oldCount - 2)->GetLineEnd() : lastEnd;
        m_nUnpivotStored = 0;
        ov::HRESULT status = 0;
        auto build = [&] {
            // The headings come from the last heading line.
            CUnpivotReader reader(this);
            CColText heading;
            if (!reader.Read(dataFirst - 1, heading)) {
                status = LineUnreadStatus(*this);
                return;
            }
            std::vector<CBeginEnd> cells;
            CellsOf(mode, heading, cells);
            if (cells.size() < data->m_vColumns.size()) {
                status = E_NOT_LAID_OUT;
                return;
            }
            // A value column's heading becomes a cell value: stored so that it stays one cell.
            data->m_vHeadings.assign(data->m_vColumns.size(), std::u16string());
            for (const int v : data->m_vValueColumns) {
                const std::u16string readable = ReadableCell(*mode, RawCell(heading, cells, v));
                status = GetSetCellText(std::u16string_view(readable), 0, data->m_vHeadings[size_t(v)]);
                if (status < 0)
                    return;  // a heading the mode cannot hold before the value after it
            }
            std::u16string line;
            for (const int k : data->m_vKeptColumns) {
                line += RawCell(heading, cells, k);
                line += sep;
            }
            std::u16string label;
            status = GetSetCellText(data->m_szAttrLabel, 0, label);
            if (status < 0)
                return;
            line += label;
            line += sep;
            status = GetSetCellText(data->m_szValueLabel, 0, label);
            if (status < 0)
                return;
            line += label;

            SaveCrLfDef();
            uint64_t counter = uint64_t(oldCount);
            CStrLine* rec = reinterpret_cast<CStrLine*>(m_aLines.InsertAt(oldCount));
            if (!rec) {
                status = ov::E_OUTOFMEMORY;
                return;
            }
            status = m_nUnpivotStored++ == m_nUnpivotFaultLine
                         ? m_nUnpivotFaultStatus
                         : rec->StoreText(this, line.data(), int32_t(line.size()), &counter, m_byDefReturnType);
            if (ov::Failed(status))
                return;
            status = Unpivot_Loop(data, dataFirst, dataEnd);
            if (ov::Failed(status))
                return;
            // The last line keeps the old last line's end; an empty last line stays one.
            if (lastEmpty) {
                RecordAt(GetLineCount() - 1)->SetLineEnd(dataLastEnd);
                const int64_t at = m_aLines.m_nCount;
                CStrLine* empty = reinterpret_cast<CStrLine*>(m_aLines.InsertAt(at));
                if (!empty) {
                    status = ov::E_OUTOFMEMORY;
                    return;
                }
                counter = uint64_t(at);
                status = m_nUnpivotStored++ == m_nUnpivotFaultLine ? m_nUnpivotFaultStatus
                                                                   : empty->StoreText(this, u"", 0, &counter, lastEnd);
            } else {
                RecordAt(GetLineCount() - 1)->SetLineEnd(lastEnd);
            }
        };
        if (!ov::CallCatchNoMemory(build))
            status = ov::E_OUTOFMEMORY;
        // Lines made while the file changed are made of what was not the document's.
        status = sourceStatus(status);
        if (ov::Failed(status)) {
            // The old lines stay; every line appended behind them goes again.
            return rewrite.TakeBack(oldCount, savedDefEnd, status);
        }

        const int32_t columns = int32_t(data->m_vKeptColumns.size()) + 2;
        // The old lines go, unless memory runs out before they do: the new lines then go
        // again, as on every failure above.
        status = rewrite.Replace(oldCount, dataEnd, columns, old, lastEmpty, savedDefEnd, status, watch);
        time.Show(0, nullptr);
        return status;
    });
}

ov::HRESULT CDocCore::ReplaceWithAppendedLines(int64_t oldCount, int64_t revisionEnd, int32_t cells, ov::HRESULT taken,
                                               const char16_t* oldText, int64_t oldLength, int64_t oldLast,
                                               int32_t oldLastLen, bool lastEmpty)
{
    // Memory that runs out before the old lines go leaves them; the caller takes the new
    // ones away again. The records of a step that was not made go again, and the step is
    // still to begin; a Redo list the first record cleared cannot come back: that is told.
    const CHistoryMark undoBefore = m_UndoList.Mark();
    const bool redoBefore = !m_RedoList.Empty();
    const bool newGroup = GetEditState().m_bNewUndoGroup;
    // Without the old text (undo given up) there is no step to keep revisions for: none are
    // recorded, so that Undo offers no step that does nothing.
    // The old lines are still as their text was taken: a record the layout joined into one
    // line keeps its breaks inside that line on Undo (the text is recorded in pieces).
    std::vector<CDeletedPiece> oldPieces;
    auto revisions = [&] {
        if (taken != ov::S_OK)
            return;
        oldPieces = CutAtOwnBreaks(*this, CPointU{0, 0}, CPointU{oldLastLen, oldLast}, oldText, oldLength);
        SaveHistoryRevision(0, revisionEnd);
    };
    if (!ov::CallCatchNoMemory(revisions)) {
        m_UndoList.TruncateTo(undoBefore);
        GetEditState().m_bNewUndoGroup = newGroup;
        return redoBefore && m_RedoList.Empty() ? E_NO_TABLE_REDO_LOST : ov::E_OUTOFMEMORY;
    }
    DeleteLinesCore(0, oldCount);
    ov::HRESULT status = 0;
    // The table stands from here. Its undo step comes first, so that the old text never goes
    // without one: memory that runs out while it is recorded gives undo up (the older
    // history with it) and is told.
    bool recorded = true;
    auto history = [&] {
        if (taken != ov::S_OK)
            return;
        recorded = SaveTakenText(this, CPointU{0, 0}, CPointU{oldLastLen, oldLast},
                                 HistoryOp::DeleteText | HistoryFlag::ByCommand, oldText, oldLength, oldPieces, true,
                                 GetLineRevision(0)) >= 0;
        SetModifiedFlagInternal(true);
        const int64_t newLast = std::max<int64_t>(GetLineCount() - (lastEmpty ? 2 : 1), 0);
        recorded = SaveHistory(CPointU{0, 0}, CPointU{GetLineLength(newLast, true), newLast}, 3, 0, nullptr, 0, 0,
                               true, GetLineRevision(0)) >= 0 &&
                   recorded;
    };
    if (!ov::CallCatchNoMemory(history) || !recorded) {
        ClearUndoHistory();
        status = E_TABLE_MADE_UNDO_LOST;
    }
    SetModifiedFlagInternal(true);
    // The view lines and the columns; short of memory the columns are left to be laid out
    // again when next shown (the table is whole: no failure).
    auto layout = [&] {
        SetViewLines(0, GetLineCount(), 0, true);
        ResizeSepPos(cells);
        m_anSepPos.resize(size_t(cells));
        InvalidateLayout();
        AdjustColumnAuto();
    };
    if (!ov::CallCatchNoMemory(layout)) {
        m_anSepPos.clear();
        InvalidateLayout();
    }
    UpdateAllViews(HintLinesReplaced, nullptr);
    return status;
}

// Deleting and clearing cells over records that run over several lines: the block grows to
// whole records, each record's cells are read from its joined text, and the units they
// lose (line breaks inside them included) are applied as one edit.

#include "core/document/convert/record_cuts.h"

#include "core/document/csv/sep_line_source.h"
#include "core/document/doc_core.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/read/source_watch.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>

namespace ov::conv1 {

void RecordCellCuts(const CSV& mode, const char16_t* p, int32_t n, int32_t lo, int32_t hi, bool deleteCells,
                    std::vector<CBeginEnd>& cells, std::vector<CBeginEnd>& cuts)
{
    cuts.clear();
    if (n <= 0 || lo < 0 || hi < lo)
        return;
    ScanConvertCells(mode, p, n, cells);
    const int64_t count = int64_t(cells.size());
    if (lo >= count)
        return;
    const int32_t last = int32_t(std::min<int64_t>(hi, count - 1));
    // The scanners' cells lie inside the text, ascending; anything else is cut nowhere.
    int32_t from = 0;
    for (int32_t c = 0; c <= last; ++c) {
        const CBeginEnd cell = cells[size_t(c)];
        if (cell.m_nBegin < from || cell.m_nEnd < cell.m_nBegin || cell.m_nEnd > n)
            return;
        from = cell.m_nEnd;
    }
    if (!deleteCells) {
        for (int32_t c = lo; c <= last; ++c)
            if (cells[size_t(c)].m_nEnd > cells[size_t(c)].m_nBegin)
                cuts.push_back(cells[size_t(c)]);
        return;
    }
    CBeginEnd cut{0, 0};
    if (lo == 0) {
        // The separator behind the range goes, when a cell follows it.
        cut.m_nBegin = cells[0].m_nBegin;
        cut.m_nEnd = int64_t(last) + 1 < count ? cells[size_t(last) + 1].m_nBegin : cells[size_t(last)].m_nEnd;
    } else {
        cut.m_nBegin = cells[size_t(lo) - 1].m_nEnd;
        cut.m_nEnd = cells[size_t(last)].m_nEnd;
    }
    if (cut.m_nEnd > cut.m_nBegin && cut.m_nEnd <= n)
        cuts.push_back(cut);
}

namespace {

/// The document position of unit at of a record's joined text (a unit inside a line break
/// is the start of the next line).
CPointU PositionIn(const CRecordText& record, int32_t at)
{
    const auto it = std::upper_bound(record.starts.begin(), record.starts.end(), at);
    const size_t k = size_t(std::max<ptrdiff_t>(it - record.starts.begin() - 1, 0));
    const int32_t x = at - record.starts[k];
    if (x > record.lens[k] && k + 1 < record.starts.size())
        return CPointU{0, record.firstLine + int64_t(k) + 1};
    return CPointU{std::min(x, record.lens[k]), record.firstLine + int64_t(k)};
}

/// How much of a record on lines first..last the deletion may change: all of it; none (every
/// line hidden by the filter, unless every line is to change, hidden or not: the deletion
/// of whole columns); or some of it only (a line hidden, or a line outside the narrowed part
/// of the document), when the deletion is refused in words rather than cut the record.
enum class ERecordReach : uint8_t { Whole, None, PartlyHidden, PartlyNarrowed };

ERecordReach ReachOf(CDocCore& doc, int64_t first, int64_t last, bool everyLine)
{
    if (!doc.InsideRestrict(first) || !doc.InsideRestrict(last))
        return ERecordReach::PartlyNarrowed;
    if (everyLine || !doc.IsFilterApplied())
        return ERecordReach::Whole;
    int64_t hidden = 0;
    for (int64_t y = first; y <= last; ++y)
        hidden += doc.IsFilterHiddenLine(y) ? 1 : 0;
    return hidden == 0 ? ERecordReach::Whole : hidden > last - first ? ERecordReach::None : ERecordReach::PartlyHidden;
}

/// Whether a line the deletion reads alone is to be left alone: hidden by the filter (unless
/// every line is to change), or outside the narrowed part of the document.
bool LeftAlone(CDocCore& doc, int64_t y, bool everyLine)
{
    return !doc.InsideRestrict(y) || (!everyLine && doc.IsFilterApplied() && doc.IsFilterHiddenLine(y));
}

}  // namespace

ov::HRESULT GrowToRecords(CDocCore& doc, const CSV& mode, int64_t& first, int64_t& last, CDocProgress* progress)
{
    if (CsvKindOf(mode) != ECsvKind::Quote || !mode.m_bAllowNL || first > last)
        return 0;
    // Every line read below is checked against the file once the reading is done.
    const CSourceWatch watch(doc);
    int64_t from = first, to = last;
    ov::HRESULT refusal = 0;
    const ov::HRESULT walked =
        WalkRecordsOverLines(doc, mode, first, last + 1, progress, [&](const CRecordText& record) {
            from = std::min(from, record.firstLine);
            to = std::max(to, record.LastLine());
            const ERecordReach reach = ReachOf(doc, record.firstLine, record.LastLine(), false);
            if (refusal == 0 && reach == ERecordReach::PartlyHidden)
                refusal = E_CELLS_RECORD_HIDDEN;
            else if (refusal == 0 && reach == ERecordReach::PartlyNarrowed)
                refusal = E_CELLS_RECORD_NARROWED;
        });
    if (const ov::HRESULT moved = watch.Check(); moved < 0)
        return moved;
    if (walked == ov::HRESULT(0x80004004u))
        return walked;
    if (walked < 0)
        return E_CELLS_LINE_UNREAD;
    if (refusal < 0)
        return refusal;
    first = from;
    last = to;
    return 0;
}

ov::HRESULT DeleteCellsOverRecords(CDocCore& doc, const CSV& mode, int32_t lo, int32_t hi, int64_t y1, int64_t y2,
                                   bool deleteCells, CDocProgress* progress, bool& handled, bool& changed,
                                   std::vector<std::pair<int64_t, int64_t>>* joins, bool everyLine)
{
    handled = false;
    changed = false;
    y2 = std::min(y2, doc.GetLogicalLines());
    if (y1 < 0 || y1 >= y2)
        return 0;
    // The reading shows its progress and may be cancelled before anything changes.
    constexpr uint16_t ProgressMessageCells = 538;
    if (progress)
        progress->Start(20000, y2 - y1, ProgressMessageCells, false);
    // Every line read below is checked against the file once the reading is done.
    const CSourceWatch watch(doc);
    if (const ov::HRESULT moved = watch.Check(); moved < 0)
        return moved;
    // Each record's cuts are worked out as it is read: only their positions are kept.
    struct CRecordCuts {
        int64_t firstLine, lastLine;
        size_t infoBegin, infoEnd;
    };
    std::vector<CRecordCuts> records;
    std::vector<CReplaceInfo> recordInfos;
    std::vector<CBeginEnd> cells, cuts;
    auto add = [&](const CRecordText& record, std::vector<CReplaceInfo>& to) {
        for (const CBeginEnd& cut : cuts)
            to.push_back(CReplaceInfo{u"", PositionIn(record, cut.m_nBegin), PositionIn(record, cut.m_nEnd), 0});
    };
    // A record the deletion would cut that the filter shows in part, or that runs out of
    // the narrowed part, refuses the deletion before anything changes: its hidden lines
    // would lose cells unseen, or its shown lines keep cells the user took away.
    ov::HRESULT refusal = 0;
    const ov::HRESULT walked = WalkRecordsOverLines(doc, mode, y1, y2, progress, [&](const CRecordText& record) {
        const size_t begin = recordInfos.size();
        const ERecordReach reach = ReachOf(doc, record.firstLine, record.LastLine(), everyLine);
        if (reach != ERecordReach::None && refusal == 0) {
            RecordCellCuts(mode, record.joined.data(), int32_t(record.joined.size()), lo, hi, deleteCells, cells,
                           cuts);
            if (reach == ERecordReach::Whole)
                add(record, recordInfos);
            else if (!cuts.empty())
                refusal = reach == ERecordReach::PartlyHidden ? E_CELLS_RECORD_HIDDEN : E_CELLS_RECORD_NARROWED;
        }
        records.push_back(CRecordCuts{record.firstLine, record.LastLine(), begin, recordInfos.size()});
    });
    if (const ov::HRESULT moved = watch.Check(); moved < 0)
        return moved;
    if (walked == ov::HRESULT(0x80004004u))
        return walked;
    if (walked < 0)
        return E_CELLS_LINE_UNREAD;
    if (refusal < 0)
        return refusal;
    if (records.empty())
        return 0;
    handled = true;
    // The block grows to the whole records it touches.
    const int64_t first = std::min(y1, records.front().firstLine);
    const int64_t end = std::max(y2, records.back().lastLine + 1);
    std::vector<CReplaceInfo> infos;
    CDocLineSource source(&doc);
    CRecordText single;
    size_t next = 0;
    for (int64_t y = first; y < end;) {
        if (progress && ((y - first) & 0xFFF) == 0 && !progress->CheckCancel())
            return ov::HRESULT(0x80004004u);  // cancelled before any change
        if (next < records.size() && records[next].firstLine == y) {
            const CRecordCuts& record = records[next++];
            infos.insert(infos.end(), recordInfos.begin() + ptrdiff_t(record.infoBegin),
                         recordInfos.begin() + ptrdiff_t(record.infoEnd));
            y = record.lastLine + 1;
            continue;
        }
        const char16_t* text = nullptr;
        int32_t len = 0;
        if (source.ReadLine(y, text, len) != 0)
            return E_CELLS_LINE_UNREAD;
        if (len > 0 && !LeftAlone(doc, y, everyLine)) {
            single.firstLine = y;
            single.starts.assign(1, 0);
            single.lens.assign(1, len);
            RecordCellCuts(mode, text, len, lo, hi, deleteCells, cells, cuts);
            add(single, infos);
        }
        ++y;
    }
    std::vector<CReplaceInfo>().swap(recordInfos);
    if (const ov::HRESULT moved = watch.Check(); moved < 0)
        return moved;
    if (infos.empty())
        return 0;
    // A cancel or failure part-way takes back what was applied through its own undo
    // records, so that the text is as it was and no step is left; where those records went
    // with the history (or cannot be replayed), the history is given up with them.
    std::vector<std::pair<int64_t, int64_t>> joined;
    for (const CReplaceInfo& info : infos)
        if (info.m_ptEnd.y > info.m_ptStart.y)
            joined.emplace_back(info.m_ptStart.y, info.m_ptEnd.y);
    const ov::HRESULT status = ApplyOrTakeBack(
        doc, [&](int64_t& applied) { return doc.ActualReplace(&infos, progress, 0, false, nullptr, 0, true, &applied); },
        changed);
    if (status >= 0 && joins)
        joins->swap(joined);
    return status;
}

}  // namespace ov::conv1

// The separator layout of a document: AdjustSepPos2 checks a line range against the first
// record's separator count, measures the cells, joins records that run over lines, and
// widens the separator positions; the small operations that read and edit the positions;
// the order of validation messages.

#include "core/csv/sep_multiline.h"
#include "core/document/cells/column_widths.h"
#include "core/document/csv/sep_line_source.h"
#include "core/document/csv/validate_run.h"
#include "core/document/doc_core.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/progress_hooks.h"

#include <algorithm>
#include <cstdint>

bool CompareValidatorMsg(const CDocValidatorMsg& a, const CDocValidatorMsg& b)
{
    return a.m_nLine < b.m_nLine || (a.m_nLine == b.m_nLine && a.m_nColumn < b.m_nColumn);
}

namespace {

constexpr int32_t MaxLinesCell = 10000000;
constexpr uint32_t FlagMeasure = 0x01;
constexpr uint32_t FlagUnsorted = 0x02;
constexpr uint32_t FlagShownOnly = 0x04;
constexpr uint32_t FlagKeepSize = 0x40;
constexpr uint32_t FlagDetect = 0x80;
constexpr uint64_t LiteralLineBreaks = uint64_t(1) << 32;
/// ActualReplace modes of the layout's joins: breaks kept inside the joined line, without
/// and with an undo step.
constexpr uint8_t JoinWithoutUndo = 1;
constexpr uint8_t JoinWithUndo = 3;

int32_t MaxSepWidth()
{
    return g_nMaxSepWidth < 3 ? 2 : g_nMaxSepWidth;
}

/// A message line after the joins: lines inside a join go to its first line, lines after
/// it move up by the lines it joined. joins are in line order.
int64_t LineAfterJoins(const std::vector<CSepJoin>& joins, int64_t line)
{
    int64_t removed = 0;
    for (const CSepJoin& j : joins) {
        if (j.m_nStartLine >= line)
            break;
        removed += std::min(line, j.m_nEndLine) - j.m_nStartLine;
    }
    return line - removed;
}

/// Applies the joins of a pass: one undo step when the history holds steps or records of
/// a command that runs the pass (its selection record: a refused command's revert splits
/// the lines again, and so does undo), none on an empty history (the layout after reading
/// a file) or with the history off; without a step the redo list (and a history that is
/// off) goes, since its records name lines that moved. changed tells whether any line was
/// joined.
ov::HRESULT ApplyLayoutJoins(CDocCore& doc, const std::vector<CSepJoin>& joins, CDocProgress* progress,
                             bool& changed)
{
    changed = false;
    CSepJoinHeap heap;
    std::vector<CReplaceInfo> list;
    const ov::HRESULT made = AppendSepJoins(joins, list, heap);
    if (made != 0)
        return made;
    CEditState& state = doc.GetEditState();
    const bool record = !state.m_bHistoryOff && (!doc.IsUndoEmpty() || !doc.m_UndoList.Empty());
    if (record) {
        // A typing run still open is an earlier step: it is closed before the joins.
        doc.FinishTypedText(true);
        state.m_bNewUndoGroup = true;
    } else if (!doc.IsUndoEmpty() || !doc.IsRedoEmpty()) {
        doc.ClearUndoHistory();
        doc.GetObserver()->OnUndoStateChanged();
    }
    const int64_t before = doc.GetLineCount();
    const ov::HRESULT status = doc.ActualReplace(&list, progress, LiteralLineBreaks, false, nullptr,
                                                 record ? JoinWithUndo : JoinWithoutUndo, false);
    changed = doc.GetLineCount() != before;
    return status;
}

/// A Markdown table's widths as positions relative to its first edge (a row's leading
/// pipe opens an empty first cell); bit 1 when its owner stored new ones.
uint32_t LayoutMarkdownTable(CDocCore& doc, int64_t first, const CSepWidths& widths)
{
    const CMarkdownRange* range = doc.m_pMarkdown ? FindRangeAt(doc.m_pMarkdown->m_aTables, first) : nullptr;
    if (!range || widths.empty())
        return 0;
    std::vector<int32_t> pos(widths.size());
    int64_t sum = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        sum = std::min<int64_t>(sum + int64_t(widths[i]) + 1, INT32_MAX);
        pos[i] = int32_t(sum);
    }
    const int32_t base = pos[0];
    for (int32_t& p : pos)
        p -= base;
    if (pos == range->m_anCellPos)
        return 0;
    return doc.SetMarkdownCellPos(*range, pos) ? SepResult::Changed : 0;
}

/// Sizes the separator positions for maxCount separators (kept longer with 0x40) and
/// widens every measured column from column on to its separator, its widest cell and one
/// unit (at least the default width, at most the maximum). Bit 1 when a column widened.
uint32_t WidenSepPos(CDocCore& doc, int32_t maxCount, uint32_t flags, int32_t column, const CSepWidths& cells,
                     const char16_t* sep, int32_t sepLen)
{
    const int64_t def = doc.LayoutDefaultSepWidth();
    std::vector<int64_t> widths = OVColumnWidths<int64_t>(doc.m_anSepPos);
    const size_t wanted = size_t(std::max(maxCount, 0)) + 1;
    if (wanted < widths.size()) {
        if (!(flags & FlagKeepSize))
            widths.resize(wanted);
    } else {
        widths.resize(wanted, def);
    }
    const size_t start = size_t(std::max(column, 0));
    uint32_t result = 0;
    if (start < cells.size()) {
        if (widths.size() < cells.size())
            widths.resize(cells.size(), def);
        const int64_t sepWidth = sepLen > 0 ? CellDispWidth(sep, sep + sepLen) : 0;
        const int64_t most = MaxSepWidth();
        for (size_t j = start; j < cells.size(); ++j) {
            const int64_t need = std::min(std::max(def, sepWidth + int64_t(cells[j]) + 1), most);
            if (need > widths[j]) {
                widths[j] = need;
                result |= SepResult::Changed;
            }
        }
    }
    OVStoreColumnEdges(doc.m_anSepPos, widths);
    return result;
}

}  // namespace

int32_t CDocCore::LayoutDefaultSepWidth() const
{
    return std::clamp(GetDefaultSepWidth(), 2, 10000);
}

int32_t CDocCore::GetSepPosDontAdd(int32_t column) const
{
    if (column < 0)
        return 0;
    if (size_t(column) < m_anSepPos.size())
        return m_anSepPos[size_t(column)];
    const int64_t last = m_anSepPos.empty() ? 0 : m_anSepPos.back();
    if (m_pMarkdown)
        return int32_t(last);
    const int64_t missing = int64_t(column) - int64_t(m_anSepPos.size()) + 1;
    return int32_t(std::min<int64_t>(last + missing * LayoutDefaultSepWidth(), INT32_MAX));
}

void CDocCore::ShrinkSepPos(int32_t column)
{
    const int64_t def = m_pMarkdown ? 0 : LayoutDefaultSepWidth();
    std::vector<int64_t> widths = OVColumnWidths<int64_t>(m_anSepPos);
    if (column == -1)
        std::fill(widths.begin(), widths.end(), def);
    else if (column >= 0 && size_t(column) < widths.size())
        widths[size_t(column)] = def;
    else
        return;
    OVStoreColumnEdges(m_anSepPos, widths);
}

void CDocCore::AddRemoveSepPos(int32_t pos, uint8_t how)
{
    const auto at = std::lower_bound(m_anSepPos.begin(), m_anSepPos.end(), pos);
    const bool present = at != m_anSepPos.end() && *at == pos;
    if (!present && how != 0)
        m_anSepPos.insert(at, pos);
    else if (present && how != 1)
        m_anSepPos.erase(at);
}

int32_t CDocCore::ViewToColumn(int32_t x, bool beyond) const
{
    const auto at = std::upper_bound(m_anSepPos.begin(), m_anSepPos.end(), x);
    if (at != m_anSepPos.end())
        return int32_t(at - m_anSepPos.begin());
    const int32_t size = int32_t(m_anSepPos.size());
    if (!beyond || size == 0)
        return size;
    const int64_t past = int64_t(x) - m_anSepPos.back();
    const int64_t def = LayoutDefaultSepWidth();
    return int32_t(std::min<int64_t>(size - 1 + (past + def - 1) / def, INT32_MAX));
}

void CDocCore::ReallocNumWidth(int32_t n)
{
    std::vector<int32_t>& table = m_CharsetInfo.m_anLayout;
    const size_t wanted = size_t(std::max(n, 0)) + 16;
    if (table.size() < wanted)
        table.resize(wanted, m_CharsetInfo.m_nLayoutValue2);
}

uint32_t CDocCore::AdjustSepPos2(int64_t first, int64_t end, int64_t widthFirst, int64_t widthEnd, bool multiLine,
                                 uint32_t flags, int32_t column, CDocProgress* progress,
                                 std::vector<CDocValidatorMsg>* messages)
{
    const bool markdownTable = m_nCsvMode == 0 && m_pMarkdown;
    const CSV* mode = markdownTable ? &CSVMarkdown : GetSVFromMode(m_nCsvMode);
    if (!mode)
        return SepResult::NoFirstLine;
    m_nLayoutStatus = 0;
    const int32_t linesCell = std::clamp(mode->m_nLinesCell, 1, MaxLinesCell);
    const bool markdown = m_pMarkdown != nullptr;
    const uint8_t multi = multiLine ? 1 : 0;

    // The first record: its count is the one every line must have.
    const int64_t recordFirst = markdownTable ? std::max<int64_t>(first, 0) : 0;
    CDocLineSource firstSource(this), followSource(this);
    const char16_t* text = nullptr;
    int32_t len = 0;
    if (firstSource.ReadLine(recordFirst, text, len) != 0) {
        if (recordFirst < GetLogicalLines())
            m_nLayoutStatus = int32_t(0x80004005u);  // the line is there but cannot be read
        return SepResult::NoFirstLine;
    }
    std::vector<CSepJoin> joins;
    CSepRecord record{&followSource, recordFirst, linesCell, &joins};
    CSepWidths widths;
    int count = 0, problem = -1;
    const bool measureFirst = widthFirst == first && (flags & FlagMeasure) && !IsFilterHiddenLine(recordFirst);
    const uint32_t bad = measureFirst ? AdjustSepPosLine(*mode, markdown, &record, text, text + len, column, &count,
                                                         widths, &problem, multi)
                                      : CountSepLine(*mode, markdown, &record, text, text + len, &count, &problem,
                                                     multi);
    if (bad & SepLineReadFailed) {
        m_nLayoutStatus = int32_t(0x80004005u);
        return SepResult::Stopped;
    }
    const int64_t recordEnd = std::max(recordFirst, record.m_nLine);
    if (measureFirst && recordEnd > recordFirst && multiLine)
        widthEnd = std::min(end, widthEnd + (recordEnd - recordFirst));
    const bool fromRecord = first <= recordFirst;
    if (!fromRecord)
        joins.clear();  // a record before the range is not joined by this pass
    uint32_t result = 0;
    if (bad && fromRecord) {
        if (messages && messages->size() < m_nValidatorMsgLimit)
            messages->push_back(CDocValidatorMsg{{}, multiLine ? recordFirst : recordEnd, problem, ValidatorInvalidQuotes});
        result |= SepResult::BadQuotes;
    }

    int32_t maxCount = count;
    const int64_t checkFrom = fromRecord ? recordEnd + 1 : first;
    const int64_t passEnd = (flags & FlagDetect)    ? widthEnd
                            : (flags & FlagMeasure) ? std::max(first, widthFirst)
                                                    : end;
    const char16_t* sep = mode->m_szDelimiter;
    const uint32_t sepLen = uint32_t(std::max(mode->m_nDelimiterLen, 0));
    const bool shownOnly = (flags & FlagShownOnly) && IsFilterApplied();
    auto pass = [&](int64_t from, int64_t to, uint8_t op, CSepWidths* w, int64_t& reached) {
        result |= AdjustSepPosMapViews(from, to, progress, sep, sepLen, linesCell, &joins, count, maxCount, end, w,
                                       messages, mode->m_chQ, column, multiLine, op, &reached);
    };
    int64_t reached = checkFrom;
    pass(checkFrom, passEnd, SepOpCheck, nullptr, reached);
    if ((flags & FlagMeasure) && !(result & SepResult::Stopped)) {
        widths.reserve(size_t(column >= 0 ? column + 1 : std::max(maxCount, 0) + 10));
        pass(std::max(reached, passEnd), widthEnd, shownOnly ? SepOpMeasureShown : SepOpMeasure, &widths, reached);
        if (!(result & SepResult::Stopped))
            pass(std::max(reached, widthEnd), end, SepOpCheck, nullptr, reached);
    }
    if (result & SepResult::BadCount)
        result |= SepResult::BadQuotes;
    if (messages && !(flags & FlagUnsorted)) {
        std::stable_sort(messages->begin(), messages->end(), CompareValidatorMsg);
        if (messages->size() > m_nValidatorMsgLimit)
            messages->resize(m_nValidatorMsgLimit);
    }
    m_nMaxSepCount = maxCount;
    if (!progress)
        return result;

    const bool cancelled = progress->m_bCancel.load(std::memory_order_relaxed);
    if (!cancelled && !(result & SepResult::Stopped) && !(flags & (FlagDetect | LayoutRowsKeepLines)) &&
        !IsReading()) {
        progress->SetFraction(0x10000);
        if (!joins.empty()) {
            bool changed = false;
            const ov::HRESULT applied = ApplyLayoutJoins(*this, joins, progress, changed);
            if (changed) {
                result |= SepResult::TextChanged;
                m_bFileOrderIntact = 0;
                if (messages)
                    for (CDocValidatorMsg& m : *messages)
                        m.m_nLine = LineAfterJoins(joins, m.m_nLine);
            }
            if (ov::Failed(applied)) {
                m_nLayoutStatus = applied;
                result |= SepResult::Stopped;
            }
        }
    }
    if (markdownTable)
        return result | LayoutMarkdownTable(*this, first, widths);
    return result | WidenSepPos(*this, maxCount, flags, column, widths, sep, int32_t(sepLen));
}

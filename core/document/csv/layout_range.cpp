// The layout of a line range as the document's commands ask for it: the range clamped to
// the lines a layout covers, the positions reset by the flags, the layout run per Markdown
// table or over the whole range, and the caret kept at its distance in characters from the
// range's start when the layout joined lines. The document core's own ValidateCsv and
// AdjustSepPos drop the messages; the document object keeps them.

#include "core/document/csv/validate_run.h"
#include "core/document/doc_core.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/progress_hooks.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr uint32_t ValidateAdjustColumns = 0x1;
constexpr uint32_t ValidateAdjustVisibleOnly = 0x4;
constexpr uint32_t ValidateDetectNL = 0x8;
constexpr uint32_t ValidateAdjustEnlargeOnly = 0x40;
constexpr uint32_t CsvNotCsv = 0x20;
constexpr uint16_t LayoutMessage = 534;
constexpr int32_t LayoutCheckInterval = 100000;
constexpr int64_t VisibleLinesWithoutView = 200;

}  // namespace

int64_t CDocCore::LayoutLineCount() const
{
    const int64_t n = GetLogicalLines();
    return n >= 2 && IsLineEmpty(n - 1) ? n - 1 : n;
}

bool CDocCore::HasSepLayout() const
{
    if (m_nCsvMode != 0 && GetSVFromMode(m_nCsvMode))
        return true;
    return m_pMarkdown && !m_pMarkdown->m_aTables.empty();
}

int32_t CDocCore::LayoutLineRange(int32_t column, int64_t first, int64_t last, CPointU* caret, uint32_t options,
                                  std::vector<CDocValidatorMsg>* list)
{
    if (!HasSepLayout())
        return CsvNotCsv;
    const int64_t count = LayoutLineCount();
    if (count == 0)
        return 0;
    first = std::max<int64_t>(first, 0);
    if (last < 0 || last > count)
        last = count;
    if (last <= first)
        return 0;
    m_bLayoutStop.store(0, std::memory_order_relaxed);
    if (m_File.IsOpen())
        ReleasePendingLines();
    uint32_t result = 0;
    if ((options & ValidateAdjustColumns) && !(options & ValidateAdjustEnlargeOnly)) {
        if (column == -1)
            m_anSepPos.clear();
        else
            ShrinkSepPos(column);
        result = SepResult::Changed;
    }
    // The caret's distance counts each line end by its own length (a CR LF two, a LF or CR
    // one), as the way back below does and as a joined record keeps its breaks inside it.
    int64_t serial = 0;
    if (caret)
        serial = LogicalToSerial("AdjustSepPos", CPointU{0, first}, *caret, INT64_MAX, 0, true, false, false, false,
                                 0);
    std::vector<CDocValidatorMsg> dropped;
    if (!list)
        list = &dropped;
    // A layout lays the positions out and joins records only with a progress object: a
    // core without one lends the pass its own.
    CDocProgress local;
    CDocProgress* progress = GetProgress() ? GetProgress() : &local;
    progress->Start(LayoutCheckInterval, last - first, LayoutMessage, false);
    const bool multiLine = (options & ValidateDetectNL) != 0;
    const uint32_t flags = options & ~0x100u;
    const bool tables = m_pMarkdown && !m_pMarkdown->m_aTables.empty();
    if (tables) {
        for (const CMarkdownRange& range : m_pMarkdown->m_aTables) {
            const int64_t b = std::max(first, range.m_nBegin), e = std::min(last, range.m_nEnd);
            if (b < e)
                result |= AdjustSepPos2(b, e, b, e, multiLine, flags, column, progress, list);
        }
    } else {
        result |= AdjustSepPos2(first, last, first, last, multiLine, flags, column, progress, list);
    }
    if (caret && (result & SepResult::TextChanged))
        *caret = SerialToLogical(serial, 0, first);
    return int32_t(result);
}

int32_t CDocCore::ValidateCsv(int32_t column, int64_t first, int64_t last, uint32_t options)
{
    if (!HasSepLayout())
        return CsvNotCsv;
    if (options & ValidateAdjustVisibleOnly)
        return LayoutLineRange(-1, 0, std::min(VisibleLinesWithoutView, GetLogicalLines()), nullptr, options, nullptr);
    return LayoutLineRange(column, first, last, nullptr, options, nullptr);
}

int32_t CDocCore::AdjustSepPos(int32_t column, int64_t first, int64_t last, uint32_t code, CPointU* outPos,
                               uint32_t options)
{
    (void)code;
    return LayoutLineRange(column, first, last, outPos, options, nullptr);
}

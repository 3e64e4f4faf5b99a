// The separator layout commands of the document object: the message list a pass keeps,
// the visible-lines layout through the active view, the layout in a mode, and the
// conversion between modes and fixed-width columns.

#include "core/document/basic_doc.h"

#include "core/document/csv/convert.h"
#include "core/runtime/host/csv_modes.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

constexpr uint32_t ValidateQuiet = 0x2;
constexpr uint32_t ValidateAdjustVisibleOnly = 0x4;
constexpr uint32_t CsvNotCsv = 0x20;
constexpr int64_t VisibleLinesWithoutView = 200;

}  // namespace

int32_t CBasicDoc::ValidateCsv(int32_t column, int64_t first, int64_t last, uint32_t options)
{
    (void)column;
    if (!HasSepLayout())
        return CsvNotCsv;
    if (!(options & ValidateAdjustVisibleOnly))
        return AdjustSepPos(-1, first, last, 0, nullptr, options);
    for (IBasicDocView* view : m_aViews) {
        unsigned result = 0;
        if (view && view->AdjustColumnsVisibleIfActive(options, &result))
            return int32_t(result);
    }
    return AdjustSepPos(-1, 0, std::min(VisibleLinesWithoutView, GetLogicalLines()), 0, nullptr, options);
}

int32_t CBasicDoc::AdjustSepPos(int32_t column, int64_t first, int64_t last, uint32_t code, CPointU* outPos,
                                uint32_t options)
{
    (void)code;
    if (!HasSepLayout())
        return CsvNotCsv;
    const int64_t count = LayoutLineCount();
    const int64_t from = std::max<int64_t>(first, 0);
    const int64_t to = last < 0 || last > count ? count : last;
    if (count == 0 || to <= from)
        return 0;
    if (options & ValidateQuiet)
        return LayoutLineRange(column, first, last, outPos, options, nullptr);
    if (first <= 0 && to == count) {
        m_aValidatorMsg.clear();
    } else {
        // A partial pass replaces the messages of its lines, its last line included.
        std::erase_if(m_aValidatorMsg,
                      [&](const CDocValidatorMsg& m) { return m.m_nLine >= from && m.m_nLine <= to; });
    }
    return LayoutLineRange(column, first, last, outPos, options, &m_aValidatorMsg);
}

int32_t CBasicDoc::AdjustColumns(uint8_t mode, uint32_t flags, std::vector<CDocValidatorMsg>* messages)
{
    ChangeCsvMode(mode);
    if (mode == 0)
        return CsvNotCsv;
    m_aValidatorMsg.clear();
    const int32_t result = AdjustSepPos(-1, 0, -1, 0, nullptr, flags);
    if (messages && messages != &m_aValidatorMsg)
        *messages = m_aValidatorMsg;
    return result;
}

ov::HRESULT CBasicDoc::ConvertCsv(int32_t mode, const int32_t* widths, int32_t count, uint32_t flags,
                                  const CCaretBefore* caretBefore)
{
    if (mode < 0 || size_t(mode) > g_SVArray.size())
        return ov::E_INVALIDARG;
    if (count < 0 || (count > 0 && !widths))
        return ov::E_INVALIDARG;
    if (m_bReadOnly || m_pReadData || IsReading())
        return ov::E_FAIL;
    std::vector<int32_t> positions;
    if (m_nCsvMode == 0) {
        if (mode == 0)
            return ov::E_INVALIDARG;
        if (count > 0) {
            // Checked whole before anything is allocated or the positions change: a width
            // below 1 or a running sum that a 32-bit position cannot hold leaves them as
            // they were.
            int64_t sum = 0;
            for (int32_t i = 0; i < count; ++i) {
                if (widths[i] < 1)
                    return ov::E_INVALIDARG;
                sum += widths[i];
                if (sum > INT32_MAX)
                    return ov::E_INVALIDARG;
            }
            std::vector<int32_t> sums;
            try {
                sums.reserve(size_t(count));
            } catch (const std::bad_alloc&) {
                return ov::E_OUTOFMEMORY;
            }
            sum = 0;
            for (int32_t i = 0; i < count; ++i)
                sums.push_back(int32_t(sum += widths[i]));
            m_anSepPos = std::move(sums);
            InvalidateLayout();
        }
        if (m_anSepPos.empty()) {
            // Found by the measure the conversion cuts with: units with ovCsvHalfWidth. The
            // switch is put back on every way out, a throw of the views' notes included.
            struct COneUnit {
                bool& flag;
                bool saved;
                ~COneUnit() { flag = saved; }
            } units{m_bOneUnitColumns, m_bOneUnitColumns};
            m_bOneUnitColumns = (flags & ovCsvHalfWidth) != 0;
            const ov::HRESULT found = AutoAddSeparators();
            if (found < 0)
                return found;
        }
        if (m_anSepPos.empty())
            return ov::E_FAIL;
        positions = m_anSepPos;
    }
    // The conversion starts an undo group of its own; a refused one leaves the mark as it was.
    const bool newGroup = GetEditState().m_bNewUndoGroup;
    const CHistoryMark undoRecords = m_UndoList.Mark();
    GetEditState().m_bNewUndoGroup = true;
    int32_t threads = 0;
    const ov::HRESULT status = CDocCore::ConvertCsv(mode, int32_t(positions.size()),
                                                    positions.empty() ? nullptr : positions.data(), flags, 0, &threads,
                                                    caretBefore);
    if (ov::Failed(status) && m_UndoList.EndsAt(undoRecords))
        GetEditState().m_bNewUndoGroup = newGroup;
    return status;
}

#pragma once
// Shared by the conversion workers: cutting a line into a mode's cells, decoding an
// escaped cell, and the walk of one worker over its blocks of lines (reading each line by
// storage, storing its new text, stopping and recording the rejected line).

#include "core/csv/scan.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/csv/convert.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/memory/arena.h"

#include <cstring>
#include <string>
#include <vector>

namespace ov::convert {

constexpr ov::HRESULT E_REFUSED = ov::HRESULT(0x80004005u);

/// Every cell of the line by the mode's kind; quoted cells with their quotes, escapes kept.
inline void CellsOfLine(EConvertSource kind, const CSV& mode, const char16_t* p, int32_t n,
                        std::vector<CBeginEnd>& cells)
{
    cells.clear();
    const bool one = SepLength(mode) == 1;
    switch (kind) {
    case EConvertSource::Quoted:
        if (one)
            GetColumnRangeQuotedVecChar(&mode, p, n, false, cells);
        else
            GetColumnRangeQuotedVecStr(&mode, p, n, false, cells);
        return;
    case EConvertSource::Esc:
        if (one)
            CsvColumnRangeEscVecChar(&mode, p, n, false, cells);
        else
            CsvColumnRangeEscVecStr(&mode, p, n, false, cells);
        return;
    default:
        break;
    }
    if (one)
        GetColumnRangePlainVecEditChar(&mode, p, n, false, cells, nullptr, nullptr);
    else
        GetColumnRangePlainVecEditStr(&mode, p, n, false, cells, nullptr, nullptr);
}

template <EColStorage TStorage>
bool ReadConvertLine(CDocCore* doc, const CStrLine* rec, CConvertCsvData* data, CConvertCsvUniqData* slot,
                     CColText& text)
{
    if constexpr (TStorage == EColStorage::Mem)
        return ReadColumnLine<TStorage, false>(doc, rec, slot->m_buf, slot->pThreadContext, text);
    else
        return data->bMappedView ? ReadColumnLine<TStorage, true>(doc, rec, slot->m_buf, slot->pThreadContext, text)
                                 : ReadColumnLine<TStorage, false>(doc, rec, slot->m_buf, slot->pThreadContext, text);
}

/// The walk of one worker: its first block, then claimed blocks until none is left or the
/// pass stops. convertLine(text, n, out, col) answers 0 with out the line's new text (in
/// the writing pass), or a failure with col the rejected unit. Empty lines are passed
/// over; a line whose text cannot be read fails the pass; a new text above
/// ConvertLongestLine fails it with 0xA0000035 before it is stored; only lines whose text
/// changes are stored. The failing line goes to the slot's rejected cell.
template <EColStorage TStorage, class TLine>
int32_t WalkConvertLines(CDocCore* doc, CConvertCsvData* data, CConvertCsvUniqData* slot, TLine&& convertLine)
{
    const bool write = !data->m_bCheckOnly;
    const bool tempFile = TStorage != EColStorage::Mem && doc->UsesTempFile();
    CColText text;
    int32_t status = 0;
    int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
    int64_t y = first;
    auto reject = [&](int32_t col, int32_t why) {
        slot->m_nInvalidCol = col;
        slot->m_nInvalidLine = y;
        status = why;
    };
    do {
        for (y = first; y < end; ++y) {
            CStrLine* rec = doc->RecordAt(y);
            if (!rec) {
                reject(0, E_REFUSED);
                break;
            }
            // A line whose text cannot be had fails the pass, never taken as empty.
            if (!ReadConvertLine<TStorage>(doc, rec, data, slot, text)) {
                reject(0, E_REFUSED);
                break;
            }
            if (text.n <= 0)
                continue;
            int32_t col = 0;
            const int32_t r = convertLine(text.p, text.n, slot->m_out, col);
            if (r < 0) {
                reject(col, r);
                break;
            }
            if (!write)
                continue;
            if (int64_t(slot->m_out.size()) > ConvertLongestLine) {
                reject(0, E_LINES_TOO_LARGE);  // refused before anything of the line is stored
                break;
            }
            if (slot->m_out.size() == size_t(text.n) &&
                std::char_traits<char16_t>::compare(slot->m_out.data(), text.p, size_t(text.n)) == 0)
                continue;
            if (y == data->m_nFaultLine) {
                if (data->m_nFaultStatus == ov::E_OUTOFMEMORY)
                    ov::RaiseNoMemory();  // the escape, as a failing allocation raises it
                reject(0, data->m_nFaultStatus);
                break;
            }
            if (TStorage == EColStorage::Mem || !tempFile) {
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
    if (status < 0)
        data->m_bStop.store(true, std::memory_order_relaxed);
    return status;
}

/// The character (cluster) that starts at text[i], i < n: returns the index after it and
/// sets width to its display width at column `column` (a tab goes to the next multiple of
/// tabWidth; a cluster counts its base only).
int32_t DisplayClusterStep(const char16_t* text, int32_t i, int32_t n, int32_t tabWidth, int64_t column,
                           int64_t& width);

/// The worker families' signature.
using PFN_CONVERT_WORKER = int32_t (*)(CDocCore*, CConvertCsvData*, CConvertCsvUniqData*);

template <EColStorage TStorage, EConvertPass TPass>
PFN_CONVERT_WORKER PickConvertToMode(EConvertSource source);
template <EColStorage TStorage, EConvertPass TPass>
PFN_CONVERT_WORKER PickConvertToFixedWidth(EConvertSource source);

}  // namespace ov::convert

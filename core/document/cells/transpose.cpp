// Exchanging rows and columns of a separated-values document. The new lines are written
// behind the old ones; only when every one of them is written do the old lines go, so a
// failed write leaves the document and its history as they were.

#include "core/document/doc_core.h"

#include "core/document/cells/cell_scan.h"
#include "core/document/history/range_text.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr ov::HRESULT E_REFUSED = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT E_NOT_LAID_OUT = ov::HRESULT(0xA0000014u);
constexpr int64_t TransposeLimit = 0x4000000;

// Appends the new lines behind the document's records (one record each, text in memory,
// the document's default line end).
ov::HRESULT WriteTransposedLines(CDocCore* doc, const std::vector<std::u16string>& lines)
{
    for (const std::u16string& text : lines) {
        const int64_t at = doc->m_aLines.m_nCount;
        CStrLine* rec = reinterpret_cast<CStrLine*>(doc->m_aLines.InsertAt(at));
        if (!rec)
            return E_LINES_TOO_LARGE;
        rec->m_pText = &EmptyStrStruct;
        int32_t pos = 0;
        const ov::HRESULT hr = rec->TryInsertString(doc, text.data(), int32_t(text.size()), pos, at, nullptr);
        if (ov::Failed(hr))
            return hr;
        rec->MarkEdited(doc);
        rec->SetLineEnd(doc->m_byDefReturnType);
    }
    return ov::S_OK;
}

}  // namespace

ov::HRESULT CDocCore::TransposeCore()
{
    const int64_t n = GetLogicalLines();
    if (n == 0 || (n == 1 && IsLineEmpty(0)))
        return ov::S_OK;
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (!mode || m_nCodePage == 65540)
        return E_REFUSED;
    const int64_t s = SepLength(*mode);
    if (n + s * n > TransposeLimit)
        return E_LINES_TOO_LARGE;
    ClearSepPosArray(true);
    const int32_t laid = ValidateCsv(-1, 0, -1, 40);
    if (laid != 0)
        return laid == 16 ? E_NOT_LAID_OUT : E_REFUSED;
    const int64_t columns = int64_t(m_anSepPos.size());
    if (columns == 0)
        return E_REFUSED;
    int64_t lastLine = 0;
    const int32_t lastLen = GetLastStrLine(&lastLine);
    const int64_t lines = lastLine + (lastLen > 0 || lastLine == 0 ? 1 : 0);
    if (lines < 1)
        return ov::S_OK;
    const int64_t oldLast = lines - 1;
    const int32_t oldLastLen = GetLineLength(oldLast, true);

    std::unique_ptr<char16_t[]> oldText;
    int64_t oldLength = 0;
    const ov::HRESULT taken = GetRangeText(this, CPointU{0, 0}, CPointU{oldLastLen, oldLast}, &oldText, &oldLength);
    if (taken < 0 && taken != S_TOO_LARGE_TO_UNDO)
        return taken;
    if (UsesTempFile())
        ReleasePendingLines();

    // Every new line's length is known before any is built.
    std::vector<std::vector<CCellRange>> cells(static_cast<size_t>(lines));
    std::vector<int64_t> sums(static_cast<size_t>(columns), 0);
    for (int64_t y = 0; y < lines; ++y) {
        CStrLine* rec = GetStrLine(y);
        if (!rec)
            return E_REFUSED;
        auto& list = cells[size_t(y)];
        list.reserve(size_t(columns));
        GetColumnPosArray(rec->GetText(), rec->GetLength(), y, 0, list);
        for (size_t i = 0; i < list.size() && i < size_t(columns); ++i)
            sums[i] += list[i].second - list[i].first;
    }
    const int64_t longest = *std::max_element(sums.begin(), sums.end()) + s * lines;
    if (longest >= TransposeLimit)
        return E_LINES_TOO_LARGE;
    std::vector<std::u16string> fresh(static_cast<size_t>(columns));
    for (int64_t i = 0; i < columns; ++i)
        fresh[size_t(i)].reserve(size_t(sums[size_t(i)] + s * lines));
    for (int64_t y = 0; y < lines; ++y) {
        CStrLine* rec = GetStrLine(y);
        const char16_t* text = rec ? rec->GetText() : nullptr;
        const auto& list = cells[size_t(y)];
        for (int64_t i = 0; i < columns; ++i) {
            std::u16string& out = fresh[size_t(i)];
            if (y)
                out.append(mode->m_szDelimiter, size_t(s));
            if (text && size_t(i) < list.size())
                out.append(text + list[size_t(i)].first, size_t(list[size_t(i)].second - list[size_t(i)].first));
        }
    }

    SaveCrLfDef();
    const int64_t countBefore = GetLineCount();
    const ov::HRESULT written =
        m_pfnTransposeWriter ? m_pfnTransposeWriter(this, fresh) : WriteTransposedLines(this, fresh);
    if (ov::Failed(written)) {
        // The old lines stay; the new lines written so far go again.
        DeleteLinesCore(countBefore, GetLineCount());
        InvalidateLayout();
        return written;
    }
    // The new lines take the place of the old ones, before an empty last line.
    SaveHistoryRevision(0, lines);
    const int64_t added = GetLineCount() - countBefore;
    const uint8_t lastEnd = RecordAt(oldLast)->GetLineEnd();
    if (countBefore > lines) {
        // The empty last line stands between the old and the new lines: it goes behind
        // the new ones.
        const uint32_t bytes = m_aLines.RecordBytes();
        std::vector<char> empty(m_aLines.RecordAt(lines), m_aLines.RecordAt(lines) + bytes);
        m_aLines.MoveLineSlots(lines, countBefore, added);
        std::memcpy(m_aLines.RecordAt(lines + added), empty.data(), bytes);
    }
    DeleteLinesCore(0, lines);
    if (added > 0 && countBefore == lines)
        RecordAt(added - 1)->SetLineEnd(lastEnd);
    SetViewLines(0, GetLineCount(), 0, true);
    if (int64_t(m_anSepPos.size()) > lines)
        m_anSepPos.resize(size_t(lines));
    InvalidateLayout();
    AdjustColumnAuto();
    if (taken == ov::S_OK) {
        SaveHistory(CPointU{0, 0}, CPointU{oldLastLen, oldLast}, 0x4000005, 0, oldText.get(), oldLength, 0, true,
                    GetLineRevision(0));
        const int64_t newLast = std::max<int64_t>(added - 1, 0);
        SaveHistory(CPointU{0, 0}, CPointU{GetLineLength(newLast, true), newLast}, 3, 0, nullptr, 0, 0, true,
                    GetLineRevision(0));
    }
    SetModifiedFlagInternal(true);
    return ov::S_OK;
}

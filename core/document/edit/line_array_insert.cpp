// Opening line records: one empty line (InsertNewLine, InsertEmptyLine), a whole array of
// records after a line (InsertLines) and an array of lines at a position inside a line
// (InsertStrLineArray); and the shift of the narrowed range for an inserted line.

#include "core/document/doc_core.h"
#include "core/document/line_pins.h"
#include "core/runtime/lines/str_line_array.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Releases the storage of every record of an array that did not go into the document.
void ReleaseArray(CDocCore* doc, CStrLineArray& lines)
{
    for (int64_t i = 0; i < lines.m_nCount; ++i)
        doc->ReleaseLineStorage(reinterpret_cast<CStrLine*>(lines.RecordAt(i)));
    lines.SetCount(0);
    lines.UpdateEnd();
}

}  // namespace

void CDocCore::ShiftRestrictForInsert(int64_t line)
{
    if (m_nRestrictTop >= 0 && line < m_nRestrictTop)
        ++m_nRestrictTop;
    if (m_nRestrictBottom >= 0 && m_nRestrictBottom >= line)
        ++m_nRestrictBottom;
}

CStrLine* CDocCore::InsertNewLine(int64_t line, uint8_t kind, bool recalc)
{
    GetObserver()->OnEditEvent(64);
    uint64_t view = uint64_t(line);
    if (line >= GetLogicalLines())
        view = 0;
    else if (IsViewNumbering())
        view = RecordAt(line)->GetViewLine();
    CStrLine* rec = reinterpret_cast<CStrLine*>(m_aLines.InsertAt(line));
    if (!rec)
        return nullptr;
    rec->SetViewLine(view);
    rec->SetLineEnd(kind);
    if (!UsesTempFile()) {
        rec->m_pText = &EmptyStrStruct;
        rec->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
        rec->m_wFlags |= LineFlag::Held | LineFlag::Changed;
    } else {
        if (!rec->WriteTemp(this, u"", 0, false, nullptr)) {
            m_aLines.DeleteRange(line, line + 1);
            return nullptr;
        }
        rec->m_wFlags |= LineFlag::Changed;
    }
    ShiftLoadedForInsert(line, 1);
    m_bFileOrderIntact = 0;
    if (recalc)
        SetViewLines(line < 2 ? 0 : line - 1, 1, -1, false);
    GetObserver()->OnRedrawLines(0, -1, 0x100000000ull);
    GetObserver()->OnLinesChanged(0, -1);
    return GetStrLine(line);
}

void CDocCore::InsertEmptyLine(int64_t line, uint8_t kind)
{
    const int64_t before = GetLogicalLines();
    IncDiffArray(line);
    ShiftRestrictForInsert(line);
    const uint8_t newKind = line > 0 ? GetReturnType(line - 1) : uint8_t(m_byDefReturnType & LINE_END_MASK);
    if (!InsertNewLine(line, newKind, false) || line == 0)
        return;
    CStrLine* above = RecordAt(line - 1);
    if (kind != 0xFF)
        above->SetLineEnd(kind & LINE_END_MASK);
    else if (line == GetLogicalLines() - 1 && line >= 2)
        above->SetLineEnd(GetReturnType(line - 2));
    else if (before <= 1)
        above->SetLineEnd(m_byDefReturnType & LINE_END_MASK);
}

bool CDocCore::InsertLines(int64_t line, CStrLineArray& lines, int64_t x)
{
    IDocObserver* observer = GetObserver();
    observer->OnRedrawLines(0, -1, 0x100000000ull);
    observer->OnLinesChanged(0, -1);
    observer->OnEditEvent(64);
    const int64_t n = lines.m_nCount;
    if (!m_aLines.InsertArray(line, lines))
        return false;
    if (n == 0)
        return true;
    AdjustDiffAfterInsert(int32_t(x), line, n);
    ShiftLoadedForInsert(line, n);
    m_bFileOrderIntact = 0;
    m_aLines.ForEachT<CStrLineSm, CStrLine>(line, line + n, [](auto& rec) { rec.m_wFlags |= LineFlag::Changed; });
    return true;
}

ov::HRESULT CDocCore::InsertStrLineArray(CPointU pos, CStrLineArray& lines, CPointU* endPos)
{
    if (UsesTempFile())
        ReleasePendingLines();
    const int64_t n = lines.m_nCount;
    ov::HRESULT status = n > 0 ? m_aLines.Reserve(uint64_t(GetLineCount() + n)) : ov::S_OK;
    if (status != ov::S_OK) {
        GetPrompt()->ShowErrorCode(int32_t(status), 0, 48);
        ReleaseArray(this, lines);
        return status;
    }
    // The target line stays loaded until the insertion is done: the way back after a failure
    // has it again to give it its tail back.
    const CLinePins pins(*this, {pos.y});
    CStrLine* target = GetStrLine(pos.y);
    if (!target || n == 0 || lines.m_bSmall != m_aLines.m_bSmall) {
        ReleaseArray(this, lines);
        return ov::E_FAIL;
    }
    if (IsVirtualSpace() && pos.x > target->GetLength()) {
        const std::u16string pad(size_t(pos.x - target->GetLength()), u' ');
        int32_t at = target->GetLength();
        status = target->TryInsertString(this, pad.data(), int32_t(pad.size()), at, pos.y, nullptr);
    }
    int32_t x = int32_t(std::min<int64_t>(pos.x, target->GetLength()));
    CLineBuf buf;
    CStrPtrT<char16_t> first;
    CStrLine* firstRec = reinterpret_cast<CStrLine*>(lines.RecordAt(0));
    firstRec->GetStrPtrBuf(this, first, buf);
    if (status == ov::S_OK && first.m_nLen > 0)
        status = target->TryInsertString(this, first.m_p, first.m_nLen, x, pos.y, nullptr);
    if (status != ov::S_OK) {
        ReleaseArray(this, lines);
        return ov::E_OUTOFMEMORY;
    }
    if (n == 1) {
        ReleaseArray(this, lines);
        if (endPos)
            *endPos = CPointU{x, pos.y};
        SetModifiedFlag(true);
        return ov::S_OK;
    }

    // The target keeps the text up to the end of the first record's; the rest follows the
    // last record's text in a new record that ends the array.
    const int32_t length = target->GetLength();
    std::vector<char16_t> tail(size_t(length - x) + 2);
    const uint8_t targetKind = target->GetLineEnd();
    const int64_t tailLen = target->SplitTail(this, x, pos.y, LineEndNone, tail.data(), int64_t(tail.size()));
    target->SetLineEnd(firstRec->GetLineEnd());
    target->CalcRetPos(this, 0, pos.y);
    if (UsesTempFile())
        target->StoreHeldText(this);
    CStrLine* lastRec = reinterpret_cast<CStrLine*>(lines.RecordAt(n - 1));
    CStrPtrT<char16_t> lastText;
    lastRec->GetStrPtrBuf(this, lastText, buf);
    std::u16string joined(lastText.m_p ? lastText.m_p : u"", size_t(lastText.m_p ? lastText.m_nLen : 0));
    const int32_t endX = int32_t(joined.size());
    joined.append(tail.data(), size_t(tailLen));
    CStrLine made{};
    uint64_t counter = 0;
    status = made.StoreText(this, joined.data(), int32_t(joined.size()), &counter, targetKind);
    made.m_wFlags |= LineFlag::Changed;
    ReleaseLineStorage(lastRec);
    if (status == ov::S_OK)
        std::memcpy(lastRec, &made, lines.RecordBytes());
    ReleaseLineStorage(firstRec);
    lines.DeleteRange(0, 1);
    if (status != ov::S_OK || !InsertLines(pos.y + 1, lines, endX)) {
        // The target gets its tail and line end back.
        ReleaseArray(this, lines);
        if (CStrLine* rec = GetStrLine(pos.y)) {
            int32_t at = rec->GetLength();
            if (tailLen > 0)
                rec->TryInsertString(this, tail.data(), int32_t(tailLen), at, pos.y, nullptr);
            rec->SetLineEnd(targetKind);
        }
        return ov::E_OUTOFMEMORY;
    }
    if (endPos)
        *endPos = CPointU{endX, pos.y + n - 1};
    lines.SetCount(0);
    lines.UpdateEnd();
    ReCalcPos(false, pos.y, pos.y + n, false);
    SetModifiedFlag(true);
    return ov::S_OK;
}

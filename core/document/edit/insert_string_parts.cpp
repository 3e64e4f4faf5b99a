// Pieces of a text insertion: cutting a line's tail, storing a new line's text, shifting
// differences and narrowing, and the short undo description.

#include "core/document/doc_core.h"
#include "core/document/edit/insert_string.h"
#include "core/document/line_pins.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstring>

std::u16string MakeStringN(const char16_t* text, int64_t n)
{
    if (!text)
        return {};
    int64_t len = 0;
    while (len < n && text[len] != 0)
        ++len;
    if (len < n)
        return std::u16string(text, size_t(len));
    const int64_t keep = std::max<int64_t>(n, 3) - 3;
    return std::u16string(text, size_t(keep)) + u"...";
}

int64_t CStrLine::SplitTail(CDocCore* doc, int32_t x, int64_t line, uint8_t kind, char16_t* buffer, int64_t capacity)
{
    const int32_t length = GetLength();
    int64_t written = 0;
    if (GetLineEnd() == LineEndCrLf && x == length + 1) {
        // Between CR and LF: the LF moves on, the line keeps its CR.
        if (capacity < 2)
            ov::RaiseBadSize();
        buffer[0] = u'\n';
        buffer[1] = 0;
        written = 1;
        SetLineEnd(LineEndCr);
    } else {
        const int64_t after = x < length ? int64_t(length) - x : 0;
        if (x < 0 || after >= capacity)
            ov::RaiseBadSize();
        if (after > 0)
            std::memcpy(buffer, GetText() + x, size_t(after) * 2);
        buffer[after] = 0;
        written = after;
        if (m_pText && m_pText != &EmptyStrStruct && after > 0) {
            m_pText->Text()[x] = 0;
            m_pText->m_nLen = x;
            m_pText->m_byCharFlags = 0;
            m_wFlags &= uint16_t(~LineFlag::LayoutMark);
        }
        if (kind != 255)
            SetLineEnd(kind);
        CalcRetPos(doc, 0, line);
    }
    if (m_pText) {
        m_wFlags |= LineFlag::Held;
        m_byFlags &= uint8_t(~LINE_IN_SOURCE);
        m_cbStored = 0;
        if (m_pText != &EmptyStrStruct)
            m_pText->m_byCharFlags = 0;
        m_wFlags &= uint16_t(~LineFlag::LayoutMark);
    }
    m_wFlags |= LineFlag::Changed;
    return written;
}

ov::HRESULT CStrLine::StoreText(CDocCore* doc, const char16_t* text, int32_t n, uint64_t* counter, uint8_t kind)
{
    if (n < 0)
        ov::RaiseBadSize();
    SetViewLine(*counter);
    SetLineEnd(kind);
    if (doc->UsesTempFile()) {
        if (!WriteTemp(doc, text, n, false, nullptr))
            return ov::E_FAIL;
        ++*counter;
        m_wFlags |= LineFlag::Changed;
        return ov::S_OK;
    }
    if (n > 0) {
        StrStruct* block = doc->AllocText(n);
        if (!block)
            return ov::E_OUTOFMEMORY;
        block->m_nLen = n;
        block->m_byCharFlags = 0;
        std::memcpy(block->Text(), text, size_t(n) * 2);
        block->Text()[n] = 0;
        m_pText = block;
        m_wFlags &= uint16_t(~LineFlag::LayoutMark);
    } else {
        m_pText = &EmptyStrStruct;
        m_byFlags &= uint8_t(~LINE_IN_SOURCE);
    }
    m_wFlags |= LineFlag::Held | LineFlag::Changed;
    ++*counter;
    return ov::S_OK;
}

bool CDocCore::SplitCrLfBreak(int64_t line)
{
    if (line < 0 || line + 1 >= GetLineCount() || GetReturnType(line) != LineEndCrLf)
        return false;
    if (UsesTempFile())
        ReleasePendingLines();
    // The line is had before anything changes: a line that cannot be had (its file changed
    // on disk) leaves no new line behind. Pinned, the new line's fetch cannot let it go.
    const CLinePins pins(*this, {line});
    if (!GetStrLine(line) || !InsertNewLine(line + 1, LineEndLf, false))
        return false;
    CStrLine* rec = GetStrLine(line);
    if (!rec)
        return false;
    rec->SetLineEnd(LineEndCr);
    rec->MarkEdited(this);
    IncDiffArray(line);
    ShiftRestrictForInsert(line + 1);
    return true;
}

void CDocCore::AdjustDiffAfterInsert(int32_t endX, int64_t first, int64_t count)
{
    const int64_t s = endX == 0 ? 1 : 0;
    if (!m_aDiffInfo.empty()) {
        if (count < 16) {
            for (int64_t y = first - s; y < first + count - s; ++y)
                IncDiffArray(y);
        } else {
            m_aDiffInfo.clear();
            if (CDocCore* partner = GetComparePartner())
                partner->m_aDiffInfo.clear();
            InvalidateDiff(0, -1);
        }
    }
    if (m_nRestrictTop >= 0 && count > 0) {
        for (int64_t k = first; k < first + count; ++k) {
            const int64_t at = k - s;
            if (m_nRestrictTop > at)
                ++m_nRestrictTop;
            if (m_nRestrictBottom >= at)
                ++m_nRestrictBottom;
        }
    }
}

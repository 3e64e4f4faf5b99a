// The document's layout members: heading scale, widest line, simple-line test, whether
// and how the document wraps, the width of a view line, and the wrap-position heap.

#include "core/document/doc_core.h"
#include "core/document/layout/column_measure.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/memory/private_heap.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>

// Creates the private heap for wrap positions on first use, scales Markdown headings, and decides
// whether and how wide a document wraps. WrapTemp checks CanWrap before it switches a mode on and
// recalculates positions. GetLineWidth maps a view row back to its logical line, then measures
// that row's slice with the routine IsSimpleLine selects.
CRetPosHeap::~CRetPosHeap()
{
    Destroy();
}

void* CRetPosHeap::Get()
{
    void* heap = m_pHeap.load(std::memory_order_acquire);
    if (heap)
        return heap;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Another thread may have created the heap between the first load and the lock, so the pointer
    // is read again. Without this a second heap would replace the first.
    heap = m_pHeap.load(std::memory_order_relaxed);
    if (!heap) {
        heap = ov::CreatePrivateHeap(ov::HeapRaise);
        if (!heap)
            ov::RaiseNoMemory();
        // The release store pairs with the acquire load above, so a thread that skips the lock
        // still sees a fully created heap.
        m_pHeap.store(heap, std::memory_order_release);
    }
    return heap;
}

void CRetPosHeap::Destroy()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (void* heap = m_pHeap.exchange(nullptr))
        ov::DestroyPrivateHeap(heap);
}

double CDocCore::GetMarkdownFontSize(int64_t line, double size) const
{
    if (!m_pMarkdown)
        return size;
    const int heading = GetMarkdownHeading(line);
    return heading == 0 ? size : size * MarkdownHeadingTenths(heading) / 10;
}

int64_t CDocCore::ScaleMarkdownHeading(int64_t line, int64_t x) const
{
    if (!m_pMarkdown)
        return x;
    const int heading = GetMarkdownHeading(line);
    // Multiplying before dividing keeps the fraction until the end: x = 15 at 17 tenths gives 255
    // / 10 = 25.
    return heading == 0 ? x : x * MarkdownHeadingTenths(heading) / 10;
}

void CDocCore::RaiseMaxLineWidth(int32_t columns)
{
    int32_t old = m_nMaxLineWidth.load(std::memory_order_relaxed);
    // A failed exchange reloads old, so the loop ends once another thread has stored a width at
    // least as large.
    while (columns > old && !m_nMaxLineWidth.compare_exchange_weak(old, columns, std::memory_order_relaxed)) {
    }
}

bool CDocCore::IsSimpleLine(int64_t line) const
{
    if (line < 0 || line >= GetLineCount())
        return false;
    const CStrLine* rec = RecordAt(line);
    if (rec->m_pText && (rec->m_pText->m_byCharFlags & 3) == 1)
        return true;
    return !m_bCheckChars && !m_bCheckCharsForced && !IsSmall() && (rec->m_wFlags & LineFlag::Changed) == 0 &&
           (!UsesTempFile() || rec->InSourceFile());
}

bool CDocCore::CanWrap() const
{
    return !IsSmall() && m_nCsvMode == 0 && m_nFileCodePage != 65540;
}

uint8_t CDocCore::WrapTemp(uint8_t mode)
{
    const uint8_t old = m_byWrapMode;
    // Mode 0 is let through even where CanWrap is false. The old mode is returned whether or not a
    // change was made, so a caller can restore it later.
    if (mode == old || (mode != 0 && !CanWrap()))
        return old;
    GetObserver()->OnUpdate(8);
    m_byWrapMode = mode;
    if (ReCalcPos(false, 0, -1, true) != 0)
        GetObserver()->OnUpdate(2);
    return old;
}

int64_t CDocCore::WrapWidthColumns() const
{
    if (IsECLineLengthSet())
        return GetConfigMargin(false);
    if (m_byWrapMode == 1)
        return m_pConfig ? m_pConfig->m_CustomizeInfo.m_nMarginNormal : 80;
    return m_nMaxLineWidth.load(std::memory_order_relaxed);
}

int32_t CDocCore::GetLineWidth(int64_t viewLine)
{
    if (viewLine < 0 || viewLine >= GetViewLineCount())
        return 0;
    int64_t line = 0, row = 0;
    if (!ViewToLogical(viewLine, line, row))
        return 0;
    CStrLine* rec = GetStrLine(line);
    if (!rec || !rec->m_pText)
        return 0;
    const int32_t start = rec->GetRetPos(this, row);
    if (start < 0)
        return 0;
    const int32_t end = rec->GetEndPos(this, row, true);
    const char16_t* text = rec->GetText() + start;
    const int32_t n = std::max(0, end - start);
    return IsSimpleLine(line) ? GetTextWidth<false>(this, text, n, n, line) : GetTextWidth<true>(this, text, n, n, line);
}

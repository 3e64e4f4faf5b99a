#include "core/document/doc_core.h"

#include "core/document/colour/colour_state.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/source_watch.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/locale/number_locale.h"

#include <algorithm>

std::atomic<uint32_t> g_xColLimit{0};

void RaiseColLimit(uint32_t limit)
{
    uint32_t seen = g_xColLimit.load(std::memory_order_relaxed);
    while (seen < limit && !g_xColLimit.compare_exchange_weak(seen, limit, std::memory_order_relaxed)) {
    }
}

namespace {

constexpr size_t PinnedLinesRoom = 64;

}  // namespace

CDocCore::CDocCore()
{
    m_aLines.m_pEmptyText = &EmptyStrStruct;
    m_aLines.m_pNullText = NULL_STR;
    m_aLines.m_pOrderIntact = &m_bFileOrderIntact;
    m_File.m_pDoc = this;
    // The pins of nested edits have their room from the start (they nest a few deep): an
    // edit that pins a line never runs out of memory for it once it has changed text.
    m_aPinnedLines.reserve(PinnedLinesRoom);
}

CDocCore::~CDocCore()
{
    delete m_pSharedThreadBuf;
    m_pSharedThreadBuf = nullptr;
    m_TempLineFile.Close();
    for (CTextHeap* heap : m_aHeaps)
        delete heap;
    m_aHeaps.clear();
}

CNumberLocale CDocCore::FrameNumberLocale() const
{
    return BasicNumberLocale();
}

int64_t CDocCore::GetLogicalLines() const
{
    const int64_t count = m_aLines.m_nCount;
    if (IsReading() && count > 2 && !m_bLastLineComplete)
        return count - 1;
    return count;
}

CThreadBuf* CDocCore::SharedThreadBuf()
{
    if (!m_pSharedThreadBuf) {
        ov::CCriticalSectionLock lock(m_aLines.m_cs);
        if (!m_pSharedThreadBuf)
            m_pSharedThreadBuf = new CThreadBuf(this, false, false);
    }
    return m_pSharedThreadBuf;
}

CStrLine* CDocCore::GetStrLine(int64_t line)
{
    ov::CCriticalSectionLock lock(m_aLines.m_cs);
    if (line < 0 || line >= GetLogicalLines())
        return nullptr;
    CStrLine* rec = RecordAt(line);
    if (!rec)
        return nullptr;
    if (!m_File.m_bFileBased && !UsesTempFile())
        return rec->InMemory() ? rec : nullptr;
    if (rec->InMemory()) {
        if (UsesTempFile())
            MarkUsed(line);
        return rec;
    }
    if (!rec->IsHeld() && ov::Failed(rec->Load(this)))
        return nullptr;
    if (UsesTempFile())
        RecordLoaded(line);
    if (line >= GetLogicalLines())
        return nullptr;
    rec = RecordAt(line);
    return rec && rec->InMemory() ? rec : nullptr;
}

ov::HRESULT CDocCore::LoadStrLine(int64_t line, CStrLine*& rec)
{
    ov::CCriticalSectionLock lock(m_aLines.m_cs);
    rec = nullptr;
    if (line < 0 || line >= GetLogicalLines() || !RecordAt(line))
        return 1;
    TakeLineReadFailure();  // a cause noted before this load is none of its own
    rec = GetStrLine(line);
    return rec ? 0 : LineUnreadStatus(*this);
}

ov::HRESULT CDocCore::CheckLinesLoad(int64_t first, int64_t end)
{
    return TakeSourceLines(*this, first, end);
}

CStrLine* CDocCore::GetStrLineFast(int64_t line)
{
    if (line < 0 || line >= m_aLines.m_nCount)
        return nullptr;
    CStrLine* rec = RecordAt(line);
    if (!rec)
        return nullptr;
    if (!m_File.m_bFileBased && !UsesTempFile())
        return rec;
    if (rec->InMemory() || rec->IsHeld())
        return rec;
    return ov::Failed(rec->Load(this)) ? nullptr : rec;
}

namespace {
// Releasing a line without a temporary line file: the text stays, and it stays held
// unless a stored copy holds its current text (an edited line's block is its only copy).
void ReleaseWithoutLineFile(CStrLine* rec)
{
    if (rec->m_cbStored != 0 || !rec->m_pText || rec->m_pText->m_nLen == 0)
        rec->m_wFlags &= uint16_t(~LineFlag::Held);
}
}  // namespace

void CDocCore::ReleaseLine(int64_t line)
{
    if (line < 0 || line >= GetLogicalLines())
        return;
    CStrLine* rec = RecordAt(line);
    if (!rec)
        return;
    if (UsesTempFile())
        rec->FlushToTemp(this);
    else
        ReleaseWithoutLineFile(rec);
}

void CDocCore::MarkUsed(int64_t line)
{
    auto it = std::find(m_aLoadedLines.rbegin(), m_aLoadedLines.rend(), line);
    if (it == m_aLoadedLines.rend())
        return;
    m_aLoadedLines.erase(std::next(it).base());
    m_aLoadedLines.push_back(line);
}

// A line released by other means may still be listed: it is listed once, as the newest,
// so that making room never releases the line just loaded. Room is made from the oldest
// line no edit pins; with every listed line pinned the list grows past its limit until
// the pins go (the next load then makes room again).
void CDocCore::RecordLoaded(int64_t line)
{
    auto listed = std::find(m_aLoadedLines.rbegin(), m_aLoadedLines.rend(), line);
    if (listed != m_aLoadedLines.rend())
        m_aLoadedLines.erase(std::next(listed).base());
    while (m_aLoadedLines.size() >= m_nLoadedLimit && !m_aLoadedLines.empty()) {
        const auto victim = std::find_if(m_aLoadedLines.begin(), m_aLoadedLines.end(),
                                         [this](int64_t listedLine) { return !IsPinnedLine(listedLine); });
        if (victim == m_aLoadedLines.end())
            break;
        const int64_t oldest = *victim;
        m_aLoadedLines.erase(victim);
        if (oldest >= 0 && oldest < GetLogicalLines()) {
            if (CStrLine* rec = RecordAt(oldest)) {
                if (UsesTempFile())
                    rec->FlushToTemp(this);
                else
                    ReleaseWithoutLineFile(rec);
            }
        }
    }
    m_aLoadedLines.push_back(line);
}

int32_t CDocCore::GetLineLength(int64_t line, bool convert)
{
    ov::CCriticalSectionLock lock(m_aLines.m_cs);
    return GetLineLengthFast(line, convert);
}

int32_t CDocCore::GetLineLengthFast(int64_t line, bool convert)
{
    if (line < 0 || line >= m_aLines.m_nCount)
        return 0;
    CStrLine* rec = RecordAt(line);
    return rec ? rec->GetLengthLocked(this, convert) : 0;
}

CPointU CDocCore::GetBottomLine()
{
    ov::CCriticalSectionLock lock(m_aLines.m_cs);
    const int64_t line = (m_nRestrictBottom != -1 ? m_nRestrictBottom : GetLogicalLines()) - 1;
    CStrLine* rec = line >= 0 && line < GetLogicalLines() ? RecordAt(line) : nullptr;
    return {rec ? rec->GetLengthLocked(this, true) : 0, line};
}

bool CDocCore::IsEmpty() const
{
    if (m_aLines.m_nCount == 0)
        return true;
    if (m_aLines.m_nCount != 1)
        return false;
    const CStrLine* rec = RecordAt(0);
    return rec->m_pText ? rec->m_pText->m_nLen == 0 : rec->m_cbStored == 0;
}

// The steps the match handlers of find and replace in files share out of line: the
// single-thread progress step and the making of a replacement record; the result-line
// handler of lines of UTF-8 bytes searched as UTF-16 units.

#include "core/document/grep/grep_match_handlers.h"

#include "core/document/replace/replace_driver.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>

namespace grep_handlers {

bool ProgressStep(CGrepMatchContext& c, const char16_t* s, int64_t position)
{
    CDocProgress* progress = c.m_pProgress;
    if (!progress)
        return true;
    const int64_t calls = ++progress->m_nItems;
    const int32_t interval = progress->m_nInterval;
    if (interval == 0 || (interval != -1 && calls % interval != 0))
        return !progress->m_bCancel.load(std::memory_order_relaxed);
    const int64_t now = c.m_pfnClock ? c.m_pfnClock() : SteadyMilliseconds();
    if (now - progress->m_nLastTime < c.m_nProgressMs)
        return !progress->m_bCancel.load(std::memory_order_relaxed);
    uint32_t fraction = 0;
    if (c.m_nFileSize != 0)
        fraction = uint32_t(std::min<double>(
            double(s - c.m_pBegin) * c.m_dBytesPerUnit * 65536.0 / double(c.m_nFileSize), 65536.0));
    const bool goOn = UpdateDocProgress(progress, position, fraction);
    progress->m_nLastTime = now;
    return goOn;
}

void AppendReplacement(CGrepMatchContext& c, const char16_t* s, const char16_t* e, const char16_t* text, int64_t n)
{
    // The text is copied before the record exists: an out-of-memory escape from the heap
    // or the array leaves no record and no count behind.
    CGrepReplacement record;
    record.m_nStart = s - c.m_pBegin;
    record.m_nEnd = e - c.m_pBegin;
    record.m_nLength = n;
    // With no heap given the context's own holds the texts: a record's text is always a
    // copy (a template's text lives in the buffer the next match overwrites).
    CGrepReplaceHeap& heap = c.m_pReplaceHeap ? *c.m_pReplaceHeap : c.m_OwnHeap;
    auto* copy = static_cast<char16_t*>(heap.Alloc(size_t(n + 1) * sizeof(char16_t)));
    if (!copy)
        ov::RaiseNoMemory();
    std::char_traits<char16_t>::copy(copy, text, size_t(n));
    copy[n] = 0;
    record.m_pszText = copy;
    if (c.m_pReplacements)
        c.m_pReplacements->push_back(record);
    c.m_nGrowth += n - (e - s);
    c.m_nMaxGrowth = std::max(c.m_nMaxGrowth, c.m_nGrowth);
    c.m_bReplaced = true;
}

}  // namespace grep_handlers

void CGrepByteMatchContext::BeginLine(const char* line, int64_t bytes, const char16_t* units, int64_t n)
{
    m_pLine = line;
    m_nBytes = bytes;
    m_pUnits = units;
    m_nAtUnit = 0;
    m_nAtByte = 0;
    // Every step of the decoder writes at most one unit per byte, and exactly one only for
    // a single byte: as many units as bytes means one byte for each unit.
    m_bByteUnits = n == bytes;
}

const char* CGrepByteMatchContext::ByteOfUnit(int64_t unit, bool after)
{
    if (m_bByteUnits)
        return m_pLine + std::min(unit, m_nBytes);
    if (unit < m_nAtUnit) {
        m_nAtUnit = 0;
        m_nAtByte = 0;
    }
    while (m_nAtUnit < unit && m_nAtByte < m_nBytes) {
        // A run of bytes below 80 maps one to one.
        const char* high = NextChar80OrAbove(m_pLine + m_nAtByte, long(m_nBytes - m_nAtByte));
        const int64_t run = std::min((high ? high - m_pLine : m_nBytes) - m_nAtByte, unit - m_nAtUnit);
        if (run > 0) {
            m_nAtUnit += run;
            m_nAtByte += run;
            continue;
        }
        uint32_t units = 0;
        const uint32_t bytes = ov::Utf8StepOf(m_pLine + m_nAtByte, uint64_t(m_nBytes - m_nAtByte), units);
        if (m_nAtUnit + units > unit)
            return m_pLine + m_nAtByte + (after ? bytes : 0);
        m_nAtUnit += units;
        m_nAtByte += bytes;
    }
    return m_pLine + m_nAtByte;
}

bool FindInFileRegExBytes(void* context, const char16_t* s, const char16_t* e)
{
    CGrepByteMatchContext& c = *static_cast<CGrepByteMatchContext*>(context);
    auto stop = [&c] {
        c.m_bStopped = true;
        return false;
    };
    const char* const first = c.ByteOfUnit(s - c.m_pUnits, false);
    const char* const last = e == s ? first : c.ByteOfUnit(e - c.m_pUnits, true);
    if (first < c.m_pScanPos)
        return true;
    const char* const limit = c.m_pLimit ? c.m_pLimit : c.m_pEnd;
    if (first >= limit && first < c.m_pEnd)
        return stop();
    if (s == e) {
        if (first == c.m_pEnd)
            return stop();
        if (first > c.m_pBegin && first[-1] == '\r' && *first == '\n')
            return true;
    }
    if (first >= limit)
        return stop();
    CGrepData& run = *c.m_pGrepData;
    if (run.m_bCancel.load(std::memory_order_relaxed)) {
        c.m_nStatus = ov::E_ABORT;
        return stop();
    }
    const char* resume = first;
    ov::HRESULT status = 1;
    const grep_scan::Next next = grep_scan::ReportMatch(run, *c.m_pView, first, last - first, resume, status);
    GrepMoveFileFraction(run, *c.m_pView, first - c.m_pBegin);
    c.m_pScanPos = resume;
    if (next == grep_scan::Next::Stop) {
        c.m_nStatus = status;
        return stop();
    }
    return true;
}

// The scratch buffers of the find loops.

#include "core/search/find_buffers.h"

#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/no_memory.h"

#include <cstring>
#include <initializer_list>
#include <limits>

namespace {

constexpr int64_t Slack = 256;
// Keeps (n + Slack) * 8 within int64_t, so the byte count cannot overflow for either entry size.
constexpr int64_t MaxUnits = (std::numeric_limits<int64_t>::max() / 8) - Slack;

template <class T>
T* AllocAligned(int64_t n, bool mayThrow)
{
    if (n < 0 || n > MaxUnits)
        ov::RaiseBadSize();
    const auto bytes = static_cast<uint64_t>(n + Slack) * sizeof(T);
    void* p = mayThrow ? ov::AlignedAlloc(bytes, 64) : ov::AlignedAllocNoThrow(bytes, 64);
    return static_cast<T*>(p);
}

}  // namespace

CFindWideBuf::~CFindWideBuf()
{
    FreeAlignedBuf(*this);
}

CFindQwordBuf::~CFindQwordBuf()
{
    FreeAlignedBuf(*this);
}

namespace ov {
CFindBuffers& ThreadFindBuffers()
{
    thread_local CFindBuffers buffers;
    return buffers;
}

namespace {
// One count per thread, so no locking is needed; a hold must end on the thread that began it.
thread_local int t_nFindBufferHolds = 0;
}  // namespace

CFindBuffersHold::CFindBuffersHold()
{
    ++t_nFindBufferHolds;
}

CFindBuffersHold::~CFindBuffersHold()
{
    if (--t_nFindBufferHolds == 0)
        GiveBackGrownFindBuffers(ThreadFindBuffers());
}
}  // namespace ov

void GiveBackGrownFindBuffers(CFindBuffers& buffers)
{
    // m_n includes the slack. The limit of 1,048,576 bytes is 524,288 UTF-16 units or 131,072
    // table entries; a buffer exactly at it is kept.
    for (CFindWideBuf* buf : {&buffers.m_buf4, &buffers.m_buf3})
        if (buf->m_n * int64_t(sizeof(char16_t)) > FindBufferKeptBytes)
            FreeAlignedBuf(*buf);
    if (buffers.m_table.m_n * int64_t(sizeof(int64_t)) > FindBufferKeptBytes)
        FreeAlignedBuf(buffers.m_table);
}

char16_t* ResizeWideBuf(CFindWideBuf& buf, int64_t n)
{
    if (n < 0)
        ov::RaiseBadSize();
    // Freed first, so the old and new blocks do not exist together, and if the allocation raises,
    // the buffer is left empty rather than pointing at freed storage.
    FreeAlignedBuf(buf);
    buf.m_p = AllocAligned<char16_t>(n, true);
    buf.m_n = n + Slack;
    return buf.m_p;
}

int64_t* ResizeQwordBuf(CFindQwordBuf& buf, int64_t n)
{
    if (n < 0)
        ov::RaiseBadSize();
    FreeAlignedBuf(buf);
    buf.m_p = AllocAligned<int64_t>(n, true);
    buf.m_n = n + Slack;
    return buf.m_p;
}

int64_t* TryResizeQwordBuf(CFindQwordBuf& buf, int64_t n)
{
    if (n < 0)
        ov::RaiseBadSize();
    FreeAlignedBuf(buf);
    buf.m_p = AllocAligned<int64_t>(n, false);
    // Capacity must stay 0 without storage, or a later size test would take the buffer as large
    // enough.
    buf.m_n = buf.m_p ? n + Slack : 0;
    return buf.m_p;
}

char16_t* TryResizeWideBuf(CFindWideBuf& buf, int64_t n)
{
    if (n < 0)
        ov::RaiseBadSize();
    FreeAlignedBuf(buf);
    buf.m_p = AllocAligned<char16_t>(n, false);
    buf.m_n = buf.m_p ? n + Slack : 0;
    return buf.m_p;
}

void FreeAlignedBuf(CFindWideBuf& buf)
{
    ov::AlignedFree(buf.m_p);
    buf.m_p = nullptr;
    buf.m_n = 0;
    buf.m_nUsed = 0;
}

void FreeAlignedBuf(CFindQwordBuf& buf)
{
    ov::AlignedFree(buf.m_p);
    buf.m_p = nullptr;
    buf.m_n = 0;
}

char16_t* ReserveLineCopy(CFindWideBuf& buf, int64_t n)
{
    if (n < 0 || n > MaxUnits - 99)
        ov::RaiseBadSize();
    // From an empty buffer, n = 1000 asks for 1099 and gets 1355 units, so later lines of up to
    // 1256 units reuse it.
    if (n + 99 > buf.m_n)
        ResizeWideBuf(buf, n + 99);
    buf.m_nUsed = 0;
    return buf.m_p;
}

// text must not point into buf: when the buffer grows, its old block is freed before text is
// copied.
void AppendWideBuf(CFindWideBuf& buf, const char16_t* text, int64_t n)
{
    // Written as a subtraction so that the test itself cannot overflow.
    if (buf.m_nUsed < 0 || n < 0 || n > MaxUnits - 67 - buf.m_nUsed)
        ov::RaiseBadSize();
    const int64_t needed = buf.m_nUsed + n + 67;
    if (needed + 32 > buf.m_n) {
        // Appending 100 units to an empty buffer needs 167, grows to 2672 and ends with a capacity
        // of 2928.
        int64_t grown = needed < 0x100000 ? needed << 4 : needed << 1;
        if (grown > MaxUnits || grown < needed)
            grown = MaxUnits;
        // Allocated before the old block is freed: the contents can be carried over, and a raise
        // leaves the buffer as it was.
        char16_t* p = AllocAligned<char16_t>(grown, true);
        if (buf.m_nUsed > 0)
            std::memcpy(p, buf.m_p, static_cast<size_t>(buf.m_nUsed) * sizeof(char16_t));
        ov::AlignedFree(buf.m_p);
        buf.m_p = p;
        buf.m_n = grown + Slack;
    }
    if (n > 0)
        std::memcpy(buf.m_p + buf.m_nUsed, text, static_cast<size_t>(n) * sizeof(char16_t));
    buf.m_nUsed += n;
}

#pragma once
// The scratch buffers of the find loops: aligned UTF-16 and 64-bit buffers with their
// growth rules, and the calling thread's pair of line buffers.

#include <cstdint>

/// An aligned UTF-16 buffer: 64-byte aligned units, its capacity and the units in use.
/// Belongs to one thread at a time.
struct CFindWideBuf {
    CFindWideBuf() = default;
    CFindWideBuf(const CFindWideBuf&) = delete;
    CFindWideBuf& operator=(const CFindWideBuf&) = delete;
    ~CFindWideBuf();

    char16_t* m_p = nullptr;
    int64_t m_n = 0;
    int64_t m_nUsed = 0;
};

/// An aligned buffer of 64-bit entries with its capacity.
struct CFindQwordBuf {
    CFindQwordBuf() = default;
    CFindQwordBuf(const CFindQwordBuf&) = delete;
    CFindQwordBuf& operator=(const CFindQwordBuf&) = delete;
    ~CFindQwordBuf();

    int64_t* m_p = nullptr;
    int64_t m_n = 0;
};

/// The scratch of the find loops: the line buffer (buf4), its lower-case copy (buf3) and
/// the table of joined line starts. Each thread has its own, so finds in different
/// documents may run at the same time; they live until the thread ends. They grow during a
/// find; what a find grew past `FindBufferKeptBytes` is given back when it ends.
struct CFindBuffers {
    CFindWideBuf m_buf4;
    CFindWideBuf m_buf3;
    CFindQwordBuf m_table;
};

/// The bytes a find buffer keeps from one find to the next: room of a larger one (a long
/// line's copy, a window of many lines) is given back when the find that grew it ends.
inline constexpr int64_t FindBufferKeptBytes = int64_t(1) << 20;

/// Frees each buffer whose room passes `FindBufferKeptBytes` (the others keep theirs).
void GiveBackGrownFindBuffers(CFindBuffers& buffers);

namespace ov {
/// The calling thread's find buffers.
CFindBuffers& ThreadFindBuffers();

/// A find's hold on the calling thread's find buffers, for as long as it may use them: when
/// the outermost hold of the thread ends (a find, or a run of finds that holds one for all
/// of them), the room grown past what a buffer keeps is given back
/// (`GiveBackGrownFindBuffers`). Holds nest; each lives on one thread.
class CFindBuffersHold {
public:
    CFindBuffersHold();
    ~CFindBuffersHold();
    CFindBuffersHold(const CFindBuffersHold&) = delete;
    CFindBuffersHold& operator=(const CFindBuffersHold&) = delete;
};
}  // namespace ov

/// Replaces the buffer by one of n + 256 units, 64-byte aligned; the old contents and the
/// used length are not kept. Raises out of memory; a negative n ends the process
/// (`ov::RaiseBadSize`). Returns the new storage.
char16_t* ResizeWideBuf(CFindWideBuf& buf, int64_t n);
/// The same for 64-bit entries.
int64_t* ResizeQwordBuf(CFindQwordBuf& buf, int64_t n);
/// As `ResizeQwordBuf`, but null (the buffer empty) when memory ran out.
int64_t* TryResizeQwordBuf(CFindQwordBuf& buf, int64_t n);
/// As `ResizeWideBuf`, but null (the buffer empty) when memory ran out.
char16_t* TryResizeWideBuf(CFindWideBuf& buf, int64_t n);
/// Frees the storage; pointer null, capacity and used length 0.
void FreeAlignedBuf(CFindWideBuf& buf);
void FreeAlignedBuf(CFindQwordBuf& buf);
/// Makes room for a line of n units at the start of the buffer (whole-line copy): when
/// n + 99 exceeds the capacity the buffer is replaced by one of n + 99 + 256 units. The
/// old contents are not kept. Returns the storage.
char16_t* ReserveLineCopy(CFindWideBuf& buf, int64_t n);
/// Appends n units at the used length, growing the buffer geometrically (x16 below
/// 1,048,576 units, x2 above) and keeping its contents. Raises out of memory; a negative
/// used length or a size that overflows ends the process.
void AppendWideBuf(CFindWideBuf& buf, const char16_t* text, int64_t n);

// Whole-document line passes (line ends of all lines, the document's line-end kind), the
// digest of a line's text, the split-file writer and the replacement-text buffer.

#include "core/document/doc_core.h"
#include "core/document/layout/record_walk.h"
#include "core/document/line_passes.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/lines/str_line_array_impl.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// GetAllCrLf goes parallel at exactly this many lines, GetDocReturnType only above it.
constexpr int64_t PassParallelLines = 262144;

/// Runs f over [first, end) in blocks of count / (16 x hardware threads) on the parallel loop
/// from PassParallelLines lines with two or more threads; inline otherwise.
template <uint32_t TBytes, class TFn>
void PassWalk(const CStrLineArray& array, int64_t first, int64_t end, bool parallel, TFn f)
{
    const int64_t n = end - first;
    const int64_t block = ov::detail::RecordPassBlock(n);
    if (!parallel || g_nMaxThread < 2 || block == 0) {
        WalkRecords<TBytes>(array, first, end, f);
        return;
    }
    // Rounds the number of blocks up: 1000 lines in blocks of 300 make 4, the last covering 900 to
    // 1000. Blocks may run at the same time and in no fixed order, so f must not depend on the
    // order of lines.
    ParallelSortDetail::ParallelFor<int64_t>((n + block - 1) / block, 1, [&](int64_t b) {
        const int64_t from = first + b * block;
        WalkRecords<TBytes>(array, from, std::min(from + block, end), f);
    });
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

}  // namespace

void CDocCore::GetAllCrLf(uint8_t* out, int64_t first, int64_t end)
{
    if (end < 0)
        end = GetLineCount();
    first = std::max<int64_t>(first, 0);
    end = std::min(end, GetLineCount());
    if (first >= end)
        return;
    // Each line has its own byte, so parallel blocks need no lock.
    auto put = [out, first](const CStrLine& r, int64_t i) {
        out[i - first] = r.GetLineEnd();
        return true;
    };
    const bool parallel = end - first >= PassParallelLines;
    // The template argument is the record size in bytes and must match the layout the document
    // uses, or the walk would step to wrong addresses.
    if (IsSmall())
        PassWalk<24>(m_aLines, first, end, parallel, put);
    else
        PassWalk<32>(m_aLines, first, end, parallel, put);
}

// Returns the kind all lines but the last share, or 255 when they differ. The last line is left
// out of the comparison. The default kind answers for a document of at most one line and when the
// shared kind is LineEndNone.
uint8_t CDocCore::GetDocReturnType()
{
    const int64_t count = GetLineCount();
    if (count <= 1)
        return m_byDefReturnType;
    const uint8_t kind = RecordAt(0)->GetLineEnd();
    std::atomic<uint8_t> result{kind};
    auto check = [&result, kind](const CStrLine& r, int64_t) {
        // Threads store only the same value 255, so neither their order nor repeated stores
        // matter.
        if (r.GetLineEnd() != kind)
            result.store(255, std::memory_order_relaxed);
        return true;
    };
    const bool parallel = count > PassParallelLines;
    if (IsSmall())
        PassWalk<24>(m_aLines, 1, count - 1, parallel, check);
    else
        PassWalk<32>(m_aLines, 1, count - 1, parallel, check);
    const uint8_t shared = result.load(std::memory_order_relaxed);
    return shared == LineEndNone ? m_byDefReturnType : shared;
}

// Builds the text to compare in steps and takes the SHA-256 of its UTF-16 bytes. The source text
// stays untouched: a takes the lower-case copy and b the copy without inner blanks, so a and b
// must be different buffers. A negative n hashes as empty text.
void HashLineText(const char16_t* text, int32_t n, uint32_t options, CWideBuf& a, CWideBuf& b, uint8_t digest[32])
{
    const char16_t* p = text;
    if ((options & HashIgnoreCase) && n > 0) {
        if (a.m_n < int64_t(n) + 64)
            a.GetBuf(int64_t(n) + 64);
        MakeLowerFast(text, a.m_p, n);
        p = a.m_p;
    }
    const char16_t* first = p;
    const char16_t* last = p + std::max(n, 0);
    if (options & HashIgnoreLeading)
        while (first < last && IsBlank(*first))
            ++first;
    if (options & HashIgnoreTrailing)
        while (last > first && IsBlank(last[-1]))
            --last;
    // Only blanks between the first and last other character go; those at the ends have their own
    // options. With this option alone, " a b " becomes " ab ".
    if (options & HashIgnoreInside) {
        const char16_t* head = first;
        while (head < last && IsBlank(*head))
            ++head;
        const char16_t* tail = last;
        while (tail > head && IsBlank(tail[-1]))
            --tail;
        // Without an inner blank no copy is made and the range keeps pointing at its source.
        if (std::find_if(head, tail, IsBlank) != tail) {
            if (b.m_n < int64_t(n) + 32)
                b.GetBuf(int64_t(n) + 32);
            char16_t* out = std::copy(first, head, b.m_p);
            out = std::copy_if(head, tail, out, [](char16_t c) { return !IsBlank(c); });
            out = std::copy(tail, last, out);
            first = b.m_p;
            last = out;
        }
    }
    sha256_DontCareByteOrder(reinterpret_cast<const unsigned char*>(first), unsigned(2 * (last - first)), digest);
}

// Small pieces collect in the buffer and large ones go straight to the file. On success bytes may
// still wait in the buffer, so the owner has to write the last m_nUsed bytes before closing.
bool WriteSplitBuffered(CSplitWriter& writer, const void* bytes, uint64_t n)
{
    if (writer.m_nUsed + n > CSplitWriter::BufferBytes && writer.m_nUsed > 0) {
        if (!ov::WriteFileAll(writer.m_hFile, writer.m_pBuf, writer.m_nUsed)) {
            // Taken right after the failed write, before another call can replace the thread's
            // last error.
            writer.m_hr = ov::LastErrorResult();
            return false;
        }
        writer.m_nUsed = 0;
    }
    if (n < CSplitWriter::BufferBytes) {
        if (!writer.m_pBuf)
            writer.m_pBuf = static_cast<char*>(ov::AlignedAlloc(CSplitWriter::BufferBytes, 64));
        std::memcpy(writer.m_pBuf + writer.m_nUsed, bytes, n);
        writer.m_nUsed += n;
        return true;
    }
    // A piece this large never fits beside buffered bytes, so the test above has already emptied
    // the buffer and the file keeps the order of the calls.
    if (!ov::WriteFileAll(writer.m_hFile, bytes, n)) {
        writer.m_hr = ov::LastErrorResult();
        return false;
    }
    return true;
}

// Appends n units at cursor and moves cursor past them, growing the buffer as needed. units must
// not point into the buffer, because growing frees the old block before the copy.
bool GrowReplaceBuffer(CBuf<char16_t, int, false, false>& buffer, char16_t*& cursor, const char16_t* units, int64_t n)
{
    if (!buffer.m_p) {
        cursor = nullptr;
        return false;
    }
    if (n == 0)
        return true;
    if (cursor < buffer.m_p)
        ov::RaiseBadSize();
    const int64_t used = cursor - buffer.m_p;
    const int64_t needed = used + n;
    if (needed >= (int64_t(1) << 31))
        ov::RaiseBadSize();
    if (needed + 32 > buffer.m_n) {
        // Small buffers grow 16 times and large ones double: 1100 units needed give 17600, 2000000
        // give 4000000. The cap leaves room for the extra 256 units within an int.
        const int64_t grown = std::min<int64_t>(needed < 1048576 ? needed * 16 : needed * 2, 0x7FFFFFFF - 256);
        if (grown > buffer.m_n) {
            auto* fresh = static_cast<char16_t*>(ov::AlignedAlloc(uint64_t(grown + 256) * 2, 64));
            std::memcpy(fresh, buffer.m_p, size_t(used) * 2);
            ov::AlignedFree(buffer.m_p);
            buffer.m_p = fresh;
            buffer.m_n = int(grown + 256);
        }
    }
    // Rebuilt from the offset, since the block may have moved.
    cursor = buffer.m_p + used;
    std::memcpy(cursor, units, size_t(n) * 2);
    cursor += n;
    return true;
}

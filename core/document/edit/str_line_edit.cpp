// One-line edits of a line record: growing its block, inserting, replacing, deleting,
// joining and prefixing text.

#include "core/document/doc_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstring>

namespace {

// The largest int32_t, because m_nLen is a signed 32-bit field. Lengths are added as int64_t and
// compared with this before they are narrowed.
constexpr int64_t MostUnits = 2147483647;
constexpr int64_t ParallelTailUnits = 0x1FFFF;
constexpr int64_t ImpossibleTailUnits = 0x3FFFFFFF;

// Source and destination may overlap. A count of zero or less does nothing, so callers can pass
// the tail length without testing for an edit at the line's end.
void MoveUnits(char16_t* dst, const char16_t* src, int64_t units)
{
    if (units <= 0)
        return;
    if (units >= ImpossibleTailUnits)
        ov::RaiseBadSize();
    if (units > ParallelTailUnits && g_nMaxThread > 1)
        memmove_parallel(dst, src, size_t(units) * 2);
    else
        std::memmove(dst, src, size_t(units) * 2);
}

// Gives the line a block of n units in heap. In place when the block is the heap's most
// recent allocation and its block has room; kept when it shrinks elsewhere; else a fresh
// block, into which keepText copies the old header, text and terminator. An empty block
// (the shared empty text, or a block of length 0) always takes fresh room.
char16_t* SizeLineBlock(CStrLine* line, CMyHeap2Base* heap, int64_t n, bool keepText)
{
    if (n < 0)
        ov::RaiseBadSize();
    // Comes before the heap test because the callers below pass no heap for n == 0. The returned
    // text is shared between lines: nothing but a terminator at index 0 may be written to it.
    if (n == 0) {
        line->m_pText = &EmptyStrStruct;
        line->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
        return EmptyStrStruct.Text();
    }
    // The length field is 32 bits: a longer text cannot be had, as if memory ran out.
    if (n > MostUnits || !heap)
        return nullptr;
    StrStruct* block = line->m_pText;
    const int64_t old = block ? block->m_nLen : 0;
    CVirtualMap* cur = heap->m_pBlock;
    const bool empty = !block || block == &EmptyStrStruct || old <= 0;
    // The end is derived from m_nLen, so the block counts as the most recent allocation only while
    // that length matches the bytes it took from the heap.
    char* blockEnd = empty ? nullptr : reinterpret_cast<char*>(block) + StrStructBytes(old);
    if (!empty && cur && cur->m_pCur && blockEnd == cur->m_pCur &&
        reinterpret_cast<char*>(block) + StrStructBytes(n) <= heap->m_pBlockEnd) {
        // Moves the heap's fill mark up or down with the block; the text keeps its address, even
        // when keepText is false.
        cur->m_pCur = reinterpret_cast<char*>(block) + StrStructBytes(n);
    } else if (empty || old < n) {
        auto* fresh = static_cast<StrStruct*>(heap->Reserve(StrStructBytes(n)));
        if (!fresh)
            return nullptr;
        if (!empty && keepText) {
            // The copy brings the old length along; it is overwritten below, as in the other
            // branches.
            std::memcpy(static_cast<void*>(fresh), block, size_t(StrStructBytes(old)));
        } else {
            fresh->m_bySpare = 0;
            fresh->Text()[0] = 0;
        }
        line->m_pText = block = fresh;
    }
    // The new length is in force before the caller has written the new units. Callers therefore
    // read the old length first, then fill the text and set the terminator themselves.
    block->m_nLen = int32_t(n);
    block->m_byCharFlags = 0;
    line->m_wFlags &= uint16_t(~LineFlag::LayoutMark);
    return block->Text();
}

}  // namespace

char16_t* EnsureLineCapacity(CStrLine* line, CDocCore* doc, int64_t n)
{
    return SizeLineBlock(line, n > 0 ? doc->FirstHeap() : nullptr, n, true);
}

char16_t* EnsureLineCapacityInHeap(CStrLine* line, CMyHeap2Base* heap, int64_t n)
{
    return SizeLineBlock(line, heap, n, true);
}

// For callers that overwrite the whole text: if the block moves, the old text is not copied and
// the new block holds just a terminator at index 0.
char16_t* ReserveLineCapacity(CStrLine* line, CDocCore* doc, int64_t n)
{
    return SizeLineBlock(line, n > 0 ? doc->FirstHeap() : nullptr, n, false);
}

// Changes text and length only; layout, cell ends and the edited mark are left to the caller. The
// range must lie inside the line, and text must not lie in this line's block, since the tail is
// moved before text is read.
ov::HRESULT ReplaceLineRange(CStrLine* line, CDocCore* doc, int32_t first, int32_t count, const char16_t* text,
                             int32_t n)
{
    const int64_t len = line->GetLength();
    const int64_t newLen = len - count + n;
    if (newLen > MostUnits)
        return ov::E_OUTOFMEMORY;
    if (newLen > len && !EnsureLineCapacity(line, doc, newLen))
        return ov::E_OUTOFMEMORY;
    // Past this point m_pText is set: either the line grew and got a block, or it had text before.
    if (newLen == 0) {
        EnsureLineCapacity(line, doc, 0);
        return ov::S_OK;
    }
    char16_t* p = line->m_pText->Text();
    // For "abcdef" with first 2, count 3 and text "X", the one unit "f" moves from 5 to 3, and the
    // result is "abXf" with newLen 4.
    MoveUnits(p + first + n, p + first + count, len - first - count);
    // A deletion replayed from the history may come without text.
    if (n > 0)
        std::memcpy(p + first, text, size_t(n) * 2);
    p[newLen] = 0;
    line->SetBlockLength(int32_t(newLen));
    return ov::S_OK;
}

// Raises when memory runs out, where TryInsertString returns a code. The result says whether the
// number of rows changed; it is always false for a small document, whose rows are not counted.
bool CStrLine::InsertChar(CDocCore* doc, uint32_t ch, int32_t& pos, int64_t line)
{
    char16_t units[2];
    int k = 1;
    if (ch > 0xFFFF) {
        // For 0x1F600, 0xF600 >> 10 is 0x3D, giving D83D, and the low ten bits 0x200 give DE00.
        // The low half needs no subtraction because 0x10000 has none of those bits.
        units[0] = char16_t(0xD800 + ((ch - 0x10000) >> 10));
        units[1] = char16_t(0xDC00 + (ch & 0x3FF));
        k = 2;
    } else {
        units[0] = char16_t(ch);
    }
    const int64_t len = GetLength();
    if (pos <= len) {
        if (len + k > MostUnits)
            ov::RaiseNoMemory();
        char16_t* p = EnsureLineCapacity(this, doc, len + k);
        if (!p)
            ov::RaiseNoMemory();
        // Uses the pointer just returned, as the block may have moved. The tail has to make room
        // before the new units are written.
        MoveUnits(p + pos + k, p + pos, len - pos);
        std::memcpy(p + pos, units, size_t(k) * 2);
        p[len + k] = 0;
        SetBlockLength(int32_t(len + k));
    }
    doc->AdjustCellEnd(line, pos, k);
    bool changed;
    if (doc->IsSmall()) {
        CalcRetPos(doc, pos, line);
        changed = false;
    } else {
        const int32_t before = GetLines2(doc);
        CalcRetPos(doc, pos, line);
        changed = before != 0 && before != GetLines2(doc);
    }
    pos += k;
    MarkEdited(doc);
    return changed;
}

// When it fails, text, pos and layout are as before. *rowsChanged is only ever set to true, so one
// flag can gather the result of several calls, and the caller must clear it first.
ov::HRESULT CStrLine::TryInsertString(CDocCore* doc, const char16_t* text, int32_t n, int32_t& pos, int64_t line,
                                      bool* rowsChanged)
{
    if (n <= 0)
        return ov::S_OK;
    // Both counts are 1 for a small document, so it never reports a change of rows.
    const int32_t before = doc->IsSmall() ? 1 : GetLines2(doc);
    const int64_t len = GetLength();
    if (pos <= len) {
        if (len + n > MostUnits)
            return ov::E_OUTOFMEMORY;
        char16_t* p = EnsureLineCapacity(this, doc, len + n);
        if (!p)
            return ov::E_OUTOFMEMORY;
        MoveUnits(p + pos + n, p + pos, len - pos);
        std::memcpy(p + pos, text, size_t(n) * 2);
        p[len + n] = 0;
        SetBlockLength(int32_t(len + n));
    }
    doc->AdjustCellEnd(line, pos, n);
    MarkEdited(doc);
    CalcRetPos(doc, pos, line);
    pos += n;
    const int32_t after = doc->IsSmall() ? 1 : GetLines2(doc);
    if (rowsChanged && after != before)
        *rowsChanged = true;
    return ov::S_OK;
}

// Changes the text alone, without layout, cell ends or edited mark, so the caller has to see to
// those. A position beyond the text inserts nothing and still returns S_OK.
ov::HRESULT CStrLine::TryInsert(CDocCore* doc, int32_t pos, const char16_t* text, int32_t n)
{
    const int64_t len = GetLength();
    if (n <= 0 || pos > len)
        return ov::S_OK;
    if (len + n > MostUnits)
        return ov::E_OUTOFMEMORY;
    char16_t* p = EnsureLineCapacity(this, doc, len + n);
    if (!p)
        return ov::E_OUTOFMEMORY;
    MoveUnits(p + pos + n, p + pos, len - pos);
    std::memcpy(p + pos, text, size_t(n) * 2);
    p[len + n] = 0;
    SetBlockLength(int32_t(len + n));
    return ov::S_OK;
}

ov::HRESULT CStrLine::Replace(CDocCore* doc, int32_t first, int32_t end, const char16_t* text, int32_t n)
{
    return Replace2A(doc, first, end, text, n, nullptr, 0, nullptr, 0);
}

// Puts text1, text2 and then the list, last entry first, in place of the units from first up to
// but not including end. None of them may lie in this line's block, which may be shifted before
// they are read. Layout and the edited mark are left to the caller.
ov::HRESULT CStrLine::Replace2A(CDocCore* doc, int32_t first, int32_t end, const char16_t* text1, int32_t n1,
                                const char16_t* text2, int32_t n2, const std::u16string* list, size_t listCount)
{
    const int64_t len = GetLength();
    int64_t sum = int64_t(n1) + n2;
    for (size_t i = 0; i < listCount; ++i)
        sum += int64_t(list[i].size());
    const int64_t newLen = len + sum - (end - first);
    if (newLen > MostUnits)
        return ov::E_OUTOFMEMORY;
    if (newLen > len && !EnsureLineCapacity(this, doc, newLen))
        return ov::E_OUTOFMEMORY;
    if (newLen == 0) {
        EnsureLineCapacity(this, doc, 0);
        return ov::S_OK;
    }
    char16_t* p = m_pText->Text();
    // The tail moves with its terminator, and stays put when old and new parts are equally long.
    // In "abcdef", replacing 1 to 3 by "X" and the list {"1", "2"} gives sum 3, moves "def" from 3
    // to 4 and yields "aX21def".
    if (sum != end - first && end <= len)
        MoveUnits(p + first + sum, p + end, len + 1 - end);
    char16_t* at = p + first;
    auto put = [&at](const char16_t* s, int64_t k) {
        if (k > 0)
            std::memcpy(at, s, size_t(k) * 2);
        at += k;
    };
    put(text1, n1);
    put(text2, n2);
    for (size_t i = listCount; i-- > 0;)
        put(list[i].data(), int64_t(list[i].size()));
    p[newLen] = 0;
    SetBlockLength(int32_t(newLen));
    return ov::S_OK;
}

// The result is 1 when the number of rows stayed the same, 0 when it changed or nothing was there
// to delete, or the failure code of a join that found no memory.
int CStrLine::DeleteString(CDocCore* doc, int32_t first, int32_t end, int64_t line, bool* endChanged,
                           uint32_t options, CStrLine* join, int32_t joinPos)
{
    const int32_t len = GetLength();
    const uint8_t kind = GetLineEnd();
    if (first >= len + LineEndUnits[kind])
        return false;
    // Line-end units count as positions after the text. For "abc" with CRLF, an end of 4 takes the
    // CR and leaves LF; first 4 with end 5 takes the LF and leaves CR. Removing both does not
    // change the kind here; a join sets it below.
    if (first < end && end > len && kind == LineEndCrLf) {
        if (end == len + 1) {
            SetLineEnd(LineEndLf);
            if (endChanged)
                *endChanged = true;
        } else if (end == len + 2 && first == len + 1) {
            SetLineEnd(LineEndCr);
        }
    }
    end = std::min(end, len);
    if (join) {
        const int32_t joinLen = join->GetLength();
        joinPos = std::clamp(joinPos, 0, joinLen);
        // first may lie within the line end, beyond the clamped end; the join then starts at the
        // end of the text.
        const int32_t from = std::min(first, end);
        ov::HRESULT status =
            ReplaceLineRange(this, doc, from, end - from, join->GetText() + joinPos, joinLen - joinPos);
        if (ov::Failed(status))
            return status;
        SetLineEnd(join->GetLineEnd());
        // With first == 0 nothing of this line remains before the joined text, so under a filter
        // the line takes over the hidden state of the joined one.
        if (doc->IsFilterApplied() && first == 0 && doc->m_bFilterOff == 0)
            m_byFlags = uint8_t((m_byFlags & ~LINE_HIDDEN) | (join->m_byFlags & LINE_HIDDEN));
    } else if (first < end) {
        if (!(options & 1))
            doc->AdjustCellEnd(line, first, -(end - first));
        char16_t* p = m_pText->Text();
        MoveUnits(p + first, p + end, len + 1 - end);
        SetBlockLength(len - (end - first));
    }
    const int32_t before = GetLines(doc);
    // Text before the change is untouched, so layout restarts at the change. The row count above
    // had to be taken before this call.
    CalcRetPos(doc, std::min(first, end), line);
    const int32_t after = GetLines(doc);
    MarkEdited(doc);
    return before == after;
}

// Reads other without changing it; removing that record is left to the caller. This line takes
// over other's line end, even when other has no text.
bool CStrLine::Concat(CDocCore* doc, CStrLine* other)
{
    const int32_t len = GetLength();
    const int32_t add = other->GetLength();
    if (add > 0) {
        if (int64_t(len) + add > MostUnits)
            ov::RaiseNoMemory();
        char16_t* p = EnsureLineCapacity(this, doc, int64_t(len) + add);
        if (!p)
            ov::RaiseNoMemory();
        std::memcpy(p + len, other->GetText(), size_t(add) * 2);
        p[len + add] = 0;
        SetBlockLength(len + add);
    }
    SetLineEnd(other->GetLineEnd());
    const bool result = CalcRetPos(doc, len, -1);
    if (doc->IsFilterApplied() && doc->m_bFilterOff == 0 && len == 0)
        m_byFlags = uint8_t((m_byFlags & ~LINE_HIDDEN) | (other->m_byFlags & LINE_HIDDEN));
    MarkEdited(doc);
    return result;
}

bool CStrLine::InsertPrefix(CDocCore* doc)
{
    const std::u16string& prefix = doc->m_strPrefix;
    if (!prefix.empty()) {
        const int64_t len = GetLength();
        const int64_t n = int64_t(prefix.size());
        if (len + n > MostUnits)
            ov::RaiseNoMemory();
        char16_t* p = EnsureLineCapacity(this, doc, len + n);
        if (!p)
            ov::RaiseNoMemory();
        // Moves the text without its terminator, which is written anew below. An empty prefix
        // skips all this, yet the line is still laid out and marked edited.
        MoveUnits(p + n, p, len);
        std::memcpy(p, prefix.data(), size_t(n) * 2);
        p[len + n] = 0;
        SetBlockLength(int32_t(len + n));
    }
    const bool result = CalcRetPos(doc, 0, -1);
    MarkEdited(doc);
    return result;
}

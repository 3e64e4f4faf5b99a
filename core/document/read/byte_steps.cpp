// The line-store steps of the byte-encoding readers (byte table or code-page converter
// into a heap block), the check-characters note, and the length and validity of a byte
// line in its code page; the two Japanese decoders are the converter's own.

#include "core/document/doc_core.h"
#include "core/document/read/read_text.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace {

/// Elements tested between two looks for an early end: a fixed count, so the largest key of
/// a block is a few vector compares and a long text never runs to its end once a hit is met.
constexpr int64_t ScanBlock = 64;

/// True when key(e) >= limit for an element e of [p, p + n). The key keeps the element's
/// width (a byte or a unit), so the block's largest key is one vector maximum.
template <class T, class Key>
bool AnyKeyAtOrAbove(const T* p, int64_t n, Key key, unsigned limit)
{
    using TKey = decltype(key(p[0]));
    int64_t i = 0;
    for (; i + ScanBlock <= n; i += ScanBlock) {
        TKey top = 0;
        for (int64_t k = 0; k < ScanBlock; ++k)
            top = std::max<TKey>(top, key(p[i + k]));
        if (top >= limit)
            return true;
    }
    for (; i < n; ++i)
        if (key(p[i]) >= limit)
            return true;
    return false;
}

StrStruct* ReserveBlock(CDocCore* doc, CMyHeap2Base* heap, int64_t units)
{
    return doc->AllocText(units, heap);
}

void FinishBlock(CStrLine* line, StrStruct* block, int32_t units)
{
    block->Text()[units] = 0;
    block->m_nLen = units;
    block->m_byCharFlags = 0;
    line->m_pText = block;
    line->m_wFlags &= uint16_t(~LineFlag::LayoutMark);
}

void NoteInvalid(uint32_t codePage, const char* bytes, int32_t n, int32_t* invalidPos)
{
    if (!invalidPos || *invalidPos >= 0)
        return;
    const int64_t at = FindFirstInvalidChar(codePage, bytes, n);
    if (at >= 0)
        *invalidPos = int32_t(at);
}

// Converts n bytes into a block of heap: one unit per byte first; when the converter
// needs more room it is asked for the size and the bytes are converted again into a block
// of that size. A conversion that fails is the line's failure status; one that gives no
// unit is an empty line.
ov::HRESULT ConvertIntoBlock(CStrLine* line, CDocCore* doc, CMyHeap2Base* heap, uint32_t codePage, const char* bytes,
                             int32_t n, bool replaceNul)
{
    StrStruct* block = ReserveBlock(doc, heap, n);
    if (!block)
        return ov::E_OUTOFMEMORY;
    errno = 0;
    int units = ov::MultiByteToUtf16(codePage, 0, bytes, n, block->Text(), n);
    if (units == 0 && errno == ERANGE) {
        errno = 0;
        const int needed = ov::MultiByteToUtf16(codePage, 0, bytes, n, nullptr, 0);
        if (needed <= 0)
            return ov::LastErrorFailure();
        block = ReserveBlock(doc, heap, needed);
        if (!block)
            return ov::E_OUTOFMEMORY;
        errno = 0;
        units = ov::MultiByteToUtf16(codePage, 0, bytes, n, block->Text(), needed);
    }
    if (units == 0 && errno != 0)
        return ov::LastErrorFailure();
    if (units == 0) {
        line->m_pText = &EmptyStrStruct;
        line->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
        return ov::S_OK;
    }
    if (replaceNul)
        ReplaceAllNullW(block->Text(), block->Text(), (unsigned long)units, u' ');
    FinishBlock(line, block, units);
    ov::NoteComplexUnits(doc, block->Text(), units);
    return ov::S_OK;
}

template <bool TValidate>
ov::HRESULT StoreConverted(CStrLine* line, CDocCore* doc, const char* bytes, int32_t n, uint32_t codePage,
                           bool replaceNul, int32_t* invalidPos, CMyHeap2Base* heap)
{
    if (n == 0) {
        line->m_pText = &EmptyStrStruct;
        line->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
    } else {
        const ov::HRESULT status = ConvertIntoBlock(line, doc, heap, codePage, bytes, n, replaceNul);
        if (ov::Failed(status))
            return status;
        if constexpr (TValidate)
            NoteInvalid(codePage, bytes, n, invalidPos);
    }
    line->m_wFlags |= LineFlag::Held;
    return ov::S_OK;
}

bool IsWholeTextPage(uint32_t codePage)
{
    int64_t at = -1;
    return ov::FirstInvalidOfWhole(codePage, "", 0, at);
}

bool Put(CDecodeSink& sink, char16_t unit)
{
    if (!sink.m_p || sink.m_nCapacity == 0) {
        ++sink.m_nCount;
        return true;
    }
    if (sink.m_nCount >= sink.m_nCapacity) {
        sink.m_bFull = 1;
        return false;
    }
    sink.m_p[sink.m_nCount++] = unit;
    return true;
}

// Converts one character alone with the strict flag: units, 0 when it does not convert.
int ConvertAlone(uint32_t codePage, const char* bytes, int64_t n, char16_t* out, int capacity)
{
    return ov::MultiByteToUtf16(codePage, ov::MbErrInvalidChars, bytes, int(n), out, capacity);
}

int64_t SequenceLength(uint32_t codePage, const uint8_t* p, int64_t left)
{
    int64_t len = 1;
    if (codePage == 65001) {
        const uint8_t b = p[0];
        len = b < 0xC2 ? 1 : b <= 0xDF ? 2 : b <= 0xEF ? 3 : b <= 0xF4 ? 4 : 1;
    } else if (codePage == 54936 && left >= 4 && p[0] >= 0x81 && p[0] <= 0xFE && p[1] >= '0' && p[1] <= '9') {
        len = 4;
    } else if (ov::IsLeadByteOf(codePage, p[0])) {
        len = 2;
    }
    return len < left ? len : left;
}

}  // namespace

bool ov::AnyComplexUnits(const char16_t* text, int64_t n, bool swapped)
{
    // A big-endian unit read in host order holds its high byte low: U+0300 and above have a
    // low byte of 3 or more.
    if (swapped)
        return AnyKeyAtOrAbove(text, n, [](char16_t u) { return char16_t(u & 0xFF); }, 3);
    return AnyKeyAtOrAbove(text, n, [](char16_t u) { return u; }, 0x300);
}

void ov::NoteComplexUnits(CDocCore* doc, const char16_t* text, int64_t n)
{
    if (!doc->m_bCheckChars && AnyComplexUnits(text, n, false))
        doc->m_bCheckChars = true;
}

void ov::NoteComplexUnitsSwapped(CDocCore* doc, const char16_t* text, int64_t n)
{
    if (!doc->m_bCheckChars && AnyComplexUnits(text, n, true))
        doc->m_bCheckChars = true;
}

bool ov::AnyComplexBytes(const char* text, int64_t n, uint32_t codePage, const char16_t* table)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    if (table)
        return AnyKeyAtOrAbove(bytes, n, [table](uint8_t b) { return table[b]; }, 0x300);
    return AnyKeyAtOrAbove(bytes, n, [](uint8_t b) { return b; }, codePage == 65001 ? 0xCC : 0x80);
}

void ov::NoteComplexBytes(CDocCore* doc, const char* bytes, int64_t n, uint32_t codePage, const char16_t* table)
{
    if (!doc->m_bCheckChars && AnyComplexBytes(bytes, n, codePage, table))
        doc->m_bCheckChars = true;
}

ov::HRESULT CStrLine::StoreSingleByteText(CDocCore* doc, const char* bytes, int32_t n, uint32_t codePage,
                                          bool /*replaceNul*/, int32_t* invalidPos, CMyHeap2Base* heap,
                                          const char16_t* table)
{
    if (n == 0) {
        m_pText = &EmptyStrStruct;
        m_byFlags &= uint8_t(~LINE_IN_SOURCE);
    } else {
        StrStruct* block = ReserveBlock(doc, heap, n);
        if (!block)
            return ov::E_OUTOFMEMORY;
        char16_t* dst = block->Text();
        const auto* src = reinterpret_cast<const uint8_t*>(bytes);
        // The table maps NUL to a visible unit, so no NUL pass follows.
        for (int32_t i = 0; i < n; ++i)
            dst[i] = table[src[i]];
        NoteInvalid(codePage, bytes, n, invalidPos);
        FinishBlock(this, block, n);
        ov::NoteComplexUnits(doc, dst, n);
    }
    m_wFlags |= LineFlag::Held;
    return ov::S_OK;
}

ov::HRESULT CStrLine::StoreWideTextValidate(CDocCore* doc, const char* bytes, int32_t n, uint32_t codePage,
                                            bool replaceNul, int32_t* invalidPos, CMyHeap2Base* heap)
{
    return StoreConverted<true>(this, doc, bytes, n, codePage, replaceNul, invalidPos, heap);
}

ov::HRESULT CStrLine::StoreWideText(CDocCore* doc, const char* bytes, int32_t n, uint32_t codePage, bool replaceNul,
                                    int32_t* invalidPos, CMyHeap2Base* heap)
{
    return StoreConverted<false>(this, doc, bytes, n, codePage, replaceNul, invalidPos, heap);
}

int64_t ConvertBytes(uint32_t codePage, const char* bytes, int64_t n, std::vector<char16_t>& buf)
{
    if (n <= 0)
        return 0;
    if (n > INT32_MAX) {
        errno = ERANGE;
        return -1;
    }
    if (buf.size() < size_t(n) + 1)
        buf.resize(size_t(n) + 1);
    errno = 0;
    int units = ov::MultiByteToUtf16(codePage, 0, bytes, int(n), buf.data(), int(n));
    if (units == 0 && errno == ERANGE) {
        // Replaced sequences may give more units than bytes: ask for the size.
        errno = 0;
        const int needed = ov::MultiByteToUtf16(codePage, 0, bytes, int(n), nullptr, 0);
        if (needed <= 0)
            return -1;
        buf.resize(size_t(needed) + 1);
        errno = 0;
        units = ov::MultiByteToUtf16(codePage, 0, bytes, int(n), buf.data(), needed);
    }
    return units == 0 && errno != 0 ? -1 : units;
}

int64_t FindFirstInvalidChar(uint32_t codePage, const char* bytes, int64_t n)
{
    // Stateful pages are checked by the converter's own strict decoding: a sequence is
    // lossy exactly when that decoding refuses it.
    int64_t at = -1;
    if (ov::FirstInvalidOfWhole(codePage, bytes, n, at))
        return at;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    int64_t units = 0;
    for (int64_t i = 0; i < n;) {
        const int64_t len = SequenceLength(codePage, p + i, n - i);
        char16_t out[4];
        const int got = ConvertAlone(codePage, bytes + i, len, out, 4);
        if (got == 0)
            return units;
        units += got;
        i += len;
    }
    return -1;
}

int64_t GetWideLength(uint32_t codePage, const char* bytes, int64_t n)
{
    if (IsWholeTextPage(codePage)) {
        const int64_t at = FindFirstInvalidChar(codePage, bytes, n);
        return at >= 0 ? at : ov::MultiByteToUtf16(codePage, 0, bytes, int(n), nullptr, 0);
    }
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    int64_t units = 0;
    for (int64_t i = 0; i < n;) {
        const int64_t len = ov::IsLeadByteOf(codePage, p[i]) && i + 1 < n ? 2 : 1;
        char16_t out = 0;
        if (ConvertAlone(codePage, bytes + i, len, &out, 1) == 0 && ov::IsNoUnicodeTranslationError(ov::LastError()))
            break;
        ++units;
        i += len;
    }
    return units;
}

namespace {

// The Japanese decoders are the converter itself: strictly, the units before the first
// sequence it refuses; otherwise all its units, into the sink.
int DecodeThroughConverter(uint32_t codePage, bool strict, const char* bytes, int64_t n, CDecodeSink& sink)
{
    int64_t bad = -1;
    if (strict)
        ov::FirstInvalidOfWhole(codePage, bytes, n, bad);
    std::vector<char16_t> units;
    const int64_t count = ConvertBytes(codePage, bytes, n, units);
    if (count < 0)
        return strict ? 1 : 0;
    const int64_t keep = bad >= 0 ? std::min(bad, count) : count;
    for (int64_t k = 0; k < keep; ++k)
        if (!Put(sink, units[size_t(k)]))
            return 2;
    return bad >= 0 ? 1 : 0;
}

}  // namespace

int DecodeEucJp(bool strict, const char* bytes, int64_t n, CDecodeSink& sink)
{
    return DecodeThroughConverter(51932, strict, bytes, n, sink);
}

int DecodeIso2022Jp(uint32_t codePage, bool strict, const char* bytes, int64_t n, CDecodeSink& sink)
{
    return DecodeThroughConverter(codePage, strict, bytes, n, sink);
}

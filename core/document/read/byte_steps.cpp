// The line-store steps of the byte-encoding readers (byte table or code-page converter
// into a heap block), the check-characters note, and the length and validity of a byte
// line in its code page with the two Japanese decoders behind them.

#include "core/document/doc_core.h"
#include "core/document/read/read_text.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/kernels/kernel_table.h"

#include <cstring>
#include <vector>

namespace {

constexpr char16_t Katakana_MiddleDot = 0x30FB;

bool AnyAtOrAbove300(const char16_t* text, int64_t n)
{
    bool any = false;
    for (int64_t i = 0; i < n; ++i)
        any |= text[i] >= 0x300;
    return any;
}

bool AnyAtOrAbove300Swapped(const char16_t* text, int64_t n)
{
    // A big-endian unit read in host order holds its high byte low: U+0300 and above
    // have a low byte of 3 or more.
    bool any = false;
    for (int64_t i = 0; i < n; ++i)
        any |= (text[i] & 0xFF) >= 3;
    return any;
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
// answers 0 it is asked for the size and the bytes are converted again into a block of
// that size. A second failure is the conversion's failure status.
ov::HRESULT ConvertIntoBlock(CStrLine* line, CDocCore* doc, CMyHeap2Base* heap, uint32_t codePage, const char* bytes,
                             int32_t n, bool replaceNul)
{
    StrStruct* block = ReserveBlock(doc, heap, n);
    if (!block)
        return ov::E_OUTOFMEMORY;
    int units = ov::MultiByteToUtf16(codePage, 0, bytes, n, block->Text(), n);
    if (units == 0) {
        const int needed = ov::MultiByteToUtf16(codePage, 0, bytes, n, nullptr, 0);
        if (needed <= 0)
            return ov::LastErrorFailure();
        block = ReserveBlock(doc, heap, needed);
        if (!block)
            return ov::E_OUTOFMEMORY;
        units = ov::MultiByteToUtf16(codePage, 0, bytes, n, block->Text(), needed);
        if (units == 0)
            return ov::LastErrorFailure();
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

// A JIS X 0208 row/cell pair (both bytes 0x21 to 0x7E) as one unit through code page 932;
// 0 when it does not give exactly one unit.
char16_t JisPairToUnit(uint8_t first, uint8_t second)
{
    const unsigned f = first - 0x21u;
    const uint8_t lead = uint8_t(f <= 0x3D ? 0x81 + f / 2 : 0xC1 + f / 2);
    const uint8_t trail = uint8_t((first & 1) == 0 ? second + 0x7E : second < 0x60 ? second + 0x1F : second + 0x20);
    const char pair[2] = {char(lead), char(trail)};
    char16_t unit = 0;
    return ov::MultiByteToUtf16(932, ov::MbErrInvalidChars, pair, 2, &unit, 1) == 1 ? unit : char16_t(0);
}

char16_t KatakanaByte(uint8_t b)
{
    const char c = char(b | 0x80);
    char16_t unit = 0;
    return ov::MultiByteToUtf16(932, ov::MbErrInvalidChars, &c, 1, &unit, 1) == 1 ? unit : Katakana_MiddleDot;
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

bool IsJapaneseStateful(uint32_t codePage)
{
    return codePage == 50220 || codePage == 50221 || codePage == 50222 || codePage == 51932;
}

}  // namespace

void ov::NoteComplexUnits(CDocCore* doc, const char16_t* text, int64_t n)
{
    if (!doc->m_bCheckChars && AnyAtOrAbove300(text, n))
        doc->m_bCheckChars = true;
}

void ov::NoteComplexUnitsSwapped(CDocCore* doc, const char16_t* text, int64_t n)
{
    if (!doc->m_bCheckChars && AnyAtOrAbove300Swapped(text, n))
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

int64_t FindFirstInvalidChar(uint32_t codePage, const char* bytes, int64_t n)
{
    if (codePage == 51932 || (codePage >= 50220 && codePage <= 50222)) {
        CDecodeSink counter;
        const int result = codePage == 51932 ? DecodeEucJp(true, bytes, n, counter)
                                             : DecodeIso2022Jp(codePage, true, bytes, n, counter);
        return result == 1 ? counter.m_nCount : -1;
    }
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
    if (IsJapaneseStateful(codePage)) {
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

int DecodeEucJp(bool strict, const char* bytes, int64_t n, CDecodeSink& sink)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    for (int64_t i = 0; i < n;) {
        const uint8_t b = p[i];
        char16_t unit;
        if (b < 0x80) {
            unit = b;
            i += 1;
        } else if (i + 1 >= n) {
            return strict ? 1 : 0;
        } else {
            const uint8_t c = p[i + 1];
            i += 2;
            if (b == 0x8E) {
                if (c >= 0xA1 && c <= 0xDF)
                    unit = char16_t(c + 0xFEC0);
                else if (strict)
                    return 1;
                else
                    unit = c < 0x80 ? c : Katakana_MiddleDot;
            } else if (b >= 0xA1 && b <= 0xFE && c >= 0xA1 && c <= 0xFE) {
                unit = JisPairToUnit(uint8_t(b - 0x80), uint8_t(c - 0x80));
                if (!unit)
                    unit = Katakana_MiddleDot;
            } else if (strict) {
                return 1;
            } else {
                unit = Katakana_MiddleDot;
            }
        }
        if (!Put(sink, unit))
            return 2;
    }
    return 0;
}

namespace {

enum EJisMode : uint8_t { JisSingle, JisDouble, JisKana, JisShiftKana };

// Recognises an escape sequence that switches the mode at p; 0 when there is none.
int SwitchAt(const uint8_t* p, int64_t left, EJisMode& mode)
{
    if (left < 3 || p[0] != 0x1B)
        return 0;
    if (p[1] == 0x24 && (p[2] == 0x40 || p[2] == 0x42))
        mode = JisDouble;
    else if (p[1] == 0x28 && (p[2] == 0x42 || p[2] == 0x4A))
        mode = JisSingle;
    else if (p[1] == 0x28 && p[2] == 0x49)
        mode = JisKana;
    else
        return 0;
    return 3;
}

// Puts a run of single-byte mode through code page 932: false when the sink is full.
bool PutRun(const char* run, int64_t len, CDecodeSink& sink)
{
    if (len <= 0)
        return true;
    std::vector<char16_t> units(size_t(len) + 1);
    const int got = ov::MultiByteToUtf16(932, 0, run, int(len), units.data(), int(units.size()));
    for (int k = 0; k < got; ++k)
        if (!Put(sink, units[size_t(k)]))
            return false;
    return true;
}

}  // namespace

int DecodeIso2022Jp(uint32_t codePage, bool strict, const char* bytes, int64_t n, CDecodeSink& sink)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    EJisMode mode = JisSingle, beforeShift = JisSingle;
    int64_t runStart = -1;
    auto flush = [&](int64_t end) {
        const bool ok = runStart < 0 || PutRun(bytes + runStart, end - runStart, sink);
        runStart = -1;
        return ok;
    };
    auto isSwitch = [&](int64_t i) {
        EJisMode probe = mode;
        return p[i] == 0x0E || p[i] == 0x0F || SwitchAt(p + i, n - i, probe) != 0;
    };
    for (int64_t i = 0; i < n;) {
        const uint8_t b = p[i];
        if (const int len = SwitchAt(p + i, n - i, mode)) {
            if (!flush(i))
                return 2;
            i += len;
            continue;
        }
        if (b == 0x0E || b == 0x0F) {
            if (!flush(i))
                return 2;
            if (b == 0x0E && mode != JisShiftKana) {
                beforeShift = mode;
                mode = JisShiftKana;
            } else if (b == 0x0F && mode == JisShiftKana) {
                mode = beforeShift;
            }
            ++i;
            continue;
        }
        if (mode == JisSingle) {
            if (strict && b >= 0x80)
                return 1;
            if (runStart < 0)
                runStart = i;
            ++i;
            continue;
        }
        char16_t unit;
        if (mode == JisDouble) {
            if (i + 1 >= n || isSwitch(i + 1)) {
                if (strict)
                    return 1;
                ++i;
                continue;
            }
            unit = b >= 0x21 && b <= 0x7E && p[i + 1] >= 0x21 && p[i + 1] <= 0x7E ? JisPairToUnit(b, p[i + 1]) : 0;
            if (!unit) {
                if (strict)
                    return 1;
                unit = Katakana_MiddleDot;
            }
            i += 2;
        } else {
            if (strict && (codePage == 50220 || b >= 0x80))
                return 1;
            unit = KatakanaByte(b);
            ++i;
        }
        if (!Put(sink, unit))
            return 2;
    }
    return flush(n) ? 0 : 2;
}

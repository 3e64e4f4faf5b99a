// Bytes of one line in the file's encoding, one variant per encoding class: loaded text
// is measured, text still in the source file counts its stored bytes, and UTF-16 text in
// the temporary line file is copied out into the walk's scratch buffer when the variant
// must convert it.

#include "core/document/doc_core.h"
#include "core/document/layout/file_bytes.h"

#include "core/runtime/host/codepage/code_page.h"

namespace {

constexpr int64_t LineEndBytes[4] = {2, 1, 1, 0};

/// Units of a line's UTF-16 text copied out of the temporary line file; null on failure.
const char16_t* CopyOutOfLineFile(const CStrLine* rec, CDocCore* doc, CLineBuf& scratch)
{
    const uint32_t n = rec->m_cbStored;
    const int need = int(n / 2 + 35);
    char16_t* buf = scratch.m_n >= need ? scratch.m_p : scratch.TryGetBuf(need);
    if (!buf || !doc->m_TempLineFile.Read(buf, rec->GetStoredPos(), n))
        return nullptr;
    return buf;
}

int64_t MultiByteBytes(uint32_t codePage, const char16_t* text, int64_t n)
{
    if (n <= 0)
        return 0;
    if (n > 0x7FFFFFFF)
        return -1;
    const int bytes = ov::Utf16ToMultiByte(codePage, 0, text, int(n), nullptr, 0, nullptr);
    return bytes > 0 ? bytes : -1;
}

bool ConverterPage(uint32_t codePage)
{
    return (codePage >= 50220 && codePage <= 50222) || codePage == 51932;
}

int64_t ConvBytes(uint32_t codePage, IMLangConvertCharset* conv, const char16_t* text, int64_t n)
{
    if (n <= 0)
        return 0;
    if (conv) {
        const int64_t bytes = Utf16ToFileBytes(conv, text, n);
        return bytes > 0 ? bytes : -1;
    }
    return ConverterPage(codePage) ? MultiByteBytes(codePage, text, n) : -1;
}

/// The shared steps: loaded text by measure(text, n), no bytes, bytes in the source file,
/// else UTF-16 in the line file by stored(n) or, when stored returns below -1, measured
/// after copying out.
template <class TMeasure, class TStored>
int64_t Variant(const CStrLine* rec, CDocCore* doc, CLineBuf& scratch, int64_t endBytes, TMeasure measure,
                TStored stored)
{
    int64_t bytes;
    if (rec->m_pText) {
        bytes = measure(rec->m_pText->Text(), int64_t(rec->m_pText->m_nLen));
    } else if (rec->m_cbStored == 0) {
        bytes = 0;
    } else if (rec->InSourceFile()) {
        bytes = rec->m_cbStored;
    } else {
        bytes = stored(int64_t(rec->m_cbStored));
        if (bytes < -1) {
            if (rec->m_cbStored < 2) {
                bytes = 0;
            } else {
                const char16_t* text = CopyOutOfLineFile(rec, doc, scratch);
                bytes = text ? measure(text, int64_t(rec->m_cbStored / 2)) : -1;
            }
        }
    }
    return bytes < 0 ? -1 : bytes + endBytes;
}

constexpr auto CopyOut = [](int64_t) -> int64_t { return -2; };

}  // namespace

int64_t CStrLine::GetByteLengthUtf16(const CStrLine* rec, CDocCore* doc, uint32_t, CLineBuf& scratch,
                                     IMLangConvertCharset*)
{
    return Variant(
        rec, doc, scratch, 2 * LineEndBytes[rec->GetLineEnd()],
        [](const char16_t*, int64_t n) { return n < 0 ? -1 : 2 * n; }, [](int64_t n) { return n & ~int64_t(1); });
}

int64_t CStrLine::GetByteLengthSbcs(const CStrLine* rec, CDocCore* doc, uint32_t, CLineBuf& scratch,
                                    IMLangConvertCharset*)
{
    return Variant(
        rec, doc, scratch, LineEndBytes[rec->GetLineEnd()], [](const char16_t*, int64_t n) { return n < 0 ? -1 : n; },
        [](int64_t n) { return n / 2; });
}

int64_t CStrLine::GetByteLengthConv(const CStrLine* rec, CDocCore* doc, uint32_t codePage, CLineBuf& scratch,
                                    IMLangConvertCharset* conv)
{
    return Variant(
        rec, doc, scratch, LineEndBytes[rec->GetLineEnd()],
        [&](const char16_t* text, int64_t n) { return n < 0 ? -1 : ConvBytes(codePage, conv, text, n); }, CopyOut);
}

int64_t CStrLine::GetByteLength(const CStrLine* rec, CDocCore* doc, uint32_t codePage, CLineBuf& scratch,
                                IMLangConvertCharset*)
{
    return Variant(
        rec, doc, scratch, LineEndBytes[rec->GetLineEnd()],
        [&](const char16_t* text, int64_t n) { return n < 0 ? -1 : MultiByteBytes(codePage, text, n); }, CopyOut);
}

int64_t CStrLine::GetByteLengthBinary(const CStrLine* rec, CDocCore* doc, uint32_t, CLineBuf& scratch,
                                      IMLangConvertCharset*)
{
    return Variant(
        rec, doc, scratch, 0, [](const char16_t*, int64_t n) { return n < -2 ? -1 : n / 3; },
        [](int64_t n) { return n / 6; });
}

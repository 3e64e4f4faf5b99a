// The line encoders: wide, hexadecimal and code-page forms and their dispatch.

#include "core/document/save/line_encoders.h"

#include "core/document/save/my_file_write.h"
#include "core/document/save/save_driver.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/hex_digit.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <cstring>

namespace {

// Makes buf hold at least n bytes (its content is discarded when it grows); false when
// memory ran out.
bool Reserve(CSaveBuf& buf, int64_t n)
{
    if (buf.m_p && buf.m_n >= n)
        return true;
    return buf.TryGetBuf(n) != nullptr;
}

// Where an encoder puts its bytes: straight into the writer's buffer when the most it can
// write fits there (saving a copy per line), else into the scratch buffer, appended after.
class CEncodeTarget {
public:
    CEncodeTarget(CMyFileWrite& writer, CSaveBuf& buf) : m_writer(writer), m_buf(buf) {}

    /// Room for most bytes; null when it cannot be had (the writer's status tells a failed
    /// write of its buffer).
    char* Get(int64_t most)
    {
        m_bDirect = uint64_t(most) <= m_writer.BufferBytes();
        if (m_bDirect)
            return m_writer.ReserveTail(uint64_t(most));
        return Reserve(m_buf, most) ? m_buf.m_p : nullptr;
    }
    /// Appends the len bytes written at the room.
    bool Finish(int64_t len)
    {
        if (m_bDirect) {
            m_writer.Commit(uint64_t(len));
            return true;
        }
        return len == 0 || m_writer.Write(m_buf.m_p, uint64_t(len));
    }

private:
    CMyFileWrite& m_writer;
    CSaveBuf& m_buf;
    bool m_bDirect = false;
};

bool AppendEol(char* dst, int64_t& len, const char* eol, int eolLen)
{
    if (eolLen > 0) {
        std::memcpy(dst + len, eol, size_t(eolLen));
        len += eolLen;
    }
    return true;
}

// Bytes per unit the converter of a code page may need at most.
int64_t CodePageFactor(uint32_t codePage)
{
    if (codePage >= 1250 && codePage <= 1258)
        return 1;
    if (codePage < 50000)
        return 2;
    if (codePage >= 50220 && codePage <= 50222)
        return 8;
    return 5;
}

// The Mac CJK code pages read well but do not write back the bytes they were read from, and
// 50225 has no encoder: saving in them is refused.
bool IsRefusedTarget(uint32_t codePage)
{
    return (codePage >= 10001 && codePage <= 10003) || codePage == 10008 || codePage == 50225;
}

// A line that must be encoded in codePage, which cannot be written (never, or not on this
// system): the writer's status says so, and the line is not written.
bool RefuseUnwritable(CMyFileWrite& writer)
{
    if (writer.m_hr == 0)
        writer.m_hr = StatusSaveCodePageNotWritable;
    return false;
}

uint32_t ConversionFlags(uint32_t codePage)
{
    return codePage <= 50219 && codePage != 42 ? 0x400 : 0;
}

// Counts the characters of text that the code page writes as its default character, and
// the column of the first. Called only for a text whose conversion used the default.
uint64_t CountDefaultChars(uint32_t codePage, uint32_t flags, const char16_t* text, int64_t n, int64_t& first)
{
    uint64_t count = 0;
    first = -1;
    char scratch[16];
    for (int64_t i = 0; i < n;) {
        const int units = i + 1 < n && text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 &&
                                  text[i + 1] <= 0xDFFF
                              ? 2
                              : 1;
        if (text[i] >= 0x80) {
            bool used = false;
            const int got = ov::Utf16ToMultiByte(codePage, flags, text + i, units, scratch, sizeof scratch, &used);
            if (used || got == 0) {
                if (count++ == 0)
                    first = i;
            }
        }
        i += units;
    }
    return count;
}

bool IsHighSurrogate(char16_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool IsLowSurrogate(char16_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

bool EncodeWideSub(CMyFileWrite& writer, const char16_t* text, int64_t n, uint32_t codePage, CSaveBuf& buf,
                   const char* eol, int eolLen)
{
    if (codePage == 65537) {
        if (n > 0 && !writer.Write(text, uint64_t(2 * n)))
            return false;
        return eolLen <= 0 || writer.Write(eol, uint64_t(eolLen));
    }
    CEncodeTarget target(writer, buf);
    char* out = target.Get(2 * n + std::max(eolLen, 0) + 128);
    if (!out)
        return false;
    int64_t len = 2 * n;
    memcpySwap(out, reinterpret_cast<const char*>(text), static_cast<unsigned long>(len));
    AppendEol(out, len, eol, eolLen);
    return target.Finish(len);
}

bool EncodeHexSub(CMyFileWrite& writer, const char16_t* text, int64_t n, CSaveBuf& buf, const char* eol, int eolLen)
{
    CEncodeTarget target(writer, buf);
    char* out = target.Get(n + 1088);
    if (!out)
        return false;
    int64_t len = 0;
    for (int64_t i = 0; i < n; ++i) {
        const int high = ov::HexDigitValue(text[i]);
        if (high < 0)
            continue;
        if (i + 1 == n) {
            out[len++] = char(high);
            break;
        }
        const int low = ov::HexDigitValue(text[i + 1]);
        if (low < 0) {
            out[len++] = char(high << 4);
            continue;  // the non-digit is looked at again, and skipped
        }
        out[len++] = char((high << 4) | low);
        ++i;
    }
    AppendEol(out, len, eol, eolLen > 2 ? 2 : eolLen);
    return target.Finish(len);
}

// The most bytes the code-page encoder may write for n units, without the line end.
int64_t CodePageCapacity(uint32_t codePage, int64_t n)
{
    if (codePage == 65539)
        return n + 96;
    if (codePage == 65001)
        return 3 * n + 96;
    return CodePageFactor(codePage) * n + 96;
}

// Converts through the code page's converter into out; the byte count (0 when the
// conversion failed) and the characters written as the default character noted.
int64_t ConvertCodePage(CMyFileWrite& writer, const char16_t* text, int64_t n, uint32_t codePage, char* out,
                        int64_t capacity, bool asciiSafe)
{
    const uint32_t flags = ConversionFlags(codePage);
    bool usedDefault = false;
    int64_t len;
    if (asciiSafe) {
        int used = 0;
        len = WideCharToMultiByteAsciiSafe(codePage, flags, text, long(n), out, long(capacity), &used);
        usedDefault = used != 0;
    } else {
        len = ov::Utf16ToMultiByte(codePage, flags, text, int(n), out, int(std::min<int64_t>(capacity, 0x7FFFFFFF)),
                                   &usedDefault);
    }
    if (len > 0 && usedDefault) {
        int64_t first = -1;
        const uint64_t count = CountDefaultChars(codePage, flags, text, n, first);
        writer.NoteLossy(count, first);
    }
    return len;
}

bool EncodeCodePageSub(CMyFileWrite& writer, const char16_t* text, int64_t n, uint32_t codePage, CSaveBuf& buf,
                       bool asciiSafe, const char* eol, int eolLen)
{
    if (IsRefusedTarget(codePage))
        return RefuseUnwritable(writer);
    const int64_t capacity = CodePageCapacity(codePage, n);
    CEncodeTarget target(writer, buf);
    char* out = target.Get(capacity + std::max(eolLen, 0));
    if (!out)
        return false;
    int64_t len = 0;
    if (codePage == 65539) {
        // Binary text keeps the low byte of each unit: a wider one is lost.
        uint64_t wide = 0;
        int64_t first = -1;
        for (int64_t i = 0; i < n; ++i)
            if (text[i] > 0xFF && wide++ == 0)
                first = i;
        writer.NoteLossy(wide, first);
        WideCharToMultiByteBinary(text, text + n, out);
        len = n;
    } else if (codePage == 65001) {
        len = Utf16ToUtf8_unbound(text, long(n), out);
        NoteLoneSurrogates(writer, text, n, len);
    } else if (n > 0) {
        len = ConvertCodePage(writer, text, n, codePage, out, capacity, asciiSafe);
        // A text that gives no bytes was not written: an unknown code page or a failed
        // conversion. Dropping it silently would lose the line.
        if (len <= 0)
            return ov::HasConverter(codePage) ? false : RefuseUnwritable(writer);
    }
    AppendEol(out, len, eol, eolLen);
    return target.Finish(len);
}

bool EncodeCharsetSub(CMyFileWrite& writer, const char16_t* text, int64_t n, IMLangConvertCharset* conv,
                      CSaveBuf& buf, const char* eol, int eolLen)
{
    if (!conv)
        return false;
    if (IsRefusedTarget(conv->m_nCodePage))
        return RefuseUnwritable(writer);
    const int64_t capacity = std::min<int64_t>(8 * n + 1088, 0xFFFFFFFF);
    CEncodeTarget target(writer, buf);
    char* out = target.Get(capacity + std::max(eolLen, 0));
    if (!out)
        return false;
    int64_t len = Utf16ToFileBytes(conv, text, n, out, capacity);
    if (len < 0)
        return ov::HasConverter(conv->m_nCodePage) ? false : RefuseUnwritable(writer);
    AppendEol(out, len, eol, eolLen);
    return target.Finish(len);
}

}  // namespace

bool IsNeverWrittenCodePage(uint32_t codePage)
{
    return IsRefusedTarget(codePage);
}

bool IsWritableCodePage(uint32_t codePage)
{
    switch (codePage) {
    case 65000:
    case 65001:
    case 65537:
    case 65538:
    case 65539:
    case 65540:
        return true;
    default:
        return !IsRefusedTarget(codePage) && ov::HasConverter(codePage);
    }
}

uint64_t CountLoneSurrogates(const char16_t* text, int64_t n, int64_t& first)
{
    uint64_t count = 0;
    first = -1;
    const char16_t* last = text + std::max<int64_t>(n, 0);
    // Units below the surrogates are skipped by the kernel; others are looked at one by one.
    for (const char16_t* p = text; (p = NextOutsideRange(p, last, 0, 0xD800)) != nullptr; ++p) {
        if (IsHighSurrogate(*p) && p + 1 < last && IsLowSurrogate(p[1])) {
            ++p;
        } else if (IsHighSurrogate(*p) || IsLowSurrogate(*p)) {
            if (count++ == 0)
                first = p - text;
        }
    }
    return count;
}

void NoteLoneSurrogates(CMyFileWrite& writer, const char16_t* text, int64_t n, int64_t bytesWritten)
{
    if (bytesWritten == n)
        return;
    int64_t first = -1;
    const uint64_t count = CountLoneSurrogates(text, n, first);
    writer.NoteLossy(count, first);
}

bool EncodeWide(CMyFileWrite& writer, const char16_t* text, int64_t n, uint32_t codePage, CSaveBuf& buf)
{
    return EncodeWideSub(writer, text, n, codePage, buf, nullptr, 0);
}

bool EncodeWideEol(CMyFileWrite& writer, const char16_t* text, int64_t n, uint32_t codePage, CSaveBuf& buf,
                   const char* eol, int eolLen)
{
    return EncodeWideSub(writer, text, n, codePage, buf, eol, eolLen);
}

bool EncodeHex(CMyFileWrite& writer, const char16_t* text, int64_t n, CSaveBuf& buf)
{
    return EncodeHexSub(writer, text, n, buf, nullptr, 0);
}

bool EncodeHexEol(CMyFileWrite& writer, const char16_t* text, int64_t n, CSaveBuf& buf, const char* eol, int eolLen)
{
    return EncodeHexSub(writer, text, n, buf, eol, eolLen);
}

bool EncodeCharset(CMyFileWrite& writer, const char16_t* text, int64_t n, IMLangConvertCharset* conv, CSaveBuf& buf)
{
    return EncodeCharsetSub(writer, text, n, conv, buf, nullptr, 0);
}

bool EncodeCharsetEol(CMyFileWrite& writer, const char16_t* text, int64_t n, IMLangConvertCharset* conv,
                      CSaveBuf& buf, const char* eol, int eolLen)
{
    return EncodeCharsetSub(writer, text, n, conv, buf, eol, eolLen);
}

bool EncodeCodePage(CMyFileWrite& writer, const char16_t* text, int64_t n, uint32_t codePage, CSaveBuf& buf,
                    bool asciiSafe)
{
    return EncodeCodePageSub(writer, text, n, codePage, buf, asciiSafe, nullptr, 0);
}

bool EncodeCodePageEol(CMyFileWrite& writer, const char16_t* text, int64_t n, uint32_t codePage, CSaveBuf& buf,
                       bool asciiSafe, const char* eol, int eolLen)
{
    return EncodeCodePageSub(writer, text, n, codePage, buf, asciiSafe, eol, eolLen);
}

bool EncodeLine(CMyFileWrite& writer, const char16_t* text, int64_t n, uint32_t codePage,
                IMLangConvertCharset* conv, CSaveBuf& buf, bool asciiSafe)
{
    if (codePage == 65537 || codePage == 65538)
        return EncodeWide(writer, text, n, codePage, buf);
    if (codePage == 65540)
        return EncodeHex(writer, text, n, buf);
    if (conv)
        return EncodeCharset(writer, text, n, conv, buf);
    return EncodeCodePage(writer, text, n, codePage, buf, asciiSafe);
}

bool EncodeLineEol(CMyFileWrite& writer, const char16_t* text, int64_t n, uint32_t codePage,
                   IMLangConvertCharset* conv, CSaveBuf& buf, bool asciiSafe, const char* eol, int eolLen)
{
    if (codePage == 65537 || codePage == 65538)
        return EncodeWideEol(writer, text, n, codePage, buf, eol, eolLen);
    if (codePage == 65540)
        return EncodeHexEol(writer, text, n, buf, eol, eolLen);
    if (conv)
        return EncodeCharsetEol(writer, text, n, conv, buf, eol, eolLen);
    return EncodeCodePageEol(writer, text, n, codePage, buf, asciiSafe, eol, eolLen);
}

// Code pages with no table of our own, converted by ICU's converters: HZ-GB-2312 (52936),
// a stateful seven-bit form of GB 2312. Each thread keeps one converter per code page,
// reset before every call, so a call never sees the state another call left.

#include "core/runtime/host/codepage/detail/codecs.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

namespace ov::cp {
namespace {

struct CIcuPage {
    uint32_t nCodePage;
    const char* pszName;
};

constexpr CIcuPage Pages[] = {
    {52936, "HZ"},
};
constexpr int PageCount = sizeof Pages / sizeof Pages[0];

int IndexOf(uint32_t codePage)
{
    for (int i = 0; i < PageCount; ++i)
        if (Pages[i].nCodePage == codePage)
            return i;
    return -1;
}

// The calling thread's converters, closed when the thread ends.
struct CThreadConverters {
    UConverter* apConv[PageCount] = {};
    bool abFailed[PageCount] = {};
    ~CThreadConverters()
    {
        for (UConverter* conv : apConv)
            if (conv)
                ucnv_close(conv);
    }
};
thread_local CThreadConverters t_converters;

// Notes that a character had no code, then writes the substitution byte.
void U_CALLCONV SubstituteNoting(const void* context, UConverterFromUnicodeArgs* args,
                                 const UChar* units, int32_t length, UChar32 codePoint,
                                 UConverterCallbackReason reason, UErrorCode* status)
{
    if (reason <= UCNV_IRREGULAR)
        *static_cast<bool*>(const_cast<void*>(context)) = true;
    UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, units, length, codePoint, reason, status);
}

// The thread's converter of the code page, reset; null when ICU has none.
UConverter* ConverterOf(uint32_t codePage)
{
    const int index = IndexOf(codePage);
    if (index < 0 || t_converters.abFailed[index])
        return nullptr;
    UConverter*& conv = t_converters.apConv[index];
    if (!conv) {
        UErrorCode status = U_ZERO_ERROR;
        conv = ucnv_open(Pages[index].pszName, &status);
        if (U_SUCCESS(status))
            ucnv_setSubstChars(conv, "?", 1, &status);
        if (U_FAILURE(status) || !conv) {
            if (conv)
                ucnv_close(conv);
            conv = nullptr;
            t_converters.abFailed[index] = true;
            return nullptr;
        }
    }
    ucnv_reset(conv);
    return conv;
}

bool IsConversionError(UErrorCode status)
{
    return status == U_INVALID_CHAR_FOUND || status == U_ILLEGAL_CHAR_FOUND
           || status == U_TRUNCATED_CHAR_FOUND || status == U_ILLEGAL_ESCAPE_SEQUENCE
           || status == U_UNSUPPORTED_ESCAPE_SEQUENCE;
}

int32_t Capacity(size_t cap) { return static_cast<int32_t>(std::min<size_t>(cap, INT32_MAX)); }

// How an input converted with flush off ended, judged by the line feed that follows a line
// of the reader (which takes the break off before it decodes the line).
enum class EHzEnd { Between, SoftBreak, Inside };

// The units the converter gives for the probe as the end of its input, or an empty view
// with failed set when it reports an error.
std::u16string_view Probe(UConverter* conv, const char* probe, size_t length, UChar (&out)[8], bool& failed)
{
    UChar* to = out;
    const char* from = probe;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(conv, &to, out + 8, &from, probe + length, nullptr, true, &status);
    failed = U_FAILURE(status);
    return failed ? std::u16string_view() : std::u16string_view(reinterpret_cast<const char16_t*>(out), size_t(to - out));
}

// HZ's converter drops bytes that end the input inside a sequence (a lone tilde, a GB 2312
// lead byte without its trail) without an error. Only a tilde can open a sequence, so an
// input without one ends between sequences in ASCII. Otherwise the converter, left as the
// input (converted with flush off) ended, is given the line feed that follows a line of
// the reader (which takes the break off before it decodes the line): exactly the line feed
// is an end between sequences in ASCII. Anything else is an end in GB 2312 (which holds
// the line feed as a lead byte) or inside a sequence: the input is converted again and
// given "~}\n". Exactly the line feed is an end between sequences in GB 2312; "~}\n" is a
// lone tilde in ASCII, which with the line's break is a soft line break (HZ reads "~\n" as
// nothing); the last bytes of any other were lost (a tilde or a lead byte in GB 2312, or a
// switch to GB 2312 with no character before the break, which the converter refuses).
// The probes end the conversion, so no copy of the converter is made; the second
// conversion is for lines that do not end in ASCII, which the writer never makes.
EHzEnd HzEndOf(UConverter* conv, const char* src, size_t len)
{
    if (!std::memchr(src, '~', len))
        return EHzEnd::Between;
    UChar out[8];
    bool failed = false;
    if (Probe(conv, "\n", 1, out, failed) == u"\n" && !failed)
        return EHzEnd::Between;
    ucnv_reset(conv);
    UChar scratch[1024];
    const char* from = src;
    for (;;) {
        UChar* to = scratch;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(conv, &to, scratch + 1024, &from, src + len, nullptr, false, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR)
            continue;
        if (U_FAILURE(status))
            return EHzEnd::Inside;
        break;
    }
    const std::u16string_view again = Probe(conv, "~}\n", 3, out, failed);
    if (failed)
        return EHzEnd::Inside;
    return again == u"\n" ? EHzEnd::Between : again == u"~}\n" ? EHzEnd::SoftBreak : EHzEnd::Inside;
}

// HZ: the input converted with flush off (the end checked as above). A lost end is an
// invalid character when strict, else one substitution character (as any other byte the
// converter cannot read). A soft line break at the end reads as nothing, as HZ defines it
// with the line's break; strict decoding refuses it, since a text without it cannot give
// the file's bytes back (so a document opened with one asks before a save).
int64_t HzToUtf16(UConverter* conv, const uint8_t* src, size_t len, char16_t* dst, size_t cap, bool strict)
{
    const char* from = reinterpret_cast<const char*>(src);
    const char* const end = from + len;
    UChar scratch[1024];
    int64_t n = 0;
    UErrorCode status = U_ZERO_ERROR;
    for (;;) {
        UChar* const start = dst ? reinterpret_cast<UChar*>(dst) + n : scratch;
        UChar* to = start;
        UChar* const limit = dst ? reinterpret_cast<UChar*>(dst) + cap : scratch + 1024;
        status = U_ZERO_ERROR;
        ucnv_toUnicode(conv, &to, limit, &from, end, nullptr, false, &status);
        n += to - start;
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            if (dst)
                return ResultRange;
            continue;
        }
        break;
    }
    if (U_FAILURE(status))
        return IsConversionError(status) ? ResultIllegal : ResultCodePage;
    const EHzEnd ended = HzEndOf(conv, reinterpret_cast<const char*>(src), len);
    if (ended != EHzEnd::Between) {
        if (strict)
            return ResultIllegal;
        if (ended == EHzEnd::SoftBreak)
            return n;
        if (dst) {
            if (static_cast<size_t>(n) >= cap)
                return ResultRange;
            dst[n] = u'\uFFFD';
        }
        ++n;
    }
    return n;
}

} // namespace

bool IsIcuCodePage(uint32_t codePage) { return IndexOf(codePage) >= 0; }

int64_t IcuToUtf16(uint32_t codePage, const uint8_t* src, size_t len, char16_t* dst, size_t cap,
                   bool strict)
{
    UConverter* conv = ConverterOf(codePage);
    if (!conv)
        return ResultCodePage;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(conv, strict ? UCNV_TO_U_CALLBACK_STOP : UCNV_TO_U_CALLBACK_SUBSTITUTE,
                        nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return ResultCodePage;
    if (ucnv_getType(conv) == UCNV_HZ)
        return HzToUtf16(conv, src, len, dst, cap, strict);
    const int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(dst), dst ? Capacity(cap) : 0,
                                    reinterpret_cast<const char*>(src), static_cast<int32_t>(len),
                                    &status);
    if (status == U_BUFFER_OVERFLOW_ERROR)
        return dst ? ResultRange : n;
    if (U_FAILURE(status))
        return IsConversionError(status) ? ResultIllegal : ResultCodePage;
    return n;
}

int64_t Utf16ToIcu(uint32_t codePage, const char16_t* src, size_t len, uint8_t* dst, size_t cap,
                   bool* usedDefault)
{
    UConverter* conv = ConverterOf(codePage);
    if (!conv)
        return ResultCodePage;
    bool used = false;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(conv, SubstituteNoting, &used, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return ResultCodePage;
    // Each line is converted on its own and ends in ASCII, so a reader of any line, or of
    // the whole text, starts it in ASCII: the converter would otherwise stay in GB 2312
    // across a line end. CR and LF are written as they are. The HZ converter starts each
    // conversion with a switch to ASCII ("~}") although text starts in ASCII; that switch
    // changes nothing and is left out.
    COut<uint8_t> out{dst, cap};
    bool full = false;
    char buffer[1024];
    for (size_t i = 0; i < len && !full && U_SUCCESS(status);) {
        size_t j = i;
        while (j < len && src[j] != u'\r' && src[j] != u'\n')
            ++j;
        if (j > i) {
            ucnv_resetFromUnicode(conv);
            bool first = true, gb = false;
            int pending = 0;  // 1 after a tilde that starts an escape, 2 after a GB lead byte
            const UChar* from = reinterpret_cast<const UChar*>(src + i);
            const UChar* end = reinterpret_cast<const UChar*>(src + j);
            do {
                char* to = buffer;
                status = U_ZERO_ERROR;
                ucnv_fromUnicode(conv, &to, buffer + sizeof buffer, &from, end, nullptr, true, &status);
                const char* p = buffer;
                if (first && to - p >= 2 && p[0] == '~' && p[1] == '}')
                    p += 2;
                first = false;
                for (; p < to && !full; ++p) {
                    // Follows the escapes: "~{" enters GB 2312, "~}" leaves it, "~~" is a
                    // tilde; in GB 2312 bytes come in pairs, and only a tilde that starts a
                    // pair starts an escape.
                    if (pending == 1)
                        gb = *p == '{' ? true : *p == '}' ? false : gb;
                    pending = pending != 0 ? 0 : *p == '~' ? 1 : gb ? 2 : 0;
                    full = !out.Put(static_cast<uint8_t>(*p));
                }
            } while (status == U_BUFFER_OVERFLOW_ERROR && !full);
            // The converter leaves a line that ends in GB 2312 without the switch back.
            if (gb && !full)
                full = !out.Put('~') || !out.Put('}');
        }
        for (; j < len && (src[j] == u'\r' || src[j] == u'\n') && !full; ++j)
            full = !out.Put(static_cast<uint8_t>(src[j]));
        i = j;
    }
    // The converter stays with the thread: it must not keep a pointer to this frame.
    UErrorCode reset = U_ZERO_ERROR;
    ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &reset);
    if (full)
        return ResultRange;
    if (U_FAILURE(status))
        return ResultCodePage;
    *usedDefault = used;
    return static_cast<int64_t>(out.n);
}

int IcuLongestUnit(uint32_t codePage)
{
    UConverter* conv = ConverterOf(codePage);
    if (!conv)
        return 0;
    const int most = ucnv_getMaxCharSize(conv);
    switch (ucnv_getType(conv)) {
    case UCNV_ISO_2022: case UCNV_HZ: case UCNV_EBCDIC_STATEFUL: case UCNV_UTF7: case UCNV_IMAP_MAILBOX:
    case UCNV_SCSU: case UCNV_BOCU1:
        // A designation or shift of up to four bytes before the character and one after.
        return most + 8;
    default:
        return most;
    }
}

int64_t IcuFirstInvalid(uint32_t codePage, const uint8_t* src, size_t len)
{
    UConverter* conv = ConverterOf(codePage);
    if (!conv)
        return ResultCodePage;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return ResultCodePage;
    UChar buffer[1024];
    const char* from = reinterpret_cast<const char*>(src);
    const char* end = from + len;
    int64_t units = 0;
    // HZ: flush off, the end checked afterwards (the converter drops a sequence cut by
    // the end without an error; a soft line break at the end is refused as in strict
    // decoding).
    const bool hz = ucnv_getType(conv) == UCNV_HZ;
    for (;;) {
        UChar* to = buffer;
        status = U_ZERO_ERROR;
        ucnv_toUnicode(conv, &to, buffer + 1024, &from, end, nullptr, !hz, &status);
        units += to - buffer;
        if (status == U_BUFFER_OVERFLOW_ERROR)
            continue;
        if (U_FAILURE(status))
            return units;
        return hz && HzEndOf(conv, reinterpret_cast<const char*>(src), len) != EHzEnd::Between ? units : -1;
    }
}

} // namespace ov::cp

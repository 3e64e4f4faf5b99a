// View cuts of find in files for UTF-16 and byte text (one template per routine over the
// unit type), the conversion of a view's bytes and the round trip of a find text.

#include "core/document/grep/grep_views.h"

#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/code_page_names.h"
#include "core/runtime/host/codepage/multibyte_map.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>

namespace {

constexpr char16_t Cr = 0x0D, Lf = 0x0A;

const char16_t* LastLineEnd(const char16_t* first, int64_t n)
{
    return n > 0 ? wmemrchr2X(first, Cr, Lf, (unsigned long)n) : nullptr;
}
const char* LastLineEnd(const char* first, int64_t n)
{
    return n > 0 ? memrchr2X(first, '\r', '\n', (unsigned long)n) : nullptr;
}

// The last line end in [text + from, text + to), counted from the CR of a CR LF (also when
// that CR lies just before from, so that a cut never splits a CR LF): its index, or -1.
template <class TUnit>
int64_t LastBreak(const TUnit* text, int64_t from, int64_t to)
{
    const TUnit* at = LastLineEnd(text + from, to - from);
    if (!at)
        return -1;
    if (*at == TUnit(Lf) && at > text && at[-1] == TUnit(Cr))
        --at;
    return at - text;
}

// The line end breaks line ends before the one at cut, never before from; cut itself when
// none is there.
template <class TUnit>
int64_t BreaksBefore(const TUnit* text, int64_t from, int64_t cut, int32_t breaks)
{
    int64_t at = cut;
    for (int32_t k = 0; k < breaks; ++k) {
        const int64_t before = LastBreak(text, from, at);
        if (before < 0)
            break;
        at = before;
    }
    return at;
}

// A unit that may belong to a number, a date or an address ("1,234.5", "10.0.0.1",
// "2026-12-29", "fe80::1").
template <class TUnit>
bool IsNumberPart(TUnit c)
{
    const char16_t u = char16_t(static_cast<std::make_unsigned_t<TUnit>>(c));
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F') || u == u'.' ||
           u == u',' || u == u':' || u == u'-' || u == u'+' || u == u'/' || u == u'_' || u == u'\'';
}

// The cut every routine makes first: none below the threshold (advance: the whole view),
// else at the last line end of the second half. False when that half holds no line end.
template <class TUnit>
bool CutAtLineEnd(const TUnit* text, int64_t& searched, int32_t findBreaks, int64_t cutFrom, int64_t& advance)
{
    advance = searched;
    if (searched < cutFrom)
        return true;
    const int64_t cut = LastBreak(text, cutFrom, searched);
    if (cut < 0)
        return false;
    searched = cut;
    advance = BreaksBefore(text, cutFrom, cut, findBreaks);
    return true;
}

template <class TUnit>
int64_t CutView(const TUnit* text, int64_t& searched, int32_t findLength, int32_t findBreaks, int64_t cutFrom)
{
    int64_t advance = 0;
    if (CutAtLineEnd(text, searched, findBreaks, cutFrom, advance))
        return advance;
    // No line end: everything is searched; a match that starts in the overlap is the next
    // view's.
    const int64_t overlap = std::max<int64_t>(findLength - 1, 0) + std::max<int32_t>(findBreaks, 0);
    return std::max<int64_t>(searched - overlap, 1);
}

template <class TUnit>
int64_t CutViewAtLine(const TUnit* text, int64_t& searched, int32_t findBreaks, int64_t cutFrom, int64_t fixedCut)
{
    int64_t advance = 0;
    if (CutAtLineEnd(text, searched, findBreaks, cutFrom, advance))
        return advance;
    if (searched <= fixedCut)
        return searched;
    int64_t at = fixedCut;
    // A number split by the cut would be read short on both sides: cut before it, at most
    // back to the threshold or half the fixed cut, whichever is nearer the start (the fixed
    // cut of bytes in a view of 128 MiB lies at the threshold itself).
    const int64_t floor = std::min(cutFrom, fixedCut / 2);
    if (IsNumberPart(text[at - 1]) && IsNumberPart(text[at])) {
        while (at > floor && IsNumberPart(text[at - 1]))
            --at;
        if (at == 0 || (at == floor && IsNumberPart(text[at - 1])))
            at = fixedCut;  // one number over the whole stretch: nothing better to do
    }
    searched = at;
    return at;
}

}  // namespace

int64_t GrepCutViewW(const char16_t* text, int64_t& searched, int32_t findLength, int32_t findBreaks, int64_t cutFrom)
{
    return CutView(text, searched, findLength, findBreaks, cutFrom);
}

int64_t GrepCutViewA(const char* text, int64_t& searched, int32_t findLength, int32_t findBreaks, int64_t cutFrom)
{
    return CutView(text, searched, findLength, findBreaks, cutFrom);
}

int64_t GrepCutViewAtLineW(const char16_t* text, int64_t& searched, int32_t findBreaks, int64_t cutFrom,
                           int64_t fixedCut)
{
    return CutViewAtLine(text, searched, findBreaks, cutFrom, fixedCut);
}

int64_t GrepCutViewAtLineA(const char* text, int64_t& searched, int32_t findBreaks, int64_t cutFrom, int64_t fixedCut)
{
    return CutViewAtLine(text, searched, findBreaks, cutFrom, fixedCut);
}

int64_t GrepBytesToUtf16(uint32_t codePage, const char* bytes, int64_t n, char16_t* out, int64_t capacity,
                         const ov::CMultiByteInfo& converter)
{
    if (n <= 0 || capacity <= 0)
        return 0;
    if (converter.m_bSingleByte && converter.m_pMap && converter.m_nCodePage == codePage) {
        const int64_t units = std::min(n, capacity);
        const char16_t* map = converter.m_pMap;
        int64_t i = 0;
        if (converter.m_bAsciiSafe) {
            // Runs of ASCII bytes are their own units: widened by the UTF-8 kernel; the
            // bytes of 0x80 and above between them go through the table.
            while (i < units) {
                const char* high = NextChar80OrAbove(bytes + i, long(units - i));
                const int64_t run = high ? high - (bytes + i) : units - i;
                if (run > 0)
                    Utf8ToUtf16_fast(bytes + i, long(run), out + i, long(run));
                i += run;
                for (; i < units && uint8_t(bytes[i]) >= 0x80; ++i)
                    out[i] = map[uint8_t(bytes[i])];
            }
        }
        for (; i < units; ++i)
            out[i] = map[uint8_t(bytes[i])];
        return units;
    }
    return std::max<int64_t>(BytesToWideHost(codePage, bytes, n, out, capacity), 0);
}

bool CodePageRoundTrips(uint32_t codePage, const char16_t* text, int64_t n, const ov::CMultiByteInfo& converter)
{
    if (n <= 0)
        return true;
    const int64_t size = 6 * n + 256;
    const std::unique_ptr<char[]> bytes(new (std::nothrow) char[size_t(size)]);
    if (!bytes)
        return false;
    const int64_t written = WideToMultiByteHost(codePage, text, n, bytes.get(), size);
    if (written <= 0)
        return false;
    const std::unique_ptr<char16_t[]> back(new (std::nothrow) char16_t[size_t(written) + 1]);
    if (!back)
        return false;
    const int64_t units = GrepBytesToUtf16(codePage, bytes.get(), written, back.get(), written + 1, converter);
    return units == n && std::equal(text, text + n, back.get());
}

// Conversion of UTF-16 into a byte code page with character references for what the code
// page lacks, the record that drives it, and the HTML 4 names of U+00A0..U+00FF.

#include "core/document/layout/file_bytes.h"
#include "core/document/save/line_encoders.h"

#include "core/runtime/host/codepage/code_page.h"

#include <algorithm>
#include <cstring>

// The HTML 4 names: the floor's entity table answers newer aliases for some of these code
// points (for example "NonBreakingSpace"), so saving keeps the original list.
const char16_t* const HtmlLatin1Names[96] = {
    u"nbsp",   u"iexcl",  u"cent",   u"pound",  u"curren", u"yen",    u"brvbar", u"sect",
    u"uml",    u"copy",   u"ordf",   u"laquo",  u"not",    u"shy",    u"reg",    u"macr",
    u"deg",    u"plusmn", u"sup2",   u"sup3",   u"acute",  u"micro",  u"para",   u"middot",
    u"cedil",  u"sup1",   u"ordm",   u"raquo",  u"frac14", u"frac12", u"frac34", u"iquest",
    u"Agrave", u"Aacute", u"Acirc",  u"Atilde", u"Auml",   u"Aring",  u"AElig",  u"Ccedil",
    u"Egrave", u"Eacute", u"Ecirc",  u"Euml",   u"Igrave", u"Iacute", u"Icirc",  u"Iuml",
    u"ETH",    u"Ntilde", u"Ograve", u"Oacute", u"Ocirc",  u"Otilde", u"Ouml",   u"times",
    u"Oslash", u"Ugrave", u"Uacute", u"Ucirc",  u"Uuml",   u"Yacute", u"THORN",  u"szlig",
    u"agrave", u"aacute", u"acirc",  u"atilde", u"auml",   u"aring",  u"aelig",  u"ccedil",
    u"egrave", u"eacute", u"ecirc",  u"euml",   u"igrave", u"iacute", u"icirc",  u"iuml",
    u"eth",    u"ntilde", u"ograve", u"oacute", u"ocirc",  u"otilde", u"ouml",   u"divide",
    u"oslash", u"ugrave", u"uacute", u"ucirc",  u"uuml",   u"yacute", u"thorn",  u"yuml",
};

namespace {

// For these pages `InitConvertCharset` tests characters against page 932 instead of the page
// itself, and turns on the yen replacement.
bool IsJapaneseMailPage(uint32_t codePage)
{
    return codePage == 50220 || codePage == 50221 || codePage == 50222 || codePage == 51932;
}

// The output of one conversion: bytes go to out (when there is one) at p, never beyond
// capacity; without out only p counts.
struct COutput {
    char* out;
    int64_t capacity;
    int64_t p = 0;

    // Comparing n with the room left avoids overflowing a sum. A refused write copies nothing and
    // leaves p unchanged.
    bool Put(const char* bytes, int64_t n)
    {
        if (out) {
            if (n > capacity - p)
                return false;
            std::memcpy(out + p, bytes, size_t(n));
        }
        p += n;
        return true;
    }
};

// Converts a run of representable text; false when it gives no bytes or does not fit.
bool PutRun(const IMLangConvertCharset& conv, const char16_t* text, int64_t n, COutput& o)
{
    // Empty runs are normal, for example between two neighbouring characters that both need
    // references, and must not count as a failed conversion.
    if (n <= 0)
        return true;
    int got;
    if (o.out) {
        const int64_t room = o.capacity - o.p;
        // A full buffer is refused here, so the converter is never called with an output size of
        // zero except in the counting branch below.
        if (room <= 0)
            return false;
        got = ov::Utf16ToMultiByte(conv.m_nCodePage, conv.m_dwFlags, text, int(n), o.out + o.p,
                                   int(std::min<int64_t>(room, 0x7FFFFFFF)), nullptr);
    } else {
        got = ov::Utf16ToMultiByte(conv.m_nCodePage, conv.m_dwFlags, text, int(n), nullptr, 0, nullptr);
    }
    if (got <= 0)
        return false;
    o.p += got;
    return true;
}

// The reference is assembled in a local buffer and put in one piece, so a full output never ends
// in half a reference.
bool PutReference(const IMLangConvertCharset& conv, uint32_t code, COutput& o)
{
    // The longest decimal reference to a code point, &#1114111;, takes 10 chars and the longest
    // name takes 8 with its & and ;.
    char ref[24];
    int len = 0;
    ref[len++] = '&';
    // With names on, U+00E9 reads entry 0xE9 - 0xA0 = 73 and gives &eacute;. With names off it
    // gives &#233;.
    if (conv.m_bNamedEntity && code >= 0xA0 && code <= 0xFF) {
        for (const char16_t* name = HtmlLatin1Names[code - 0xA0]; *name; ++name)
            ref[len++] = char(*name);
    } else {
        ref[len++] = '#';
        char digits[12];
        int k = 0;
        // Digits come out lowest first and are copied back in reverse: 8364 is collected as 4, 6,
        // 3, 8.
        do {
            digits[k++] = char('0' + code % 10);
            code /= 10;
        } while (code);
        while (k)
            ref[len++] = digits[--k];
    }
    ref[len++] = ';';
    return o.Put(ref, len);
}

// Converts one code point with the test page and flags, which can differ from the output ones. It
// counts as representable only if bytes came back and no default character was substituted.
bool Representable(const IMLangConvertCharset& conv, const char16_t* text, int units)
{
    char scratch[16];
    bool used = false;
    const int got = ov::Utf16ToMultiByte(conv.m_nTestCodePage, conv.m_dwTestFlags, text, units, scratch,
                                         sizeof scratch, &used);
    return got > 0 && !used;
}

// The path without references: one conversion of the entire text, where an empty result is
// reported as -1.
int64_t WholeText(const IMLangConvertCharset& conv, const char16_t* text, int64_t n, char* out, int64_t capacity)
{
    int got;
    if (out) {
        if (capacity <= 0)
            return -1;
        got = ov::Utf16ToMultiByte(conv.m_nCodePage, conv.m_dwFlags, text, int(n), out,
                                   int(std::min<int64_t>(capacity, 0x7FFFFFFF)), nullptr);
    } else {
        got = ov::Utf16ToMultiByte(conv.m_nCodePage, conv.m_dwFlags, text, int(n), nullptr, 0, nullptr);
    }
    return got > 0 ? got : -1;
}

}  // namespace

void InitConvertCharset(IMLangConvertCharset& record, uint32_t codePage, bool named)
{
    record.m_nCodePage = codePage;
    record.m_dwFlags = codePage <= 50219 && codePage != 42 ? 0x400 : 0;
    record.m_nTestCodePage = IsJapaneseMailPage(codePage) ? 932 : codePage;
    // Page 50221 converts with flags 0 but is tested as 932 with 0x400. Page 1252 uses 0x400 for
    // both, and 65001 uses 0 for both.
    record.m_dwTestFlags = record.m_nTestCodePage == codePage ? record.m_dwFlags : 0x400;
    record.m_bNamedEntity = named;
    record.m_bYenToBackslash = codePage == 932 || IsJapaneseMailPage(codePage);
}

// Returns the byte count, or -1 on failure, when out may already hold the bytes of earlier runs.
// With a null out it only counts, so a caller can size the buffer first and then convert with the
// same arguments.
int64_t Utf16ToFileBytes(IMLangConvertCharset* conv, const char16_t* text, int64_t n, char* out, int64_t capacity)
{
    if (n <= 0)
        return 0;
    // The converter takes int lengths, so longer texts are refused before n is narrowed.
    if (n >= (int64_t(1) << 31) || !conv)
        return -1;
    bool used = false;
    // This trial over the whole text writes nothing. It only finds out whether any character would
    // be substituted, so that ordinary text skips the slower walk.
    const int tested = ov::Utf16ToMultiByte(conv->m_nTestCodePage, conv->m_dwTestFlags, text, int(n), nullptr, 0, &used);
    // A yen sign forces the walk even when the page can represent it, since only the walk turns it
    // into a backslash.
    const bool yenSeen = conv->m_bYenToBackslash && std::find(text, text + n, u'\u00A5') != text + n;
    if ((tested <= 0 || !used) && !yenSeen)
        return WholeText(*conv, text, n, out, capacity);
    COutput o{out, capacity};
    // Start of the text not yet written. Representable characters just extend the run, which is
    // flushed before each backslash or reference. With page 28591, "a€b" gives "a", "&#8364;" and
    // "b", 9 bytes.
    int64_t run = 0;
    for (int64_t i = 0; i < n;) {
        // A surrogate pair is tested and referenced as one code point, so U+1F600 becomes
        // &#128512; and not two references. A lone surrogate is handled as a single unit.
        const bool pair = i + 1 < n && text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 &&
                          text[i + 1] <= 0xDFFF;
        const int units = pair ? 2 : 1;
        const uint32_t code = pair ? (uint32_t(text[i] - 0xD800) << 10) + uint32_t(text[i + 1] - 0xDC00) + 0x10000
                                   : uint32_t(text[i]);
        // Checked before the representability test, which could otherwise leave the yen sign in
        // the run.
        if (code == 0xA5 && conv->m_bYenToBackslash) {
            if (!PutRun(*conv, text + run, i - run, o) || !o.Put("\\", 1))
                return -1;
            run = i + 1;
        } else if (!Representable(*conv, text + i, units)) {
            if (!PutRun(*conv, text + run, i - run, o) || !PutReference(*conv, code, o))
                return -1;
            run = i + units;
        }
        i += units;
    }
    // Writes what follows the last replaced character, which may be nothing.
    if (!PutRun(*conv, text + run, n - run, o))
        return -1;
    return o.p;
}

int64_t Utf16ToFileBytes(IMLangConvertCharset* conv, const char16_t* text, int64_t n)
{
    return Utf16ToFileBytes(conv, text, n, nullptr, 0);
}

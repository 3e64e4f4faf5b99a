// The byte path of the count check: separator counts of lines still untouched in a
// byte-encoding source file, taken on their stored bytes with the byte forms of the
// separator scanners. The bytes decide a line only where they give exactly what the
// UTF-16 scan gives: a clean line, and (validation of one-line records) a quoting problem
// whose position, counted in bytes, is also its position in UTF-16 units. Every other
// line goes to the UTF-16 scan, so both paths give the same counts, messages and
// positions.

#include "core/csv/sep_count_bytes.h"
#include "core/document/csv/validate_run.h"
#include "core/document/doc_core.h"
#include "core/document/read/my_file.h"
#include "core/document/read/thread_buf.h"
#include "core/document/str_line.h"
#include "core/runtime/kernels/kernel_table.h"

bool SepByteSafe(uint32_t cp, uint8_t b)
{
    if (b == 0 || b >= 0x80)
        return false;
    if (cp == 932)  // trail bytes of double-byte characters run from 0x40
        return b < 0x40;
    if (cp == 65000)  // shifted sequences hold letters, digits, '+', '/' and end with '-'
        return !((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '+' ||
                 b == '/' || b == '-');
    return true;
}

bool SepBytesAreUnits(uint32_t cp, bool singleByteTable, const char* first, const char* last)
{
    if (singleByteTable)
        return true;
    if (cp == 65000)  // '+' opens a shifted sequence: ASCII bytes are not one unit each
        return first == last;
    return first == last || !NextChar80OrAbove(first, long(last - first));
}

CSepByteCount CountSepBytes(const char* first, const char* last, const CThreadAdjustSepPosData& run, EKindBytes kind,
                            bool markdown, bool validate)
{
    const char* sep = reinterpret_cast<const char*>(run.m_pDelimiterBytes);
    const int sepLen = int(run.m_nDelimiterLength);
    const char quote = char(run.m_byQuote);
    CSepByteCount r;
    if (markdown && (first == last || !memchr_fast(first, '|', static_cast<unsigned long>(last - first)))) {
        r.m_bKeepCount = true;  // not a table row: it keeps the count of the row before it
        return r;
    }
    switch (kind) {
    case EKindBytes::Plain:
        r.m_nCount = sepLen == 1 ? int32_t(CountCharA(first, last, sep[0])) : CountSepStrA(sep, sepLen, first, last);
        return r;
    case EKindBytes::Escape:
        if (sepLen == 1)
            CountSepEscMdA(markdown, first, last, &r.m_nCount, sep);
        else
            r.m_nCount = CountSepEscStrA(sep, sepLen, first, last);
        return r;
    case EKindBytes::Quoted:
        break;
    }
    if (sepLen == 1) {
        const int c = CountCharQuotedA(first, last, sep[0], quote);
        if (c >= 0) {
            r.m_nCount = c;
            return r;
        }
        if (!validate) {
            // A problem stops the worker at the line whichever scanner finds it; the UTF-16
            // scan decides how (a record may go on over the next lines).
            r.m_bUtf16 = true;
            return r;
        }
        r.m_nFlags = ValidateQuotedLineA(first, last, &r.m_nCount, sep, &r.m_nProblem, quote);
    } else {
        r.m_nFlags = validate ? ValidateQuotedLineStrA(first, last, &r.m_nCount, sep, sepLen, &r.m_nProblem, quote)
                              : CountSepQuotedLenientStrA(first, last, &r.m_nCount, sep, sepLen, quote, &r.m_nProblem);
    }
    if (r.m_nFlags != 0 && (!validate || (r.m_nFlags & SepOpenQuotedCell)))
        r.m_bUtf16 = true;
    return r;
}

ESepBytes CountLineBytes(CDocCore& doc, const CStrLine* rec, const CThreadAdjustSepPosData& run, CThreadBuf* ctx,
                         EKindBytes kind, bool validate, CSepByteCount& out)
{
    if (rec->m_pText || !rec->InSourceFile())
        return ESepBytes::Utf16;
    const uint32_t n = rec->m_cbStored;
    const char* bytes = "";
    if (n > 0) {
        CMyFile& file = doc.m_File;
        const uint64_t pos = rec->GetStoredPos();
        const bool inView = file.m_pViewData && pos >= file.m_nDataStart && pos + n <= file.m_nDataEnd;
        if (run.m_bMappedView && inView)
            bytes = file.m_pViewData + (pos - file.m_nDataStart);
        else if (run.m_bMappedView && file.m_nStorage == StoragePartialViews)
            return ESepBytes::OutsideView;
        else
            bytes = ctx ? file.MapRange(pos, n, false, ctx->m_window) : file.GetBytes(pos, n);
        if (!bytes)
            return ESepBytes::Utf16;
    }
    const bool markdown = doc.m_pMarkdown != nullptr;
    out = CountSepBytes(bytes, bytes + n, run, kind, markdown, validate);
    if (out.m_bUtf16)
        return ESepBytes::Utf16;
    // A problem position counted in bytes is kept only where bytes and UTF-16 units agree.
    if (out.m_nFlags && !SepBytesAreUnits(doc.m_nFileCodePage, doc.m_bSingleByteCP, bytes, bytes + out.m_nProblem))
        return ESepBytes::Utf16;
    return ESepBytes::Counted;
}

// The byte path of the count check: separator counts of lines still untouched in a
// byte-encoding source file, taken on their stored bytes. The bytes only decide that a
// line is clean; a line they cannot decide exactly as the UTF-16 scan does (a quoting
// problem, a string separator on a line with a quote) goes to the UTF-16 scan, so both
// paths give the same counts, messages and positions.

#include "core/document/csv/validate_run.h"
#include "core/document/doc_core.h"
#include "core/document/read/my_file.h"
#include "core/document/read/thread_buf.h"
#include "core/document/str_line.h"
#include "core/runtime/kernels/kernel_table.h"

namespace {

/// Occurrences of the separator without overlap; 0 for a line shorter than it. With
/// escape, one preceded by a backslash is passed over unless it starts the line.
template <bool TEscape>
int32_t CountStrBytes(const char* first, const char* last, const char* sep, int sepLen)
{
    int32_t n = 0;
    for (const char* from = first; last - from >= sepLen;) {
        const char* hit = memstr_sbcs(from, last, sep, sepLen);
        if constexpr (TEscape) {
            while (hit && hit != first && hit[-1] == '\\')
                hit = last - (hit + 1) >= sepLen ? memstr_sbcs(hit + 1, last, sep, sepLen) : nullptr;
        }
        if (!hit)
            break;
        ++n;
        from = hit + sepLen;
    }
    return n;
}

/// Separators that stand at the line's start or follow a byte other than a backslash.
int32_t CountEscBytes(const char* first, const char* last, char sep)
{
    int32_t n = 0;
    for (const char* p = first; p < last;) {
        const char* hit = memchr_fast(p, sep, static_cast<unsigned long>(last - p));
        if (!hit)
            break;
        if (hit == first || hit[-1] != '\\')
            ++n;
        p = hit + 1;
    }
    return n;
}

}  // namespace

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

int32_t CountSepBytes(const char* first, const char* last, const CThreadAdjustSepPosData& run, bool escape,
                      bool quoted)
{
    const char* sep = reinterpret_cast<const char*>(run.m_pDelimiterBytes);
    const int sepLen = int(run.m_nDelimiterLength);
    if (sepLen == 1) {
        if (quoted) {
            const int c = CountCharQuotedA(first, last, sep[0], char(run.m_byQuote));
            return c < 0 ? -1 : c;
        }
        return escape ? CountEscBytes(first, last, sep[0]) : int32_t(CountCharA(first, last, sep[0]));
    }
    if (escape)
        return CountStrBytes<true>(first, last, sep, sepLen);
    if (quoted && memchr_fast(first, char(run.m_byQuote), static_cast<unsigned long>(last - first)))
        return -1;
    return CountStrBytes<false>(first, last, sep, sepLen);
}

ESepBytes CountLineBytes(CDocCore& doc, const CStrLine* rec, const CThreadAdjustSepPosData& run, CThreadBuf* ctx,
                         bool escape, bool quoted, int* count)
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
    const int32_t c = CountSepBytes(bytes, bytes + n, run, escape, quoted);
    if (c < 0)
        return ESepBytes::Utf16;
    *count = c;
    return ESepBytes::Counted;
}

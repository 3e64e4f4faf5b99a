// The plain-string scan of find in files: one match loop, four instances (match case or
// not, line breaks of the find text literal or matching any line end) in one table of
// kernels for UTF-16 text, bytes with the single-byte kernels and bytes with the double-byte
// ones. Bytes are searched as bytes only where a byte-wise match means a character match.

#include "core/document/grep/grep_file_loop.h"
#include "core/document/grep/grep_scan_match.h"

#include "core/runtime/host/codepage/code_page.h"
#include "core/search/find_units.h"

namespace {

constexpr uint32_t CpUtf8 = 65001;

// The kernels of one instance.
template <bool IgnoreCase, bool AnyBreaks>
struct CPlainKernels {
    // matched is preset to n because only the two AnyBreaks kernels are handed it and may report
    // another length. A match's extent must therefore be taken from matched, not from the length
    // of the find text. alt, the other case of pat, is read by the IgnoreCase instances only.
    static const char16_t* Find(const char16_t* first, const char16_t* last, const char16_t* pat, int n,
                                const char16_t* alt, int& matched)
    {
        matched = n;
        if constexpr (IgnoreCase && AnyBreaks)
            return wmemstr_lf_ic(first, last, pat, n, alt, matched);
        else if constexpr (IgnoreCase)
            return wmemstr_ic(first, last, pat, n, alt);
        else if constexpr (AnyBreaks)
            return wmemstr_lf(first, last, pat, n, matched);
        else
            return wmemstr(first, last, pat, n);
    }
    // Case and line-break handling are fixed at compile time, but doubleByte stays a run-time
    // choice because it depends on the code page of the view being searched.
    static const char* Find(const char* first, const char* last, const char* pat, int n, const char* alt,
                            int& matched, bool doubleByte)
    {
        matched = n;
        if constexpr (IgnoreCase && AnyBreaks)
            return doubleByte ? memstr_lf_ic_dbcs(first, last, pat, n, alt, matched)
                              : memstr_lf_ic_sbcs(first, last, pat, n, alt, matched);
        else if constexpr (IgnoreCase)
            return doubleByte ? memstr_dbcs_ic(first, last, pat, n, alt) : memstr_sbcs_ic(first, last, pat, n, alt);
        else if constexpr (AnyBreaks)
            return doubleByte ? memstr_lf_dbcs(first, last, pat, n, matched) : memstr_lf_sbcs(first, last, pat, n, matched);
        else
            return doubleByte ? memstr_dbcs(first, last, pat, n) : memstr_sbcs(first, last, pat, n);
    }
};

// The UTF-8 (or ANSI) find text of a file searched as bytes.
struct CByteFind {
    const char* m_pText = nullptr;
    const char* m_pUpper = nullptr;
    // One length serves both case forms, so m_pUpper must hold as many bytes as m_pText.
    int32_t m_nLength = 0;
};

// Every code page other than UTF-8 gets the ANSI text, so a caller must first have ruled out other
// code pages, as SearchesBytes does.
CByteFind ByteFindOf(const CGrepData& run, uint32_t codePage)
{
    if (codePage == CpUtf8)
        return {run.m_pszFindUtf8, run.m_pszFindUtf8Upper, run.m_nFindUtf8Len};
    return {run.m_pszFindAnsi, run.m_pszFindAnsiUpper, run.m_nFindAnsiLen};
}

template <bool IgnoreCase, bool AnyBreaks>
class CPlainSearch final : public CGrepViewSearch {
    using Kernels = CPlainKernels<IgnoreCase, AnyBreaks>;

public:
    GrepViewCut Cut() const override { return GrepViewCut::Overlap; }
    bool SearchesInPieces() const override { return true; }
    // Whole words read the unit on each side of a match; so does the pair test of a find
    // holding a lone surrogate half (whether a match begins or ends inside a pair), which a
    // view cut inside a long line would otherwise hide.
    bool ReadsBesideMatches(const CGrepData& run) const override
    {
        return (run.m_nFindFlags & GrepWholeWord) != 0 ||
               (run.m_pszFind && ov::HoldsLoneHalf(run.m_pszFind, run.m_nFindLen));
    }

    bool SearchesBytes(const CGrepData& run, uint32_t codePage) const override
    {
        // The byte search makes no whole-word test, so accepting such a run here would report
        // matches inside longer words.
        if (run.m_nFindFlags & GrepWholeWord)
            return false;
        const uint32_t ansi = ov::AnsiCodePage();
        // With an ANSI code page of 1252, files in 1252 and 65001 go on to the tests below, while
        // one in 1251 is refused.
        if (codePage != CpUtf8 && (codePage != ansi || ansi == CpUtf8))
            return false;
        const CByteFind find = ByteFindOf(run, codePage);
        if (!find.m_pText || find.m_nLength <= 0)
            return false;
        if constexpr (IgnoreCase) {
            if (!find.m_pUpper || !*find.m_pUpper)
                return false;
            if (codePage == CpUtf8 && !GrepUtf8CaseFormsSearchable(find.m_pText, find.m_pUpper, find.m_nLength))
                return false;
        }
        return true;
    }

    int32_t FindLength(const CGrepData& run, bool bytes) const override
    {
        if (!bytes)
            return run.m_nFindLen;
        // The code page is not known here, so the longer of the two byte forms is given: "é" is
        // two bytes in UTF-8 and one in 1252, which makes 2.
        return std::max(run.m_nFindUtf8Len, run.m_nFindAnsiLen);
    }

    const char16_t* TextToWrite(const CGrepData& run, int32_t& n) const override
    {
        n = run.m_nFindLen;
        return run.m_pszFind;
    }

    ov::HRESULT Search(CGrepData& run, CGrepScanView<char16_t>& view) override
    {
        const int n = run.m_nFindLen;
        if (n <= 0 || !run.m_pszFind)
            return 1;
        const char16_t* alt = IgnoreCase && run.m_pszFindUpper ? run.m_pszFindUpper : run.m_pszFind;
        const bool whole = run.m_nFindFlags & GrepWholeWord;
        const char16_t* const start = view.m_pText;
        // A match must start before limit but may run on up to end. With 100 units searched and an
        // advance of 90, five units at 88 are reported, while a match at 90 ends the loop.
        const char16_t* const end = start + view.m_nSearched;
        const char16_t* const limit = start + view.m_nAdvance;
        const char16_t* cur = start + view.m_nFrom;
        while (cur < limit) {
            int matched = n;
            const char16_t* p = Kernels::Find(cur, end, run.m_pszFind, n, alt, matched);
            if (!p || p >= limit)
                break;
            // As every find road: no match begins or ends between the halves of a pair.
            if (ov::SplitsPair(start, end - start, p - start, matched) ||
                (whole && grep_scan::SplitsWord(start, end, p, matched))) {
                // Going on one unit after the start, not after the match, keeps overlapping
                // matches. Looking for the whole words "a a" in "ba a a", the match at 1 is
                // refused because of the "b", and the good one at 3 begins inside it.
                cur = p + 1;
                continue;
            }
            ov::HRESULT status = 1;
            // ReportMatch gets cur by reference and has to move it on; the loop does not advance
            // it after a reported match.
            if (grep_scan::ReportMatch(run, view, p, matched, cur, status) == grep_scan::Next::Stop)
                return status;
        }
        return 1;
    }

    ov::HRESULT Search(CGrepData& run, CGrepScanView<char>& view) override
    {
        const CByteFind find = ByteFindOf(run, view.m_nCodePage);
        const int n = find.m_nLength;
        if (n <= 0)
            return StatusGrepNotWritable;
        const char* alt = IgnoreCase && find.m_pUpper ? find.m_pUpper : find.m_pText;
        // UTF-8 needs no double-byte kernel: lead and continuation bytes have separate ranges, so
        // in well-formed text whole characters never match from the middle of another one.
        const bool doubleByte = view.m_nCodePage != CpUtf8 && !run.m_bFindAscii;
        const char* const start = view.m_pText;
        const char* const end = start + view.m_nSearched;
        const char* const limit = start + view.m_nAdvance;
        const char* cur = start + view.m_nFrom;
        while (cur < limit) {
            int matched = n;
            const char* p = Kernels::Find(cur, end, find.m_pText, n, alt, matched, doubleByte);
            if (!p || p >= limit)
                break;
            ov::HRESULT status = 1;
            if (grep_scan::ReportMatch(run, view, p, matched, cur, status) == grep_scan::Next::Stop)
                return status;
        }
        return 1;
    }
};

}  // namespace

// Walks both forms character by character and accepts them only if each pair has the same size and
// differs in at most one byte. "é" and "É" (C3 A9, C3 89) pass. "я" and "Я" (D1 8F, D0 AF) fail:
// taking either form at each byte would also accept D1 AF and D0 8F, which are other letters.
bool GrepUtf8CaseFormsSearchable(const char* lower, const char* upper, int32_t n)
{
    for (int32_t i = 0; i < n;) {
        auto sizeOf = [](uint8_t lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; };
        const int32_t size = sizeOf(uint8_t(lower[i]));
        // A change of size would put the two forms out of step: "ı" is two bytes (C4 B1) but its
        // capital "I" is one. The bound on n also refuses a character cut off at the end.
        if (i + size > n || sizeOf(uint8_t(upper[i])) != size)
            return false;
        int32_t differ = 0;
        for (int32_t k = 0; k < size; ++k) {
            if (k > 0 && ((uint8_t(upper[i + k]) & 0xC0) != 0x80 || (uint8_t(lower[i + k]) & 0xC0) != 0x80))
                return false;
            differ += lower[i + k] != upper[i + k];
        }
        // The count starts again for each character, so a long text may differ in many bytes, one
        // per character.
        if (differ > 1)
            return false;
        i += size;
    }
    return true;
}

// Turns the run's flags into one of four compiled instances, so the match loop tests neither
// option per match. Both flags switch a default off: with neither set, the search ignores case and
// lets a line break match any line end.
ov::HRESULT GrepFilePlain(CDocCore& core, CGrepData& run, CGrepUniqueData& task)
{
    const bool ignoreCase = !(run.m_nFindFlags & GrepMatchCase);
    const bool anyBreaks = !(run.m_nFindFlags & GrepLiteralBreaks);
    if (ignoreCase && anyBreaks) {
        CPlainSearch<true, true> search;
        return GrepFileLoop(core, run, task, search);
    }
    if (ignoreCase) {
        CPlainSearch<true, false> search;
        return GrepFileLoop(core, run, task, search);
    }
    if (anyBreaks) {
        CPlainSearch<false, true> search;
        return GrepFileLoop(core, run, task, search);
    }
    CPlainSearch<false, false> search;
    return GrepFileLoop(core, run, task, search);
}

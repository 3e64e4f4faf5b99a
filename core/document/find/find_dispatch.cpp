// The one entry that finds the next or previous match (`CDocCore::FindStringLogical`), its
// front end over multi-selections and cell blocks, and the fingerprint of a line range.

#include "core/document/find/find_setup.h"
#include "core/document/find/line_loaders.h"
#include "core/document/find/replace_string.h"
#include "core/document/find/scan_frame.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/source_watch.h"
#include "core/search/find_buffers.h"
#include "core/runtime/host/locale/locale.h"

#include "core/document/replace/line_guards.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <string>

namespace {

constexpr ov::HRESULT StatusNone = 1;
constexpr ov::HRESULT StatusFail = static_cast<ov::HRESULT>(0x80004005u);

/// The scan loop of the three remaining axes (storage and kind are chosen by the caller).
template <EFindStorage TS, EFindMatch TM>
ov::HRESULT CallScan(CDocCore& doc, bool forward, bool visible, bool sel, bool multiLine, const CFindScanArgs& args)
{
    using D = EFindDir;
    using F = EFindFilter;
    using R = EFindRange;
    using E = EFindEol;
    auto byEol = [&]<D TD, F TF, R TR>() {
        return multiLine ? doc.FindStringLogicalScan<TS, TM, TD, TF, TR, E::MultiLine>(args)
                         : doc.FindStringLogicalScan<TS, TM, TD, TF, TR, E::Lines>(args);
    };
    auto byRange = [&]<D TD, F TF>() {
        return sel ? byEol.template operator()<TD, TF, R::Sel>() : byEol.template operator()<TD, TF, R::Doc>();
    };
    auto byFilter = [&]<D TD>() {
        return visible ? byRange.template operator()<TD, F::Visible>() : byRange.template operator()<TD, F::All>();
    };
    return forward ? byFilter.template operator()<D::Next>() : byFilter.template operator()<D::Prev>();
}

/// The number-range loops of one storage: whole lines only.
template <EFindStorage S>
ov::HRESULT CallNumRangeScan(CDocCore& doc, bool forward, bool visible, bool sel, const CFindScanArgs& args)
{
    using D = EFindDir;
    using F = EFindFilter;
    using R = EFindRange;
    constexpr EFindMatch M = EFindMatch::NumRange;
    constexpr EFindEol E = EFindEol::Lines;
    auto byRange = [&]<D TD, F TF>() {
        return sel ? doc.FindStringLogicalScan<S, M, TD, TF, R::Sel, E>(args)
                   : doc.FindStringLogicalScan<S, M, TD, TF, R::Doc, E>(args);
    };
    auto byFilter = [&]<D TD>() {
        return visible ? byRange.template operator()<TD, F::Visible>() : byRange.template operator()<TD, F::All>();
    };
    return forward ? byFilter.template operator()<D::Next>() : byFilter.template operator()<D::Prev>();
}

CPointU SelStart(const CSel& sel)
{
    return CPointU{sel.m_nStartPos, sel.m_nStartLine};
}

CPointU SelEnd(const CSel& sel)
{
    return CPointU{sel.m_nEndPos, sel.m_nEndLine};
}

bool AtOrBefore(CPointU a, CPointU b)
{
    return a.y < b.y || (a.y == b.y && a.x <= b.x);
}

}  // namespace

ov::HRESULT CDocCore::FindStringLogical(const char16_t* pszFind, CPointU ptStart, CPointU& ptFoundStart,
                                        CPointU& ptFoundEnd, bool bSkipFirst, uint64_t nFlags,
                                        std::u16string& strReplaced, const char16_t* pszReplace,
                                        const CNumRange* pNumRange, const CRegex* pRegex, int nFindLines,
                                        bool bNotBol, bool bBox, const char16_t** ppMatch, int* pnMatchLen,
                                        int64_t llProgress, const CFuzzyFind* pFuzzy, CFindPageSink* pPage)
{
    // The room the scans grow in the thread's find buffers is given back after the find
    // (after the outermost find or run of finds holding them).
    const ov::CFindBuffersHold buffers;
    const bool sel = (nFlags & ovFindReplaceSelOnly) != 0;
    // With a replacement template the scans hand over the matched text, from which the
    // replacement is built once the match is final.
    const bool replace = pszReplace && *pszReplace;
    std::u16string matched;
    CFindScanArgs args{pszFind,   &ptStart,   &ptFoundStart, &ptFoundEnd, bSkipFirst, nFlags,
                       &strReplaced, pszReplace, pNumRange,  pRegex,      nFindLines, bNotBol,
                       sel && bBox, ppMatch,   pnMatchLen,   llProgress,  (nFlags & ovExFindFuzzy) ? pFuzzy : nullptr};
    // The regular-expression scans build the replacement themselves, while the engine's
    // groups belong to the match.
    const bool regexKind = pRegex && !pNumRange;
    // The fuzzy scans make no replacement text: the output is left as the caller gave it.
    const bool fuzzyKind = (nFlags & ovExFindFuzzy) && !pRegex && !pNumRange;
    args.pstrMatched = replace && !regexKind && !fuzzyKind ? &matched : nullptr;
    // A page takes matches only where the scan's result is final as it leaves the scan.
    args.pPage = args.pstrMatched ? nullptr : pPage;
    // Lines read in place from a file that changed would be searched as zeros or foreign
    // bytes; memory running out below the scan gives up the find, not the process.
    // A pass of many searches (a page of matches) holds one watch for all of them.
    const bool watched = !CSourceWatchPass::Covers(*this);
    const CSourceWatch watch(*this);
    if (const ov::HRESULT changed = watched ? watch.Check() : 0; changed < 0)
        return changed;
    auto scan = [&]() -> ov::HRESULT {
        const bool forward = (nFlags & FindForwardMask) != 0;
        const bool visible = IsFilterApplied();
        // Lines read in place from the file, or kept in the temporary line file, are reached
        // through the loaders of the wide (UTF-16, hexadecimal view) or byte storage.
        if (GetStorageKind() != 5) {
            const bool multiLine = (nFlags & (ovFindReplaceEmbeddedNL | ovExFindSeparateCRLF)) != 0;
            const bool matchCase = (nFlags & ovFindReplaceCase) != 0;
            // The readers' kind of the file's code page: its lines in the temporary line
            // file are read by the same reader.
            const bool bytes = LineTextKindOf(m_nFileCodePage) == ELineTextKind::Byte;
            if (pNumRange)
                return bytes ? CallNumRangeScan<EFindStorage::Byte>(*this, forward, visible, sel, args)
                             : CallNumRangeScan<EFindStorage::Wide>(*this, forward, visible, sel, args);
            if (pRegex)
                return bytes ? CallScan<EFindStorage::Byte, EFindMatch::Regex>(*this, forward, visible, sel, multiLine,
                                                                               args)
                             : CallScan<EFindStorage::Wide, EFindMatch::Regex>(*this, forward, visible, sel, multiLine,
                                                                               args);
            if (nFlags & ovExFindFuzzy)
                return bytes ? CallScan<EFindStorage::Byte, EFindMatch::Fuzzy>(*this, forward, visible, sel, multiLine,
                                                                               args)
                             : CallScan<EFindStorage::Wide, EFindMatch::Fuzzy>(*this, forward, visible, sel, multiLine,
                                                                               args);
            if (bytes)
                return matchCase ? CallScan<EFindStorage::Byte, EFindMatch::Case>(*this, forward, visible, sel,
                                                                                   multiLine, args)
                                 : CallScan<EFindStorage::Byte, EFindMatch::NoCase>(*this, forward, visible, sel,
                                                                                     multiLine, args);
            return matchCase
                       ? CallScan<EFindStorage::Wide, EFindMatch::Case>(*this, forward, visible, sel, multiLine, args)
                       : CallScan<EFindStorage::Wide, EFindMatch::NoCase>(*this, forward, visible, sel, multiLine,
                                                                          args);
        }
        if (pNumRange)
            return CallNumRangeScan<EFindStorage::Mem>(*this, forward, visible, sel, args);
        const bool multiLine = (nFlags & (ovFindReplaceEmbeddedNL | ovExFindSeparateCRLF)) != 0;
        if (pRegex)
            return CallScan<EFindStorage::Mem, EFindMatch::Regex>(*this, forward, visible, sel, multiLine, args);
        if (nFlags & ovExFindFuzzy)
            return CallScan<EFindStorage::Mem, EFindMatch::Fuzzy>(*this, forward, visible, sel, multiLine, args);
        if (nFlags & ovFindReplaceCase)
            return CallScan<EFindStorage::Mem, EFindMatch::Case>(*this, forward, visible, sel, multiLine, args);
        return CallScan<EFindStorage::Mem, EFindMatch::NoCase>(*this, forward, visible, sel, multiLine, args);
    };
    ov::HRESULT status = 0;
    auto run = [&] { status = scan(); };
    if (!ov::CallCatchNoMemory(run))
        return ov::E_OUTOFMEMORY;
    if (const ov::HRESULT changed = (status >= 0 || MayBeLineUnread(status)) && watched ? watch.Check() : 0;
        changed < 0)
        return changed;
    if (status != 0 || !replace || regexKind || fuzzyKind)
        return status;
    const ov::CLocalTime now = ov::GetLocalTimeNow();
    std::u16string built;
    bool made = false;
    auto make = [&] {
        made = MakeRegexReplaceString(this, built, pNumRange ? nullptr : pRegex, pszReplace, false, matched.c_str(),
                                      int32_t(ptFoundStart.x), int64_t(ptFoundStart.y),
                                      (nFlags & ovFindReplaceQuiet) != 0, &now, -1);
    };
    if (!ov::CallCatchNoMemory(make))
        return ov::E_OUTOFMEMORY;
    if (!made)
        return static_cast<ov::HRESULT>(0x80004005u);
    strReplaced = std::move(built);
    return status;
}

ov::HRESULT CDocCore::FindMatchesPage(const char16_t* pszFind, uint64_t nFlags,
                                      const std::vector<CFindMatchesRange>* pRanges, const CPointU* pStart,
                                      int64_t pageSize, int64_t maxText, CFindMatchesResult& result,
                                      const std::atomic<bool>* pCancel)
{
    if (const ov::HRESULT changed = CheckSourceUnchanged(*this); changed < 0) {
        result = CFindMatchesResult{};
        return changed;
    }
    // A page's searches share the find buffers' room until the page ends.
    const ov::CFindBuffersHold buffers;
    ov::HRESULT status = 0;
    auto page = [&] {
        status = FindMatchesPageInScope(pszFind, nFlags, pRanges, pStart, pageSize, maxText, result, pCancel);
    };
    if (!ov::CallCatchNoMemory(page)) {
        result = CFindMatchesResult{};
        return ov::E_OUTOFMEMORY;
    }
    return status;
}

ov::HRESULT CDocCore::FindStringLogicalInitRegexp(const char16_t* pszFind, CPointU ptStart, CPointU& ptFoundStart,
                                                  CPointU& ptFoundEnd, bool bSkipFirst, uint64_t nFlags,
                                                  std::u16string& strReplaced, const char16_t* pszReplace,
                                                  const CNumRange* pNumRange, const CRegex* pRegex, int nFindLines,
                                                  bool bNotBol, bool bBox, std::vector<CSel>* pSelArray, int* pnSel,
                                                  const char16_t** ppMatch, int* pnMatchLen, CPointU ptCellStart,
                                                  CPointU ptCellEnd, int64_t llProgress, const CFuzzyFind* pFuzzy)
{
    // The searches below share the find buffers' room until the last of them ends.
    const ov::CFindBuffersHold buffers;
    // The hexadecimal view shows no line breaks between the bytes of lines.
    std::u16string hexFind;
    if (m_nCodePage == 65540 && pszFind) {
        for (const char16_t* p = pszFind; *p; ++p)
            if (*p != u'\r' && *p != u'\n')
                hexFind.push_back(*p);
        pszFind = hexFind.c_str();
    }
    const bool forward = (nFlags & FindForwardMask) != 0;
    const uint64_t rangeFlags = nFlags & ~ovFindAround;
    auto find = [&](CPointU from, bool skip, bool box, uint64_t flags) {
        return FindStringLogical(pszFind, from, ptFoundStart, ptFoundEnd, skip, flags, strReplaced, pszReplace,
                                 pNumRange, pRegex, nFindLines, bNotBol, box, ppMatch, pnMatchLen, llProgress,
                                 pFuzzy);
    };

    if (pSelArray) {
        const std::vector<CSel>& sels = *pSelArray;
        const int n = static_cast<int>(sels.size());
        int index = -1;
        if (forward) {
            for (int i = n - 1; i >= 0 && index < 0; --i)
                if (AtOrBefore(SelStart(sels[i]), ptStart) && !AtOrBefore(SelEnd(sels[i]), ptStart))
                    index = i;
        } else {
            for (int i = 0; i < n && index < 0; ++i)
                if (AtOrBefore(SelStart(sels[i]), ptStart) && AtOrBefore(ptStart, SelEnd(sels[i])))
                    index = i;
        }
        if (index < 0)
            return StatusNone;
        // Search order: up the array (up the document) backward, down the array forward.
        const int step = forward ? -1 : 1;
        ov::HRESULT status = StatusNone;
        for (int k = 0; k < n; ++k) {
            if (k > 0) {
                index += step;
                if (index < 0 || index >= n) {
                    if (!(nFlags & ovFindAround))
                        return status;
                    index = index < 0 ? n - 1 : 0;
                }
            }
            const CSel& sel = sels[static_cast<size_t>(index)];
            ptFoundStart = SelStart(sel);
            ptFoundEnd = SelEnd(sel);
            const CPointU from = k == 0 ? ptStart : (forward ? SelStart(sel) : SelEnd(sel));
            status = find(from, k == 0 && bSkipFirst, false, rangeFlags);
            if (status == 0 && pnSel)
                *pnSel = index;
            // A cancel or a failure ends the walk: it is not "nothing found".
            if (status != StatusNone)
                return status;
        }
        return status;
    }

    if (m_nCsvMode != 0 && ptCellStart.y >= 0) {
        if (ptCellEnd.y < ptCellStart.y)
            return StatusNone;
        // The block's lines are loaded below: not from a source file that changed.
        if (const ov::HRESULT changed = CheckSourceUnchanged(*this); changed < 0)
            return changed;
        const int64_t lines = GetLineCount();
        int64_t line = ptStart.y;
        if (line < 0 || line >= lines)
            return StatusNone;
        const int64_t height = ptCellEnd.y - ptCellStart.y;
        ov::HRESULT status = StatusNone;
        for (int64_t k = 0; k <= height; ++k) {
            if (k > 0) {
                line += forward ? 1 : -1;
                if (line > ptCellEnd.y || line < ptCellStart.y) {
                    if (!(nFlags & ovFindAround))
                        return status;
                    line = forward ? ptCellStart.y : ptCellEnd.y;
                }
                if (line < 0 || line >= lines)
                    return status;
            }
            // Lines read in place or kept in the temporary line file have no text in their
            // records until loaded.
            int32_t length = 0;
            int32_t start = -1;
            {
                CFastStrLine fast(this, line);
                const CStrLine* rec = fast.Get();
                if (!rec)
                    return StatusFail;
                start = GetColumnRangeFast(rec->GetText() ? rec->GetText() : u"", rec->GetLength(), m_nCsvMode,
                                           static_cast<int32_t>(ptCellStart.x), static_cast<int32_t>(ptCellEnd.x),
                                           length, false);
            }
            if (start < 0) {
                status = StatusNone;
                continue;
            }
            ptFoundStart = CPointU{start, line};
            ptFoundEnd = CPointU{int64_t(start) + length, line};
            const CPointU from = k == 0 ? ptStart : (forward ? ptFoundStart : ptFoundEnd);
            status = find(from, k == 0 && bSkipFirst, bBox, rangeFlags);
            if (status != StatusNone)
                return status;
        }
        return status;
    }

    return find(ptStart, bSkipFirst, bBox, nFlags);
}

ov::HRESULT CDocCore::GetHash(uint64_t* pHash, int64_t nFirst, int64_t nLast)
{
    const int64_t end = std::min(nLast, GetLogicalLines());
    uint64_t h = 5381;
    for (int64_t line = std::max<int64_t>(nFirst, 0); line < end; ++line) {
        CFastStrLine fast(this, line);
        const CStrLine* rec = fast.Get();
        if (!rec)
            return StatusFail;
        uint64_t d = h;
        const char16_t* text = rec->GetText();
        for (int32_t i = 0, n = rec->GetLength(); i < n; ++i)
            d = d * 101 + text[i];
        h += d;
    }
    if (pHash)
        *pHash = h;
    return 0;
}

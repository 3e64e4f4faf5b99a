// The extract pass over lines in memory: matched text (kind 3), replacement texts (kind 7)
// or the file name (kind 1) into an extraction job, one worker template over the mode's
// per-line extractors, first match or every match, whole lines or ranged. Every matching
// line gets the found mark and is counted (not with file names only, which stop at the
// first matching line).

#include "core/document/find/extract_info.h"
#include "core/document/replace/line/line_extract.h"
#include "core/document/replace/line/ranged_extract.h"
#include "core/document/replace/st_mem/collect.h"
#include "core/document/replace/st_mem/collect_tables.h"
#include "core/document/replace/zone_runner.h"

using namespace ov::collect;

namespace {

/// The line end a matched text is written with: the line's own, the one the job recorded
/// for the source's last line.
uint8_t LineEndOf(const CExtractInfo* job, const CStrLine* rec)
{
    return job && job->m_pLastLine == rec ? job->m_nLastLineEnd : rec->GetLineEnd();
}

/// Modes whose lines go to per-line extractors (plain text with whole words, number
/// ranges, fuzzy patterns).
template <int32_t (*TFirst)(const CLineArgs&), int32_t (*TAll)(const CLineArgs&),
          int32_t (*TRangedFirst)(const CLineArgs&), int32_t (*TRangedAll)(const CLineArgs&)>
struct CExtractorMode {
    CExtractorMode(CDocCore*, CThreadReplaceData*, CThreadUniqueData*) {}
    template <bool TOne, bool TRanged>
    int32_t Match(CLineCall& call, CStrLine* rec, const char16_t* text, int32_t n, int64_t y, int32_t b, int32_t e)
    {
        call.Line(rec, text, n, y, TRanged ? b : 0, TRanged ? e : -1);
        if constexpr (TOne)
            return TRanged ? TRangedFirst(call.a) : TFirst(call.a);
        else
            return TRanged ? TRangedAll(call.a) : TAll(call.a);
    }
};

/// Plain substrings without word checks: a line searched whole through the kernels, its
/// matched texts written by the worker; a restricted line, or a replacement-text job
/// (whose texts the extractors build, with column -1 here), through the ranged extractors.
template <bool TIgnoreCase>
struct CSimpleExtract {
    CSimpleExtract(CDocCore*, CThreadReplaceData* data, CThreadUniqueData* thread)
        : m_pJob(ExtractTargetOf(data, thread)), m_pFind(data->m_pszFind ? data->m_pszFind : NULL_STR),
          m_pAlt(TIgnoreCase && data->m_pszFindUpper ? data->m_pszFindUpper : m_pFind), m_n(data->m_nFindLen)
    {
    }
    template <bool TOne, bool TRanged>
    int32_t Match(CLineCall& call, CStrLine* rec, const char16_t* text, int32_t n, int64_t y, int32_t b, int32_t e)
    {
        const bool replacement = m_pJob && m_pJob->m_nKind == ExtractReplacement;
        if (replacement || (TRanged && !(b == 0 && e == -1))) {
            call.Line(rec, text, n, y, b, e);
            if constexpr (TOne)
                return TIgnoreCase ? RangedExtractInLineIgnoreCase(call.a) : RangedExtractInLineMatchCase(call.a);
            else
                return TIgnoreCase ? RangedExtractAllInLineIgnoreCase(call.a) : RangedExtractAllInLineMatchCase(call.a);
        }
        if (n < m_n || m_n <= 0)
            return 0;
        const bool writes = m_pJob && m_pJob->m_nKind == ExtractMatchedOnly;
        const char16_t* const last = text + n;
        int32_t c = 0;
        for (const char16_t* p = Find(text, text, last); p; p = TOne ? nullptr : Find(text, p + m_n, last)) {
            if (writes && !m_pJob->ExtractSub(p, m_n, LineEndOf(m_pJob, rec)))
                return LineFailed;
            ++c;
        }
        return c;
    }

private:
    /// The first match at or after from in the line [text, last) that splits no surrogate pair.
    const char16_t* Find(const char16_t* text, const char16_t* from, const char16_t* last) const
    {
        return ov::FirstWholeMatch(text, last - text, from, m_n, [&](const char16_t* first) {
            return TIgnoreCase ? wmemstr_ic(first, last, m_pFind, m_n, m_pAlt) : wmemstr(first, last, m_pFind, m_n);
        });
    }
    CExtractInfo* m_pJob;
    const char16_t* m_pFind;
    const char16_t* m_pAlt;
    int32_t m_n;
};

/// Regular expressions: the match loop with the Extract step (which writes the items).
struct CRegexExtract {
    CRegexExtract(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread) : m_regex(doc, data, thread) {}
    template <bool TOne, bool TRanged>
    int32_t Match(CLineCall& call, CStrLine* rec, const char16_t* text, int32_t n, int64_t y, int32_t b, int32_t e)
    {
        CHit hit;
        return m_regex.template Run<TRanged>(ReplacePass::Extract, TOne, call, rec, text, n, y, b, e, hit);
    }
    CRegexMode m_regex;
};

/// One extract worker: mode TMode, first match (TOne) or every match, range kind TRanged.
/// Memory running out ends it with 0x8007000E, the lines matched so far counted.
template <class TMode, bool TOne, bool TRanged>
ov::HRESULT ExtractLines(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread, uint64_t subset)
{
    CExtractInfo* const job = ExtractTargetOf(data, thread);
    if (!job)
        return ov::E_INVALIDARG;
    // A worker of a threaded pass keeps the pieces of each block it walks to the end.
    if (job->m_pShard)
        job->BeginShardBlock();
    if (TRanged && data->m_bColumns == 1 && !(doc->m_nCsvMode && GetSVFromMode(doc->m_nCsvMode)))
        return E_NO_SEPARATED_VALUES;
    TMode mode(doc, data, thread);
    CLineCall call(doc, data, thread, EKind::Count);
    call.a.pRanges = nullptr;
    call.a.pInfos = nullptr;
    int64_t matched = 0;
    auto line = [&](CStrLine* rec, int64_t y, const char16_t* text, int32_t n, int32_t b, int32_t e,
                    bool inRange) -> ov::HRESULT {
        const int32_t c = inRange ? mode.template Match<TOne, TRanged>(call, rec, text, n, y, b, e) : 0;
        if (c < 0)
            return ov::E_FAIL;
        if (c == 0)
            return 0;
        if (job->m_nKind == ExtractFileNamesOnly) {
            // The one item of the pass; a write the job refuses is a failure, its
            // destination marked partial, never an empty success.
            if (job->ExtractFileName(doc))
                return WalkStop;
            job->m_bPartial = 1;
            return ov::E_FAIL;
        }
        if (subset & FindMarkFound)
            rec->m_byFlags |= LINE_FIND_MARK;
        thread->nCount += TOne ? 1 : c;
        ++matched;
        if (job->m_pShard)
            job->EndShardLine(TOne ? 1 : c);
        return 0;
    };
    ov::HRESULT status = 0;
    auto walk = [&] { status = WalkZoneLines<TRanged>(doc, data, thread, line, [] {}); };
    if (!ov::CallCatchNoMemory(walk)) {
        // Memory ran out part-way: the lines matched so far stay counted and marked, the
        // destination is partial and the request stops.
        job->m_bPartial = 1;
        data->m_bStop.store(true, std::memory_order_relaxed);
        status = ov::E_OUTOFMEMORY;
    }
    ReportResultLines(data, matched);
    if (status == 0 && job->m_pShard) {
        // The finished block goes to the pass's writer (which may wait for the blocks
        // before it to be written).
        auto hand = [&] { job->EndShardBlock(thread->nBlockFirst, thread->nBlockEnd); };
        if (!ov::CallCatchNoMemory(hand)) {
            data->m_bStop.store(true, std::memory_order_relaxed);
            status = ov::E_OUTOFMEMORY;
        }
    }
    return status;
}

template <class TMode>
void FillExtract(PFN_ST_MEM_WORKER* row)
{
    using W = EStMemWorker;
    row[size_t(W::ExtractFirstWhole)] = ExtractLines<TMode, true, false>;
    row[size_t(W::ExtractFirstRanged)] = ExtractLines<TMode, true, true>;
    row[size_t(W::ExtractAllWhole)] = ExtractLines<TMode, false, false>;
    row[size_t(W::ExtractAllRanged)] = ExtractLines<TMode, false, true>;
}

}  // namespace

void FillExtractRows(CStMemWorkerTable& table)
{
    FillExtract<CExtractorMode<ExtractInLineIgnoreCase, ExtractAllInLineIgnoreCase, RangedExtractInLineIgnoreCase,
                               RangedExtractAllInLineIgnoreCase>>(table.m_apfn[StMemModeSlot(MATCH_TEXT_NOCASE)]);
    FillExtract<CExtractorMode<ExtractInLineMatchCase, ExtractAllInLineMatchCase, RangedExtractInLineMatchCase,
                               RangedExtractAllInLineMatchCase>>(table.m_apfn[StMemModeSlot(MATCH_TEXT_CASE)]);
    FillExtract<CSimpleExtract<true>>(table.m_apfn[StMemModeSlot(MATCH_SIMPLE_NOCASE)]);
    FillExtract<CSimpleExtract<false>>(table.m_apfn[StMemModeSlot(MATCH_SIMPLE_CASE)]);
    FillExtract<CExtractorMode<ExtractInLineNumRange, ExtractAllInLineNumRange, RangedExtractInLineNumRange,
                               RangedExtractAllInLineNumRange>>(table.m_apfn[StMemModeSlot(MATCH_NUMBER_RANGE)]);
    FillExtract<CExtractorMode<ExtractInLineFuzzy, ExtractAllInLineFuzzy, RangedExtractInLineFuzzy,
                               RangedExtractAllInLineFuzzy>>(table.m_apfn[StMemModeSlot(MATCH_FUZZY)]);
    FillExtract<CRegexExtract>(table.m_apfn[StMemRegexSlot]);
}

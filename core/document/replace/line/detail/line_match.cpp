// What the whole-line matchers and rewriters share: the ignore-case policy, recording,
// the fuzzy working text, number-range replacements and the rebuilt line.

#include "core/document/replace/line/detail/line_match.h"

#include "core/document/doc_core.h"
#include "core/document/find/replace_string.h"
#include "core/document/history/replace_history.h"
#include "core/document/replace/line/regex_steps.h"
#include "core/document/replace/line/undo_append.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_flags.h"
#include "core/search/fuzzy/fuzzy_find.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace ov::line_detail {

// ---- CCaseIgnore ------------------------------------------------------------------------

void CCaseIgnore::Prepare(const char16_t* find, const char16_t* partners, int32_t n)
{
    m_n = n;
    if (partners) {
        m_pFind = find;
        m_pAlt = partners;
        return;
    }
    char16_t* lower = m_small[0];
    char16_t* upper = m_small[1];
    if (n > SmallUnits) {
        m_long[0].resize(size_t(n));
        m_long[1].resize(size_t(n));
        lower = m_long[0].data();
        upper = m_long[1].data();
    }
    ov::MakeFindCaseForms(find, n, lower, upper);
    m_pFind = lower;
    m_pAlt = upper;
}

const char16_t* CCaseIgnore::First(const char16_t* from, const char16_t* last) const
{
    return wmemstr_ic(from, last, m_pFind, m_n, m_pAlt);
}

// ---- CMatchRecorder ---------------------------------------------------------------------

CMatchRecorder::CMatchRecorder(const CLineArgs& a) : m_a(a)
{
    m_bInfos = (a.nFlags & FindCollectRecords) && a.pInfos && a.pDoc && a.pHeap;
    m_bRanges = (a.nFlags & ovFindSelectAll) && a.pRanges;
    m_bMark = (a.nFlags & FindMarkFound) && a.pLine;
}

void CMatchRecorder::Record(int64_t start, int64_t end, const char16_t* replacement, int64_t n)
{
    if (m_bInfos && EnsureHeapReady(m_a.pHeap)) {
        if (!replacement) {
            // The request's length, as the rewriters write it: a replacement may hold U+0000.
            replacement = m_a.pReplace ? m_a.pReplace : u"";
            n = ReplaceLengthOf(m_a);
        }
        m_a.pDoc->AddDiffReplaceInfoArray(m_a.pInfos, m_a.pHeap, {start, m_a.nLine}, m_a.pText + start,
                                          int(end - start), replacement, int(std::min<int64_t>(n, INT32_MAX)),
                                          m_a.nFlags, {end, m_a.nLine}, m_a.bTextDiff, m_scratch);
    }
    if (m_bRanges)
        m_a.pRanges->push_back({m_a.nLine, int32_t(start), int32_t(end)});
    if (m_bMark)
        m_a.pLine->m_byFlags |= LINE_FIND_MARK;
}

// ---- CFuzzyLine -------------------------------------------------------------------------

bool CFuzzyLine::Prepare(const CLineArgs& a, const CLineSpan& span)
{
    m_pArgs = &a;
    m_pFind = a.pFuzzy;
    const int64_t len = a.nLen;
    if (!m_pFind || m_pFind->m_nMaxEdit < 0 || m_pFind->m_strFind.empty() || span.start > span.end)
        return false;
    const int64_t patLen = int64_t(m_pFind->m_strFind.size());
    m_nMinLen = std::max<int64_t>(patLen - m_pFind->m_nMaxEdit, 1);
    // A line or a span shorter than the pattern less its edits answers 0, unless the
    // treatment may make a text longer than it went in ("\u00DF" as "ss", a Hangul syllable
    // decomposed, a voiced katakana split by the width fold): its treated form may then be
    // long enough, as the find scan, which has no such test, finds it.
    const bool treats = g_HostFuzzy.NeedTreat();
    const bool lengthTest = !treats || !m_pFind->m_bTreatLonger;
    if (lengthTest && len < m_nMinLen)
        return false;
    const bool matchCase = (a.nFlags & ovFindReplaceCase) != 0;
    const char16_t* text = a.pText ? a.pText : u"";
    // The quick test runs on the line's own text: a pattern has it only without treatment.
    if (len > 0 && m_pFind->m_bRawPrefilter && m_pFind->m_bMatchCase == matchCase &&
        !m_pFind->HasPart(text, text + len, !matchCase))
        return false;
    if (lengthTest && span.end - span.start < m_nMinLen)
        return false;
    m_bTreated = treats && g_HostFuzzy.TreatStr(m_treated, text, text + len);
    m_pWork = m_bTreated ? m_treated.data() : text;
    m_nWork = m_bTreated ? int64_t(m_treated.size()) : len;
    if (m_nWork > MaxRoutineUnits)
        return false;
    if (!matchCase) {
        CLineBuf& lower = a.pLower ? *a.pLower : m_ownLower;
        if (int64_t(lower.m_n) < m_nWork + 96)
            lower.GetBuf(int(m_nWork + 96));
        MakeLowerFast(m_pWork, lower.m_p, long(m_nWork));
        lower.m_p[m_nWork] = 0;
        m_pWork = lower.m_p;
    }
    // A span that begins inside a character begins after it, one that ends inside a character
    // ends at its start: a match of the span lies within it, so a backward find never returns
    // a match that begins after the span's end.
    const int64_t first =
        span.start == 0 ? 0 : FuzzyCharacterStart(g_HostFuzzy, text, text + len, text + span.start) - text;
    const int64_t last =
        span.end == len ? len : FuzzyCharacterHolding(g_HostFuzzy, text, text + len, text + span.end) - text;
    m_nStart = first == 0 ? 0 : m_bTreated ? g_HostFuzzy.GetTreatedLen(text, text + first) : first;
    m_nEnd = last == len ? m_nWork : m_bTreated ? g_HostFuzzy.GetTreatedLen(text, text + last) : last;
    m_nLastStart = m_nEnd - m_nMinLen;
    m_bWord = (a.nFlags & ovFindReplaceOnlyWord) != 0;
    return m_nStart <= m_nLastStart;
}

void CFuzzyLine::MapBack(int64_t p, int64_t n, int64_t& start, int64_t& length) const
{
    const char16_t* text = m_pArgs->pText ? m_pArgs->pText : u"";
    FuzzyTextSpan(g_HostFuzzy, text, text + m_pArgs->nLen, m_bTreated, p, n, &start, &length);
}

void CFuzzyLine::MapBackFrom(const CAnchor& at, int64_t p, int64_t n, int64_t& start, int64_t& length) const
{
    const char16_t* text = m_pArgs->pText ? m_pArgs->pText : u"";
    FuzzyTextSpan(g_HostFuzzy, text + at.own, text + m_pArgs->nLen, m_bTreated, p - at.work, n, &start, &length);
    start += at.own;
}

CFuzzyLine::CAnchor CFuzzyLine::AnchorAt(const CAnchor& at, int64_t x) const
{
    const char16_t* text = m_pArgs->pText ? m_pArgs->pText : u"";
    return {x, at.work + (m_bTreated ? g_HostFuzzy.GetTreatedLen(text + at.own, text + x) : x - at.own)};
}

int64_t CFuzzyLine::MoveAnchor(CAnchor& at, int64_t x) const
{
    const char16_t* text = m_pArgs->pText ? m_pArgs->pText : u"";
    const CAnchor next = AnchorAt(at, x);
    if (!m_bTreated || FuzzyAnchorsAt(g_HostFuzzy, text, text + m_pArgs->nLen, text + x))
        at = next;
    return next.work;
}

int64_t CFuzzyLine::NextCharacter(int64_t x, int64_t at) const
{
    const char16_t* text = m_pArgs->pText ? m_pArgs->pText : u"";
    const char16_t* end = text + m_pArgs->nLen;
    return x >= m_pArgs->nLen ? m_pArgs->nLen
                              : FuzzyCharacterStart(g_HostFuzzy, text + at, end, text + x + 1) - text;
}

int64_t CFuzzyLine::WorkingOffset(int64_t x) const
{
    return m_bTreated ? g_HostFuzzy.GetTreatedLen(m_pArgs->pText, m_pArgs->pText + x) : x;
}

bool CFuzzyLine::Last(int64_t& start, int64_t& length, int64_t& end)
{
    // The first search is a single one; once a match is refused, the span's quick test, its
    // slice windows and the mapping back are found once, so a walk past many refused matches
    // reads the line about once.
    std::optional<CFuzzySpanBack> span;
    std::optional<CFuzzyBackMap> map;
    const char16_t* text = m_pArgs->pText ? m_pArgs->pText : u"";
    int64_t from = m_nLastStart;
    while (from >= m_nStart) {
        int len = int(std::min<int64_t>(m_nMinLen, INT32_MAX));
        const char16_t* q = span ? span->Find(m_pWork + from, &len, m_pArgs->nFlags)
                                 : FuzzyFindInSpan(g_HostFuzzy, m_pWork + from, m_pWork + m_nStart, m_pWork + m_nEnd,
                                                   *m_pFind, &len, m_pArgs->nFlags);
        if (!q)
            return false;
        const int64_t p = q - m_pWork;
        if (map)
            map->Map(p, len, &start, &length);
        else
            MapBack(p, len, start, length);
        if (Accept(start, length)) {
            end = start + length;
            return true;
        }
        // One character before the failed start (a pair as one).
        from = p - (p >= 2 && IsLowSurrogate(m_pWork[p - 1]) ? 2 : 1);
        if (!span) {
            span.emplace(*m_pFind, m_pWork + m_nStart, m_pWork + m_nEnd);
            map.emplace(g_HostFuzzy, text, text + m_pArgs->nLen, m_bTreated, m_nWork);
        }
    }
    return false;
}

int64_t FuzzySearchForward(const CFuzzyFind& find, const char16_t* work, int64_t p, int64_t first, int64_t end,
                           int64_t minLen, uint64_t flags, int64_t& n)
{
    int len = int(std::min<int64_t>(minLen, INT32_MAX));
    const char16_t* q = FuzzyCheckLine(g_HostFuzzy, work + p, work + first, work + end, find, &len, flags);
    n = len;
    return q ? q - work : -1;
}

// ---- number ranges ----------------------------------------------------------------------

bool BuildMatchReplacement(const CLineArgs& a, int64_t start, int64_t end, ov_date_time* date, std::u16string& out)
{
    const std::u16string matched(a.pText + start, size_t(end - start));
    const bool separate = (a.nFlags & FindSeparateLineEnds) != 0;
    const bool quiet = (a.nFlags & ovFindReplaceQuiet) != 0;
    const int32_t column = a.pCtx ? a.pCtx->m_nColumn : -1;
    out.clear();
    if (!MakeRegexReplaceString(a.pDoc, out, nullptr, a.pReplace ? a.pReplace : u"", separate, matched.c_str(),
                                int32_t(start), a.nLine, quiet, date, column))
        return false;
    // The text counts up to its NUL.
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    return true;
}

// ---- rewriting --------------------------------------------------------------------------

uint32_t LineRevisionOf(const CLineArgs& a)
{
    if (!a.pLine || !a.pDoc || (a.pLine->m_wFlags & LineFlag::Changed))
        return RevisionModified;
    return a.pDoc->m_nRevision;
}

CLineEdits& ThreadLineEdits()
{
    thread_local CLineEdits edits;
    return edits;
}

bool RewriteRecordsOn(const CLineArgs& a, bool readBreakByte)
{
    return a.pHistory && a.pDoc && !a.pDoc->GetOperationState().m_bHistoryOff &&
           !a.pDoc->m_bDiscardUndo.load(std::memory_order_relaxed) &&
           !(readBreakByte && a.pLineBreak && (*a.pLineBreak & 1));
}

void GrowRebuiltLine(const CLineArgs& a, int64_t newLen)
{
    CLineBuf& out = *a.pOut;
    if (int64_t(out.m_n) >= newLen + 32)
        return;
    if (a.nLine == ReplaceTuningOf(a.pDoc).m_nFailGrowthLine)
        ov::RaiseNoMemory();
    out.GetBuf(int(newLen + 32));
}

int32_t WriteRewrite(const CLineArgs& a, const CLineEdits& edits, const char16_t* replacement, int64_t replaceLen,
                     bool records, CBoundCell& bound)
{
    const int64_t count = int64_t(edits.edits.size());
    int64_t newLen = a.nLen;
    int64_t prevEnd = 0;
    for (const CLineEdit& e : edits.edits) {
        // The walks give ordered matches inside the line; anything else is refused.
        if (e.start < prevEnd || e.end < e.start || e.end > a.nLen)
            return -1;
        prevEnd = e.end;
        newLen += (e.textAt < 0 ? replaceLen : e.textLen) - (e.end - e.start);
    }
    // The need in 64 bits: a line the store cannot hold is refused before anything is
    // written, and no undo record of it is kept.
    const int64_t most = std::min<int64_t>(ReplaceTuningOf(a.pDoc).m_nMaxLineLength, INT32_MAX - 512);
    if (newLen > most)
        a.bTooLong = true;
    if (!a.pOut || newLen > most || count > INT32_MAX)
        return -1;
    GrowRebuiltLine(a, newLen);
    CLineBuf& out = *a.pOut;
    const char16_t* text = a.pText;
    const uint32_t revision = records ? LineRevisionOf(a) : 0;
    bool recordsOn = records;
    int64_t from = 0;
    int64_t at = 0;
    for (const CLineEdit& e : edits.edits) {
        const char16_t* r = e.textAt < 0 ? replacement : edits.texts.data() + e.textAt;
        const int64_t rn = e.textAt < 0 ? replaceLen : e.textLen;
        if (e.start > from)
            std::memcpy(out.m_p + at, text + from, size_t(e.start - from) * sizeof(char16_t));
        at += e.start - from;
        if (rn)
            std::memcpy(out.m_p + at, r, size_t(rn) * sizeof(char16_t));
        if (recordsOn && !e.bBreak) {
            const CPointU s{at, a.nLine};
            const CPointU t{at + rn, a.nLine};
            if (e.bNoText)
                AppendReplaceRecordNoText(a.pDoc, a.pHistory, s, t, int(revision));
            else
                AppendReplaceRecord(a.pDoc, a.pHistory, s, t, text + e.start, size_t(e.end - e.start), int(revision));
            recordsOn = !a.pDoc->m_bDiscardUndo.load(std::memory_order_relaxed);
        }
        at += rn;
        from = e.end;
    }
    if (a.nLen > from)
        std::memcpy(out.m_p + at, text + from, size_t(a.nLen - from) * sizeof(char16_t));
    if (a.pLineLen)
        *a.pLineLen = newLen;
    bound.KeepMoved(newLen - a.nLen);
    return int32_t(count);
}

}  // namespace ov::line_detail

// The multi-line collect tree: the piece test over consecutive lines, the general workers
// (first match forward and backward, collect, replacement records; whole-line and
// ranged), the fast workers of a find text of one line feed, and the entries that pick
// one of them.

#include "core/document/replace/st_mem/collect_multiline.h"

#include "core/document/history/replace_history.h"
#include "core/document/replace/st_mem/collect.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace ov::collect;

int32_t SplitFindLines(std::u16string_view find, CFindLines& out)
{
    out.m_aPieces.clear();
    out.m_nNext = 0;
    out.m_strCopy.clear();
    out.m_strCopy.reserve(find.size() + 33);
    struct CCut {
        size_t nFirst, nLen;
        uint8_t nBreak;
    };
    std::vector<CCut> cuts;
    size_t first = 0;
    for (size_t i = 0; i < find.size(); ++i) {
        if (find[i] != u'\r' && find[i] != u'\n')
            continue;
        uint8_t kind = find[i] == u'\n' ? LineEndLf : LineEndCr;
        size_t units = 1;
        if (find[i] == u'\r' && i + 1 < find.size() && find[i + 1] == u'\n') {
            kind = LineEndCrLf;
            units = 2;
        }
        cuts.push_back({first, i - first, kind});
        i += units - 1;
        first = i + 1;
    }
    cuts.push_back({first, find.size() - first, LineEndCrLf});
    // The copy first, the pointers into it after: it does not move again.
    std::vector<size_t> at;
    for (const CCut& c : cuts) {
        at.push_back(out.m_strCopy.size());
        out.m_strCopy.append(find.substr(c.nFirst, c.nLen));
        out.m_strCopy.push_back(u'\0');
    }
    for (size_t k = 0; k < cuts.size(); ++k)
        out.m_aPieces.push_back({out.m_strCopy.data() + at[k], int32_t(cuts[k].nLen), cuts[k].nBreak});
    return int32_t(cuts.size() - 1);
}

namespace {

/// The units a line end writes into the old text of a record.
const char16_t* const LineEndTexts[4] = {u"\r\n", u"\r", u"\n", u""};

/// Where a match ends: line and column; `bCrDone` when a CR of the find text ended it at
/// the CR of a CR LF line end (the column then lies between the CR and the LF).
struct CMatchEnd {
    int64_t y = 0;
    int32_t x = 0;
    bool bCrDone = false;
};

/// One walk of the tree over the thread's zone. TIgnoreCase: a unit matches the piece's
/// unit as stored (lower case) or its upper-case form; otherwise only the unit as stored.
template <bool TIgnoreCase, bool TRanged>
class CMultiLineWalk {
public:
    CMultiLineWalk(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread)
        : m_pDoc(doc), m_pData(data), m_pThread(thread), m_lines(doc), m_progress(doc, true),
          m_pieces(data->m_pFindLines->m_aPieces.data()), m_b(int32_t(data->m_pFindLines->m_aPieces.size()) - 1),
          m_bKinds((data->m_nFlags & FindSeparateLineEnds) != 0),
          m_bLastEmpty(m_pieces[m_b].m_nLen == 0),
          m_yZoneFirst(thread->nBlockFirst),
          m_yZoneEnd(std::min<int64_t>(thread->nBlockEnd, doc->GetLineCount())),
          m_yStop(m_yZoneEnd - m_b)
    {
        if constexpr (TIgnoreCase) {
            m_upper.resize(size_t(m_b) + 1);
            for (int32_t k = 0; k <= m_b; ++k) {
                m_upper[size_t(k)].assign(size_t(m_pieces[k].m_nLen), u'\0');
                MakeUpperFast(m_pieces[k].m_pszText, m_upper[size_t(k)].data(), long(m_pieces[k].m_nLen));
            }
        }
    }

    /// Whether a match starts on line s; `prevEnded`: the match before ended on s.
    bool Test(int64_t s, bool prevEnded, CMatchEnd& end)
    {
        const CFindLinePiece& p0 = m_pieces[0];
        const CFindLinePiece& pb = m_pieces[m_b];
        CStrLine* rec = m_lines.Record(s);
        const char16_t* text;
        int32_t len;
        CMemLines::Text(rec, text, len);
        int64_t room = len;
        if (TRanged && s == m_pData->m_nFirst)
            room = int64_t(len) - m_pData->m_ptStart.x;
        if (p0.m_nLen > room || p0.m_nLen > len)
            return false;
        if (prevEnded && len < p0.m_nLen + pb.m_nLen)
            return false;
        if (!Equal(text + (len - p0.m_nLen), 0))
            return false;
        if (m_bKinds) {
            const uint8_t kind = rec->GetLineEnd();
            if (m_b == 1 && m_bLastEmpty && p0.m_nBreak == LineEndCr && kind == LineEndCrLf) {
                end = {s, len + 1, true};
                return true;
            }
            const bool startsWithLf = p0.m_nLen == 0 && p0.m_nBreak == LineEndLf && kind == LineEndCrLf;
            if (kind != p0.m_nBreak && !startsWithLf)
                return false;
        } else if (rec->GetLineEnd() == LineEndNone) {
            // A record without a line end continues its logical line in the next one:
            // there is no break there for the find text's break to match.
            return false;
        }
        for (int32_t k = 1; k < m_b; ++k) {
            CStrLine* mid = m_lines.Record(s + k);
            const char16_t* midText;
            int32_t midLen;
            CMemLines::Text(mid, midText, midLen);
            if (midLen != m_pieces[k].m_nLen || !Equal(midText, k))
                return false;
            if (m_bKinds) {
                const uint8_t kind = mid->GetLineEnd();
                if (m_bLastEmpty && k == m_b - 1 && m_pieces[k].m_nBreak == LineEndCr && kind == LineEndCrLf) {
                    end = {s + k, midLen + 1, true};
                    return true;
                }
                if (kind != m_pieces[k].m_nBreak)
                    return false;
            } else if (mid->GetLineEnd() == LineEndNone) {
                return false;
            }
        }
        const int64_t y = s + m_b;
        CStrLine* last = m_lines.Record(y);
        const char16_t* lastText;
        int32_t lastLen;
        CMemLines::Text(last, lastText, lastLen);
        int64_t usable = lastLen;
        if (TRanged && y == m_yZoneEnd - 1)
            usable = std::min<int64_t>(lastLen, m_pData->m_ptEnd.x);
        if (usable < pb.m_nLen || !Equal(lastText, m_b))
            return false;
        end = {y, pb.m_nLen, false};
        return true;
    }

    /// The start column of a match on line s.
    int32_t StartColumn(int64_t s) { return m_lines.Record(s)->GetLength() - m_pieces[0].m_nLen; }

    /// The matched text of a match from line s to `end`, with the breaks it crosses: the
    /// lines' own line ends when line-end kinds count (the find text's own break where an
    /// exception accepted it), else one LF for each line that has a line end.
    void OldText(int64_t s, const CMatchEnd& end, std::u16string& out)
    {
        out.clear();
        const int64_t lastBreakLine = end.bCrDone ? end.y : s + m_b - 1;
        for (int64_t t = s; t <= lastBreakLine; ++t) {
            CStrLine* rec = m_lines.Record(t);
            const char16_t* text;
            int32_t len;
            CMemLines::Text(rec, text, len);
            if (t == s)
                out.append(text + (len - m_pieces[0].m_nLen), size_t(m_pieces[0].m_nLen));
            else
                out.append(text, size_t(len));
            const CFindLinePiece& piece = m_pieces[t - s];
            const uint8_t kind = rec->GetLineEnd();
            if (end.bCrDone && t == end.y)
                out.push_back(u'\r');
            else if (!m_bKinds)
                out.append(kind == LineEndNone ? u"" : u"\n");
            else if (kind == piece.m_nBreak)
                out.append(LineEndTexts[kind]);
            else
                out.push_back(piece.m_nBreak == LineEndLf ? u'\n' : u'\r');
        }
        if (!end.bCrDone) {
            const char16_t* text;
            int32_t len;
            CMemLines::Text(m_lines.Record(s + m_b), text, len);
            out.append(text, size_t(m_pieces[m_b].m_nLen));
        }
    }

    /// The progress check after stepping to `next`; false (with `m_bStopped` set) when the
    /// user cancelled.
    bool Progress(int64_t next, int64_t pos)
    {
        if (!m_progress.Due(next))
            return true;
        if (m_progress.Plain(pos, m_pThread->nCount))
            return true;
        m_pData->m_bStop.store(true, std::memory_order_relaxed);
        return false;
    }

    void Found(int64_t s, const CMatchEnd& end)
    {
        m_pData->m_ptFoundStart = CPointU{StartColumn(s), s};
        m_pData->m_ptFoundEnd = CPointU{end.x, end.y};
        m_pData->m_bFound.store(1, std::memory_order_release);
    }

    /// General first match: start lines from the first (forward) or the last (backward).
    template <bool TForward>
    ov::HRESULT First()
    {
        m_progress.Start(TForward ? m_yZoneFirst : m_yStop - 1, TForward ? 1 : -1);
        CMatchEnd end;
        if constexpr (TForward) {
            for (int64_t s = m_yZoneFirst; s < m_yStop; ++s) {
                if (Test(s, false, end)) {
                    Found(s, end);
                    return 0;
                }
                if (s + 1 < m_yStop && !Progress(s + 1, s + 1 - m_yZoneFirst))
                    return ov::E_ABORT;
            }
        } else {
            for (int64_t s = m_yStop - 1; s >= m_yZoneFirst; --s) {
                if (Test(s, false, end)) {
                    Found(s, end);
                    return 0;
                }
                if (s - 1 >= m_yZoneFirst && !Progress(s - 1, m_yStop - (s - 1)))
                    return ov::E_ABORT;
            }
        }
        return 0;
    }

    /// General collect (TRecords false: marks, bookmarks, counts) or replacement records.
    template <bool TRecords>
    ov::HRESULT Collect()
    {
        const uint64_t flags = m_pData->m_nFlags;
        std::vector<CReplaceInfo>* const infos = m_pThread->m_pReplaceInfos;
        if (TRecords && infos)
            EnsureHeapReady(m_pData->m_pHeap);
        std::u16string old, scratch;
        int64_t matches = 0;
        bool prevEnded = false;
        ov::HRESULT status = 0;
        m_progress.Start(m_yZoneFirst, 1);
        CMatchEnd end;
        for (int64_t s = m_yZoneFirst; s < m_yStop;) {
            int64_t next = s + 1;
            if (Test(s, prevEnded, end)) {
                CStrLine* rec = m_lines.Record(s);
                if constexpr (TRecords) {
                    if (infos) {
                        if (m_pData->m_bNeedTextDiff == 1)
                            OldText(s, end, old);
                        else
                            old.clear();
                        scratch.clear();
                        m_pDoc->AddDiffReplaceInfoArray(infos, m_pData->m_pHeap, CPointU{StartColumn(s), s},
                                                        old.data(), int(old.size()), m_pData->m_pszReplace,
                                                        m_pData->m_nReplaceLen, flags, CPointU{end.x, end.y},
                                                        m_pData->m_bNeedTextDiff != 0, scratch);
                    }
                } else {
                    if (flags & FindMarkFound)
                        rec->m_byFlags |= LINE_FIND_MARK;
                    if (flags & ovFindBookmark)
                        rec->ThreadSafeBookmarkSet(m_pDoc);
                }
                ++m_pThread->nCount;
                ++matches;
                next = std::max<int64_t>(end.y, s + 1);
                prevEnded = next == end.y;
            } else {
                prevEnded = false;
            }
            if (next < m_yStop && !Progress(next, next - m_yZoneFirst)) {
                status = ov::E_ABORT;
                break;
            }
            s = next;
        }
        m_pData->m_nResultLines.store(matches, std::memory_order_relaxed);
        return status;
    }

    // ---- The fast workers of a find text of one line feed ---------------------------------

    /// Line s matches when it has a line end; the match runs from its end to the next line.
    bool HasLineEnd(int64_t s) { return m_lines.Record(s)->GetLineEnd() != LineEndNone; }

    template <bool TForward>
    ov::HRESULT FastFirst()
    {
        const int64_t stop = m_yZoneEnd - 1;
        m_progress.Start(TForward ? m_yZoneFirst : stop - 1, TForward ? 1 : -1);
        int64_t visited = 0;
        for (int64_t s = TForward ? m_yZoneFirst : stop - 1; TForward ? s < stop : s >= m_yZoneFirst;
             s += TForward ? 1 : -1) {
            ++visited;
            if (HasLineEnd(s)) {
                m_pData->m_ptFoundStart = CPointU{m_lines.Record(s)->GetLength(), s};
                m_pData->m_ptFoundEnd = CPointU{0, s + 1};
                m_pData->m_bFound.store(1, std::memory_order_release);
                return 0;
            }
            const int64_t next = s + (TForward ? 1 : -1);
            if ((TForward ? next < stop : next >= m_yZoneFirst) && !Progress(next, TForward ? visited : visited + 1))
                return ov::E_ABORT;
        }
        return 0;
    }

    template <bool TRecords>
    ov::HRESULT FastCollect()
    {
        const uint64_t flags = m_pData->m_nFlags;
        std::vector<CReplaceInfo>* const infos = m_pThread->m_pReplaceInfos;
        const int32_t replaceLen = std::max(m_pData->m_nReplaceLen, 0);
        CHistoryHeap* const heap = m_pData->m_pHeap;
        if (TRecords && infos && replaceLen > 0 && !heap)
            return ov::E_INVALIDARG;
        CAllocCounter allocs(m_pDoc);
        const int64_t stop = m_yZoneEnd - 1;
        int64_t matches = 0;
        ov::HRESULT status = 0;
        m_progress.Start(m_yZoneFirst, 1);
        int64_t visited = 0;
        for (int64_t s = m_yZoneFirst; s < stop; ++s) {
            ++visited;
            CStrLine* rec = m_lines.Record(s);
            if (rec->GetLineEnd() != LineEndNone) {
                if constexpr (TRecords) {
                    if (infos) {
                        // The copy of the replacement first: a record never goes in without
                        // its text; memory running out ends the pass through the escape.
                        const char16_t* copy = NULL_STR;
                        if (replaceLen > 0) {
                            allocs.Next();
                            EnsureHeapReady(heap);
                            auto* units = static_cast<char16_t*>(heap->Alloc((size_t(replaceLen) + 1) * 2));
                            if (!units)
                                ov::RaiseNoMemory();
                            std::copy(m_pData->m_pszReplace, m_pData->m_pszReplace + replaceLen, units);
                            units[replaceLen] = 0;
                            copy = units;
                        }
                        CReplaceInfo info;
                        info.m_pText = copy;
                        info.m_ptStart = CPointU{rec->GetLength(), s};
                        info.m_ptEnd = CPointU{0, s + 1};
                        info.m_nLength = replaceLen;
                        infos->push_back(info);
                    }
                } else {
                    if (flags & FindMarkFound)
                        rec->m_byFlags |= LINE_FIND_MARK;
                    if (flags & ovFindBookmark)
                        rec->ThreadSafeBookmarkSet(m_pDoc);
                }
                ++m_pThread->nCount;
                ++matches;
            }
            if (s + 1 < stop && !Progress(s + 1, visited)) {
                status = ov::E_ABORT;
                break;
            }
        }
        m_pData->m_nResultLines.store(matches, std::memory_order_relaxed);
        return status;
    }

    /// The find text is one line feed and line-end kinds do not count.
    bool FastPath() const
    {
        return !m_bKinds && m_b == 1 && m_pieces[0].m_nLen == 0 && m_pieces[0].m_nBreak == LineEndLf &&
               m_pieces[1].m_nLen == 0;
    }

private:
    /// The units at `p` match piece k.
    bool Equal(const char16_t* p, int32_t k) const
    {
        const CFindLinePiece& piece = m_pieces[k];
        for (int32_t i = 0; i < piece.m_nLen; ++i) {
            if (p[i] == piece.m_pszText[i])
                continue;
            if (!TIgnoreCase || p[i] != m_upper[size_t(k)][size_t(i)])
                return false;
        }
        return true;
    }

    CDocCore* m_pDoc;
    CThreadReplaceData* m_pData;
    CThreadUniqueData* m_pThread;
    CMemLines m_lines;
    CCollectProgress m_progress;
    const CFindLinePiece* m_pieces;
    int32_t m_b;
    bool m_bKinds;
    bool m_bLastEmpty;
    int64_t m_yZoneFirst;
    int64_t m_yZoneEnd;
    int64_t m_yStop;
    std::vector<std::u16string> m_upper;
};

using PFN_WIDE_MULTI = ov::HRESULT (*)(CDocCore*, CThreadReplaceData*, CThreadUniqueData*);

/// The wide-file workers of one case mode and range kind.
struct CWideSet {
    PFN_WIDE_MULTI pfnNext, pfnPrev, pfnCollect;
};
constexpr CWideSet WideNoCase{WideMultiLineFindNext, WideMultiLineFindPrev, WideMultiLineCollect};
constexpr CWideSet WideNoCaseRanged{WideMultiLineFindNextRanged, WideMultiLineFindPrevRanged,
                                    WideMultiLineCollectRanged};
constexpr CWideSet WideMatchCase{WideMultiLineFindNextMatchCase, WideMultiLineFindPrevMatchCase,
                                 WideMultiLineCollectMatchCase};
constexpr CWideSet WideMatchCaseRanged{WideMultiLineFindNextMatchCaseRanged, WideMultiLineFindPrevMatchCaseRanged,
                                       WideMultiLineCollectMatchCaseRanged};

/// The tree's entry: the first match of the walk's direction, else replacement records or
/// the collect with its end step.
template <bool TIgnoreCase, bool TRanged>
ov::HRESULT MultiLineEntry(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread, const CWideSet& wide)
{
    if (!data->m_pFindLines || data->m_pFindLines->m_aPieces.size() < 2)
        return ov::E_INVALIDARG;
    const uint64_t flags = data->m_nFlags;
    const bool hex = doc->m_nCodePage == 65540;
    if (data->m_bFindFirst == 1) {
        const bool forward = (flags & FindForwardMask) != 0;
        if (hex)
            return forward ? wide.pfnNext(doc, data, thread) : wide.pfnPrev(doc, data, thread);
        CMultiLineWalk<TIgnoreCase, TRanged> walk(doc, data, thread);
        if (walk.FastPath())
            return forward ? walk.template FastFirst<true>() : walk.template FastFirst<false>();
        return forward ? walk.template First<true>() : walk.template First<false>();
    }
    ov::HRESULT status;
    if (flags & FindCollectRecords) {
        if (hex)
            return ov::E_NOTIMPL;
        CMultiLineWalk<TIgnoreCase, TRanged> walk(doc, data, thread);
        status = walk.FastPath() ? walk.template FastCollect<true>() : walk.template Collect<true>();
    } else if (hex) {
        status = wide.pfnCollect(doc, data, thread);
    } else {
        CMultiLineWalk<TIgnoreCase, TRanged> walk(doc, data, thread);
        status = walk.FastPath() ? walk.template FastCollect<false>() : walk.template Collect<false>();
    }
    if ((flags & FindMarkFound) && !(flags & FindCollectRecords) && thread->nCount != 0)
        doc->m_bFoundLines.store(1, std::memory_order_release);
    return status;
}

}  // namespace

ov::HRESULT MultiLineCollectNoCase(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread, uint64_t)
{
    return MultiLineEntry<true, false>(doc, data, thread, WideNoCase);
}

ov::HRESULT MultiLineCollectNoCaseRanged(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread,
                                         uint64_t)
{
    return MultiLineEntry<true, true>(doc, data, thread, WideNoCaseRanged);
}

ov::HRESULT MultiLineCollectMatchCase(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread, uint64_t)
{
    return MultiLineEntry<false, false>(doc, data, thread, WideMatchCase);
}

ov::HRESULT MultiLineCollectMatchCaseRanged(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread,
                                            uint64_t)
{
    return MultiLineEntry<false, true>(doc, data, thread, WideMatchCaseRanged);
}

#include "core/document/history/piece_run.h"

#include "core/document/doc_core.h"
#include "core/document/edit/kept_breaks.h"

#include <string>
#include <string_view>

namespace {

/// Flag bits two pieces of one text may differ in.
constexpr uint32_t PieceOwnBits = HistoryFlag::Continue | HistoryFlag::LineBreak | HistoryFlag::CrApart |
                                  HistoryFlag::ModifiedBefore | HistoryFlag::GroupAttrs;

bool IsPiece(const CHistoryRecord& record, const CHistoryRecord& last)
{
    return record.Op() == HistoryOp::DeleteText && record.topY == last.topY && record.topX == last.topX &&
           record.bottomY == record.topY && record.bottomX == record.topX &&
           ((record.flag ^ last.flag) & ~PieceOwnBits) == 0;
}

}  // namespace

size_t CPieceRuns::Start(size_t last)
{
    if (last >= m_list.Size() || !IsPiece(m_list[last], m_list[last]))
        return last;
    if (m_nChain == npos || last < m_nChain || last > m_nChainLast) {
        // A chain not met before: found once, so that asking for each of its records costs
        // one pass over it however many there are.
        size_t first = last;
        // Only the text's last piece keeps the CR apart from an LF after the text.
        while (first > 0 && m_list[first].ContinuesGroup() && IsPiece(m_list[first - 1], m_list[last]) &&
               !(m_list[first - 1].flag & HistoryFlag::CrApart))
            --first;
        m_nChain = first;
        m_nChainLast = last;
        m_nSecondText = npos;
        bool one = false;
        for (size_t k = first; k <= last && m_nSecondText == npos; ++k) {
            if (m_list[k].Text().empty())
                continue;
            if (one)
                m_nSecondText = k;
            one = true;
        }
    }
    // Every test is of the records from the chain's first up to last: a prefix of the chain.
    const bool run = m_nSecondText <= last;
    return run ? m_nChain : last;
}

size_t PieceRunStart(const CHistoryList& list, size_t last)
{
    CPieceRuns runs(list);
    return runs.Start(last);
}

ov::HRESULT InsertPieceRun(CDocCore& doc, const CHistoryList& list, size_t first, size_t last, CPointU& pos,
                           bool quiet)
{
    size_t units = 0;
    for (size_t k = first; k <= last; ++k)
        units += size_t(list[k].TextLength());
    std::u16string text;
    CKeptBreaks kept;
    text.reserve(units);
    for (size_t k = first; k <= last; ++k) {
        const std::u16string_view piece = list[k].Text();
        if (piece.empty())
            continue;
        if (list[k].flag & HistoryFlag::LineBreak) {
            const int64_t at = int64_t(text.size());
            if (!kept.spans.empty() && kept.spans.back().end == at)
                kept.spans.back().end += int64_t(piece.size());
            else
                kept.spans.push_back({at, at + int64_t(piece.size())});
        }
        text.append(piece);
    }
    kept.text = text.data();
    CDocCore::CInsertOptions options;
    options.m_pEnd = text.data() + text.size();
    options.m_pKept = &kept;
    return doc.InsertStringLogical(pos, text.data(), false, false, quiet, list[last].flag & HistoryFlag::CrApart, 0,
                                   options);
}

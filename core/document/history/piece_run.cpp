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

/// Where the first length units of text end, inserted at start with its kept spans: the
/// caret the replay record by record leaves, the first piece being the one it puts back last.
/// A break inside a kept span is text; CR LF is one line end.
CPointU EndOfFirstPiece(CPointU start, std::u16string_view text, const CKeptBreaks& kept, size_t length)
{
    CPointU end = start;
    size_t span = 0;
    for (size_t i = 0; i < length; ++i) {
        while (span < kept.spans.size() && kept.spans[span].end <= int64_t(i))
            ++span;
        const bool inSpan = span < kept.spans.size() && kept.spans[span].begin <= int64_t(i);
        const char16_t c = text[i];
        if (inSpan || (c != u'\r' && c != u'\n')) {
            ++end.x;
            continue;
        }
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            if (i + 1 == length)
                break;
            ++i;
        }
        end = {0, end.y + 1};
    }
    return end;
}

}  // namespace

bool g_bPieceRunsRecordByRecord = false;

size_t CPieceRuns::Start(size_t last)
{
    if (g_bPieceRunsRecordByRecord || last >= m_list.Size() || !IsPiece(m_list[last], m_list[last]))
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
        m_nSecondText = m_nFirstApart = npos;
        // A CR of one kind of piece before an LF of the other (a kept one and a plain one) is
        // no CR LF: the one insertion would pair them, so such a chain goes record by record.
        std::u16string_view before;
        bool beforeKept = false;
        for (size_t k = first; k <= last; ++k) {
            const std::u16string_view text = m_list[k].Text();
            if (text.empty())
                continue;
            const bool kept = (m_list[k].flag & HistoryFlag::LineBreak) != 0;
            if (!before.empty()) {
                if (m_nSecondText == npos)
                    m_nSecondText = k;
                if (kept != beforeKept && before.back() == u'\r' && text.front() == u'\n') {
                    m_nFirstApart = k;
                    break;
                }
            }
            before = text;
            beforeKept = kept;
        }
    }
    // Every test is of the records from the chain's first up to last: a prefix of the chain.
    const bool run = m_nSecondText <= last && (m_nFirstApart == npos || m_nFirstApart > last);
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
    const CPointU start = pos;
    const ov::HRESULT status = doc.InsertStringLogical(pos, text.data(), false, false, quiet,
                                                       list[last].flag & HistoryFlag::CrApart, 0, options);
    if (!ov::Failed(status))
        pos = EndOfFirstPiece(start, text, kept, size_t(list[first].TextLength()));
    return status;
}

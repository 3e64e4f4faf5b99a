// Stand-ins until the replace engine exists: a bottom-relative position, the application
// of a list of one-line replacements, and the joiner of line runs over lines in memory.

#include "core/document/pending/replace_engine.h"

#include <algorithm>
#include <string>

CSaveBottomPos::CSaveBottomPos(CDocCore* doc, CPointU pos) : m_pDoc(doc)
{
    const int64_t last = doc->GetLogicalLines() - 1;
    m_nLinesFromBottom = last - pos.y;
    m_nUnitsFromEnd = doc->GetLineLength(pos.y, true) - pos.x;
}

CPointU CSaveBottomPos::GetPos() const
{
    const int64_t y = std::max<int64_t>(m_pDoc->GetLogicalLines() - 1 - m_nLinesFromBottom, 0);
    return CPointU{std::max<int64_t>(m_pDoc->GetLineLength(y, true) - m_nUnitsFromEnd, 0), y};
}

ov::HRESULT CDocCore::ActualReplace(std::vector<CReplaceInfo>& list, CDocProgress* progress, uint32_t options)
{
    (void)progress;
    (void)options;
    for (size_t i = list.size(); i-- > 0;) {
        const CReplaceInfo& info = list[i];
        if (info.m_ptEnd.y != info.m_ptStart.y)
            return ov::E_NOTIMPL;
        const int64_t y = info.m_ptStart.y;
        CStrLine* rec = GetStrLine(y);
        if (!rec)
            return ov::E_FAIL;
        const int32_t from = int32_t(info.m_ptStart.x);
        const int32_t count = int32_t(info.m_ptEnd.x - info.m_ptStart.x);
        if (count > 0) {
            const std::u16string old(rec->GetText() + from, size_t(count));
            rec->ReplaceSub(this, from, old.data(), count, u"", 0, y, 0, true);
        }
        if (info.m_pText && info.m_nLength > 0) {
            CPointU at = info.m_ptStart;
            const ov::HRESULT status = InsertStringLogical(at, info.m_pText, false, false, false, 0, 0, CInsertOptions{});
            if (status != ov::S_OK)
                return status;
        }
    }
    return ov::S_OK;
}

ov::HRESULT CDocCore::JoinLinesSub(int64_t first, CPointU& end, uint32_t mode, std::u16string_view separator)
{
    constexpr int64_t MostJoined = 0x3FFFFFF;
    int64_t last = std::min(end.y, GetLogicalLines() - 1);
    for (int64_t y = first; y < last; ++y) {
        CStrLine* rec = GetStrLine(y);
        if (!rec)
            return ov::E_FAIL;
        if (rec->GetLength() == 0)
            continue;
        std::u16string text = rec->GetCString(this);
        uint8_t kind = rec->GetLineEnd();
        int64_t joined = 0;
        while (y + 1 + joined <= last) {
            CStrLine* next = GetStrLine(y + 1 + joined);
            if (!next)
                return ov::E_FAIL;
            std::u16string add = next->GetCString(this);
            if (add.empty())
                break;
            const std::u16string_view between = mode == 1 ? std::u16string_view(u" ")
                                                : mode == 2 ? separator
                                                            : std::u16string_view();
            if (mode == 1) {
                size_t blanks = 0;
                while (blanks < add.size() && (add[blanks] == u' ' || add[blanks] == u'\t' || add[blanks] == 0x3000))
                    ++blanks;
                add = add.substr(blanks);
            }
            if (int64_t(text.size() + between.size() + add.size()) > MostJoined) {
                kind = LineEndNone;
                break;
            }
            const bool endHere = y + 1 + joined == end.y;
            if (endHere)
                end.x = int64_t(text.size() + between.size()) + std::max<int64_t>(end.x - (next->GetLength() - int64_t(add.size())), 0);
            text += between;
            text += add;
            kind = next->GetLineEnd();
            ++joined;
        }
        if (joined == 0) {
            if (kind == LineEndNone)
                rec->SetLineEnd(kind);
            continue;
        }
        if (ov::Failed(rec->SetNewString(this, text.data(), int32_t(text.size()), y, true)))
            return ov::E_OUTOFMEMORY;
        rec->SetLineEnd(kind);
        m_aLines.DeleteRange(y + 1, y + 1 + joined);
        m_aLines.UpdateEnd();
        if (end.y > y + joined)
            end.y -= joined;
        else if (end.y > y)
            end.y = y;
        last -= joined;
    }
    return ov::S_OK;
}

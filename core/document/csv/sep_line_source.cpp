#include "core/document/csv/sep_line_source.h"

#include "core/document/str_line.h"
#include "core/runtime/platform/status.h"

#include <algorithm>

int32_t CDocLineSource::ReadLine(int64_t line, const char16_t*& text, int32_t& len)
{
    // The record where it lies: reading a line never loads it into memory.
    const CStrLine* rec = line >= 0 && line < m_pDoc->GetLogicalLines() ? m_pDoc->RecordAt(line) : nullptr;
    if (!rec)
        return int32_t(0x80004005u);
    CStrPtrT<char16_t> out;
    rec->GetStrPtrBuf(m_pDoc, out, m_buf);
    if (!out.m_p) {
        // The readers hand out no text when the stored bytes cannot be read: only a line
        // the record holds as empty reads empty (a length worked out from the stored bytes
        // can be 0 for a line that failed to read).
        if (!rec->HasNoText())
            return int32_t(0x80004005u);
        text = u"";
        len = 0;
        return 0;
    }
    text = out.m_p;
    len = out.m_nLen;
    return 0;
}

uint8_t CDocLineSource::LineEnd(int64_t line) const
{
    const CStrLine* rec = line >= 0 && line < m_pDoc->GetLogicalLines() ? m_pDoc->RecordAt(line) : nullptr;
    return rec ? rec->GetLineEnd() : 3;
}

ov::HRESULT AppendSepJoins(const std::vector<CSepJoin>& joins, std::vector<CReplaceInfo>& list, CSepJoinHeap& heap)
{
    std::vector<char16_t*> texts;
    texts.reserve(joins.size());
    for (const CSepJoin& join : joins) {
        auto* text = static_cast<char16_t*>(heap.Alloc((join.m_text.size() + 1) * sizeof(char16_t)));
        if (!text)
            return ov::E_OUTOFMEMORY;
        std::copy(join.m_text.begin(), join.m_text.end(), text);
        text[join.m_text.size()] = 0;
        texts.push_back(text);
    }
    list.reserve(list.size() + joins.size());
    for (size_t i = 0; i < joins.size(); ++i) {
        CReplaceInfo info;
        info.m_pText = texts[i];
        info.m_ptStart = CPointU{joins[i].m_nStartColumn, joins[i].m_nStartLine};
        info.m_ptEnd = CPointU{0, joins[i].m_nEndLine};
        info.m_nLength = int32_t(joins[i].m_text.size());
        list.push_back(info);
    }
    return 0;
}

/*
 * Edits by whole copies: Lines reads every line out as text and line-end kind, a change is made on
 * that copy, and SetLines clears the document and writes it back. DeleteRange and InsertChar push
 * the copy from before the change on m_undo, and Undo writes the newest one back and drops it.
 * SetLines itself logs nothing, which lets Undo use it.
 */
#include "tests/support/document/basic_doc_doubles.h"

#include "core/runtime/platform/no_memory.h"

void CEditDoubleDoc::SetLines(const std::vector<CDoubleLine>& lines)
{
    RemoveAll(true);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int64_t at = int64_t(i);
        CStrLine* rec = reinterpret_cast<CStrLine*>(m_aLines.InsertAt(at));
        if (!rec)
            ov::RaiseNoMemory();
        // Empty text skips the insertion below, so the record must already point at the shared
        // empty string.
        rec->m_pText = &EmptyStrStruct;
        int32_t pos = 0;
        const std::u16string& text = lines[i].text;
        if (!text.empty() &&
            ov::Failed(rec->TryInsertString(this, text.data(), int32_t(text.size()), pos, at, nullptr)))
            ov::RaiseNoMemory();
        rec->SetLineEnd(lines[i].kind);
    }
}

std::vector<CDoubleLine> CEditDoubleDoc::Lines()
{
    std::vector<CDoubleLine> lines;
    for (int64_t i = 0; i < GetLogicalLines(); ++i)
        lines.push_back({GetLineText(i), RecordAt(i)->GetLineEnd()});
    return lines;
}

bool CEditDoubleDoc::Undo()
{
    if (m_undo.empty())
        return false;
    SetLines(m_undo.back());
    m_undo.pop_back();
    return true;
}

ov::HRESULT CEditDoubleDoc::DeleteRange(CPointU& start, CPointU end)
{
    m_deletions.push_back(Pos(start) + "-" + Pos(end));
    std::vector<CDoubleLine> lines = Lines();
    m_undo.push_back(lines);
    CDoubleLine& first = lines[size_t(start.y)];
    const CDoubleLine& last = lines[size_t(end.y)];
    // With "abc", "def", "ghi", start (1,0) and end (2,2), this gives "a" + "i", and the erase
    // drops rows 1 and 2. Within one row, first and last are the same line and the erase range is
    // empty.
    first.text = first.text.substr(0, size_t(start.x)) + last.text.substr(size_t(end.x));
    first.kind = last.kind;
    lines.erase(lines.begin() + start.y + 1, lines.begin() + end.y + 1);
    SetLines(lines);
    SetModifiedFlagInternal(true);
    return ov::S_OK;
}

CPointU CEditDoubleDoc::InsertChar(CPointU pos, uint32_t ch, uint8_t)
{
    std::vector<CDoubleLine> lines = Lines();
    m_undo.push_back(lines);
    std::u16string units;
    if (ch >= 0x10000) {
        // U+1F600 less 0x10000 is 0xF600, which gives the pair D83D DE00.
        units.push_back(char16_t(0xD800 + ((ch - 0x10000) >> 10)));
        units.push_back(char16_t(0xDC00 + ((ch - 0x10000) & 0x3FF)));
    } else {
        units.push_back(char16_t(ch));
    }
    lines[size_t(pos.y)].text.insert(size_t(pos.x), units);
    SetLines(lines);
    SetModifiedFlagInternal(true);
    return CPointU{pos.x + int64_t(units.size()), pos.y};
}

std::u16string JoinDoubleLines(const std::vector<CDoubleLine>& lines)
{
    static const char16_t* const ends[4] = {u"\r\n", u"\r", u"\n", u""};
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i].text;
        if (i + 1 < lines.size())
            text += ends[lines[i].kind & 3];
    }
    return text;
}

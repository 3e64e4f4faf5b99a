// Stand-in until the replace engine exists: the joiner of line runs over lines in memory.

#include "core/document/pending/replace_engine.h"

#include <algorithm>
#include <string>

// Joins each run of non-empty lines into the run's first line, building the text in memory before
// storing it and deleting the lines it came from. Empty lines separate runs and stay. The caller's
// end position follows its text through the joins, and a failure leaves the runs already joined as
// they are.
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
            // A run that would grow too long is cut here: the line built so far gets no line end,
            // and the next line starts a run of its own.
            if (int64_t(text.size() + between.size() + add.size()) > MostJoined) {
                kind = LineEndNone;
                break;
            }
            const bool endHere = y + 1 + joined == end.y;
            // Must run before text grows. With 5 units of text, a one-unit separator, 2 blanks
            // stripped and end.x 4, the new end.x is 5 + 1 + 2 = 8.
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
        // With y 2 and 3 lines joined, an end.y of 7 becomes 4, and one of 4 becomes 2.
        if (end.y > y + joined)
            end.y -= joined;
        else if (end.y > y)
            end.y = y;
        last -= joined;
    }
    return ov::S_OK;
}

// Whether a pivot table or an unpivot gave back the table it read: the lines appended
// behind the old ones, with their line ends, read as the old text taken for the undo step.

#include "core/document/csv/pivot_layout.h"

#include "core/document/str_line.h"

#include <algorithm>

namespace {

constexpr char16_t EndUnits[4][2] = {{u'\r', u'\n'}, {u'\r', 0}, {u'\n', 0}, {0, 0}};

}  // namespace

bool AppendedLinesRepeatOld(CDocCore& doc, int64_t oldCount, const CLeadingLinesText& old, bool lastEmpty)
{
    // Without the old text (Undo given up for it) there is nothing cheap to compare with.
    if (old.taken != ov::S_OK)
        return false;
    const int64_t lines = doc.GetLineCount() - oldCount;
    const int64_t compared = lines - (lastEmpty ? 1 : 0);
    if (compared < 1 || compared - 1 != old.nLast)
        return false;
    const char16_t* const oldText = old.text.get();
    const int64_t oldLength = oldText ? old.nLength : 0;
    int64_t at = 0;
    const auto same = [&](const char16_t* p, int64_t n) {
        if (n > oldLength - at || !std::equal(p, p + n, oldText + at))
            return false;
        at += n;
        return true;
    };
    CLineBuf buf;
    for (int64_t i = 0; i < compared; ++i) {
        const CStrLine* rec = doc.RecordAt(oldCount + i);
        CStrPtrT<char16_t> text;
        rec->GetStrPtrBuf(&doc, text, buf);
        // A line holding text that could not be read is no proof of anything.
        if (!text.m_p && (text.m_nLen != 0 || (rec->m_pText && rec->m_pText != &EmptyStrStruct) || rec->m_cbStored))
            return false;
        if (text.m_p && !same(text.m_p, text.m_nLen))
            return false;
        // The last line's end stands outside the old text; the rewrite gave it the old one.
        if (i + 1 < compared && !same(EndUnits[rec->GetLineEnd()], LineEndUnits[rec->GetLineEnd()]))
            return false;
    }
    return at == oldLength;
}

// Whether a pivot table or an unpivot gave back the table it read: the lines appended
// behind the old ones read as the old lines themselves, text and line ends.

#include "core/document/csv/pivot_layout.h"

#include "core/document/str_line.h"

#include <algorithm>

namespace {

/// Whether a line holding text could not be read (the reader gave no text for it).
bool Unread(const CStrLine* rec, const CStrPtrT<char16_t>& text)
{
    return !text.m_p &&
           (text.m_nLen != 0 || (rec->m_pText && rec->m_pText != &EmptyStrStruct) || rec->m_cbStored);
}

}  // namespace

bool AppendedLinesRepeatOld(CDocCore& doc, int64_t oldCount, const CPivotSourceWatch& watch)
{
    if (oldCount < 1 || doc.GetLineCount() - oldCount != oldCount)
        return false;
    CLineBuf oldBuf, newBuf;
    for (int64_t i = 0; i < oldCount; ++i) {
        const CStrLine* oldRec = doc.RecordAt(i);
        const CStrLine* newRec = doc.RecordAt(oldCount + i);
        if (oldRec->GetLineEnd() != newRec->GetLineEnd())
            return false;
        CStrPtrT<char16_t> oldText, newText;
        oldRec->GetStrPtrBuf(&doc, oldText, oldBuf);
        newRec->GetStrPtrBuf(&doc, newText, newBuf);
        // A line that could not be read is no proof of anything.
        if (Unread(oldRec, oldText) || Unread(newRec, newText) || oldText.m_nLen != newText.m_nLen)
            return false;
        if (oldText.m_nLen > 0 && !std::equal(oldText.m_p, oldText.m_p + oldText.m_nLen, newText.m_p))
            return false;
    }
    // Old lines read while their file changed under them are not the document's.
    return watch.Check() >= 0;
}

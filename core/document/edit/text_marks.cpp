// Handing the text marks of a line to another one as lines are split and joined.

#include "core/document/edit/text_marks.h"

void LowerBookmarks(CDocCore& doc)
{
    int64_t marks = doc.m_nBookmarks.load(std::memory_order_relaxed);
    while (marks > 0 && !doc.m_nBookmarks.compare_exchange_weak(marks, marks - 1)) {
    }
}

CTextMarks TakeTextMarks(const CDocCore& doc, CStrLine& rec)
{
    CTextMarks marks;
    marks.flags = rec.m_byFlags & TextMarkFlags;
    rec.m_byFlags &= uint8_t(~TextMarkFlags);
    if (!doc.IsSmall()) {
        marks.wrap = rec.m_qwWrap & TextMarkWrapBits;
        rec.m_qwWrap &= ~TextMarkWrapBits;
    }
    return marks;
}

CTextMarks TakeMarksOfSplit(const CDocCore& doc, CStrLine& rec, int64_t x)
{
    CTextMarks marks = TakeTextMarks(doc, rec);
    if (x > 0) {
        rec.m_byFlags |= marks.flags & LINE_HIDDEN;
        marks.flags &= uint8_t(~LINE_HIDDEN);
    }
    return marks;
}

void PutTextMarks(CDocCore& doc, CStrLine& rec, const CTextMarks& marks, bool keepOwn)
{
    const uint8_t own = rec.m_byFlags & TextMarkFlags;
    // Either the line's own bookmark or the one put goes: two counted become one.
    if ((own & LINE_BOOKMARK) && (marks.flags & LINE_BOOKMARK || !keepOwn))
        LowerBookmarks(doc);
    rec.m_byFlags = uint8_t((rec.m_byFlags & ~TextMarkFlags) | (keepOwn ? own : 0) | marks.flags);
    if (!doc.IsSmall())
        rec.m_qwWrap = (rec.m_qwWrap & ~(keepOwn ? 0 : TextMarkWrapBits)) | marks.wrap;
}

// A prefix in front of every line of a range, one undo step per line.

#include "core/document/doc_core.h"

CPointU CDocCore::InsertPrefixLogical(CPointU first, CPointU last)
{
    const int64_t n = int64_t(m_strPrefix.size());
    const int64_t end = last.x == 0 ? last.y : last.y + 1;
    CPointU result = last;
    if (last.x != 0 && last.y >= 0 && last.y < GetLogicalLines())
        result.x += n;
    // Every line is had before the first prefix goes in: a line that cannot be loaded
    // prefixes none, the caret stays at the end of the text, and the user is told why.
    if (const ov::HRESULT loaded = CheckLinesLoad(first.y, end); loaded < 0) {
        GetPrompt()->ShowErrorCode(int32_t(loaded), 0, 0x30);
        return last;
    }
    int64_t count = 0;
    for (int64_t y = first.y; y < end; ++y) {
        CStrLine* rec = GetStrLine(y);
        if (!rec) {
            // A line past the document's end (the check above refused a line that cannot
            // be loaded before any prefix went in).
            if (count > 0)
                SetModifiedFlag(true);
            return CPointU{0, 0};
        }
        rec->InsertPrefix(this);
        SaveHistory(CPointU{0, y}, CPointU{n, y}, 3, 0, nullptr, 0, 0, true, 0x7FFFFFFF);
        ++count;
    }
    if (count > 0)
        SetModifiedFlag(true);
    SetViewLines(first.y, count + 1, -1, false);
    NotifyViews(4);
    CDocUpdateInfo info;
    info.m_nFirst = first.y;
    info.m_nCurrent = 0;
    info.m_nLineDelta = 0;
    info.m_nKind = 3;
    NotifyViewsEdit(info);
    return result;
}

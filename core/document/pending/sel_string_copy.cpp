// Stand-in until the span copy exists: copies the text of a span on the calling thread,
// line ends as stored (mode 0), LF (1), CR LF (2) or none (3).

#include "core/document/doc_core.h"

#include <algorithm>

namespace {
// Copies a span line by line into the caller's buffer through one bounded writer, whose full flag
// also stops the line loop. The result counts the closing NUL, so two copied units give 3;
// failures give a negative status.
constexpr int64_t FailStatus = -0x7FFFBFFB;  // 0x80004005 as a negative 64-bit value
}  // namespace

int64_t CDocCore::GetSelStringLogicalBuf(char16_t* buf, uint64_t cch, CPointU start, CPointU end, bool quote,
                                         uint8_t lineEnd, bool /*convert*/, bool skipHidden, bool /*noRelease*/,
                                         bool /*progress*/)
{
    if (!buf || cch == 0)
        return FailStatus;
    uint64_t n = 0;
    bool full = false;
    auto put = [&](const char16_t* p, int64_t count) {
        for (int64_t k = 0; k < count; ++k) {
            // One unit stays free for the NUL: with cch 4, three units fit and a fourth sets full.
            if (n + 1 >= cch) {
                full = true;
                return;
            }
            buf[n++] = p[k];
        }
    };
    const int64_t count = GetLineCount();
    for (int64_t line = std::max<int64_t>(start.y, 0); line <= end.y && line < count && !full; ++line) {
        CStrLine* rec = RecordAt(line);
        if (!rec || (skipHidden && (rec->m_byFlags & LINE_HIDDEN)))
            continue;
        CLineBuf scratch;
        CStrPtrT<char16_t> text;
        rec->GetStrPtrBuf(this, text, scratch);
        // A non-empty line without text could not be read; this return leaves the buffer without a
        // closing NUL.
        if (!text.m_p && rec->GetLength() != 0)
            return FailStatus;
        const int64_t a = line == start.y ? std::min<int64_t>(start.x, text.m_nLen) : 0;
        const int64_t b = line == end.y ? std::min<int64_t>(end.x, text.m_nLen) : text.m_nLen;
        // A first line entered past column 0 gets no prefix.
        if (quote && a == 0)
            put(m_strPrefix.data(), int64_t(m_strPrefix.size()));
        if (b > a)
            put(text.m_p + a, b - a);
        // Neither the span's last line nor the document's last line adds a line end.
        if (line < end.y && line + 1 < count && rec->GetLineEnd() != LineEndNone) {
            static const char16_t* const Ends[4] = {u"\r\n", u"\r", u"\n", u""};
            const char16_t* e = lineEnd == 1 ? u"\n" : lineEnd == 2 ? u"\r\n" : lineEnd == 3 ? u"" : Ends[rec->GetLineEnd()];
            put(e, int64_t(std::char_traits<char16_t>::length(e)));
        }
    }
    // n is at most cch - 1, so the NUL fits even when the text was cut short.
    buf[n] = 0;
    if (full)
        return FailStatus;
    return int64_t(n + 1);
}

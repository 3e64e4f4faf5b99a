// The next or previous warning character of a line: one the checked code page cannot hold or
// an invalid one, with the tests the highlight uses.

#include "core/document/colour/special_text.h"
#include "core/document/doc_core.h"
#include "core/document/layout/char_cluster.h"
#include "core/document/str_line.h"

#include <algorithm>

bool CDocCore::FindWarningCharInLine(CPointU start, int dir, bool encoding, bool invalid, CPointU& first,
                                     CPointU& end, bool& passedEmoji)
{
    first = end = CPointU{};
    passedEmoji = false;
    if (start.y < 0 || start.y >= GetLogicalLines())
        return false;
    CStrLine* rec = RecordAt(start.y);
    if (!rec)
        return false;
    CStrPtrT<char16_t> line;
    CLineBuf buf;
    rec->GetStrPtrBuf(this, line, buf);
    const char16_t* text = line.m_p;
    const int64_t n = text ? int64_t(line.m_nLen) : 0;
    if (n <= 0)
        return false;
    const char16_t* E = text + n;
    int64_t x = start.x == -1 ? n - 1 : start.x;
    if (x < 0 || x >= n)
        return false;
    // The second half of a pair is read as the pair.
    if (x > 0 && IsLowSurrogateUnit(text[x]) && IsHighSurrogateUnit(text[x - 1]))
        --x;
    // The caller asks for the encoding test: the highlight flag is turned on only once a
    // character was found, so it must not gate the search.
    const bool checkEncoding = encoding && m_nCheckCodePage != 0;
    const bool forward = dir >= 1;
    while (x >= 0 && x < n) {
        const char16_t* p = text + x;
        const uint8_t reasons = invalid ? ov::InvalidReasons(*this, p, E, text) : 0;
        const bool cannot = checkEncoding && CannotEncodeChar(p, E, true);
        if (reasons || cannot) {
            if (!cannot && reasons == 0x02) {
                if (const char16_t* emojiEnd = ov::InvisibleInEmoji(text, p, E)) {
                    passedEmoji = true;
                    if (forward) {
                        x = emojiEnd - text;
                    } else {
                        const char16_t* from = nullptr;
                        const char16_t* to = nullptr;
                        ov::CharClusterAt(text, p, E, from, to);
                        x = std::min<int64_t>(from - text, x) - 1;
                        if (x > 0 && IsLowSurrogateUnit(text[x]) && IsHighSurrogateUnit(text[x - 1]))
                            --x;
                    }
                    continue;
                }
            }
            const char16_t* from = nullptr;
            const char16_t* to = nullptr;
            ov::CharClusterAt(text, p, E, from, to);
            first = CPointU{from - text, start.y};
            end = CPointU{to - text, start.y};
            return true;
        }
        if (forward) {
            x += ov::CharUnits(p, E);
        } else {
            --x;
            if (x > 0 && IsLowSurrogateUnit(text[x]) && IsHighSurrogateUnit(text[x - 1]))
                --x;
        }
    }
    return false;
}

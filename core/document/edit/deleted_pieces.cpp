#include "core/document/edit/deleted_pieces.h"

#include "core/document/doc_core.h"
#include "core/document/str_line.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <string_view>

namespace {

bool IsBreakUnit(char16_t c) { return c == u'\r' || c == u'\n'; }

/// Units of line y's own line end as the deleted text holds it at text[at, len): 2 for CR
/// LF, 1 for CR or LF, 0 for none; -1 when the text does not hold that line end there.
int64_t LineEndUnitsAt(CDocCore& doc, int64_t y, const char16_t* text, int64_t at, int64_t len)
{
    const uint8_t type = doc.GetReturnType(y);
    const std::u16string_view end = type == LineEndCrLf ? u"\r\n"
                                    : type == LineEndCr ? u"\r"
                                    : type == LineEndLf ? u"\n"
                                                        : u"";
    if (at + int64_t(end.size()) > len || std::u16string_view(text + at, end.size()) != end)
        return -1;
    return int64_t(end.size());
}

}  // namespace

std::vector<CDeletedPiece> CutAtOwnBreaks(CDocCore& doc, CPointU start, CPointU end, const char16_t* text,
                                          int64_t len)
{
    if (end.y < start.y || len <= 0)
        return {};
    // More breaks than the line ends the range crosses: some lie inside lines. A CR LF is
    // one break; the search goes by the break kernel, as the lines are split.
    int64_t breaks = 0;
    const int64_t crossed = end.y - start.y;
    for (const char16_t *p = text, *limit = text + len; p < limit && breaks <= crossed;) {
        const char16_t* found = NextCrLfW(p, limit);
        if (!found || found >= limit)
            break;
        ++breaks;
        p = found + (found[0] == u'\r' && found + 1 < limit && found[1] == u'\n' ? 2 : 1);
    }
    // Line y's CR and the next line's LF, the next line empty and its LF inside the text.
    const auto crApartAt = [&](int64_t y) {
        return y + 1 <= end.y && (y + 1 < end.y || end.x > 0) && doc.GetReturnType(y) == LineEndCr &&
               doc.GetReturnType(y + 1) == LineEndLf && doc.GetLineLength(y + 1, true) == 0;
    };
    bool apart = false;
    for (int64_t y = start.y; y < end.y && breaks <= crossed && !apart; ++y)
        apart = crApartAt(y);
    if (breaks <= crossed && !apart)
        return {};
    std::vector<CDeletedPiece> pieces;
    CDeletedPiece run;
    int64_t at = 0;
    for (int64_t y = start.y; y <= end.y; ++y) {
        const int64_t from = y == start.y ? start.x : 0;
        const int64_t textLen = doc.GetLineLength(y, true);
        // An end past the last line's text takes part of its line end (the CR of a CR LF):
        // those units are no break of the line's own.
        const int64_t lineLen = y == end.y ? std::min<int64_t>(end.x, textLen) : textLen;
        const int64_t own = std::max<int64_t>(lineLen - from, 0);
        const int64_t endUnits = y == end.y ? std::max<int64_t>(end.x - std::max(from, lineLen), 0) : 0;
        if (at + own + endUnits > len)
            return {};
        const bool inLine = std::any_of(text + at, text + at + own, IsBreakUnit);
        if (inLine) {
            if (run.length > 0)
                pieces.push_back(run);
            pieces.push_back({at, own, true});
            run = {at + own, 0, false};
        } else {
            run.length += own;
        }
        at += own;
        if (y == end.y) {
            run.length += endUnits;
            at += endUnits;
            break;
        }
        const int64_t units = LineEndUnitsAt(doc, y, text, at, len);
        if (units < 0)
            return {};
        run.length += units;
        at += units;
        if (crApartAt(y)) {
            run.crApart = true;
            pieces.push_back(run);
            run = {at, 0, false};
        }
    }
    if (at != len)
        return {};
    if (run.length > 0)
        pieces.push_back(run);
    return pieces;
}


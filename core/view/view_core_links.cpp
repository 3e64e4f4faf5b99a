// The active string under a position: a link, an address, a quoted string or a colour value
// found in the colour runs the colouring engine gives for a window of the line, its text
// and range; a quoted string is joined over line ends when the configuration lets quoted
// strings span lines. A Markdown link gives its target rather than its visible text.

#include "core/document/colour/color_pos.h"
#include "core/document/colour/colour_state.h"
#include "core/document/layout/markdown_data.h"
#include "core/document/replace/replace_run.h"
#include "core/document/str_line.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/color_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/view/markdown_links.h"
#include "core/view/view_core.h"

#include <algorithm>

namespace {

/// Units coloured on each side of the position (the window is twice this).
constexpr int32_t LinkWindowSide = 65536;
/// The configuration lets a quoted string run over line ends.
constexpr uint8_t QuoteSpansLines = 4;
constexpr unsigned RunsOnPastEnd = 1;
constexpr unsigned BeganOnEarlierLine = 2;

uint8_t LayerOf(uint32_t attr, int layer)
{
    return uint8_t(attr >> (8 * layer));
}

/// The kind's bit of the configuration's active-string mask is set.
bool IsActive(const CDocCore& doc, uint8_t kind)
{
    if (kind == 0 || !doc.m_pConfig)
        return false;
    const int bit = MapColorKind(kind);
    return bit >= 0 && (doc.m_pConfig->m_CustomizeInfo.m_nAS >> bit & 1u) != 0;
}

}  // namespace

bool IsLinkInnerKind(uint8_t kind)
{
    return kind == ovColorQuote || kind == ovColorSingleQuotes || kind == ovColorDoubleQuotes ||
           kind == ovColorHtmlCharRef || kind == ovColorUcn || (kind >= ovColorMarker1 && kind <= ovColorMarker10);
}

bool IsLinkOuterKind(uint8_t kind)
{
    return (kind >= ovColorURL && kind <= ovColorTag) ||
           (kind >= ovColorLinkUrlVisited && kind <= ovColorLinkTagVisited) ||
           (kind >= ovColorLinkIpv4 && kind <= ovColorRgbColor);
}

uint8_t GetLinkKindAt(uint32_t attr, int& layer, bool linksOnly)
{
    static constexpr int Order[3] = {2, 0, 1};
    if (!linksOnly)
        for (const int l : Order)
            if (IsLinkInnerKind(LayerOf(attr, l))) {
                layer = l;
                return LayerOf(attr, l);
            }
    for (const int l : Order)
        if (IsLinkOuterKind(LayerOf(attr, l))) {
            layer = l;
            return LayerOf(attr, l);
        }
    return 0;
}

std::u16string CViewCore::GetLinkStringSubCore(CColorArrayInfo& info, unsigned char& kind, CPointU pos,
                                               CPointU& start, CPointU& end, unsigned int& flags, long& line,
                                               bool linksOnly) const
{
    kind = 0;
    line = 0;
    CDocCore& doc = *m_pDoc;
    if (pos.x < 0 || pos.y < 0 || pos.y >= doc.GetLogicalLines() || !doc.m_pConfig)
        return {};
    // The units of the line's text: a line read in place that is not loaded yet has its bytes
    // converted in the count (they are more than its units beyond ASCII), and a line longer
    // than the colouring limit is not loaded at all.
    const int32_t length = doc.GetLineLength(pos.y, true);
    if (pos.x >= length || length > g_nDisableCalcColor)
        return {};
    // Before the text is held: walking due states reads other lines.
    const uint8_t attr = doc.LineStartState(pos.y);
    CStrLine* rec = doc.GetStrLine(pos.y);
    if (!rec || !rec->GetText() || rec->GetLength() != length)
        return {};
    flags = 0;
    line = long(pos.y);
    if (!doc.InsideRestrict(pos.y))
        return {};
    const char16_t* text = rec->GetText();
    const int32_t index = int32_t(pos.x);

    // The colour runs of a window around the position, unless info holds them already.
    const int32_t first = std::max((index & ~255) - LinkWindowSide, 0);
    const int32_t last = std::min((index + LinkWindowSide) & ~255, length);
    if (info.m_pDoc != &doc || info.m_nKey != pos.y || info.m_nFrom > first || info.m_nTo < last ||
        info.m_adwColor.size() < size_t(info.m_nTo - info.m_nFrom)) {
        const uint8_t charClass = rec->m_pText ? rec->m_pText->m_byCharFlags : 0;
        if (first == 0 && last == length)
            doc.CalcColorPos(&info, text, length, first, last, attr, 0, true, false, 0, 0, 0, charClass);
        else
            doc.CalcColorPosCached(&info, text, length, first, last, attr, 0, true, false, 0, 0, 0, charClass,
                                   doc.ColorCacheKeyOf(pos.y));
        if (info.m_nFrom != first || info.m_nTo != last || info.m_adwColor.size() < size_t(last - first)) {
            info.m_pDoc = nullptr;
            return {};
        }
        info.m_pDoc = &doc;
        info.m_nKey = pos.y;
    }
    const int32_t from = info.m_nFrom, to = info.m_nTo;
    auto cell = [&](int32_t i) { return info.m_adwColor[size_t(i - from)]; };

    int layer = 0;
    uint8_t found = GetLinkKindAt(cell(index), layer, linksOnly);
    if (!IsActive(doc, found) && !linksOnly)
        found = GetLinkKindAt(cell(index), layer, true);
    if (!IsActive(doc, found))
        return {};
    kind = found;

    // The run of the kind on its layer; kinds that live inside links do not end it.
    auto inRun = [&](int32_t i) {
        const uint8_t k = LayerOf(cell(i), layer);
        return k == found || IsLinkInnerKind(k);
    };
    int32_t runStart = index, runEnd = index + 1;
    while (runStart > from && inRun(runStart - 1))
        --runStart;
    while (runEnd < to && inRun(runEnd))
        ++runEnd;
    // A run the window cuts inside the line is longer than the window: what lies beyond is
    // not known, and the part inside is not the string (nor a link to open).
    if ((runStart == from && from > 0) || (runEnd == to && to < length))
        return {};

    if (found == ovColorSingleQuotes || found == ovColorDoubleQuotes) {
        const char16_t quote = found == ovColorSingleQuotes ? u'\'' : u'"';
        const bool spans = (doc.m_pConfig->m_CustomizeInfo.m_bQuoteType & QuoteSpansLines) != 0;
        int32_t textEnd = runEnd - 1;
        if (runEnd >= length && text[length - 1] != quote) {
            if (!spans)
                return {};
            flags |= RunsOnPastEnd;
            textEnd = length;
        }
        int32_t textStart = runStart + 1;
        if (runStart == 0 && text[0] != quote) {
            if (!spans)
                return {};
            flags |= BeganOnEarlierLine;
            textStart = 0;
        }
        if (textEnd <= textStart)
            return {};
        start = CPointU{textStart, pos.y};
        end = CPointU{textEnd, pos.y};
        return std::u16string(text + textStart, size_t(textEnd - textStart));
    }
    if (runEnd <= runStart)
        return {};
    start = CPointU{runStart, pos.y};
    end = CPointU{runEnd, pos.y};

    // A Markdown link gives its target: inline after the "]", else a reference's.
    const bool markdown = doc.m_pMarkdown != nullptr || doc.m_pConfig->m_CustomizeInfo.m_nSpecialSyntax == 3;
    if (markdown && runEnd < length && text[runEnd] == u']') {
        std::u16string target = MD_GetActualLink(text + runEnd, text + length);
        if (target.empty() && doc.m_pMarkdown && runStart > 0 && text[runStart - 1] == u'[') {
            const std::u16string label = MD_GetRefLinkLabel(text + runStart - 1, text + length);
            if (!label.empty())
                target = MarkdownRefLinkTarget(*doc.m_pMarkdown, label);
        }
        if (!target.empty())
            return target;
    }
    return std::u16string(text + runStart, size_t(runEnd - runStart));
}

std::u16string CViewCore::GetLinkStringCore(CColorArrayInfo& info, uint8_t& kind, CPointU pos, CPointU& start,
                                            CPointU& end, bool linksOnly, int32_t limit)
{
    unsigned int flags = 0;
    long line = 0;
    std::u16string result = GetLinkStringSubCore(info, kind, pos, start, end, flags, line, linksOnly);
    if (result.empty())
        return result;
    CDocCore& doc = *m_pDoc;
    const unsigned int firstFlags = flags;

    // Backwards while the string began on an earlier line.
    for (int64_t y = line - 1; (flags & BeganOnEarlierLine) && y >= 0 && int64_t(result.size()) <= limit; --y) {
        CStrLine* rec = doc.GetStrLine(y);
        if (!rec)
            break;
        const int32_t length = rec->GetLength();
        uint8_t k = 0;
        CPointU s, e;
        long l = 0;
        flags = 0;
        const std::u16string part =
            GetLinkStringSubCore(info, k, CPointU{std::max(length - 1, 0), y}, s, e, flags, l, linksOnly);
        if (part.empty())
            break;
        if (k != kind)
            return result;
        start = s;
        result = part + LineEndText(rec->GetLineEnd()) + result;
    }

    // Forwards while it runs on past the line end.
    flags = firstFlags;
    const int64_t lines = doc.GetLogicalLines();
    for (int64_t y = line + 1; (flags & RunsOnPastEnd) && y < lines; ++y) {
        CStrLine* before = doc.GetStrLine(y - 1);
        if (!before || !doc.GetStrLine(y))
            break;
        const char16_t* lineEnd = LineEndText(before->GetLineEnd());
        uint8_t k = 0;
        CPointU s, e;
        long l = 0;
        flags = 0;
        const std::u16string part = GetLinkStringSubCore(info, k, CPointU{0, y}, s, e, flags, l, linksOnly);
        if (part.empty())
            break;
        if (k != kind)
            return result;
        end = e;
        result += lineEnd;
        result += part;
        if (int64_t(result.size()) > limit)
            return result;
    }
    return result;
}

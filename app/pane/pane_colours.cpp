#include "app/pane/pane_colours.h"

#include "core/document/colour/colour_state.h"
#include "core/document/str_line.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/color_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/platform/locks.h"
#include "core/view/basic_view.h"

#include <algorithm>

namespace {

/// Plain text is colour item 0 ("Normal" of the colour tables and theme files; item 1 is the
/// selection), bookmarked lines item 59, in all three bytes.
constexpr uint8_t NormalItem = 0;
constexpr uint32_t NormalWord = 0x000000;
constexpr uint32_t BookmarkWord = 0x3B3B3B;
/// Line copies a pane keeps for the colour cache (the visible long lines).
constexpr size_t KeptLines = 4;

/// What the line store keeps with a line for its colouring: the syntax state at its start
/// and its bookmark.
struct CLineState {
    uint8_t startAttr = 0;
    bool bookmarked = false;
};

CLineState LineStateOf(CDocCore& doc, int64_t line)
{
    CLineState st;
    // The records may move while a file is read into the document: read them under its lock.
    ov::CCriticalSectionLock lock(doc.m_aLines.m_cs);
    if (line < 0 || line >= doc.GetLineCount())
        return st;
    // The states an edit above left due are walked up to this line (not to the end).
    st.startAttr = doc.LineStartState(line);
    if (const CStrLine* rec = doc.RecordAt(line))
        st.bookmarked = (rec->m_byFlags & LINE_BOOKMARK) != 0;
    return st;
}

bool ReadLine(CDocCore& doc, int64_t line, int32_t length, std::u16string& text)
{
    text.resize(size_t(length) + 1);
    const CLineTextSegment seg = doc.GetLineTextSegment(line, 0, text.data(), int64_t(text.size()));
    if (seg.m_nStatus != 0 || seg.m_xStart != 0) {
        text.clear();
        return false;
    }
    text.resize(size_t(std::clamp<int64_t>(seg.m_cch, 0, length)));
    return true;
}

/// The system's text and background colours (the markers -4 and -5 stand for them): black on
/// white, or in a dark view light grey on near-black.
constexpr uint32_t SystemText = 0x000000, SystemBack = 0xFFFFFF;
constexpr uint32_t DarkSystemText = 0xE0E0E0, DarkSystemBack = 0x1E1E1E;

/// A colour, or the system colour for a marker the lookups passed through.
uint32_t Rgb(uint32_t colour, uint32_t system)
{
    return (colour & 0xFF000000u) ? system : colour;
}

CPaneColourRun Resolve(const CColorInfo& colours, uint32_t word, uint8_t style, uint8_t fallback,
                       const CPaneColours& pane)
{
    CPaneColourRun r;
    if (word == 0xFFFFFFFFu)
        word = NormalWord;
    r.text = Rgb(colours.GetTextColor(word & 0xFF), pane.text);
    r.back = Rgb(colours.GetBackColor((word >> 8) & 0xFF, fallback), pane.back);
    if (word & CColorArrayInfo::InvertedFlag)
        std::swap(r.text, r.back);
    r.ownBack = r.back != pane.back;
    const uint8_t kind = style & 7;
    if (kind == 1 || kind == 4 || kind == 5 || kind == 6) {
        r.lineKind = kind;
        r.lineColour = Rgb(colours.GetColor((word >> 16) & 0xFF), r.text);
    }
    r.bold = (style & 0x10) != 0;
    r.italic = (style & 0x20) != 0;
    return r;
}

}  // namespace

CPaneColours OVSystemPaneColours(bool dark)
{
    return dark ? CPaneColours{DarkSystemText, DarkSystemBack} : CPaneColours{SystemText, SystemBack};
}

CPaneColours OVPaneColours(const CDocCore& doc, bool dark)
{
    CPaneColours c = OVSystemPaneColours(dark);
    if (doc.m_pConfig) {
        const CColorInfo& colours = doc.m_pConfig->m_ColorInfo;
        c.text = Rgb(colours.GetTextColor(NormalItem), c.text);
        c.back = Rgb(colours.GetBackColor(NormalItem, NormalItem), c.back);
    }
    return c;
}

uint32_t OVPaneItemColour(const CDocCore& doc, unsigned item, bool back, uint32_t fallback)
{
    if (!doc.m_pConfig)
        return fallback;
    const CColorInfo& colours = doc.m_pConfig->m_ColorInfo;
    return Rgb(back ? colours.GetBackColor(item, NormalItem) : colours.GetTextColor(item), fallback);
}

const std::u16string* CPaneLineTexts::Line(CDocCore& doc, int64_t line, int32_t length)
{
    const uint64_t revision = doc.ColorCacheKeyOf(line).m_nRevision;
    for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
        if (it->line != line)
            continue;
        if (it->revision == revision && it->text.size() == size_t(length)) {
            std::rotate(it, it + 1, m_lines.end());
            return &m_lines.back().text;
        }
        m_lines.erase(it);
        break;
    }
    if (m_lines.size() >= KeptLines)
        m_lines.erase(m_lines.begin());
    CEntry entry{line, revision, {}};
    if (!ReadLine(doc, line, length, entry.text) || entry.text.size() != size_t(length))
        return nullptr;
    m_lines.push_back(std::move(entry));
    return &m_lines.back().text;
}

uint32_t OVPaneDefaultColourWord(CDocCore& doc, int64_t line)
{
    return LineStateOf(doc, line).bookmarked ? BookmarkWord : NormalWord;
}

CPaneColourStamp OVPaneColourStamp(CDocCore& doc, bool dark)
{
    return {doc.m_pConfig, doc.ColourState().m_nEpoch, dark};
}

std::vector<CPaneColourRun> OVPaneRowColours(ov::CBasicView& view, const CPaneRowText& row,
                                             CPaneLineTexts* lineTexts, bool dark)
{
    std::vector<CPaneColourRun> runs;
    CDocCore& doc = *view.m_pDoc;
    if (!doc.m_pConfig || row.text.empty())
        return runs;
    const int32_t length = doc.GetLineLength(row.line, false);
    const int64_t first64 = row.textStart, end64 = row.textStart + int64_t(row.text.size());
    if (first64 < 0 || end64 > length)
        return runs;
    // Only the units the row draws are coloured.
    const int32_t textFirst = int32_t(first64);
    const int32_t first = textFirst + std::clamp<int32_t>(row.colourFirst, 0, int32_t(row.text.size()));
    const int32_t end = row.colourEnd < 0 ? int32_t(end64)
                                          : textFirst + std::clamp<int32_t>(row.colourEnd, first - textFirst,
                                                                            int32_t(row.text.size()));
    if (end <= first)
        return runs;
    const CLineState st = LineStateOf(doc, row.line);
    const uint32_t defColor = st.bookmarked ? BookmarkWord : NormalWord;

    // The drawing form: no-extras and attribute-only off, no tab marks, no matching tag.
    static CColorArrayInfo info;
    if (length > g_nDisableCalcColor) {
        // Only the default colour: the text is not read.
        doc.CalcColorPos(&info, row.text.c_str(), length, first, end, st.startAttr, 0, false, false, defColor, 0, 0, 0);
    } else if (length <= CachedColourUnits) {
        static std::u16string text;
        if (!ReadLine(doc, row.line, length, text) || text.size() != size_t(length))
            return runs;
        doc.CalcColorPos(&info, text.c_str(), length, first, end, st.startAttr, 0, false, false, defColor, 0, 0, 0);
    } else {
        // A long line: one computation of a wide window serves the rows and scrolls around it.
        CPaneLineTexts once;
        CPaneLineTexts& texts = lineTexts ? *lineTexts : once;
        const std::u16string* text = texts.Line(doc, row.line, length);
        if (!text)
            return runs;
        doc.CalcColorPosCached(&info, text->c_str(), length, first, end, st.startAttr, 0, false, false, defColor, 0,
                               0, 0, doc.ColorCacheKeyOf(row.line));
    }
    if (info.m_nFrom != first || info.m_nTo != end || info.m_adwColor.size() < size_t(end - first))
        return runs;

    const CColorInfo& colours = doc.m_pConfig->m_ColorInfo;
    const CPaneColours pane = OVPaneColours(doc, dark);
    const uint8_t fallback = uint8_t((defColor >> 8) & 0xFF);
    for (int32_t i = 0; i < end - first; ++i) {
        CPaneColourRun r = Resolve(colours, info.m_adwColor[size_t(i)], info.m_abFont[size_t(i)], fallback, pane);
        if (!runs.empty() && runs.back().SameLook(r)) {
            ++runs.back().count;
            continue;
        }
        r.first = i + (first - textFirst);
        r.count = 1;
        runs.push_back(r);
    }
    return runs;
}

#pragma once
// The colours a pane draws a row in: the document core's colour runs of the row's units
// (the drawing form of CalcColorPos) resolved through the configuration's colour set into
// runs of one text colour, background, line kind and font style each.

#include "app/pane/pane_geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ov {
class CBasicView;
}

/// A run of units [first, first + count) of CPaneRowText::text drawn alike. Colours are
/// 0x00BBGGRR.
struct CPaneColourRun {
    int32_t first = 0;
    int32_t count = 0;
    uint32_t text = 0;
    uint32_t back = 0xFFFFFF;
    /// The background differs from the pane's: the run fills it.
    bool ownBack = false;
    /// 0 none, 1 underline, 4 wiggly, 5 dotted, 6 thick line.
    uint8_t lineKind = 0;
    uint32_t lineColour = 0;
    bool bold = false;
    bool italic = false;

    bool SameLook(const CPaneColourRun& o) const
    {
        return text == o.text && back == o.back && ownBack == o.ownBack && lineKind == o.lineKind &&
               (lineKind == 0 || lineColour == o.lineColour) && bold == o.bold && italic == o.italic;
    }
};

/// The pane's own colours: the configuration's normal text and background; where it leaves
/// them to the system, black on white, or light grey on near-black in a dark view.
struct CPaneColours {
    uint32_t text = 0;
    uint32_t back = 0xFFFFFF;
};
CPaneColours OVPaneColours(const CDocCore& doc, bool dark = false);
/// The configuration's colour of a colour item (ovColor…): its text colour, or with back its
/// background; fallback when the document has no configuration or leaves it to the system.
uint32_t OVPaneItemColour(const CDocCore& doc, unsigned item, bool back, uint32_t fallback);

/// The system's text and background of a light or a dark view (0x00BBGGRR).
CPaneColours OVSystemPaneColours(bool dark);

/// Lines longer than this are coloured through the document's colour cache (a window around
/// the visible units, reused while scrolling along the line); shorter ones directly.
constexpr int32_t CachedColourUnits = 65536;

/// Copies of the lines a pane colours through the cache, kept while the document's edit
/// count holds (the cache knows a line by its text's address).
class CPaneLineTexts {
public:
    /// The whole text of a line (null when it cannot be read).
    const std::u16string* Line(CDocCore& doc, int64_t line, int32_t length);
    void Clear() { m_lines.clear(); }

private:
    struct CEntry {
        int64_t line = -1;
        uint64_t revision = 0;
        std::u16string text;
    };
    std::vector<CEntry> m_lines;  ///< the most recent last
};

/// The colour runs of a row, covering its text without gaps, split where the look changes
/// (so a run never spans a change of font style); empty when the document has no
/// configuration or the row no text. dark: the system colours of a dark view.
std::vector<CPaneColourRun> OVPaneRowColours(ov::CBasicView& view, const CPaneRowText& row,
                                             CPaneLineTexts* lineTexts = nullptr, bool dark = false);

/// The default colour word the pane gives a line: normal (item 0), or bookmarked (slot 59 in all
/// three bytes).
uint32_t OVPaneDefaultColourWord(CDocCore& doc, int64_t line);

/// What the pane's laid-out rows were coloured from: a change means draw them again.
struct CPaneColourStamp {
    const void* config = nullptr;
    uint64_t epoch = 0;
    bool dark = false;  // the view's appearance
    bool operator==(const CPaneColourStamp&) const = default;
};
CPaneColourStamp OVPaneColourStamp(CDocCore& doc, bool dark = false);

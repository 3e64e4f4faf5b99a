// The configured highlight items over a line longer than the regular-expression engine's
// window (lowered by the seam): an item whose expression has no bound cannot search such a
// line, so the colouring shows none of its matches there and notes it; the question the pane
// asks after it drew answers true once a change of the document, not once a frame.

#include "core/document/colour/hilite_refusal.h"

#include "tests/document/colour/color_pos_support.h"
#include "tests/support/search/regex_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using colourtest::CColourDoc;
using colourtest::Colour;
using colourtest::Slots;

/// The C-like configuration with one regular-expression item of colour 3 (slot 17, '3' in
/// the text byte) and visible highlight slots.
std::unique_ptr<CConfigCore> WithItem(const std::u16string& pattern, bool hilite)
{
    auto config = colourtest::CLike();
    for (unsigned slot = 14; slot <= 23; ++slot)
        colourtest::SetSlot(*config, slot, 0x0000FF, ColorInherit, 0);
    ov::AddHiliteWord(*config, 0, pattern, 3, HiliteRegExp | HiliteCase);
    config->MarkFirstChars(0);
    config->m_CustomizeInfo.m_bHilite = hilite;
    return config;
}

void BumpChanges(CDocCore& doc)
{
    doc.m_nModifyCount.fetch_add(1, std::memory_order_relaxed);
}

TEST(HiliteItemsRefusal, AnUnboundedItemOverALineTooLongIsNotedAndNothingElse)
{
    std::u16string longLine(100, u'x');
    longLine.replace(62, 4, u"abbc");
    struct CCase {
        const char* name;
        const char16_t* pattern;
        bool hilite;
        const std::u16string& line;
        bool refused;
    };
    const std::u16string shortLine = u"xx abbc x";
    // Every match of "ab+c" begins with "ab": a line without it is known to hold none.
    const std::u16string withoutTheLead(100, u'x');
    const CCase cases[] = {
        {"unbounded_over_a_long_line", u"ab+c", true, longLine, true},
        {"another_unbounded_form", u"a(b)\\1*c", true, longLine, true},
        {"bounded_over_a_long_line", u"ab{1,3}c", true, longLine, false},
        {"unbounded_over_a_short_line", u"ab+c", true, shortLine, false},
        {"unbounded_over_a_long_line_without_its_lead", u"ab+c", true, withoutTheLead, false},
        {"highlighting_off", u"ab+c", false, longLine, false},
        {"does_not_compile", u"(ab", true, longLine, false},
    };
    const ov::test::CRegexWindowGuard window(64);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CColourDoc d(WithItem(c.pattern, c.hilite));
        const std::string slots = Slots(Colour(d.doc, c.line), 0);
        std::u16string pattern = u"none";
        EXPECT_EQ(ov::TakeHiliteItemsTooLong(d.doc, &pattern), c.refused);
        EXPECT_EQ(pattern, c.refused ? std::u16string(c.pattern) : u"none");
        EXPECT_FALSE(ov::TakeHiliteItemsTooLong(d.doc)) << "taken";
        const size_t at = &c.line == &longLine ? 62 : 3;
        const bool shown = slots.substr(at, 4) == "3333";
        const bool matches = &c.line != &withoutTheLead && std::u16string(c.pattern) != u"(ab";
        EXPECT_EQ(shown, c.hilite && !c.refused && matches) << slots;
    }
}

// Once a change: the same line coloured again (each frame) is not told again until the
// document changes, the engine's window changes or another configuration is installed; a
// frame that colours only short lines notes nothing. Words that could not be shown
// (`ov::UntellHiliteItemsTooLong`) are told at the line's next colouring, also unchanged.
TEST(HiliteItemsRefusal, TheRefusalIsToldOnceAChangeNotOnceAFrame)
{
    const ov::test::CRegexWindowGuard window(64);
    CColourDoc d(WithItem(u"ab+c", true));
    std::u16string longLine(100, u'x');
    longLine.replace(62, 4, u"abbc");
    struct CStep {
        const char* name;
        void (*before)(CColourDoc&);
        bool colourLong;
        bool told;
    };
    const CStep steps[] = {
        {"first_frame", nullptr, true, true},
        {"next_frame", nullptr, true, false},
        {"a_frame_of_short_lines", nullptr, false, false},
        {"a_change", [](CColourDoc& doc) { BumpChanges(doc.doc); }, false, false},
        {"the_line_again_after_the_change", nullptr, true, true},
        {"and_again", nullptr, true, false},
        {"another_window", [](CColourDoc&) { ov::SetRegexWindowUnitsForTest(80); }, true, true},
        {"a_configuration_installed", [](CColourDoc& doc) { doc.Reinstall(); }, true, true},
        {"then_a_frame", nullptr, true, false},
        {"not_shown_then_a_frame", [](CColourDoc& doc) { ov::UntellHiliteItemsTooLong(doc.doc); }, true, true},
        {"shown_then_a_frame", nullptr, true, false},
        {"not_shown_then_short_lines", [](CColourDoc& doc) { ov::UntellHiliteItemsTooLong(doc.doc); }, false, false},
        {"then_the_line", nullptr, true, true},
    };
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.before)
            step.before(d);
        Colour(d.doc, step.colourLong ? longLine : u"abbc");
        EXPECT_EQ(ov::TakeHiliteItemsTooLong(d.doc), step.told);
    }
}

}  // namespace

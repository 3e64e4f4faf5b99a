// Text dropped on the toolbar area (the Snippets band takes it) is read as a paste reads
// it: the plain-text bytes whole, U+0000 and what follows it kept, bytes that are not UTF-8
// made good; a text that did not arrive whole, or is over the clipboard's size limit, gives
// no text and the words of why.

#include "app/commands/gtk/rebar_actions.h"
#include "app/pane/gtk/editor_pane.h"
#include "core/runtime/host/core_globals.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ov::gtk::COVDroppedText;

struct CDropCase {
    const char* name;
    std::string bytes;
    COVDroppedText::EState state;
    /// The text the drag carries; nullptr when it carries none.
    const char* text;
    /// Words the failure holds ("" when the text was taken).
    const char* words;
};

TEST(RebarDropText, ADroppedTextIsTakenAsAPasteTakesItOrRefusedInWords)
{
    const std::string nul("a\0b", 3);
    const CDropCase cases[] = {
        {"plain text", "snippet", COVDroppedText::Whole, "snippet", ""},
        {"a U+0000 and what follows it", nul, COVDroppedText::Whole, "a\0b", ""},
        {"a byte that is not UTF-8", "a\xFF", COVDroppedText::Whole, "a\xEF\xBF\xBD", ""},
        {"over the toolkit's memory limit", "", COVDroppedText::TooLarge, nullptr, "too large"},
        {"memory ran out while reading", "", COVDroppedText::NoMemory, nullptr, "not enough memory"},
        {"the read broke part-way", "par", COVDroppedText::ReadFailed, nullptr, "broken pipe"},
        {"over the clipboard's size limit", "0123456789", COVDroppedText::Whole, nullptr, "too large"},
    };
    const int64_t keep = g_nMaxMemoryTotal;
    for (const CDropCase& c : cases) {
        SCOPED_TRACE(c.name);
        COVDroppedText dropped;
        dropped.bytes = c.bytes;
        dropped.state = c.state;
        dropped.error = "Broken pipe";
        // The last case: a limit of 8 bytes of memory holds a text of 4 bytes at most.
        g_nMaxMemoryTotal = std::string(c.name).find("size limit") != std::string::npos ? 8 : 0;
        COVToolbarDrag drag;
        std::string failure = "stale";
        ov::gtk::OVRebarTakeDroppedText(dropped, drag, &failure);
        g_nMaxMemoryTotal = keep;
        if (c.text) {
            ASSERT_TRUE(drag.text.has_value());
            const std::string expected = c.name == std::string("a U+0000 and what follows it") ? nul : c.text;
            EXPECT_EQ(*drag.text, expected);
            EXPECT_EQ(failure, "");
        } else {
            EXPECT_FALSE(drag.text.has_value());
            std::string lower = failure;
            for (char& ch : lower)
                ch = char(std::tolower(uint8_t(ch)));
            EXPECT_NE(lower.find(c.words), std::string::npos) << failure;
        }
    }
}

}  // namespace

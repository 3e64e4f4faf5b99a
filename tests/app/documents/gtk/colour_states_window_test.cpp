// The colours of later lines follow what is typed above them, in this process under Xvfb:
// a C++ file opens in its configuration, a comment opener typed with real keys on its first
// line colours a later line as a comment (read from the pane's colour runs), and a real
// Ctrl+Z gives the later line its own colours back. The same with a double quote in a
// configuration whose quotes go on over line ends and that has no block comment.

#include "app/documents/document.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/pane_colours.h"
#include "app/pane/pane_geometry.h"
#include "core/document/basic_doc.h"
#include "core/runtime/config/config_core.h"
#include "core/view/basic_view.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;
using namespace ov::gtk::test;

/// The text colour of each unit of a line as the pane draws it.
std::vector<uint32_t> LineLook(OvEditorView* pane, int64_t line)
{
    ov::CBasicView& view = *OVCoreViewOf(pane);
    const CPaneRowText row = OVPaneRowText(view, line, 0, 4000);
    std::vector<uint32_t> look(row.text.size(), 0xFFFFFFFFu);
    for (const CPaneColourRun& run : OVPaneRowColours(view, row))
        for (int32_t k = run.first; k < run.first + run.count && k < int32_t(look.size()); ++k)
            look[size_t(k)] = run.text;
    return look;
}

class ColourStatesWindowTest : public CDocumentWindowTest {
protected:
    void SetUp() override { Start("ColourStates", "colour_states"); }

    /// Types keys at the start of the first line and back with Ctrl+Z: the third line shows
    /// the colour of `item` over its whole text while the keys stand, and its own colours
    /// before and after.
    static void TypeAtTopAndUndo(uint64_t id, const std::vector<std::string>& keys, const std::string& typed,
                                 const std::string& text, unsigned item)
    {
        OvEditorView* pane = OVDocumentPanes(id).front();
        CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        const std::vector<uint32_t> before = LineLook(pane, 2);
        ASSERT_FALSE(before.empty());
        const uint32_t colour = OVPaneItemColour(doc, item, false, 0xFFFFFFFFu);
        ASSERT_NE(before.front(), colour) << "the line is not in that colour before";

        OVSetCaretLogical(pane, 0, 0, false);
        ASSERT_TRUE(Keys(id, keys));
        ASSERT_TRUE(SpinUntil([&] { return Text(id) == typed + text; })) << Text(id);
        EXPECT_EQ(LineLook(pane, 2), std::vector<uint32_t>(before.size(), colour)) << "the third line after the keys";

        // Typing may keep each unit as a step of its own: Ctrl+Z until the text is back.
        for (size_t i = 0; i < typed.size() && Text(id) != text; ++i) {
            const std::string now = Text(id);
            ASSERT_TRUE(Keys(id, {"ctrl+z"}));
            ASSERT_TRUE(SpinUntil([&] { return Text(id) != now; }));
        }
        ASSERT_EQ(Text(id), text);
        EXPECT_EQ(LineLook(pane, 2), before) << "the third line after Ctrl+Z";
    }
};

TEST_F(ColourStatesWindowTest, ACommentOpenerTypedAboveColoursALaterLineAndCtrlZTakesItBack)
{
    const std::string text = "int a;\nint b;\nint c;\n";
    const uint64_t id = Open("main.cpp", text);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(OVDocumentOf(id)->ConfigurationName(), "C++");
    TypeAtTopAndUndo(id, {"slash", "asterisk"}, "/*", text, ovColorComment);
}

TEST_F(ColourStatesWindowTest, AQuoteTypedAboveColoursALaterLineWhenQuotesGoOnOverLineEnds)
{
    const std::string text = "int a;\nint b;\nint c;\n";
    const uint64_t id = Open("quotes.cpp", text);
    ASSERT_NE(id, 0u);
    // The C++ configuration without its block comment and with its quotes going on over line
    // ends (the attribute's quote option).
    const std::shared_ptr<CDocumentRecord>& record = OVDocumentOf(id)->CoreOwner();
    auto config = std::make_shared<CConfigCore>(*record->Configuration());
    config->m_CustomizeInfo.m_szMultiCommentBegin[0] = 0;
    config->m_CustomizeInfo.m_szMultiCommentEnd[0] = 0;
    config->m_CustomizeInfo.m_bQuoteType |= 4;
    for (CHiliteSlot& slot : config->m_aSlots)
        slot.m_byteQuoteType |= 4;
    config->MakeLowerDelimiters(0);
    for (unsigned k = 0; k < CConfigCore::SlotCount; ++k)
        config->MarkFirstChars(k);
    record->InstallConfiguration(config, true);
    TypeAtTopAndUndo(id, {"quotedbl"}, "\"", text, ovColorDoubleQuotes);
}

}  // namespace

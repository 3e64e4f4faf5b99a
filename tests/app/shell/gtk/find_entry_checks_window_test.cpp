// The pane's find entries and the command line's find refuse a text they would read other
// than it was given, before anything moves: a text holding U+0000 (the engine would stop at
// it) through every entry a macro or a request reaches, and a request's find or replacement
// whose bytes are not UTF-8 (they would become U+FFFD). Under Xvfb, with the document opened
// by the terminal's hand-over as a user's request opens it.

#include "app/documents/gtk/document_window.h"
#include "app/find/find_state.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/cmdline/command_line_request.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/gtk/url_channel.h"
#include "app/shell/strings.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"
#include "tests/app/shell/gtk/application_end.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

constexpr uint32_t TextHoldsNul = 0xA00000CDu;

class FindEntryChecksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        int serial = 0;
        ASSERT_TRUE(GtkTestStartApplication(m_app, "FindEntryChecks", &serial));
        m_folder = GtkTestCaseFolder("findentry", serial);
        m_file = (m_folder / "find.txt").string();
        std::ofstream(m_file, std::ios::binary) << "one two\nthree two ONE\n";
        Handoff({m_file});
        SpinUntil([&] {
            for (const COVQuitDocument& doc : OVOpenDocuments())
                if (OVDocumentPath(doc.id) == m_file && !OVDocumentOf(doc.id)->Reading() &&
                    !OVDocumentPanes(doc.id).empty())
                    m_id = doc.id;
            return m_id != 0;
        });
        ASSERT_NE(m_id, 0u);
        m_pane = OVDocumentPanes(m_id).front();
    }
    void TearDown() override
    {
        if (!m_app)
            return;
        for (const COVQuitDocument& doc : OVOpenDocuments())
            OVMarkDocumentUnchanged(doc.id);
        GtkTestQuitAndEnd(m_app);
    }
    void Handoff(const std::vector<std::string>& items)
    {
        std::vector<std::string> args = {"Orvane", OVCommandLineHandoffSwitch};
        args.insert(args.end(), items.begin(), items.end());
        OVRunCommandLine(m_app, args, "/");
    }
    const CViewData& Data() const { return OVCoreViewOf(m_pane)->m_ViewData; }
    /// The caret, the selection, the text and the bookmarks, as one line to compare.
    std::string Seen() const
    {
        const CViewData& d = Data();
        CBasicDoc& doc = *OVDocumentOf(m_id)->CoreDocument();
        std::string s = "caret " + std::to_string(d.m_ptLogicalCaret.x) + "," + std::to_string(d.m_ptLogicalCaret.y) +
                        " sel " + std::to_string(d.m_bSel) + " " + std::to_string(d.m_ptSelStart.x) + "," +
                        std::to_string(d.m_ptSelStart.y) + "-" + std::to_string(d.m_ptSelEnd.x) + "," +
                        std::to_string(d.m_ptSelEnd.y) + " selections " + std::to_string(d.m_pSelArray ? d.m_pSelArray->size() : 0) +
                        " text " + U16ToUtf8(doc.GetText()) + " marks";
        for (int64_t y = 0; y < doc.GetLogicalLines(); ++y)
            s += doc.IsBookmarkLine(y) ? '1' : '0';
        return s;
    }

    OvApplication* m_app = nullptr;
    std::filesystem::path m_folder;
    std::string m_file;
    uint64_t m_id = 0;
    OvEditorView* m_pane = nullptr;
};

// Each entry a script's Find and Replace, the find bar, the find panel and a request reach,
// given "tw" U+0000 "o" (whose part before the U+0000 is in the text): refused as a bad
// argument with the caret, the selection, the text and the bookmarks as they were.
TEST_F(FindEntryChecksTest, ATextHoldingANulIsRefusedByEveryFindEntryBeforeAnythingMoves)
{
    const std::u16string nul(u"tw\0o", 4);
    int64_t count = -1;
    const struct {
        const char* entry;
        std::function<int32_t()> call;
    } rows[] = {
        {"find next", [&] { return OVFindString(m_pane, nul, ovFindNext); }},
        {"find previous", [&] { return OVFindString(m_pane, nul, 0); }},
        {"find from the top", [&] { return OVFindStringFromTop(m_pane, nul, ovFindNext, true); }},
        {"find from the end", [&] { return OVFindStringFromTop(m_pane, nul, 0, false); }},
        {"replace", [&] { return OVReplaceString(m_pane, nul, u"x", ovFindNext); }},
        {"replace with", [&] { return OVReplaceString(m_pane, u"two", nul, ovFindNext); }},
        {"replace all", [&] { return OVReplaceAllString(m_pane, nul, u"x", ovFindNext, &count); }},
        {"count", [&] { return OVCountString(m_pane, nul, ovFindNext, &count); }},
        {"select all", [&] { return OVSelectAllString(m_pane, nul, ovFindNext, &count); }},
        {"bookmark all", [&] { return OVBookmarkAllString(m_pane, nul, ovFindNext, &count); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entry);
        // The caret inside the second line with "ree" selected.
        OVSetCaretLogical(m_pane, 2, 1, false);
        OVSetCaretLogical(m_pane, 5, 1, true);
        ASSERT_TRUE(Data().m_bSel);
        const std::string before = Seen();
        EXPECT_EQ(uint32_t(row.call()), TextHoldsNul);
        EXPECT_EQ(Seen(), before);
    }
}

// A request's find holding U+0000, or a find or replacement whose bytes are not UTF-8, says so
// in the status bar and leaves the find bar's string, its history, the caret, the selection
// and the text as they were; a sound request after them still finds.
TEST_F(FindEntryChecksTest, ARequestsFindTheEditorWouldReadOtherThanSentIsRefusedInWords)
{
    OVFindBar::ForgetForTests();
    OVFindBar::SetFindString(u"three");
    const struct {
        const char* query;
        const char* message;
    } rows[] = {
        {"&find=tw%00o", "The find text holds a character that cannot be used (U+0000)."},
        {"&find=tw%FFo", "The request's find text is not valid UTF-8, so nothing was searched."},
        {"&find=%C3", "The request's find text is not valid UTF-8, so nothing was searched."},
        {"&find=two&rw=%FE", "The request's find or replacement text is not valid UTF-8, so nothing was replaced."},
        {"&find=%ED%A0%80&rw=x", "The request's find or replacement text is not valid UTF-8, so nothing was replaced."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        OVSetCaretLogical(m_pane, 1, 0, false);
        OVSetCaretLogical(m_pane, 3, 0, true);
        const std::string before = Seen();
        OVShowStatusMessage(m_id, "", 0);
        Handoff({"orvane-cmdline://open?path=" + m_file + row.query, m_file});
        EXPECT_TRUE(SpinUntil([&] { return !OVStatusMessage(m_id).empty(); }, 60));
        EXPECT_EQ(OVStatusMessage(m_id), row.message);
        EXPECT_EQ(Seen(), before);
        EXPECT_EQ(U16ToUtf8(OVFindBar::FindString()), "three") << "the find bar's string stays";
        EXPECT_TRUE(OVFindBar::RecentFindStrings().empty() || OVFindBar::RecentFindStrings().front() != u"tw")
            << "nothing joins the history";
    }
    OVShowStatusMessage(m_id, "", 0);
    Handoff({"orvane-cmdline://open?path=" + m_file + "&find=two", m_file});
    EXPECT_TRUE(SpinUntil([&] { return Data().m_bSel && Data().m_ptSelStart.x == 4 && Data().m_ptSelStart.y == 0; }, 60))
        << Seen();
    EXPECT_EQ(U16ToUtf8(OVFindBar::FindString()), "two");
    OVFindBar::ClearRecentFindStrings();
    OVFindBar::ForgetForTests();
}

}  // namespace

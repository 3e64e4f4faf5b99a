// Every occurrence of a word selected in a document window under Xvfb: the caret put in the
// word by a real click, Search > Select All Occurrences through its item's action, real
// typing replacing every occurrence at once, one real Ctrl+Z taking it all back, and the
// pane's count entry over the same text; the other find-all entries as the find bar and the
// find panel call them (select all, bookmark all, extract of one text, of several documents
// and of a batch into a document of its own).

#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/pane_geometry.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"
#include "tests/app/csv/gtk/csv_dialogs_window_fixture.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

std::string PosText(CPointU p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

class FindAllWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override { Start("FindAll", "findall"); }
    static COVPane* Pane(uint64_t id) { return OVPaneOf(OVDocumentPanes(id).front()); }
    /// A real click (xdotool) in the left quarter of the character at a logical position
    /// (the caret goes before it).
    static bool ClickChar(uint64_t id, int64_t x, int64_t line) { return ClickCharAt(id, x, line, 0.25); }
};

TEST_F(FindAllWindowTest, SelectAllOccurrencesThenTypeThenOneCtrlZThenCount)
{
    const uint64_t id = Open("words.txt", "alpha beta alpha\nalpha");
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    const CViewData& d = Pane(id)->view->m_ViewData;
    ASSERT_TRUE(SpinUntil([&] { return Pane(id)->layout.Width() > 100; }));

    // The item the user chooses: in the Search menu, under its own label.
    std::vector<std::string> path;
    ASSERT_TRUE(csvtest::MenuPathOf(gtk_application_get_menubar(GTK_APPLICATION(m_app)), "selectAllOccurrences", path));
    EXPECT_EQ(path.front(), "Search");
    EXPECT_EQ(path.back(), "Select All Occurrences");

    ASSERT_TRUE(ClickChar(id, 2, 0)) << "a click in the first alpha";
    ASSERT_TRUE(SpinUntil([&] { return d.m_ptLogicalCaret.x == 2 && d.m_ptLogicalCaret.y == 0; }))
        << d.m_ptLogicalCaret.x << "," << d.m_ptLogicalCaret.y;
    ASSERT_TRUE(Activate("selectAllOccurrences", 0)) << "Search > Select All Occurrences";
    ASSERT_NE(d.m_pSelArray, nullptr);
    ASSERT_EQ(d.m_pSelArray->size(), 3u) << "three selections";
    EXPECT_TRUE(d.m_bSel);
    // The primary selection is the occurrence the caret was in.
    EXPECT_EQ(d.m_ptSelStart.x, 0);
    EXPECT_EQ(d.m_ptSelEnd.x, 5);
    EXPECT_EQ(d.m_ptSelEnd.y, 0);

    ASSERT_TRUE(Keys(id, {"X"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "X beta X\nX"; })) << Text(id);

    // One real Ctrl+Z gives the three occurrences back, selected as before.
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "alpha beta alpha\nalpha"; })) << Text(id);
    ASSERT_NE(d.m_pSelArray, nullptr) << "undo gives the selections back";
    EXPECT_EQ(d.m_pSelArray->size(), 3u);
    EXPECT_TRUE(d.m_bSel);
    auto selections = [&] {
        std::string s;
        for (const CSel& e : *d.m_pSelArray)
            s += PosText({e.m_nStartPos, e.m_nStartLine}) + "-" + PosText({e.m_nEndPos, e.m_nEndLine}) + " ";
        return s;
    };
    EXPECT_EQ(selections(), "(0,1)-(5,1) (11,0)-(16,0) (0,0)-(5,0) ");
    EXPECT_EQ(PosText(d.m_ptSelStart) + "-" + PosText(d.m_ptSelEnd), "(0,0)-(5,0)") << "the primary selection";
    // One real redo types them over again.
    ASSERT_TRUE(Keys(id, {"ctrl+y"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "X beta X\nX"; })) << Text(id);
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "alpha beta alpha\nalpha"; })) << Text(id);

    int64_t count = -1, lines = -1;
    EXPECT_EQ(OVCountString(pane, u"alpha", ovFindNext, &count, &lines), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(OVCountString(pane, u"alpha", ovFindNext, &count), 0);
    EXPECT_EQ(count, 3);

    // Inside the selection without one: refused in words.
    OVSetCaretLogical(pane, 0, 0, false);
    EXPECT_EQ(uint32_t(OVCountString(pane, u"alpha", ovFindReplaceSelOnly, &count)), 0xA0000012u);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(OVPaneMessage(pane), "To operate on a selection, select some text.");
}

TEST_F(FindAllWindowTest, SelectBookmarkAndExtractEntries)
{
    const uint64_t id = Open("words.txt", "alpha 1\nbeta 2\nalpha 3");
    const uint64_t other = Open("other.txt", "alpha 4\ngamma");
    const uint64_t out = Open("out.txt", "");
    ASSERT_NE(id, 0u);
    ASSERT_NE(other, 0u);
    ASSERT_NE(out, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    const CViewData& d = Pane(id)->view->m_ViewData;
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    CBasicDoc& into = *OVDocumentOf(out)->CoreDocument();
    auto noCr = [](std::string s) {
        s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
        return s;
    };

    int64_t count = -1;
    EXPECT_EQ(OVSelectAllString(pane, u"alpha", ovFindNext, &count), 0);
    EXPECT_EQ(count, 2);
    ASSERT_NE(d.m_pSelArray, nullptr);
    EXPECT_EQ(d.m_pSelArray->size(), 2u);
    EXPECT_EQ(OVSelectAllString(pane, u"zeta", ovFindNext, &count), 1);
    EXPECT_EQ(d.m_pSelArray->size(), 2u) << "nothing found keeps the selections";
    {
        // With several selections switched off in the options nothing is selected.
        const bool multi = g_HostSettings.m_bEnableMultiSel;
        g_HostSettings.m_bEnableMultiSel = false;
        // What is shown before the call stays: the two selections, then a lone caret.
        auto shown = [&] {
            std::string s = d.m_pSelArray ? std::to_string(d.m_pSelArray->size()) + " selections; " : "";
            if (d.m_bSel)
                s += "sel " + PosText(d.m_ptSelStart) + "-" + PosText(d.m_ptSelEnd) + "; ";
            return s + "caret " + PosText(d.m_ptLogicalCaret);
        };
        const std::string two = shown();
        ASSERT_EQ(two.rfind("2 selections; ", 0), 0u) << two;
        EXPECT_EQ(OVSelectAllString(pane, u"alpha", ovFindNext, &count), 1);
        EXPECT_EQ(shown(), two);
        OVSetCaretLogical(pane, 0, 0, false);
        const std::string caret = shown();
        EXPECT_EQ(OVSelectAllString(pane, u"alpha", ovFindNext, &count), 1);
        EXPECT_EQ(shown(), caret);
        EXPECT_EQ(d.m_pSelArray, nullptr);
        g_HostSettings.m_bEnableMultiSel = multi;
    }

    EXPECT_EQ(OVBookmarkAllString(pane, u"alpha", ovFindNext, &count), 0);
    EXPECT_EQ(count, 2) << "the bookmarked lines";
    EXPECT_TRUE(doc.IsBookmarkLine(0));
    EXPECT_FALSE(doc.IsBookmarkLine(1));
    EXPECT_TRUE(doc.IsBookmarkLine(2));

    EXPECT_EQ(OVExtractString(pane, u"alpha", u"", ovFindNext, into, &count), 0);
    EXPECT_EQ(count, 2);
    // Each line after its file and line number, as a tag jump reads it.
    const std::string path = (m_folder / "words.txt").string();
    EXPECT_EQ(noCr(Text(out)), path + "(1): alpha 1\n" + path + "(3): alpha 3\n");
    EXPECT_EQ(uint32_t(OVExtractString(pane, u"alpha", u"", ovFindNext, doc, &count)), 0x80070057u)
        << "not into the pane's own document";
    EXPECT_EQ(Text(id), "alpha 1\nbeta 2\nalpha 3");

    const std::vector<CBasicDoc*> docs = {&doc, OVDocumentOf(other)->CoreDocument()};
    EXPECT_EQ(OVExtractString(pane, u"alpha", u"", ovFindNext | ovFindReplaceOpenDoc, into, &count, docs), 0);
    EXPECT_EQ(count, 3);
    EXPECT_NE(Text(out).find("alpha 4"), std::string::npos) << Text(out);
    // The list is used without the caller's open-documents bit too.
    EXPECT_EQ(OVExtractString(pane, u"alpha", u"", ovFindNext, into, &count, docs), 0);
    EXPECT_EQ(count, 3);
    EXPECT_NE(Text(out).find("alpha 4"), std::string::npos) << Text(out);

    const std::vector<CBasicDoc::CMultiItem> items = {{u"beta", u"", 0}, {u"alpha", u"", 0}};
    EXPECT_EQ(OVExtractBatch(pane, items, false, ovFindNext, u"== $(Find) ==", into, &count), 0);
    EXPECT_EQ(count, 3);
    const std::string batch = noCr(Text(out));
    EXPECT_EQ(batch.rfind("== beta ==\n", 0), 0u) << batch;
    EXPECT_LT(batch.find("beta 2"), batch.find("== alpha ==")) << batch;
    EXPECT_LT(batch.find("== alpha =="), batch.find("alpha 3")) << batch;

    // A text holding U+0000 is refused before anything runs.
    EXPECT_EQ(uint32_t(OVCountString(pane, std::u16string(u"al\0pha", 6), ovFindNext, &count)), 0xA00000CDu);
    EXPECT_EQ(uint32_t(OVSelectAllString(nullptr, u"alpha", ovFindNext, &count)), 0x80004005u);
    EXPECT_EQ(count, 0);
}

}  // namespace
